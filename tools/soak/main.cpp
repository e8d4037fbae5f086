// ds_soak: the whole game under a long, seeded run of random input (src/app/soak.h).
//
//   ds_soak --seed 7 --frames 1000000 --rss-at 100000,1000000 [--data-dir DIR] [--progress]
//           [--action-every N] [--no-autopilot]
//
// Prints the report; exits 0 when every proof held, 1 when one failed, 2 on a bad argument.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/runner.h"
#include "app/soak.h"

namespace {

// Does no more than store the signal number, because very little else is permitted inside a signal
// handler.
void OnSignal(int sig) {
    ds::app::gStopSignal = sig;
}

// Accepts only a complete, non-negative decimal number: "12x", "" and "-3" all fail. errno is
// cleared first because strtoll sets it on overflow but never resets it. out is overwritten even
// when the result is false.
bool Whole(const char* s, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(s, &end, 10);
    return errno == 0 && end != s && *end == '\0' && out >= 0;
}

// Hands back the exit code so that main can report and leave in one return statement.
int Usage(const char* why) {
    std::fprintf(stderr,
                 "ds_soak: %s\nusage: ds_soak [--seed N] [--frames N] [--rss-at N,N...] "
                 "[--data-dir DIR] [--action-every N] [--no-autopilot] [--progress]\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    ds::app::SoakOptions o;
    bool progress = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null when the option is the last argument. The flags below are matched before that is
        // checked, so they may come last.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        long long n = 0;
        if (a == "--progress") {
            progress = true;
            continue;
        }
        if (a == "--no-autopilot") {
            o.autopilot = false;
            continue;
        }
        if (!v) return Usage(("missing value after " + a).c_str());
        // Steps over the value so that the loop does not read it as an option.
        ++i;
        if (a == "--data-dir") {
            o.dataDir = v;
        } else if (a == "--rss-at") {
            // strtok cuts the argument up in place, writing terminators over the commas in argv,
            // and skips empty items: "100,,200" gives 100 and 200.
            for (char* p = std::strtok(const_cast<char*>(v), ","); p;
                 p = std::strtok(nullptr, ",")) {
                if (!Whole(p, n) || n == 0) return Usage("--rss-at takes frame counts");
                o.rssAt.push_back(n);
            }
        } else if (!Whole(v, n)) {
            return Usage((a + " takes a whole number").c_str());
        } else if (a == "--seed") {
            o.seed = static_cast<std::uint64_t>(n);
        } else if (a == "--frames") {
            o.frames = n;
        } else if (a == "--action-every") {
            if (n == 0) return Usage("--action-every takes 1 or more");
            o.actionEvery = static_cast<int>(n);
        } else {
            return Usage(("unknown option " + a).c_str());
        }
    }
    // Progress goes to stderr, which leaves stdout to the report.
    if (progress)
        o.progress = [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); };
    const ds::app::SoakReport r = ds::app::RunSoak(o);
    std::fputs(ds::app::FormatReport(r).c_str(), stdout);
    return r.faults.empty() ? 0 : 1;
}
