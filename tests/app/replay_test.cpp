// A replay is the game `run --script` plays: the same trace, and again the same after a
// restart from any moment; the page's replay requests are read strictly.
#include "app/replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/inputs.h"
#include "app/runner.h"
#include "app/web_play.h"
#include "core/log.h"

namespace ds::app {
namespace {

constexpr int kFrames = 600;  // 10 s: the introduction skipped, the engine on, a few metres

// A driving-test level's first seconds, as a player's recording would hold them.
constexpr const char* kScript =
    "at 1 press skipbtn\n"
    "at 3 press EngineBtn\n"
    "at 4.5 press SeatbeltBtn\n"
    "at 7.5 input throttle 0.7\n"
    "at 9 input throttle 0\n";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Replayed : testing::Test {
    char dir[32] = "/tmp/ds-replay-XXXXXX";
    std::string script, runTrace, replayTrace;
    RunOptions o;
    LogCapture quiet;

    void SetUp() override {
        ASSERT_NE(mkdtemp(dir), nullptr);
        script = std::string(dir) + "/drive.txt";
        runTrace = std::string(dir) + "/run.jsonl";
        replayTrace = std::string(dir) + "/replay.jsonl";
        std::ofstream(script) << kScript;
        o.mode = GameMode::Drive;
        o.inMemory = true;
    }
    void TearDown() override {
        for (const auto& f : {script, runTrace, replayTrace}) std::remove(f.c_str());
        rmdir(dir);
    }
    // `run --script` of the script for kFrames frames, its trace in runTrace.
    std::string Run() {
        RunOptions r = o;
        r.scriptPath = script;
        r.frames = kFrames;
        r.tracePath = runTrace;
        std::FILE* sink = std::tmpfile();
        EXPECT_EQ(RunGame(r, {sink, sink, {}}), 0);
        std::fclose(sink);
        return ReadAll(runTrace);
    }
    Script Parsed() {
        auto s = ReadScriptFile(script);
        EXPECT_TRUE(std::holds_alternative<Script>(s));
        return std::get<Script>(std::move(s));
    }
};

TEST_F(Replayed, GivesTheTraceOfRunScriptAndTheSameAgainAfterARestart) {
    const std::string ran = Run();
    ASSERT_NE(ran.find(R"("object":"Canvas/playerbtn","active":true)"), std::string::npos)
        << "the script reached the driving controls";
    RunOptions r = o;
    r.tracePath = replayTrace;
    std::string why;
    {
        ReplayGame replay(r, Parsed());
        ASSERT_TRUE(replay.Start(0, why)) << why;
        for (int f = 0; f < kFrames; ++f) replay.Step();
    }  // ended: the shutdown's events are written, as run writes them
    EXPECT_EQ(ReadAll(replayTrace), ran);

    // Watched for a while, then started again from 6 s: played unseen up to there, the same
    // game from the start, the trace rewritten from its beginning.
    {
        ReplayGame replay(r, Parsed());
        ASSERT_TRUE(replay.Start(0, why)) << why;
        for (int f = 0; f < 200; ++f) replay.Step();
        ASSERT_TRUE(replay.Start(6, why)) << why;
        EXPECT_NEAR(replay.engine().time(), 6, 1e-6);
        while (replay.engine().frameCount() < static_cast<std::uint64_t>(kFrames)) replay.Step();
    }
    EXPECT_EQ(ReadAll(replayTrace), ran);
}

TEST(ReplayFile, OneThatCannotBeReadIsNamedByItsOption) {
    PlayOptions po;
    po.replayPath = "/nonexistent/replay.txt";
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunPlay(po, {}), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("--replay: cannot read /nonexistent/replay.txt", 0), 0u) << err;
}

TEST(ReplayRequest, IsReadStrictly) {
    struct Case {
        const char* text;
        bool ok;
        ReplayRequest::Action action;
        double at;
    };
    for (const Case& c : {
             Case{R"({"t":"replay","action":"pause"})", true, ReplayRequest::Pause, 0},
             Case{R"({"t":"replay","action":"play"})", true, ReplayRequest::Play, 0},
             Case{R"({"t":"replay","action":"restart","at":12.5})", true, ReplayRequest::Restart,
                  12.5},
             Case{R"({"t":"replay","action":"restart"})", true, ReplayRequest::Restart, 0},
             Case{R"({"t":"replay","action":"restart","at":-1})", false, {}, 0},
             Case{R"({"t":"replay","action":"restart","at":"soon"})", false, {}, 0},
             Case{R"({"t":"replay","action":"rewind"})", false, {}, 0},
             Case{R"({"t":"drive","gas":true})", false, {}, 0},
             Case{"not json", false, {}, 0},
         }) {
        ReplayRequest r;
        ASSERT_EQ(ParseReplayRequest(c.text, r), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(r.action, c.action) << c.text;
        EXPECT_EQ(r.at, c.at) << c.text;
    }
}

}  // namespace
}  // namespace ds::app
