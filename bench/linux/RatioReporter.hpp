#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace dca::bench {

// Prints the ratios of each end-to-end figure to the bare write after the usual table.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  /// `bare` is the yardstick's benchmark name, `label` how the ratio lines call it, `goal` the
  /// ratio each figure should stay within.
  RatioReporter(std::string bare, std::string label, double goal = 1.5)
      : bare_(std::move(bare)), label_(std::move(label)), goal_(goal) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) {
        continue;
      }
      // With repetitions the median stands for a benchmark, else its single run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const std::string& name = run.run_name.function_name;
      if (median || (run.run_type == Run::RT_Iteration && !medians_.contains(name))) {
        perIteration_[name] = run.GetAdjustedRealTime();
      }
      if (median) {
        medians_.insert(name);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto bare = perIteration_.find(bare_);
    if (bare == perIteration_.end()) {
      return;
    }
    for (const auto& [name, time] : perIteration_) {
      if (name != bare->first) {
        std::printf("ratio %s / %s: %.3f (goal <= %.1f)\n", name.c_str(), label_.c_str(),
                    time / bare->second, goal_);
      }
    }
  }

 private:
  std::string bare_;
  std::string label_;
  double goal_;
  std::map<std::string, double> perIteration_;
  std::set<std::string> medians_;
};

}  // namespace dca::bench
