// Reading one backup line of the schedule file whose option words make up
// 100 kB and 1 MB, as every load and save of a job does for every line. The
// peer is a plain one-pass split of the same line into its words. Goals:
// reading the 1 MB line within 5x the split of it, and the 1 MB line within
// 15x the 100 kB line (linear in the length, no quadratic work). The ratios
// are printed in one summary line; a missed goal exits non-zero.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "agent/agent_info.h"
#include "bench/goal.h"
#include "dataH.h"
#include "platform/ccl/ccl_string.h"

namespace {

struct Times {
    double read = 0, split = 0;
};
std::map<int64_t, Times> g_times;

// "0/3/*/*/* TQ backup Bench " and option words up to `bytes` bytes; the
// words are ones a line really holds, in mixed letter case.
std::string Line(int64_t bytes)
{
    static const char *const kWords[] = {"/compression=normal", "/delta=YES", "/QuickScan=no", "/type=full",
                                         "/deferafter=15",      "/retention=", "/unknown=x"};
    std::string line = "0/3/*/*/* TQ backup Bench";
    for (size_t i = 0; static_cast<int64_t>(line.size()) < bytes; ++i)
        line += std::string(" ") + kWords[i % (sizeof kWords / sizeof kWords[0])];
    return line;
}

using Clock = std::chrono::steady_clock;
double Ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

void BM_ScheduleLine(benchmark::State& state)
{
    const std::string line = Line(state.range(0));
    zoze::AgentInfo info("/var/agent/", nullptr);
    Clock::duration read{}, split{};
    for (auto _ : state) {
        // Each side frees what it made within its own time.
        const auto t0 = Clock::now();
        {
            std::vector<std::string> words = qvccl::string::tokenize(line);
            benchmark::DoNotOptimize(words.data());
        }
        const auto t1 = Clock::now();
        {
            agentdata__ScheduleEntry entry;
            entry.AgentInfo(&info);
            entry.JobType(JobTypeName::LOCAL_FILE);
            if (entry.parse(line) != 0 || entry.operationValue != ScheduleOperationType::BACKUP ||
                !entry.options.deltaProcessing)
                state.SkipWithError("line not read");
        }
        const auto t2 = Clock::now();
        split += t1 - t0;
        read += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    g_times[state.range(0)] = {Ns(read) / n, Ns(split) / n};
    state.counters["read_ms"] = Ns(read) / n / 1e6;
    state.counters["split_ms"] = Ns(split) / n / 1e6;
}
BENCHMARK(BM_ScheduleLine)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Times small = g_times[100 << 10];
    const Times large = g_times[1 << 20];
    BenchGoals goals("schedule_line");
    if (small.read <= 0 || large.read <= 0 || large.split <= 0) {
        goals.Missing("read of a 1 MB line");
        return goals.Finish();
    }
    goals.AtMost("read of a 1 MB line/plain split", large.read / large.split, 5.0);
    goals.AtMost("read of 1 MB/100 kB", large.read / small.read, 15.0);
    char note[64];
    std::snprintf(note, sizeof note, "read of 1 MB %.2f ms", large.read / 1e6);
    goals.Note(note);
    return goals.Finish();
}
