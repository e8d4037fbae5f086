#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/game.h"
#include "app/trace.h"
#include "core/log.h"
#include "core/prefs.h"

namespace ds::app {
namespace {

// Runs the shipped game headless from the boot scene and returns its trace.
std::string RunHeadless(int frames) {
    LogCapture quiet;
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    {
        GameOptions opts;
        opts.contentDir = DefaultContentDir();
        opts.inMemoryStore = true;
        Game game(opts);
        Engine& e = game.engine();
        e.AddSystem<TraceWriter>(e, out);
        EXPECT_TRUE(game.Boot());
        for (int i = 0; i < frames; ++i) e.Step(1.0 / 60);
    }
    std::fclose(out);
    std::string trace(buf, len);
    std::free(buf);
    return trace;
}

TEST(HeadlessRun, IsReproducibleBitForBitAndReachesTheMenu) {
    const std::string first = RunHeadless(600);
    const std::string second = RunHeadless(600);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    std::istringstream lines(first);
    std::string line;
    std::vector<std::string> scenes;
    std::uint64_t lastFrame = 0;
    while (std::getline(lines, line)) {
        auto j = nlohmann::json::parse(line);  // every line is one JSON object
        ASSERT_TRUE(j.contains("frame") && j.contains("time") && j.contains("type")) << line;
        EXPECT_GE(j["frame"].get<std::uint64_t>(), lastFrame) << "in frame order";
        lastFrame = j["frame"].get<std::uint64_t>();
        if (j["type"] == "scene") scenes.push_back(j["name"]);
    }
    EXPECT_EQ(scenes, (std::vector<std::string>{"boot", "Mainmenu"}));
}

TEST(Game, ASecondGameOnTheSameDataDirectoryIsRefusedAndSaysSoOnce) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "ds-app-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    GameOptions opts;
    opts.contentDir = DefaultContentDir();
    opts.dataDir = dir;
    {
        LogCapture log;
        Game first(opts);
        EXPECT_FALSE(first.refused());
        EXPECT_TRUE(first.engine().prefs().persistent());
        log.Clear();
        Game second(opts);
        EXPECT_TRUE(second.refused());
        EXPECT_FALSE(second.engine().prefs().persistent());
        ASSERT_EQ(log.Lines().size(), 1u) << "one problem, one line";
        EXPECT_NE(log.Lines()[0].find(dir.string()), std::string::npos) << log.Lines()[0];
        EXPECT_EQ(second.storeWarning(), log.Lines()[0]) << "the player's text is the same";
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ds::app
