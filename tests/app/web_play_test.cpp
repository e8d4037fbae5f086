// `drivingschool play` as a whole, without a browser: a client on another thread connects as
// the page would, presses a button, and the player ends the game; the recording and the trace
// hold what happened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>  // Boost 1.74's asio needs it first

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "../support/fresh_launch.h"
#include "app/web_play.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/statics.h"
#include "platform/adnet/sim.h"

namespace ds::app {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using json = nlohmann::json;

// Binary mode keeps line ends as written, which the searches for "\n" rely on. A file that cannot
// be opened gives an empty string, so those searches fail.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Connects as the page does, waits for the level, presses EngineBtn, and lets some
// game time pass; returns the scenes it was sent snapshots of.
std::vector<std::string> PlayAsThePage(std::future<std::string> address) {
    const std::string url = address.get();  // http://127.0.0.1:PORT/?token=T
    const auto hostStart = url.find("//") + 2, slash = url.find('/', hostStart);
    const std::string host = url.substr(hostStart, slash - hostStart);
    const std::string token = url.substr(url.find("token=") + 6);
    asio::io_context io;
    websocket::stream<asio::ip::tcp::socket> ws(io);
    ws.next_layer().connect(
        {asio::ip::make_address("127.0.0.1"),
         static_cast<unsigned short>(std::stoi(host.substr(host.find(':') + 1)))});
    // A browser adds the Origin header by itself but Beast does not, and the server refuses an
    // upgrade without it. It has to be set before the handshake, which sends the request.
    ws.set_option(websocket::stream_base::decorator([host](websocket::request_type& r) {
        r.set(boost::beast::http::field::origin, "http://" + host);
    }));
    ws.handshake(host, "/ws?token=" + token);
    std::vector<std::string> scenes;
    bool pressed = false;
    for (;;) {
        // Reading appends to the buffer, so a new one each time keeps it to a single message.
        beast::flat_buffer buf;
        ws.read(buf);
        const json m = json::parse(beast::buffers_to_string(buf.data()));
        if (m["t"] == "snapshot") scenes.push_back(m["scene"]);
        // The first snapshot is of the boot scene, so the client waits for the level's own before
        // pressing, and presses only once.
        if (!pressed && m["t"] == "snapshot" && m["scene"] == "GamePlay") {
            ws.write(asio::buffer(std::string(R"({"t":"press","name":"EngineBtn"})")));
            ws.write(asio::buffer(std::string(R"({"t":"press"})")));  // refused, harmless
            pressed = true;
        }
        // Game time, not wall time: it leaves frames for the press to take effect before the game
        // is stopped.
        if (pressed && m["t"] == "frame" && m["time"].get<double>() > 1.5) break;
    }
    return scenes;
}

TEST(Play, ServesTheGameToOnePageAndRecordsWhatThePlayerDid) {
    LogCapture quiet;
    const auto dir = std::filesystem::path(testing::TempDir()) / "ds_play_test";
    std::filesystem::create_directories(dir / "web");
    std::ofstream(dir / "web" / "index.html") << "<!doctype html>";
    std::ofstream(dir / "web" / "three.module.js") << "";

    PlayOptions po;
    // Port 0 lets the system pick a free port; the client learns the real one from the address
    // given to onListening.
    po.port = 0;
    po.recordPath = (dir / "record.txt").string();
    po.run.inMemory = true;
    po.run.mode = GameMode::Drive;
    po.run.scenes = {std::string(DS_SOURCE_DIR) + "/tests/web/scenes/gameplay.json"};
    po.run.tracePath = (dir / "trace.jsonl").string();

    std::promise<std::string> address;
    // Atomic because the page's thread sets it while the thread inside RunPlay reads it.
    std::atomic<bool> stop = false;
    PlayHooks hooks;
    hooks.webRoot = dir / "web";
    // A promise can be fulfilled only once; a second call of this hook would throw.
    hooks.onListening = [&](const std::string& url) { address.set_value(url); };
    hooks.stopRequested = [&] { return stop.load(); };
    // Must be launched async. A deferred task would not start until page.get(), after RunPlay,
    // which would then wait for a stop that nobody requests.
    auto page = std::async(std::launch::async, [&] {
        auto scenes = PlayAsThePage(address.get_future());
        stop = true;
        return scenes;
    });
    EXPECT_EQ(RunPlay(po, hooks), 0);
    // Exactly one snapshot per scene; what changes within a scene arrives as frames. The call also
    // rethrows anything that failed on the page's thread.
    EXPECT_EQ(page.get(), (std::vector<std::string>{"boot", "GamePlay"}));

    const std::string record = ReadAll(dir / "record.txt");
    // The time before the command depends on how the threads ran, so only the rest of the line is
    // compared.
    EXPECT_NE(record.find(" press EngineBtn\n"), std::string::npos) << record;
    // The client never sends a quit: this line comes from stopRequested turning true.
    EXPECT_NE(record.find(" quit\n"), std::string::npos) << record;
    const std::string trace = ReadAll(dir / "trace.jsonl");
    EXPECT_NE(trace.find(R"("type":"button","object":"Canvas/EngineBtn","pressed":true)"),
              std::string::npos);
    EXPECT_NE(trace.find(R"("type":"quit")"), std::string::npos);
}

// A page folder good enough for the server to start.
std::filesystem::path FakePage(const std::string& name) {
    // Named by process: the normal and the sanitizer builds may run at the same time.
    const auto dir =
        std::filesystem::path(testing::TempDir()) / (name + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);  // nothing of an earlier run
    std::filesystem::create_directories(dir / "web");
    std::ofstream(dir / "web" / "index.html") << "<!doctype html>";
    std::ofstream(dir / "web" / "three.module.js") << "";
    return dir;
}

TEST(Play, SetsTheDeviceAdsAndSavedValuesUpAsRunDoes) {
    LogCapture quiet;
    const auto dir = FakePage("ds_play_setup");
    PlayOptions po;
    po.port = 0;
    po.run.inMemory = true;
    po.run.ramMB = 1024;
    po.run.offline = true;
    po.run.ads.kind = AdsMode::NoFill;
    po.run.prefs = {{"TotalScore", 777}};
    Engine* engine = nullptr;
    int ram = 0, total = 0;
    bool online = true;
    adnet::Fill fill = adnet::Fill::Always;
    PlayHooks hooks;
    hooks.webRoot = dir / "web";
    hooks.onEngine = [&](Engine& e) { engine = &e; };
    // Asked once the game has started: what it was set up with, then the game ends.
    hooks.stopRequested = [&] {
        ram = engine->device().memoryMB;
        online = engine->device().internetReachable;
        fill = adnet::SimAds(*engine).behaviour(adnet::AdKind::Interstitial).fill;
        total = engine->prefs().GetInt("TotalScore", 0);
        return true;
    };
    EXPECT_EQ(RunPlay(po, hooks), 0);
    EXPECT_EQ(ram, 1024);
    EXPECT_FALSE(online);
    EXPECT_EQ(fill, adnet::Fill::Never);
    EXPECT_EQ(total, 777);
}

// A game played after another in one process starts as a fresh launch, as run's does: what
// the earlier one left in the shared statics is gone, and only this game's choices are set.
TEST(Play, StartsAsAFreshLaunchWithOnlyItsOwnChoicesSet) {
    LogCapture quiet;
    test::FreshLaunch fresh;
    const auto dir = FakePage("ds_play_fresh");
    GamemanagerStatics::Score = 77;
    MainmanuStatics::soundoon = true;
    LevelStatics::Levelno = 5;
    PlayOptions po;
    po.port = 0;
    po.run.inMemory = true;
    po.run.mode = GameMode::Park;
    po.run.level = 3;
    po.run.vehicle = 2;
    int score = -1, driveLevel = -1, parkLevel = -1, car = -1;
    bool muted = true;
    PlayHooks hooks;
    hooks.webRoot = dir / "web";
    hooks.stopRequested = [&] {
        score = GamemanagerStatics::Score;
        muted = MainmanuStatics::soundoon;
        driveLevel = LevelStatics::Levelno;
        parkLevel = Level1Statics::Levelno;
        car = GarageStatics::CarIndex;
        return true;
    };
    EXPECT_EQ(RunPlay(po, hooks), 0);
    EXPECT_EQ(score, 0);
    EXPECT_FALSE(muted);
    EXPECT_EQ(driveLevel, 0);
    EXPECT_EQ(parkLevel, 3);
    EXPECT_EQ(car, 2);
}

TEST(Play, ASceneFileIsCheckedAsRunChecksItBeforeAnyFileIsWritten) {
    LogCapture quiet;
    const auto dir = FakePage("ds_play_scene");
    const auto scene = dir / "x.json";
    std::ofstream(scene) << R"({"scene": "NoSuchScene", "objects": []})";
    PlayOptions po;
    po.port = 0;
    po.run.inMemory = true;
    po.run.scenes = {scene.string()};
    po.run.tracePath = (dir / "t.jsonl").string();
    po.recordPath = (dir / "r.txt").string();
    bool started = false;
    PlayHooks hooks;
    hooks.webRoot = dir / "web";
    hooks.onEngine = [&](Engine&) { started = true; };
    hooks.stopRequested = [] { return true; };
    EXPECT_EQ(RunPlay(po, hooks), 2);
    EXPECT_FALSE(started);
    EXPECT_FALSE(std::filesystem::exists(dir / "t.jsonl"));
    EXPECT_FALSE(std::filesystem::exists(dir / "r.txt"));
}

// A trace that cannot be opened or written ends play as it ends run, with exit 1; one that
// cannot be opened stops play before the game starts.
TEST(Play, ATraceThatCannotBeOpenedOrWrittenExits1) {
    LogCapture quiet;
    const auto dir = FakePage("ds_play_trace");
    struct Case {
        std::string path;
        bool starts;
    };
    for (const Case& c :
         {Case{(dir / "no-such-folder" / "t.jsonl").string(), false}, Case{"/dev/full", true}}) {
        PlayOptions po;
        po.port = 0;
        po.run.inMemory = true;
        po.run.tracePath = c.path;
        bool started = false;
        PlayHooks hooks;
        hooks.webRoot = dir / "web";
        hooks.onEngine = [&](Engine&) { started = true; };
        hooks.stopRequested = [] { return true; };
        EXPECT_EQ(RunPlay(po, hooks), 1) << c.path;
        EXPECT_EQ(started, c.starts) << c.path;
    }
}

// A scene of one's own that cannot be read stops play before anything is served (a folder once
// threw an uncaught std::ios_failure).
TEST(Play, ASceneFileThatCannotBeReadIsBadInputWithTheReason) {
    LogCapture quiet;
    const auto dir = FakePage("ds_play_unreadable_scene");
    for (const std::string& scene : {dir.string(), std::string("/proc/self/mem")}) {
        PlayOptions po;
        po.port = 0;
        po.run.inMemory = true;
        po.run.scenes = {scene};
        PlayHooks hooks;
        hooks.webRoot = dir / "web";
        bool served = false;
        hooks.onListening = [&](const std::string&) { served = true; };
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunPlay(po, hooks), 2) << scene;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("--scene: " + scene + " cannot be read: "), std::string::npos) << err;
        EXPECT_FALSE(served);
    }
}

TEST(Play, ThePageFolderHoldsThePagesFilesAndNothingElse) {
    unsetenv("DRIVINGSCHOOL_WEB");
    const std::filesystem::path source = std::filesystem::path(DS_SOURCE_DIR) / "web";
    std::set<std::string> expected;
    for (const auto& e : std::filesystem::directory_iterator(source / "src"))
        expected.insert(e.path().filename().string());
    if (std::filesystem::exists(source / "node_modules/three/build/three.module.js"))
        expected.insert({"three.module.js", "three.core.js"});
    expected.insert("sprites");  // the game's own pictures, from content/sprites
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(DefaultWebDir()))
        found.insert(e.path().filename().string());
    EXPECT_EQ(found, expected);
}

// Starts play on `host` and stops it once it listens; what it printed on standard error.
std::string PlayOn(const std::string& host, std::string& url) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "ds_play_host_test";
    std::filesystem::create_directories(dir / "web");
    std::ofstream(dir / "web" / "index.html") << "<!doctype html>";
    std::ofstream(dir / "web" / "three.module.js") << "";
    PlayOptions po;
    po.host = host;
    po.port = 0;
    po.run.inMemory = true;
    bool listening = false;
    PlayHooks hooks;
    hooks.webRoot = dir / "web";
    hooks.onListening = [&](const std::string& u) {
        url = u;
        listening = true;
    };
    hooks.stopRequested = [&] { return listening; };
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunPlay(po, hooks), 0);
    return testing::internal::GetCapturedStderr();
}

TEST(Play, OnEveryInterfaceItSaysTheGameIsReachableAndListsTheAddresses) {
    LogCapture quiet;
    std::string url;
    const std::string all = PlayOn("0.0.0.0", url);
    EXPECT_NE(all.find("the game is reachable from the network (--host 0.0.0.0)"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("\n  " + url + "\n"), std::string::npos) << all;  // 127.0.0.1 among them
    const std::string local = PlayOn("127.0.0.1", url);
    EXPECT_EQ(local.find("reachable from the network"), std::string::npos) << local;
}

}  // namespace
}  // namespace ds::app
