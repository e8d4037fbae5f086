// A console reporter that also prints each benchmark's time as a ratio against a baseline
// measured in the same run: pairs are registered as ("candidate name prefix", "baseline").
// With repetitions the ratio compares medians, so one noisy repetition does not decide it;
// it works with --benchmark_report_aggregates_only too.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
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
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // Nanoseconds, so pairs measured in different units still compare.
            double ns =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
            Times& t = times_[r.run_name.str()];
            if (r.run_type == Run::RT_Iteration)
                t.runs.push_back(ns);
            else if (r.aggregate_name == "median")
                t.median = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-58s %10s %8s\n", "ratio of medians (candidate / baseline)", "measured",
                    "goal");
        for (const auto& p : pairs_) {
            for (const auto& [name, t] : times_) {
                if (name.rfind(p.candidate, 0) != 0) continue;
                std::string suffix = name.substr(p.candidate.size());
                auto base = times_.find(p.baseline + suffix);
                if (base == times_.end()) continue;
                double a = Median(t), b = Median(base->second);
                if (a < 0 || b <= 0) continue;
                double ratio = a / b;
                // The baseline last, after "vs": one candidate may have several.
                const std::string vs = p.baseline + suffix;
                if (p.goal > 0)
                    std::printf("%-58s %9.4gx %7.4gx %-6s vs %s\n", name.c_str(), ratio, p.goal,
                                ratio <= p.goal ? "ok" : "MISSED", vs.c_str());
                else
                    std::printf("%-58s %9.4gx %8s %-6s vs %s\n", name.c_str(), ratio, "-", "",
                                vs.c_str());
            }
        }
    }

  private:
    struct Pair {
        std::string candidate, baseline;
        double goal;
    };
    struct Times {
        std::vector<double> runs;  // one per repetition, when they are reported
        double median = -1;        // the aggregate, when it is reported
    };
    /// The reported median, else the median of the repetitions seen; -1 when there are none.
    static double Median(Times t) {
        if (t.median >= 0) return t.median;
        if (t.runs.empty()) return -1;
        auto mid = t.runs.begin() + static_cast<std::ptrdiff_t>(t.runs.size() / 2);
        std::nth_element(t.runs.begin(), mid, t.runs.end());
        if (t.runs.size() % 2) return *mid;
        return (*mid + *std::max_element(t.runs.begin(), mid)) / 2;
    }
    std::vector<Pair> pairs_;
    std::map<std::string, Times> times_;
};

}  // namespace ds::bench
