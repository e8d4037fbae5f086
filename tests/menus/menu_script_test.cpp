// The whole menu through the runner, as a player's taps in a script: from the boot scene
// through the first-start profile, the garage's purchase and the mode panel into the chosen
// level and back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../support/fresh_launch.h"
#include "app/runner.h"
#include "core/log.h"
#include "core/statics.h"

namespace ds::app {
namespace {

// Plays the complete game from a timed script of taps and judges it by the JSON trace it leaves
// behind. RunScript writes the script to a temporary file, hands it to RunGame and parses the
// trace into a ScriptedRun, whose Pressed and Where pick out the events to assert on. The test
// makes two runs over one data directory, so the second finds what the first one saved. The
// statics for the vehicle and level outlive a run within the process, so they are set to 0 before
// each run and again at the end.
struct ScriptedRun {
    // Stays -1 until RunGame has returned, so it can't be taken for the 0 of a good run.
    int rc = -1;
    std::vector<nlohmann::json> trace;
    std::string err;

    /// Presses that reached a button (a locked one reports none).
    std::vector<std::string> Pressed() const {
        std::vector<std::string> out;
        for (const auto& e : trace)
            if (e["type"] == "button" && e.contains("pressed")) {
                // The trace names a button by its whole path and the part after the last slash is
                // kept. Without a slash rfind gives npos, npos + 1 wraps to 0 and the whole name
                // stays.
                const std::string path = e["object"];
                out.push_back(path.substr(path.rfind('/') + 1));
            }
        return out;
    }
    /// Events of one type whose field `key` is `value`.
    std::vector<nlohmann::json> Where(std::string_view type, std::string_view key,
                                      std::string_view value) const {
        std::vector<nlohmann::json> out;
        // The events are const, and a const JSON object must not be indexed by a key it lacks, so
        // contains comes first. The type is read unasked: each event has to carry one.
        for (const auto& e : trace)
            if (e["type"] == type && e.contains(key) && e[std::string(key)] == value)
                out.push_back(e);
        return out;
    }
};

// One run of the game, from the boot scene, saving its progress in `dataDir`.
ScriptedRun RunScript(const std::string& script, double seconds, const std::string& dataDir,
                      std::vector<PrefSeed> prefs = {}) {
    // Named by process: the normal and the sanitizer builds may run at the same time.
    const std::string tag = std::to_string(getpid());
    const std::string path = ::testing::TempDir() + "menu_script" + tag + ".txt";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the game reads it.
    std::ofstream(path) << script;
    RunOptions o;
    o.dataDir = dataDir;
    o.seconds = seconds;
    o.scriptPath = path;
    o.tracePath = ::testing::TempDir() + "menu_trace" + tag + ".jsonl";
    o.prefs = std::move(prefs);
    ScriptedRun r;
    char *ob = nullptr, *eb = nullptr;
    std::size_t ol = 0, el = 0;
    std::FILE* out = open_memstream(&ob, &ol);
    std::FILE* err = open_memstream(&eb, &el);
    {
        LogCapture quiet;
        r.rc = RunGame(o, {out, err});
    }
    // The buffers and lengths of open_memstream can be relied on only after a flush or close, so
    // both streams are closed before err is copied. The buffers belong to the caller and are freed
    // below.
    std::fclose(out);
    std::fclose(err);
    r.err.assign(eb, el);
    std::free(ob);
    std::free(eb);
    std::ifstream in(*o.tracePath);
    for (std::string line; std::getline(in, line);) r.trace.push_back(nlohmann::json::parse(line));
    std::filesystem::remove(path);
    std::filesystem::remove(*o.tracePath);
    return r;
}

TEST(MenuScript, TapsFromTheFirstStartIntoTheChosenLevelAndBackAndTheNextRunKeepsTheProgress) {
    test::FreshLaunch fresh;
    const std::string data = ::testing::TempDir() + "menu_script_data" + std::to_string(getpid());
    std::filesystem::remove_all(data);
    const ScriptedRun r = RunScript(R"(# the menu starts about 0.6 s into the run
at 1.0  press ProfileBackButton
at 1.2  press PlayButton
at 1.4  press NextButton
at 1.6  press BuyButton
at 1.8  press SelectButton
at 1.9  call Mainmanu.SetTouchControl
at 2.0  call Mainmanu.SetGyroControl
at 2.2  press DrivingTestButton
at 2.4  press DriveLevel2
at 2.6  press DriveLevel1
# the level starts 6 s later; leave it for the menu through the level's home button
at 10   call Gamemanager.Home
)",
                                    15, data, {{"TotalScore", 3000}});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.Where("pref", "key", "car1").at(0)["value"], 1) << "vehicle 1 bought";
    EXPECT_EQ(r.Where("pref", "key", "TotalScore").back()["value"], 0);
    int tilt = 0;
    for (const auto& e : r.trace)
        tilt += e["type"] == "controls" && e["scheme"] == 1 && e["time"] < 2.1;
    EXPECT_EQ(tilt, 1) << "the called operation set the tilt scheme";
    EXPECT_EQ(r.Where("active", "object", "Canvas/LevelPanel").at(0)["active"], true);
    EXPECT_EQ(r.Where("active", "object", "Canvas/DriveLoadingPanel").at(0)["active"], true)
        << "level 1 is built open; level 2 is locked and its press does nothing";
    EXPECT_EQ(LevelStatics::Levelno, 0);
    EXPECT_EQ(GarageStatics::CarIndex, 1);
    const auto scenes = r.Where("scene", "name", "GamePlay");
    ASSERT_EQ(scenes.size(), 1u) << "the loading panel loads the driving-test scene";
    EXPECT_NEAR(scenes[0]["time"].get<double>(), 2.6 + 6, 0.05) << "6 s after the choice";
    const auto menus = r.Where("scene", "name", "Mainmenu");
    ASSERT_EQ(menus.size(), 2u) << "back in the menu";
    bool mainPanel = false;
    for (const auto& e : r.Where("active", "object", "Canvas/MainMenuPanel"))
        mainPanel |= e["time"] >= menus[1]["time"] && e["active"] == true;
    EXPECT_TRUE(mainPanel) << "the second showing of the menu opens its main panel";

    // The next start of the app (a fresh launch): driving-test level 1 (number 0) has been
    // completed since.
    const ScriptedRun next = RunScript(R"(at 1.0  press PlayButton
at 1.2  press NextButton
at 1.4  press SelectButton
at 1.6  press DrivingTestButton
at 1.8  press DriveLevel3
at 2.0  press DriveLevel2
)",
                                       2.5, data, {{"levelad_0", 1}});
    ASSERT_EQ(next.rc, 0) << next.err;
    EXPECT_EQ(next.Pressed(), (std::vector<std::string>{"PlayButton", "NextButton", "SelectButton",
                                                        "DrivingTestButton", "DriveLevel2"}))
        << "no profile this time, vehicle 1 owned, entry 0 open and entry 1 still locked";
    EXPECT_TRUE(next.Where("pref", "key", "car1").empty()) << "bought once, kept";
    EXPECT_EQ(LevelStatics::Levelno, 1);
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace ds::app
