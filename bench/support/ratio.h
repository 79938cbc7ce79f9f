// Speed is stated as a ratio to a yardstick timed in the same run, so that it means the same on every machine.
//
//   ZVMP_RATIO("CRC-32 / byte-wise table", SlicedCrc, BytewiseCrc, 0.25);
//
// The program's main runs every benchmark that a ratio names, prints each ratio with its limit and fails on a miss.
// Given an argument, it runs only the figures whose names contain it.
#pragma once

#include <functional>
#include <string>

#include <benchmark/benchmark.h>

namespace zvmp::bench {

using Benchmark = std::function<void(benchmark::State&)>;

/// One iteration of `subject` may take at most `limit` times the CPU time of one of `yardstick`. The time is the
/// whole process's, and the best of a few runs.
bool AddRatio(std::string name, Benchmark subject, Benchmark yardstick, double limit);

/// For a figure that is no ratio of two times, such as memory held or the share of a core.
bool AddFigure(std::string name, std::function<double()> measure, double limit);

}  // namespace zvmp::bench

#define ZVMP_BENCH_JOIN2(a, b) a##b
#define ZVMP_BENCH_JOIN(a, b) ZVMP_BENCH_JOIN2(a, b)
#define ZVMP_RATIO(...) static const bool ZVMP_BENCH_JOIN(ratio_, __LINE__) = ::zvmp::bench::AddRatio(__VA_ARGS__)
#define ZVMP_FIGURE(...) \
  static const bool ZVMP_BENCH_JOIN(figure_, __LINE__) = ::zvmp::bench::AddFigure(__VA_ARGS__)
