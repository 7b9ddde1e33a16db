// Load and save of one job's share of schedule files of 1,000 and 10,000
// lines (half the job's, half another job's), in a RAM-backed folder so that
// the disk's sync does not count. A save re-reads the file, so it costs a
// load and the writing: it must stay within 3x a load of the same file, and
// 10,000 lines within 12x 1,000 lines (no quadratic work). Each is also set
// against a plain line-by-line read and write of the same bytes (printed).
// One summary line at the end; exit status 1 when a goal is missed.
//
//   schedule_file_bench [DIRECTORY]   (default: /dev/shm; removed afterwards)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "agent/agent_info.h"
#include "bench/goal.h"
#include "agent/agent_settings.h"
#include "dataH.h"
#include "platform/client/taskdata.h"

namespace {

std::string g_base = "/dev/shm";

struct Times {
    double load = 0, save = 0, plainRead = 0, plainWrite = 0;
};
std::map<int, Times> g_times;

// A data directory with the job files, the retention and a schedule file of
// `lines` lines.
struct Fixture {
    explicit Fixture(int lines)
    {
        std::string pattern = g_base + "/schedule_file_bench_XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder in " + g_base);
        root = pattern;
        VTaskData global(root + "/Global.tqc", true);
        global.SetString(zoze::agent_settings::kRetentionName, "daily");
        global.SaveToFile("");
        std::ofstream(root + "/Bench.tqc");
        std::ofstream(root + "/Other.tqc");
        std::ofstream out(path());
        for (int i = 0; i < lines; ++i)
            out << i % 60 << "/" << i / 60 % 24 << "/*/*/1-5 TQ backup " << (i % 2 ? "Other" : "Bench")
                << " /deferafter=0 /delta=false /quickscan=false /retention=daily /compression=NORMAL /type=FULL\n";
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string path() const { return root + "/Schedule.Cfg"; }
    std::string root;
};

using Clock = std::chrono::steady_clock;
double Ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

void BM_ScheduleFile(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    Fixture fixture(lines);
    zoze::AgentInfo info(fixture.root + "/", nullptr);
    const std::string copy = fixture.root + "/plain.txt";
    Clock::duration load{}, save{}, plainRead{}, plainWrite{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        agentdata__ScheduleEntryList list;
        list.AgentInfo(&info);
        if (list.load("Bench", JobTypeName::LOCAL_FILE) != 0 || list.entries.size() != static_cast<size_t>(lines / 2))
            state.SkipWithError("load failed");
        const auto t1 = Clock::now();
        if (list.save("Bench", JobTypeName::LOCAL_FILE) != 0)
            state.SkipWithError("save failed");
        const auto t2 = Clock::now();
        std::vector<std::string> text;
        {
            std::ifstream in(fixture.path());
            for (std::string line; std::getline(in, line);)
                text.push_back(line);
        }
        const auto t3 = Clock::now();
        {
            std::ofstream out(copy, std::ios::trunc);
            for (const std::string& line : text)
                out << line << "\n";
            out.flush();
        }
        const auto t4 = Clock::now();
        load += t1 - t0;
        save += t2 - t1;
        plainRead += t3 - t2;
        plainWrite += t4 - t3;
    }
    const double n = static_cast<double>(state.iterations());
    Times& t = g_times[lines];
    t = {Ns(load) / n, Ns(save) / n, Ns(plainRead) / n, Ns(plainWrite) / n};
    state.counters["load_ms"] = t.load / 1e6;
    state.counters["save_ms"] = t.save / 1e6;
}
BENCHMARK(BM_ScheduleFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_base = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchGoals goals("schedule_file");
    for (const auto& [lines, t] : g_times) {
        const std::string at = std::to_string(lines) + " lines";
        goals.AtMost((at + ", save/load").c_str(), t.save / t.load, 3.0);
        char text[160];
        std::snprintf(text, sizeof text, "%s: load/plain read %.1f, save/plain read and write %.1f", at.c_str(),
                      t.load / t.plainRead, t.save / (t.plainRead + t.plainWrite));
        goals.Note(text);
    }
    if (g_times.count(1000) && g_times.count(10000)) {
        goals.AtMost("load 10000/1000 lines", g_times[10000].load / g_times[1000].load, 12.0);
        goals.AtMost("save 10000/1000 lines", g_times[10000].save / g_times[1000].save, 12.0);
    } else {
        goals.Missing("both file sizes");
    }
    return goals.Finish();
}
