// Loading the unsent-events file of 10 000 job events (read, parse, check
// and date every record, drop none) against rebuilding each event from its
// record once: checking, describing and dating a record share one rebuilt
// event, so the load must stay within 1.5x of one rebuild per event. The
// ratio is the summary line at the end; exit status 1 when it is missed.
//
//   events_load_bench [DIRECTORY]   (default: the current directory; the
//                                    file is removed afterwards)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "agentdata/event_kinds.h"
#include "bench/goal.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/client/isotime.h"
#include "records/event_record_file.h"
#include "records/interprocess_mutex.h"
#include "records/record_file.h"

namespace {

constexpr int kEvents = 10000;
std::string g_dir = ".";
double g_loadNs = 0, g_rebuildNs = 0;

// The stored records of a typical job event: one backup option with a
// source and its processing.
std::vector<boost::shared_ptr<csl::EventRecord>> Records()
{
    auto ctx = std::make_unique<vazurar_notificationProxy>();
    std::vector<boost::shared_ptr<csl::EventRecord>> records;
    for (int i = 0; i < kEvents; ++i)
    {
        agentdata__JobEvent event;
        event.soap = ctx.get();
        event.jobId = "job-" + std::to_string(i);
        event.agentId = "agent-7";
        event.DateTime.SetToCurrent();
        agentdata__JobProcessing processing;
        processing.destination = "vault-1";
        event.SetBackupParameterDontOverwrite(agentdata__Pair("BackupType", "FULL"), &processing);
        event.backup[0].sources[0].dataSource = "FILES";
        boost::shared_ptr<csl::EventRecord> record(new csl::JobEventRecord());
        event.ToEventRecord(record.get());
        records.push_back(record);
    }
    return records;
}

std::string Prepare(const std::vector<boost::shared_ptr<csl::EventRecord>> &records)
{
    const std::string path = g_dir + "/events_load_bench.rec";
    csl::EventRecordFile file(path);
    for (const auto &record : records)
        file.push_back(record);
    file.SaveWithoutLock();
    return path;
}

using Clock = std::chrono::steady_clock;

void BM_LoadAgainstRebuild(benchmark::State &state)
{
    const auto records = Records();
    const std::string path = Prepare(records);
    // The rebuild alone, from records already parsed.
    std::vector<boost::shared_ptr<csl::JobEventRecord>> parsed;
    for (const auto &record : records)
    {
        boost::shared_ptr<csl::JobEventRecord> copy(new csl::JobEventRecord());
        copy->fromString(record->toString(), path);
        parsed.push_back(copy);
    }
    Clock::duration load{}, rebuild{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        csl::EventRecordFile file(path);
        if (!file.InitializeLock() || !file.Load() || file.GetNumberOfEvents() != kEvents)
            state.SkipWithError("load failed");
        const auto t1 = Clock::now();
        for (const auto &record : parsed)
        {
            agentdata__JobEvent event;
            benchmark::DoNotOptimize(event.FromEventRecord(record.get()));
        }
        const auto t2 = Clock::now();
        load += t1 - t0;
        rebuild += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    g_loadNs = std::chrono::duration<double, std::nano>(load).count() / n;
    g_rebuildNs = std::chrono::duration<double, std::nano>(rebuild).count() / n;
    state.counters["load_ms"] = g_loadNs / 1e6;
    state.counters["rebuild_ms"] = g_rebuildNs / 1e6;
    unlink(path.c_str());
    csl::InterprocessMutex::Remove(csl::RecordFile::GetLockName(path));
}
BENCHMARK(BM_LoadAgainstRebuild)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_dir = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchGoals goals("events_load");
    goals.AtMost("load of 10000 job events/one rebuild each", g_rebuildNs > 0 ? g_loadNs / g_rebuildNs : 0, 1.5);
    return goals.Finish();
}
