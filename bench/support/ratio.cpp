/*
 * Gathers named figures while static objects are initialized, then measures them one by one in
 * `main` and turns the results into the exit code. A ratio becomes an ordinary figure whose
 * measure times two functions in turn, so one loop and one comparison serve both kinds. Each
 * timing goes through the benchmark library's global registry, so measures have to run one after
 * another.
 */
#include "support/ratio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace zvmp::bench {
namespace {

constexpr int kRounds = 5;
constexpr double kSecondsPerRound = 0.1;

struct Figure {
  std::string name;
  std::function<double()> measure;
  double limit;
};

// A local static exists from its first use, so registrations may come from other files' static
// initializers in whatever order those run.
std::vector<Figure>& Figures() {
  static std::vector<Figure> figures;
  return figures;
}

class TimeKeeper final : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    // Time per iteration; both sides of a ratio share the unit, which cancels out. After an error
    // the NaN stays.
    if (!runs.front().error_occurred) time = runs.front().GetAdjustedCPUTime();
  }

  double time = std::numeric_limits<double>::quiet_NaN();
};

double TimeOf(const Benchmark& benchmark) {
  // Otherwise every function timed earlier would run and report again.
  benchmark::ClearRegisteredBenchmarks();
  benchmark::RegisterBenchmark("run", benchmark)->MeasureProcessCPUTime()->MinTime(kSecondsPerRound);
  TimeKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  return keeper.time;
}

// The two take turns, so that a busy spell of the machine does not fall on one alone.
double Ratio(const Benchmark& subject, const Benchmark& yardstick) {
  double best_subject = TimeOf(subject);
  double best_yardstick = TimeOf(yardstick);
  for (int round = 1; round < kRounds; ++round) {
    best_subject = std::min(best_subject, TimeOf(subject));
    best_yardstick = std::min(best_yardstick, TimeOf(yardstick));
  }
  return best_subject / best_yardstick;
}

}  // namespace

bool AddFigure(std::string name, std::function<double()> measure, double limit) {
  Figures().push_back({std::move(name), std::move(measure), limit});
  return true;
}

bool AddRatio(std::string name, Benchmark subject, Benchmark yardstick, double limit) {
  auto measure = [subject = std::move(subject), yardstick = std::move(yardstick)] {
    return Ratio(subject, yardstick);
  };
  return AddFigure(std::move(name), std::move(measure), limit);
}

}  // namespace zvmp::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An argument that is left picks the figures whose names hold it.
  const std::string only = argc > 1 ? argv[1] : "";
  bool all_met = true;
  for (const auto& [name, measure, limit] : zvmp::bench::Figures()) {
    if (name.find(only) == std::string::npos) continue;
    const double value = measure();
    // Comparing NaN gives false, so a figure without a valid value is a miss.
    const bool met = value <= limit;
    std::printf("%-72s %8.3f  (limit %g)  %s\n", name.c_str(), value, limit, met ? "ok" : "MISSED");
    std::fflush(stdout);
    all_met = all_met && met;
  }
  return all_met ? 0 : 1;
}
