// Building and writing one message record with five parameters, against a
// plain snprintf of the same text in the same run.
//
//   messages_bench              Google Benchmark runs of both, then the goal
//   messages_bench --ratio      the goal alone: records per second against
//                               snprintf's, at most 5 times slower
// One summary line; exit status 1 when the goal is missed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/goal.h"
#include "messages/message.h"

using namespace I18NMessage;

namespace {

std::string Record(int i) {
  Message m(8898, "ORACLE", SEVERITY_INFO, Parameter("PROD"), Parameter(i), Parameter(2.5),
            Parameter(static_cast<unsigned long>(i) * 1000), Parameter("/u01/oradata/PROD/system01.dbf"));
  return m.GetString();
}

std::string Snprintf(int i) {
  char buffer[512];
  int n = std::snprintf(buffer, sizeof buffer,
                        "<M ID=\"%d\" C=\"%s\" S=\"%c\" T=\"%s\"><PS><P T=\"0\">%s</P><P T=\"3\">%d</P>"
                        "<P T=\"4\">%g</P><P T=\"7\">%lu</P><P T=\"0\">%s</P></PS></M>\n",
                        8898, "ORACLE", 'I', "2023-11-14T22:13:20.123456Z", "PROD", i, 2.5,
                        static_cast<unsigned long>(i) * 1000, "/u01/oradata/PROD/system01.dbf");
  return std::string(buffer, static_cast<size_t>(n));
}

void BM_Record(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Record(++i));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Record);

void BM_Snprintf(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Snprintf(++i));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Snprintf);

template <class F>
double PerSecond(F f) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  long n = 0;
  size_t sink = 0;
  while (Clock::now() - start < std::chrono::seconds(1)) {
    for (int k = 0; k < 1000; ++k) sink += f(static_cast<int>(++n)).size();
  }
  benchmark::DoNotOptimize(sink);
  return static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--ratio") != 0) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  const double records = PerSecond(Record);
  const double plain = PerSecond(Snprintf);
  BenchGoals goals("messages");
  goals.AtMost("snprintf/s over records/s", plain / records, 5);
  return goals.Finish();
}
