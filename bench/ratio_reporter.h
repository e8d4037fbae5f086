// A console reporter that also prints each benchmark's time as a ratio against a baseline
// measured in the same run: pairs are registered as ("candidate name prefix", "baseline").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ds::bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    /// Benchmarks named `candidate` + suffix are compared with `baseline` + the same suffix;
    /// a goal of 0 reports the ratio without judging it.
    void Compare(std::string candidate, std::string baseline, double goal = 0) {
        pairs_.push_back({std::move(candidate), std::move(baseline), goal});
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)  // in seconds: the two may use other units
                times_[r.benchmark_name()] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-58s %10s %8s\n", "ratio (candidate / baseline)", "measured", "goal");
        for (const auto& p : pairs_) {
            for (const auto& [name, t] : times_) {
                if (name.rfind(p.candidate, 0) != 0) continue;
                std::string suffix = name.substr(p.candidate.size());
                auto base = times_.find(p.baseline + suffix);
                if (base == times_.end() || base->second <= 0) continue;
                double ratio = t / base->second;
                if (p.goal > 0)
                    std::printf("%-58s %9.4gx %7.2gx %s\n", name.c_str(), ratio, p.goal,
                                ratio <= p.goal ? "ok" : "MISSED");
                else
                    std::printf("%-58s %9.4gx %8s\n", name.c_str(), ratio, "-");
            }
        }
    }

  private:
    struct Pair {
        std::string candidate, baseline;
        double goal;
    };
    std::vector<Pair> pairs_;
    std::map<std::string, double> times_;
};

}  // namespace ds::bench
