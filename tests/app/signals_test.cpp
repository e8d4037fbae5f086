// A stop signal ends the game even when the frame under way never ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "app/runner.h"
#include "app/signals.h"
#include "core/engine.h"
#include "core/log.h"

namespace ds::app {
namespace {

// Game code caught in a loop (as the autopilot once was with a far-away route point): it says
// so down a pipe, then its frame never ends.
class Stuck final : public EngineSystem {
  public:
    explicit Stuck(int tell) : tell_(tell) {}
    void PlatformEvents() override {
        (void)!::write(tell_, "x", 1);
        for (;;) ::pause();
    }

  private:
    int tell_;
};

TEST(StopSignals, EndTheProcessWhenTheFrameNeverEnds) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstallStopSignals();
        LogCapture quiet;
        RunOptions o;
        o.inMemory = true;
        o.seconds = 1000;
        std::FILE* devNull = std::fopen("/dev/null", "w");
        RunGame(o, RunOutput{devNull, devNull, [&](Engine& e) { e.AddSystem<Stuck>(pipeFds[1]); }});
        ::_exit(0);  // the run ended by itself: the signal was never needed
    }
    char c = 0;
    ASSERT_EQ(::read(pipeFds[0], &c, 1), 1) << "the child never reached its frame";
    ::kill(child, SIGTERM);
    // Waits well past the grace time; a child that outlives it ignored the signal.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) ::usleep(100'000);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ASSERT_TRUE(ended) << "SIGTERM was ignored while the frame ran";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
}  // namespace ds::app
