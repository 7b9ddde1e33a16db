// A console reporter of Google Benchmark that also keeps each benchmark's
// processor time per iteration, so that a program can turn the runs into
// goals (bench/goal.h) after RunSpecifiedBenchmarks. Processor time, not
// wall time: other work on a busy machine stretches wall times of the two
// sides of a ratio unevenly (the benchmarks compared run on one thread).
//
// A benchmark run several times (repetitions) keeps its best run, the least
// processor time per iteration: on this kind of virtual machine the same
// work takes up to twice as long in some stretches of seconds (the host's
// load on the processor and its caches; a guest counts none of it as stolen
// time), and such noise only ever adds time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class BenchTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred && r.iterations > 0) {
        // Repetitions asked in code are named ".../repeats:N": one name for all.
        benchmark::BenchmarkName name = r.run_name;
        name.repetitions.clear();
        const double seconds = r.cpu_accumulated_time / static_cast<double>(r.iterations);
        auto [it, first] = m_seconds.emplace(name.str(), seconds);
        if (!first) it->second = std::min(it->second, seconds);
        ++m_runs[it->first];
      }
    }
  }
  // Seconds per iteration of a benchmark (its best run); 0 when it did not run.
  double Seconds(const std::string& name) const {
    auto it = m_seconds.find(name);
    return it == m_seconds.end() ? 0 : it->second;
  }
  // How many runs of a benchmark the time was chosen from.
  int Runs(const std::string& name) const {
    auto it = m_runs.find(name);
    return it == m_runs.end() ? 0 : it->second;
  }
  // Peer time over own time; 0 when either did not run.
  double Ratio(const std::string& peer, const std::string& own) const {
    const double p = Seconds(peer), o = Seconds(own);
    return p > 0 && o > 0 ? p / o : 0;
  }

 private:
  std::map<std::string, double> m_seconds;
  std::map<std::string, int> m_runs;
};

// Runs the benchmarks that the command line selects; their times. With
// repetitions above 1, each benchmark runs that many times unless the command
// line says how often, the runs of all benchmarks shuffled together so that
// both sides of a ratio meet the same stretches of a noisy machine.
inline BenchTimes RunBenchmarks(int* argc, char** argv, int repetitions = 1) {
  const bool asked = std::any_of(argv, argv + *argc, [](const char* a) {
    return std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  });
  if (repetitions > 1 && !asked && *argc > 0) {
    std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string shuffle = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + *argc);
    args.insert(args.begin() + 1, {repeat.data(), shuffle.data()});
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    // Both added flags are consumed: what is left fits the caller's argv.
    std::copy(args.begin(), args.begin() + count + 1, argv);
    *argc = count;
  } else {
    benchmark::Initialize(argc, argv);
  }
  BenchTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  benchmark::Shutdown();
  return times;
}
