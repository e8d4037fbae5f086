// The front-end's protocol: what the page may send, the upgrade and file checks, the
// snapshot and the per-frame deltas, and the page's inputs applied and recorded.
#include <gtest/gtest.h>

// g++ 12 warns that a std::variant built from a temporary alternative may be uninitialized
// (a false positive of its copy constructor at -O2).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <nlohmann/json.hpp>
#include <string>

#include "../support/fresh_launch.h"
#include "app/autopilot.h"
#include "app/game.h"
#include "app/options.h"
#include "app/web_input.h"
#include "app/web_protocol.h"
#include "app/web_server.h"
#include "core/log.h"
#include "garage/garage.h"
#include "menus/level.h"
#include "platform/adnet/sim.h"
#include "platform/physics/camera.h"
#include "platform/physics/line_renderer.h"
#include "platform/physics/vehicle.h"
#include "platform/widgets/ui.h"
#include "presentation/world_effects.h"

namespace ds::app {
namespace {

using json = nlohmann::json;

// ---- page messages -------------------------------------------------------------------------

struct MessageCase {
    const char* name;
    // A std::string and not a char pointer, because some texts are built at run time from the
    // limits: the name one character too long and the oversized message.
    std::string text;
    const char* refusal;  // nullptr: accepted
};

class PageMessage : public testing::TestWithParam<MessageCase> {};

// The parser returns a variant holding either the input it read or the reason for refusing it. A
// refusal is matched by a fragment of its text, so its wording may grow as long as that fragment
// stays.
TEST_P(PageMessage, IsAcceptedOrRefusedWithTheReason) {
    const auto& c = GetParam();
    auto r = ParsePageMessage(c.text);
    if (!c.refusal) {
        // The reason is fetched only when the variant holds it, since std::get on the other
        // alternative throws and would hide which message failed.
        EXPECT_TRUE(std::holds_alternative<PageInput>(r))
            << c.text << ": " << (std::holds_alternative<std::string>(r) ? std::get<1>(r) : "");
    } else {
        // An assertion and not an expectation: the next statement takes the string out of the
        // variant and would throw if the message had been accepted.
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.text;
        EXPECT_NE(std::get<std::string>(r).find(c.refusal), std::string::npos)
            << std::get<std::string>(r);
    }
}

// One character over the limit, so it is the shortest name that must be refused.
const std::string kLongName(kMaxPageString + 1, 'a');

// The name in each case becomes part of the test's name, so it must be unique here and made of
// letters and digits. The oversized message is nothing but spaces, which is not JSON either;
// expecting "longer than" pins that the length is checked before the text is parsed. Bytes that
// are not valid UTF-8 count as bad JSON, so they never become a name to look up.
INSTANTIATE_TEST_SUITE_P(
    Web, PageMessage,
    testing::Values(
        MessageCase{"Press", R"({"t":"press","name":"EngineBtn"})", nullptr},
        MessageCase{"Release", R"({"t":"release","name":"Break"})", nullptr},
        MessageCase{"ReleaseNoName", R"({"t":"release"})", "'name' must be text"},
        MessageCase{"Drive", R"({"t":"drive","gas":true,"tilt":-0.5,"wheel":90})", nullptr},
        MessageCase{"Slider", R"({"t":"slider","name":"Music","value":0.25})", nullptr},
        MessageCase{"TextEmpty", R"({"t":"text","name":"NameField","text":""})", nullptr},
        MessageCase{"AppHidden", R"({"t":"app","paused":true})", nullptr},
        MessageCase{"AdWatch", R"({"t":"ad","action":"watch"})", nullptr},
        MessageCase{"NotJson", "{\"t\":", "not JSON"},
        MessageCase{"InvalidUtf8", "{\"t\":\"press\",\"name\":\"\xff\xfe\"}", "not JSON"},
        MessageCase{"Array", R"([1,2])", "not a JSON object"},
        MessageCase{"NoType", R"({"name":"x"})", "no message type"},
        MessageCase{"TypeNotText", R"({"t":7})", "no message type"},
        MessageCase{"UnknownType", R"({"t":"exec","cmd":"rm"})", "unknown message type"},
        MessageCase{"PressNoName", R"({"t":"press"})", "'name' must be text"},
        MessageCase{"PressEmptyName", R"({"t":"press","name":""})", "'name' is empty"},
        MessageCase{"PressNameNumber", R"({"t":"press","name":3})", "'name' must be text"},
        MessageCase{"NameTooLong", R"({"t":"press","name":")" + kLongName + "\"}", "longer than"},
        MessageCase{"GasNotBool", R"({"t":"drive","gas":1})", "'gas' must be true or false"},
        MessageCase{"TiltOutOfRange", R"({"t":"drive","tilt":2})", "'tilt' must be from -1 to 1"},
        MessageCase{"WheelHuge", R"({"t":"drive","wheel":1e300})", "'wheel' must be from"},
        MessageCase{"SliderNoValue", R"({"t":"slider","name":"Music"})", "'value' is missing"},
        MessageCase{"SliderAboveOne", R"({"t":"slider","name":"M","value":1.5})", "from 0 to 1"},
        MessageCase{"AppNoFlag", R"({"t":"app"})", "'paused' must be true or false"},
        MessageCase{"AdOther", R"({"t":"ad","action":"skip"})", "'action' must be"},
        MessageCase{"Oversized", std::string(kMaxPageMessage + 1, ' '), "longer than"}),
    [](const testing::TestParamInfo<MessageCase>& i) { return std::string(i.param.name); });

TEST(PageMessageFields, DriveReadsEveryControl) {
    // The adjacent raw literals join into one message, split just before the tilt.
    auto r = ParsePageMessage(
        R"({"t":"drive","gas":true,"brake":true,"left":true,"right":false,"handbrake":true,)"
        R"("tilt":0.5,"wheel":-45})");
    // The reference points into the variant, so the result must stay alive and unassigned while
    // the controls are checked.
    const PlayerInput& d = std::get<DriveInput>(std::get<PageInput>(r)).controls;
    EXPECT_TRUE(d.gas && d.brake && d.left && !d.right && d.handbrake);
    EXPECT_FLOAT_EQ(d.tilt, 0.5f);
    EXPECT_FLOAT_EQ(d.wheelAngle, -45);
    // Nothing in the message speaks of analog input, so its flag must stay off even though a tilt
    // and a wheel angle were given.
    EXPECT_FALSE(d.analog);
}

// ---- upgrade and file checks ---------------------------------------------------------------

struct UpgradeCase {
    const char* name;
    const char* bind;
    const char* origin;
    const char* host;
    const char* target;
    // A fragment of the reason, which also tells which of the checks refused the request.
    const char* refusal;  // nullptr: may drive
};

class Upgrade : public testing::TestWithParam<UpgradeCase> {};

// An empty answer means the upgrade may go ahead; otherwise the text is the reason. The served
// port is passed in as 8080, so a Host or Origin with another port has to be refused.
TEST_P(Upgrade, OnlyTheServersOwnPageWithTheTokenMayDrive) {
    const auto& c = GetParam();
    WebServerOptions o;
    o.host = c.bind;
    o.token = "0123456789abcdef0123456789abcdef";
    const std::string why = CheckUpgrade(o, 8080, c.origin, c.host, c.target);
    if (!c.refusal)
        EXPECT_EQ(why, "");
    else
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
}

// Repeats the token set in the test body above; if the two drift apart, the accepted cases fail
// with a token reason.
constexpr const char* kGood = "/ws?token=0123456789abcdef0123456789abcdef";

// The refused cases are built so that one particular check has to catch them. RenamedToLoopback
// and OtherPort keep Origin and Host in agreement with each other, so comparing the two headers is
// not enough and the name or the port must be looked at as well. WrongToken differs from the right
// one in its last character, and TokenPrefix is just its first four, so a partial match must not
// pass.
INSTANTIATE_TEST_SUITE_P(
    Web, Upgrade,
    testing::Values(UpgradeCase{"Loopback", "127.0.0.1", "http://127.0.0.1:8080", "127.0.0.1:8080",
                                kGood, nullptr},
                    UpgradeCase{"Localhost", "127.0.0.1", "http://localhost:8080", "localhost:8080",
                                kGood, nullptr},
                    UpgradeCase{"PhoneOnTheNetwork", "0.0.0.0", "http://192.168.1.20:8080",
                                "192.168.1.20:8080", kGood, nullptr},
                    UpgradeCase{"OtherSite", "127.0.0.1", "http://evil.example", "127.0.0.1:8080",
                                kGood, "Origin"},
                    UpgradeCase{"NoOrigin", "127.0.0.1", "", "127.0.0.1:8080", kGood, "Origin"},
                    UpgradeCase{"RenamedToLoopback", "127.0.0.1", "http://evil.example:8080",
                                "evil.example:8080", kGood, "loopback"},
                    UpgradeCase{"OtherPort", "127.0.0.1", "http://127.0.0.1:9090", "127.0.0.1:9090",
                                kGood, "port"},
                    UpgradeCase{"NoToken", "127.0.0.1", "http://127.0.0.1:8080", "127.0.0.1:8080",
                                "/ws", "token"},
                    UpgradeCase{"WrongToken", "127.0.0.1", "http://127.0.0.1:8080",
                                "127.0.0.1:8080", "/ws?token=0123456789abcdef0123456789abcdee",
                                "token"},
                    UpgradeCase{"TokenPrefix", "127.0.0.1", "http://127.0.0.1:8080",
                                "127.0.0.1:8080", "/ws?token=0123", "token"},
                    UpgradeCase{"OtherPath", "127.0.0.1", "http://127.0.0.1:8080", "127.0.0.1:8080",
                                "/admin?token=0123456789abcdef0123456789abcdef", "path"}),
    [](const testing::TestParamInfo<UpgradeCase>& i) { return std::string(i.param.name); });

// The result is a path relative to the page folder with any query dropped, so "/main.js?v=2" gives
// "main.js". An empty result means the request names no file that may be served.
TEST(PageNames, OnlyPlainPathsUnderTheRoot) {
    EXPECT_EQ(PageName("/"), "index.html");
    EXPECT_EQ(PageName("/main.js?v=2"), "main.js");
    EXPECT_EQ(PageName("/three.module.js"), "three.module.js");
    EXPECT_EQ(PageName("/img/car.png"), "img/car.png");
    // These cover a missing leading slash, parent folders, empty path segments, a trailing slash,
    // a backslash and a space. The percent-escaped dots are refused as they stand, so no decoding
    // step can turn them into a parent folder later.
    for (const char* bad : {"", "main.js", "/../etc/passwd", "/a/../../b", "//etc/passwd",
                            "/%2e%2e/x", "/a b", "/dir/", "/x\\y", "/a//b"})
        EXPECT_TRUE(PageName(bad).empty()) << bad;
}

TEST(Token, IsLongAndFreshEachRun) {
    const std::string a = MakeToken(), b = MakeToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

// ---- the play command's own options --------------------------------------------------------

TEST(PlayCommandLine, ReadsTheServerOptionsBesideTheGamesOwn) {
    // The two spellings of a value, as the next argument and after an equals sign, are mixed on
    // purpose, and the game's own --mode must land in the nested run options.
    auto r = ParseCommandLine(
        {"play", "--port", "9000", "--host=0.0.0.0", "--record", "r.txt", "--mode", "drive"},
        false);
    ASSERT_TRUE(std::holds_alternative<Command>(r));
    const auto& p = std::get<PlayOptions>(std::get<Command>(r).what);
    EXPECT_EQ(p.port, 9000);
    EXPECT_EQ(p.host, "0.0.0.0");
    EXPECT_EQ(p.recordPath, "r.txt");
    EXPECT_EQ(p.run.mode, GameMode::Drive);
    // Assigning to the variant replaces the command that the reference above points into, so that
    // reference must not be used from here on.
    r = ParseCommandLine({"play", "--replay=drive.txt", "--level", "3", "--mode", "park"}, false);
    ASSERT_TRUE(std::holds_alternative<Command>(r));
    EXPECT_EQ(std::get<PlayOptions>(std::get<Command>(r).what).replayPath, "drive.txt");
}

// Covers a value out of range (70000 does not fit a 16-bit port), a value left out, options of
// play given to run, and two options that exclude each other. The message has to name the option
// concerned, so a general usage error would not pass.
TEST(PlayCommandLine, RefusesServerOptionsOutOfPlace) {
    for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"play", "--port", "70000"}, "--port accepts a port number from 0 to 65535"},
             {{"play", "--record"}, "--record needs a value"},
             {{"run", "--port", "80"}, "--port is an option of play, not of run"},
             {{"run", "--replay", "r.txt"}, "--replay is an option of play, not of run"},
             {{"play", "--replay", "r.txt", "--record", "w.txt"}, "do not go together"}}) {
        auto r = ParseCommandLine(args, false);
        ASSERT_TRUE(std::holds_alternative<UsageError>(r)) << says;
        EXPECT_NE(std::get<UsageError>(r).message.find(says), std::string::npos)
            << std::get<UsageError>(r).message;
    }
}

// ---- snapshot and deltas -------------------------------------------------------------------

// Calls counted by a button's binding.
class Counter : public Component {
  public:
    DS_COMPONENT(Counter)
    int presses = 0;
    // Bindings find the operation by this text, so "Count" must match what the Inputs fixture puts
    // in its button's lists.
    void Operations(OperationTable& t) override {
        t.Add("Count", [this] { ++presses; });
    }
};

// A small scene for the mirror: a canvas with one text label under it, and a car at the top level.
// Members are initialized in the order they are declared, so the engine has to come before the
// references, which are bound to objects made by it. The derived fixtures rely on the same order.
struct Mirrored : testing::Test {
    Engine engine;
    GameObject& root = engine.CreateObject("Canvas");
    GameObject& label = engine.CreateObject("Speed", &root);
    GameObject& car = engine.CreateObject("Car");
    LogCapture quiet;

    void SetUp() override { label.AddComponent<Text>().SetText("0 km/h"); }
    // The third argument turns exceptions off, so bad JSON comes back as a discarded value and is
    // reported together with the text that failed to parse.
    static json Parse(const std::string& s) {
        json j = json::parse(s, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << s;
        return j;
    }
    static int IdOf(const json& snapshot, const std::string& name) {
        for (const auto& o : snapshot["objects"])
            if (o["name"] == name) return o["id"].get<int>();
        // Zero stands for not found. The protocol uses it too, for an object without a parent and
        // for a view without a live camera, so a mistyped name can look like either of them.
        return 0;
    }
};

TEST_F(Mirrored, SnapshotHoldsEveryObjectWithParentComponentsAndWidgets) {
    SceneMirror m(engine);
    const json s = Parse(m.Snapshot());
    EXPECT_EQ(s["t"], "snapshot");
    ASSERT_EQ(s["objects"].size(), 3u);
    // The order matters to the page, which can attach a child at once because its parent is
    // already known. It also fixes the label at index 1, right after the canvas.
    const json& speed = s["objects"][1];  // parents come before their children
    EXPECT_EQ(speed["name"], "Speed");
    EXPECT_EQ(speed["parent"], IdOf(s, "Canvas"));
    EXPECT_EQ(speed["components"][0]["type"], "Text");
    EXPECT_EQ(speed["ui"]["text"], "0 km/h");
    EXPECT_EQ(s["wheelLock"], MobileControls::wheelLock) << "the page's wheel turns as far";
}

// A delta is measured against what the last snapshot or delta sent, so the calls here form a
// chain: every step is followed by one delta, and leaving one out would pile its changes onto the
// next.
TEST_F(Mirrored, DeltaCarriesOnlyWhatChanged) {
    SceneMirror m(engine);
    const json s = Parse(m.Snapshot());
    const int carId = IdOf(s, "Car"), speedId = IdOf(s, "Speed"), canvasId = IdOf(s, "Canvas");

    engine.Step(1.0 / 60);
    json d = Parse(m.Delta());
    EXPECT_EQ(d["t"], "frame");
    // A list with nothing in it is left out of the message altogether, not sent empty.
    for (const char* k : {"tr", "on", "ui", "add", "del", "par", "wheelLock"})
        EXPECT_FALSE(d.contains(k)) << k;

    car.transform().SetLocalPosition({1, 0, 2});
    label.GetComponent<Text>()->SetText("12 km/h\x07");
    // The label below the canvas disappears from view as well, but its own flag has not changed,
    // so the delta names just the canvas and the page works out the rest from the parents.
    root.SetActive(false);
    engine.Step(1.0 / 60);
    d = Parse(m.Delta());
    ASSERT_EQ(d["tr"].size(), 1u);
    EXPECT_EQ(d["tr"][0][0], carId);
    // Numbers travel as scaled integers: the id, then the position in thousandths (1 and 2 become
    // 1000 and 2000), the rotation as a quaternion in ten-thousandths (the identity's 1 becomes
    // 10000), and the scale in thousandths.
    EXPECT_EQ(d["tr"][0], json::parse("[" + std::to_string(carId) +
                                      ",1000,0,2000,0,0,0,10000,1000,1000,1000]"));
    ASSERT_EQ(d["ui"].size(), 1u);
    EXPECT_EQ(d["ui"][0][0], speedId);
    EXPECT_EQ(d["ui"][0][1]["text"], "12 km/h");  // as shown: no control characters
    EXPECT_EQ(d["on"], json::parse("[[" + std::to_string(canvasId) + ",0]]"));
    for (const auto& e : d["events"])
        EXPECT_NE(e["type"], "text") << "the text went in the widget state already";

    // One object is made and another destroyed within the same frame, so a single delta has to
    // carry both lists without mixing them up.
    GameObject& cone = engine.CreateObject("Cone", &car);
    engine.Destroy(&label);
    engine.Step(1.0 / 60);
    d = Parse(m.Delta());
    ASSERT_EQ(d["add"].size(), 1u);
    EXPECT_EQ(d["add"][0]["name"], cone.name());
    EXPECT_EQ(d["add"][0]["parent"], carId);
    EXPECT_EQ(d["del"], json::parse("[" + std::to_string(speedId) + "]"));

    cone.SetParent(nullptr);
    engine.Step(1.0 / 60);
    d = Parse(m.Delta());
    // An entry is the object's id followed by its new parent's id, and 0 puts the object at the
    // top level.
    EXPECT_EQ(d["par"][0][1], 0);
}

TEST_F(Mirrored, TheViewAndTheGuideLineFollowTheGame) {
    GameObject& camObj = engine.CreateObject("Main Camera");
    camObj.SetTag("MainCamera");
    camObj.AddComponent<Camera>();
    GameObject& guide = engine.CreateObject("Guide");
    auto& line = guide.AddComponent<LineRenderer>();
    SceneMirror m(engine);
    const json s = Parse(m.Snapshot());
    EXPECT_EQ(s["camera"], IdOf(s, "Main Camera"));
    // The third element of a line's entry is its points, flattened into x, y, z triples.
    EXPECT_EQ(s["lines"][0][2], json::array());  // no points yet

    // Only the second point is set below; the first keeps its starting value at the origin, which
    // is why the expected list begins with three zeros.
    line.SetPositionCount(2);
    line.SetPosition(1, {0, 0, 5});
    engine.Step(1.0 / 60);
    json d = Parse(m.Delta());
    EXPECT_EQ(d["lines"][0][0], IdOf(s, "Guide"));
    EXPECT_EQ(d["lines"][0][2], json::parse("[0,0,0,0,0,5]"));
    EXPECT_FALSE(d.contains("camera"));  // unchanged

    line.SetPosition(1, {0, 0, 5});  // the same point: nothing to send
    // Switching the camera's object off is enough to lose the view; the component need not be
    // removed. The page is told with an explicit 0, since leaving the key out would mean
    // unchanged.
    camObj.SetActive(false);
    engine.Step(1.0 / 60);
    d = Parse(m.Delta());
    EXPECT_FALSE(d.contains("lines"));
    EXPECT_EQ(d["camera"], 0);  // no live camera left
}

TEST_F(Mirrored, AScrolledTextureSendsItsOffsetWithinOneRepeatWhenItMoves) {
    GameObject& stream = engine.CreateObject("Stream");
    stream.AddComponent<Renderer>().SetMaterials({std::make_shared<Material>("water")});
    auto& flow = stream.AddComponent<Animationtexture>();
    flow.Animationspeed = {0.6f, 0};
    SceneMirror m(engine);
    const json s = Parse(m.Snapshot());
    const int id = IdOf(s, "Stream");
    // An entry is the id and the two offsets in ten-thousandths of a repeat. The snapshot lists
    // the texture even at zero, so the page has a starting value.
    EXPECT_EQ(s["uv"], json::parse("[[" + std::to_string(id) + ",0,0]]"));

    engine.Step(1.0 / 60);  // 0.6 x 1/60: a hundredth of a repeat
    json d = Parse(m.Delta());
    EXPECT_EQ(d["uv"], json::parse("[[" + std::to_string(id) + ",100,0]]"));

    // Stopping the scroll also keeps the step further down from adding to the offset that is set
    // by hand there.
    flow.Animationspeed = {0, 0};
    engine.Step(1.0 / 60);
    EXPECT_FALSE(Parse(m.Delta()).contains("uv"));  // still: nothing to send

    flow.uvOffset = {-1.25f, 3.5f};  // the texture tiles: only the fraction shows
    engine.Step(1.0 / 60);
    d = Parse(m.Delta());
    // The whole repeats are dropped and the result is brought into the range from 0 up to 1: -1.25
    // becomes 0.75, sent as 7500, and 3.5 becomes 0.5, sent as 5000.
    EXPECT_EQ(d["uv"], json::parse("[[" + std::to_string(id) + ",7500,5000]]"));
}

TEST_F(Mirrored, ASnapshotShowsTheAdsOnScreen) {
    auto& sim = engine.AddSystem<adnet::SimAdNetwork>(engine);
    auto banner = sim.CreateBanner("unit", adnet::AdSize::Banner(), adnet::AdPosition::Bottom);
    banner->LoadAd({});
    // One second of game time, for the simulated load to finish and the banner to come up.
    for (int i = 0; i < 60; ++i) engine.Step(1.0 / 60);
    // The mirror is made after the banner is already showing, so it cannot have heard of it
    // through events; the snapshot must read the present state of the ads. That is what a page
    // joining late depends on.
    SceneMirror m(engine);
    const json ads = Parse(m.Snapshot())["ads"];
    EXPECT_TRUE(ads["screen"].is_null());
    ASSERT_EQ(ads["banners"].size(), 1u);
    EXPECT_EQ(ads["banners"][0]["ad"], banner->id());
    EXPECT_EQ(ads["banners"][0]["position"],
              std::string(adnet::ToString(adnet::AdPosition::Bottom)));
}

TEST_F(Mirrored, EventsBeforeTheFirstSnapshotGoWithIt) {
    // Made before the vibration, so the event is waiting when the first snapshot is built. Sending
    // it empties the queue, and the delta that follows has no events.
    SceneMirror m(engine);
    engine.device().Vibrate();
    const json s = Parse(m.Snapshot());
    ASSERT_EQ(s["events"].size(), 1u);
    EXPECT_EQ(s["events"][0]["type"], "vibrate");
    EXPECT_FALSE(Parse(m.Delta()).contains("events"));
}

// What the engine lists as changed reaches the page once, and only what differs from what it
// has: in each case the object is touched in one frame, after a frame with nothing to send.
struct TouchCase {
    const char* name;
    // A plain function pointer, so the lambdas below can capture nothing; the objects they touch
    // are handed in by the test.
    void (*touch)(GameObject& canvas, GameObject& label, GameObject& car);
    const char* list;  // the delta's list that carries it; nullptr: nothing to send
    // Read only when a list is named.
    int entries;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class MirroredTouch : public Mirrored, public testing::WithParamInterface<TouchCase> {};

TEST_P(MirroredTouch, ReachesThePageOnceOrNotAtAll) {
    const TouchCase& c = GetParam();
    SceneMirror m(engine);
    (void)m.Snapshot();
    // This frame and its delta use up whatever building the scene left on the engine's list, so
    // the next delta can hold nothing but the touch.
    engine.Step(1.0 / 60);
    (void)m.Delta();
    c.touch(root, label, car);
    engine.Step(1.0 / 60);
    const json d = Parse(m.Delta());
    // The named list must be there with the right count, and the others must be absent: a
    // destroyed car, for instance, may not show up under "tr" as well.
    for (const char* k : {"tr", "on", "par", "add", "del"}) {
        if (c.list && std::string(k) == c.list) {
            ASSERT_TRUE(d.contains(k)) << k;
            EXPECT_EQ(d[k].size(), static_cast<std::size_t>(c.entries)) << k;
        } else {
            EXPECT_FALSE(d.contains(k)) << k;
        }
    }
    // A frame without any touch, to show that the change was taken off the list once it was sent.
    engine.Step(1.0 / 60);
    const json after = Parse(m.Delta());
    for (const char* k : {"tr", "on", "par", "add", "del"})
        EXPECT_FALSE(after.contains(k)) << k << " is sent again";
}

INSTANTIATE_TEST_SUITE_P(
    Web, MirroredTouch,
    testing::Values(
        TouchCase{"MovedTwice",
                  [](GameObject&, GameObject&, GameObject& car) {
                      car.transform().SetLocalPosition({1, 0, 0});
                      car.transform().SetLocalPosition({2, 0, 0});
                  },
                  "tr", 1},
        TouchCase{"MovedAndBack",
                  [](GameObject&, GameObject&, GameObject& car) {
                      // The engine still notes the car as touched, but its values end equal to
                      // what the page has, so the comparison drops it.
                      car.transform().SetLocalPosition({1, 0, 0});
                      car.transform().SetLocalPosition({0, 0, 0});
                  },
                  nullptr, 0},
        TouchCase{"ParentMovedOnly",  // the label's own values stay: only the canvas goes
                  [](GameObject& canvas, GameObject&, GameObject&) {
                      canvas.transform().SetLocalScale({2, 2, 2});
                  },
                  "tr", 1},
        TouchCase{"Deactivated",
                  [](GameObject&, GameObject& label, GameObject&) { label.SetActive(false); }, "on",
                  1},
        TouchCase{"DeactivatedAndBack",
                  [](GameObject&, GameObject& label, GameObject&) {
                      label.SetActive(false);
                      label.SetActive(true);
                  },
                  nullptr, 0},
        TouchCase{"MovedThenDestroyed",
                  [](GameObject&, GameObject&, GameObject& car) {
                      // The move and the switching off are pointless for an object that is gone by
                      // the time the delta is built, so the deletion alone is sent.
                      car.transform().SetLocalPosition({1, 0, 0});
                      car.SetActive(false);
                      car.engine().Destroy(&car);
                  },
                  "del", 1},
        TouchCase{"Reparented",
                  [](GameObject& canvas, GameObject&, GameObject& car) { car.SetParent(&canvas); },
                  "par", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Over a played level, the deltas built from the engine's list of changes are the ones built by
// comparing every object, frame by frame.
struct PlayedLevel {
    const char* scene;
    int level;
};

class MirrorsAgree : public testing::TestWithParam<PlayedLevel> {};

TEST_P(MirrorsAgree, OverAPlayedLevel) {
    // Declared first and therefore destroyed last, after the game and its mirrors.
    test::FreshLaunch fresh;
    LogCapture quiet;
    const PlayedLevel& c = GetParam();
    // The two modes keep their level numbers apart, so both are set and the same body serves
    // either scene. This comes before the game is made and booted.
    Level::Levelno = c.level;
    Level1::Levelno = c.level;
    Garage::CarIndex = 0;
    GameOptions o;
    o.contentDir = DefaultContentDir();
    o.inMemoryStore = true;
    o.sceneAfterBoot = c.scene;
    Game game(o);
    Engine& e = game.engine();
    e.AddSystem<Autopilot>(e, Autopilot::Style::Careful);
    // Both mirrors watch the same engine, one through its list of changes and the other by looking
    // at every object. They exist before the boot, so neither starts with a different history.
    SceneMirror changes(e), everyObject(e, SceneMirror::Follow::EveryObject);
    ASSERT_TRUE(game.Boot());
    ASSERT_EQ(changes.Snapshot(), everyObject.Snapshot());
    int moved = 0, madeOrGone = 0;
    // Ninety seconds of game time at 60 frames a second, which is 5400 frames.
    for (int frame = 0; frame < 90 * 60; ++frame) {
        e.Step(1.0 / 60);
        const std::string a = changes.Delta(), b = everyObject.Delta();
        // The raw texts are compared, so the order of entries has to agree too. The loop stops at
        // the first difference, because later frames would only repeat its consequences.
        ASSERT_EQ(a, b) << "frame " << frame;
        // The comparison adds 0 or 1, so this counts frames in which something moved, not the
        // objects that moved.
        moved += a.find("\"tr\"") != std::string::npos;
        madeOrGone += a.find("\"add\"") != std::string::npos;
    }
    // Without these two checks the mirrors could agree over a level in which nothing happened. At
    // least ten seconds' worth of frames must carry movement.
    EXPECT_GT(moved, 10 * 60) << "the car drove";
    EXPECT_GT(madeOrGone, 0) << "objects came and went";
}

INSTANTIATE_TEST_SUITE_P(Web, MirrorsAgree,
                         testing::Values(PlayedLevel{"GamePlay", 5},
                                         PlayedLevel{"ParkingGamePlay", 2}),
                         [](const auto& info) {
                             return std::string(info.param.scene) +
                                    std::to_string(info.param.level);
                         });

// ---- inputs applied and recorded -----------------------------------------------------------

struct Inputs : Mirrored {
    // The driving controls are up throughout (web_input_test.cpp has them come and go).
    PageInputs& in = engine.AddSystem<PageInputs>(engine, [](Engine&) { return true; });
    Counter* counter = nullptr;
    void SetUp() override {
        // The base part gives the label its text and has to be called by hand, since this override
        // replaces it.
        Mirrored::SetUp();
        GameObject& btn = engine.CreateObject("EngineBtn", &root);
        counter = &btn.AddComponent<Counter>();
        auto& b = btn.AddComponent<Button>();
        // Press and release lead to the same operation, so the count goes up by one for each: a
        // full tap on the button makes two.
        b.onClick.push_back({counter, "Count", {}});
        b.onRelease.push_back({counter, "Count", {}});
    }
    MobileControls& controls = MobileControls::Of(engine);
};

TEST_F(Inputs, PressGoesThroughTheBindingInTheNextFrameAndIsRecorded) {
    // Steps of a quarter second are exact in binary, so the times in the script print without
    // rounding. After two of them the queued presses are applied in the third frame, at 0.75.
    engine.Step(0.25);
    engine.Step(0.25);
    in.Queue(PressInput{"EngineBtn"});
    in.Queue(PressInput{"NoSuchBtn"});
    EXPECT_EQ(counter->presses, 0);  // queued: nothing runs outside the frame
    engine.Step(0.25);
    EXPECT_EQ(counter->presses, 1);
    // At the frame's game time, as the runner reads a script line's time.
    // The miss is replayed too: the runner's press logs the same warning, so the traces agree.
    EXPECT_EQ(in.script(), "at 0.75 press EngineBtn\nat 0.75 press NoSuchBtn\n");
    EXPECT_TRUE(quiet.Contains("NoSuchBtn"));
    // The finger lifting from a held button goes through its release bindings, recorded too.
    in.Queue(ReleaseInput{"EngineBtn"});
    engine.Step(0.25);
    EXPECT_EQ(counter->presses, 2);
    EXPECT_EQ(in.script(),
              "at 0.75 press EngineBtn\nat 0.75 press NoSuchBtn\nat 1 release EngineBtn\n");
}

TEST_F(Inputs, DrivingIsRecordedAsTheAxesTheVehicleReads) {
    // A drive message gives the whole state of the controls and not a change to it; controls left
    // out of the initializer are off.
    in.Queue(DriveInput{{.gas = true, .left = true}});
    engine.Step(0.25);
    EXPECT_TRUE(controls.input.gas);
    EXPECT_TRUE(controls.input.left);
    // Gas is still held, so no throttle line is written, while the missing left turns the steering
    // back to 0. The script records an axis only when its value changes.
    in.Queue(DriveInput{{.gas = true}});
    engine.Step(0.25);
    // Under this scheme the steering comes from the wheel's angle. The next message also leaves
    // gas out, so the throttle falls to 0 in the same frame, and -135 degrees gives a steer of
    // -0.5.
    controls.controlScheme = MobileControls::kSteeringWheel;
    in.Queue(DriveInput{{.wheelAngle = -135}});  // half lock left on the wheel
    engine.Step(0.25);
    in.QueueQuit();
    engine.Step(0.25);
    EXPECT_TRUE(engine.device().quitRequested());
    EXPECT_EQ(in.script(),
              "at 0.25 input throttle 1\n"
              "at 0.25 input steer -1\n"
              "at 0.5 input steer 0\n"
              "at 0.75 input throttle 0\n"
              "at 0.75 input steer -0.5\n"
              "at 1 quit\n");
}

TEST_F(Inputs, BackgroundAndReturnAreRecordedOnceEach) {
    // The page may report the same state twice; the second message finds the game already in the
    // background and adds no line.
    in.Queue(AppInput{true});
    in.Queue(AppInput{true});
    engine.Step(0.125);
    engine.Step(0.125);
    EXPECT_TRUE(engine.applicationPaused());
    // Queued after two frames of an eighth of a second, so it is applied in the third, at 0.375.
    // The script's time therefore keeps advancing while the game is in the background.
    in.Queue(AppInput{false});
    engine.Step(0.125);
    engine.Step(0.125);
    EXPECT_FALSE(engine.applicationPaused());
    EXPECT_EQ(in.script(), "at 0.125 background\nat 0.375 return\n");
}

}  // namespace
}  // namespace ds::app
