// A console reporter of Google Benchmark that also keeps each benchmark's
// processor time per iteration, so that a program can turn the runs into
// goals (bench/goal.h) after RunSpecifiedBenchmarks. Processor time, not
// wall time: other work on a busy machine stretches wall times of the two
// sides of a ratio unevenly (the benchmarks compared run on one thread).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class BenchTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0) {
        m_seconds[r.benchmark_name()] = r.cpu_accumulated_time / static_cast<double>(r.iterations);
      }
    }
  }
  // Seconds per iteration of a benchmark; 0 when it did not run.
  double Seconds(const std::string& name) const {
    auto it = m_seconds.find(name);
    return it == m_seconds.end() ? 0 : it->second;
  }
  // Peer time over own time; 0 when either did not run.
  double Ratio(const std::string& peer, const std::string& own) const {
    const double p = Seconds(peer), o = Seconds(own);
    return p > 0 && o > 0 ? p / o : 0;
  }

 private:
  std::map<std::string, double> m_seconds;
};

// Runs the benchmarks that the command line selects; their times.
inline BenchTimes RunBenchmarks(int* argc, char** argv) {
  benchmark::Initialize(argc, argv);
  BenchTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  benchmark::Shutdown();
  return times;
}
