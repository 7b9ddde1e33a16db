// Reading job files, each set against a baseline of the same run:
// - the job list over 1,000 and 10,000 job files against as many plain
//   keyed-file loads of the same files: the plain loads' time over the
//   list's at least 0.5 at each size;
// - the load of a job whose include list holds 10,000 and 100,000 items
//   against a plain split of the same key text; 100,000 items within 12x
//   10,000 (no quadratic work);
// - the save lock of a job file (taken and released) against the save of
//   that job: at most 10% of it (exits non-zero when missed);
// - saves of 10,000 distinct jobs in one process, then their removal: no
//   new entry in /dev/shm and no descriptor or mapping kept open.
// The job files lie in a RAM-backed folder so that the disk does not count;
// the save lock is set against a save on a disk, whose sync a real save pays
// (on a RAM-backed folder the sync costs nothing and the share means little).
// One summary line at the end; exit status 1 when a goal is missed.
//
//   job_file_bench [DIRECTORY [DISK_DIRECTORY]]
//       (defaults: /dev/shm and /var/tmp; what the bench writes is removed)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "agent/agent_info.h"
#include "bench/goal.h"
#include "agent/vault_slots.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_config.h"
#include "platform/client/taskdata.h"
#include "records/save_lock.h"
#include "vault/paramlist.h"

namespace {

std::string g_base = "/dev/shm";
std::string g_diskBase = "/var/tmp";

using Clock = std::chrono::steady_clock;
double Ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

// A data directory whose global configuration holds the vault "VC0" in slot
// 0, removed afterwards.
struct DataDir {
    explicit DataDir(const std::string& base = g_base)
    {
        std::string pattern = base + "/job_file_bench_XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder in " + base);
        root = pattern;
        VTaskData global(root + "/Global.tqc", true);
        global.SetString(zoze::vault_slots::kVaultComputerId + 0, "VC0");
        global.SetString(zoze::vault_slots::kComputerName + 0, "bench-host");
        global.SetVersion(920);
        if (global.SaveToFile("") <= 0)
            throw std::runtime_error("cannot write " + root);
    }
    ~DataDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
};

// A registered file job of this computer's vault, with the keys a saved job
// has and a few include items.
VTaskData Job(const std::string& path, int n, std::vector<std::string> includes)
{
    VTaskData file(path, true);
    file.SetVersion(920);
    file.SetVersionText("9.41.1020");
    file.SetString(210, "11111111-2222-3333-4444-555555555555");
    file.SetString(211, "VC0");
    file.SetString(212, "11111111-2222-3333-4444-" + std::to_string(100000000000 + n));
    file.SetString(213, "job " + std::to_string(n));
    for (int key : {301, 302, 303, 304, 305, 307, 1011, 1019})
        file.SetBool(key, false);
    for (int key : {401, 1008, 1026, 2951, 9941})
        file.SetBool(key, true);
    file.SetString(402, "FILES");
    file.SetString(403, "BRIEF");
    file.SetString(1001, "Server0:");
    file.SetString(1002, "FULL");
    file.SetString(1005, "NORMAL");
    file.SetString(1009, "AES256");
    file.SetNumeric(1010, 3);
    file.SetString(1012, "daily");
    file.SetNumeric(1016, 0);
    file.SetNumeric(1017, 32768);
    file.SetString(1080, "UTF8");
    file.SetBool(1035, false);
    file.SetBool(1036, false);
    zoze::ParamList list(", ");
    list.items = std::move(includes);
    file.SetRaw(1003, list.to_str(true));
    file.SetRaw(1004, "\"/data/tmp/\"");
    return file;
}

struct ListTimes {
    double list = 0, plain = 0;
};
std::map<int, ListTimes> g_list;

void BM_JobList(benchmark::State& state)
{
    const int jobs = static_cast<int>(state.range(0));
    DataDir dir;
    std::vector<std::string> paths;
    for (int n = 0; n < jobs; ++n) {
        paths.push_back(dir.root + "/Job" + std::to_string(n) + ".tqc");
        if (Job(paths.back(), n, {"/data/" + std::to_string(n) + "/**", "/home/user/docs/"}).SaveToFile("") <= 0)
            throw std::runtime_error("cannot write " + paths.back());
    }
    zoze::AgentInfo info(dir.root + "/", nullptr);
    Clock::duration list{}, plain{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            vazurar_notificationProxy context;
            std::vector<agentdata__JobInfo> found;
            info.getJobList("", found, &context);
            if (found.size() != static_cast<size_t>(jobs))
                state.SkipWithError("the list lacks jobs");
        }
        const auto t1 = Clock::now();
        for (const std::string& path : paths) {
            VTaskData file(path, true);
            if (file.LoadFromFile("", false, "", true) <= 0)
                state.SkipWithError("a plain load failed");
            benchmark::DoNotOptimize(file);
        }
        const auto t2 = Clock::now();
        list += t1 - t0;
        plain += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const ListTimes times{Ns(list) / n, Ns(plain) / n};
    g_list[jobs] = times;
    state.counters["list_ms"] = times.list / 1e6;
    state.counters["plain_ms"] = times.plain / 1e6;
}
BENCHMARK(BM_JobList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct LoadTimes {
    double load = 0, split = 0;
};
std::map<int, LoadTimes> g_load;

void BM_LoadIncludes(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    DataDir dir;
    zoze::AgentInfo info(dir.root + "/", nullptr);
    std::vector<std::string> includes;
    includes.reserve(items);
    for (int n = 0; n < items; ++n)
        includes.push_back("/data/projects/p" + std::to_string(n % 100) + "/dir" + std::to_string(n) + "/**");
    VTaskData file = Job(dir.root + "/Big.tqc", 0, includes);
    std::string text;
    file.GetRaw(1003, text);
    Clock::duration load{}, split{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            vazurar_notificationProxy context;
            agentdata__JobConfig job;
            job.soap_default(&context);
            job.AgentInfo(&info);
            job.name = "Big";
            try {
                if (jobs::LoadJobFrom(job, file, "Big", false, false) != 0 || job.sources.size() != 1 ||
                    job.sources[0].include.empty())
                    state.SkipWithError("the load gave another job");
            } catch (const zoze::VAZurarException& e) {
                state.SkipWithError(("the load failed: " + std::to_string(e.code)).c_str());
                break;
            }
        }
        const auto t1 = Clock::now();
        zoze::ParamList list(text.find(", ") != std::string::npos ? ", " : ",");
        list.parse(text);
        if (list.items.size() != static_cast<size_t>(items))
            state.SkipWithError("the split failed");
        benchmark::DoNotOptimize(list);
        const auto t2 = Clock::now();
        load += t1 - t0;
        split += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    g_load[items] = {Ns(load) / n, Ns(split) / n};
    state.counters["load_ms"] = g_load[items].load / 1e6;
    state.counters["split_ms"] = g_load[items].split / 1e6;
}
BENCHMARK(BM_LoadIncludes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct SaveTimes {
    double save = 0, lock = 0;
};
SaveTimes g_save;

void BM_SaveLock(benchmark::State& state)
{
    DataDir dir(g_diskBase);
    const std::string path = dir.root + "/Saved.tqc";
    if (Job(path, 1, {"/data/**", "/home/user/docs/"}).SaveToFile("") <= 0)
        throw std::runtime_error("cannot write " + path);
    zoze::AgentInfo info(dir.root + "/", nullptr);
    vazurar_notificationProxy context;
    agentdata__JobConfig job;
    job.soap_default(&context);
    job.AgentInfo(&info);
    if (job.load("Saved", false, false) != 0) {
        state.SkipWithError("the job does not load");
        return;
    }
    Clock::duration save{}, lock{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        try {
            job.save(false, false, false);
        } catch (const zoze::VAZurarException& e) {
            state.SkipWithError(("the save failed: " + std::to_string(e.code)).c_str());
            break;
        }
        const auto t1 = Clock::now();
        { const csl::FileSaveLock held(path, csl::SaveLockRank::kJob); }
        const auto t2 = Clock::now();
        save += t1 - t0;
        lock += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    g_save = {Ns(save) / n, Ns(lock) / n};
    state.counters["save_us"] = g_save.save / 1e3;
    state.counters["lock_us"] = g_save.lock / 1e3;
}
BENCHMARK(BM_SaveLock)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// Handles the process keeps: open descriptors and mappings of /dev/shm
// objects (a named semaphore stays mapped while open).
size_t Handles()
{
    size_t mapped = 0;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(" /dev/shm/") != std::string::npos)
            ++mapped;
    return Entries("/proc/self/fd").size() + mapped;
}

// What saves of many distinct jobs in one process leave: the new entries in
// /dev/shm once the jobs are removed again, and the growth of the process's
// handles over the saves (the most seen after any save).
struct SaveTrail {
    long shmEntries = -1;
    long handles = -1;
    double seconds = 0;
};

SaveTrail SaveManyJobs(int jobs)
{
    const std::set<std::string> shmBefore = Entries("/dev/shm");
    const size_t handlesBefore = Handles();
    size_t handlesMost = handlesBefore;
    const auto t0 = Clock::now();
    {
        DataDir dir;
        zoze::AgentInfo info(dir.root + "/", nullptr);
        for (int n = 0; n < jobs; ++n)
            if (Job(dir.root + "/Job" + std::to_string(n) + ".tqc", n, {"/data/**"}).SaveToFile("") <= 0)
                throw std::runtime_error("cannot write the jobs in " + dir.root);
        for (int n = 0; n < jobs; ++n) {
            vazurar_notificationProxy context;
            agentdata__JobConfig job;
            job.soap_default(&context);
            job.AgentInfo(&info);
            if (job.load("Job" + std::to_string(n), false, false) != 0)
                throw std::runtime_error("a job does not load");
            job.save(false, false, false);
            handlesMost = std::max(handlesMost, Handles());
        }
        for (int n = 0; n < jobs; ++n) {
            agentdata__JobConfig job;
            job.AgentInfo(&info);
            job.name = "Job" + std::to_string(n);
            job.nativeJob = false;
            job.remove();
        }
    }
    SaveTrail trail;
    trail.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    trail.shmEntries = 0;
    for (const std::string& name : Entries("/dev/shm"))
        if (!shmBefore.count(name)) {
            std::fprintf(stderr, "left in /dev/shm: %s\n", name.c_str());
            ++trail.shmEntries;
        }
    trail.handles = static_cast<long>(handlesMost - handlesBefore);
    return trail;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_base = argv[1];
    if (argc > 2)
        g_diskBase = argv[2];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchGoals goals("job_file");
    const int saved = 10000;
    const SaveTrail trail = SaveManyJobs(saved);
    std::printf("saves of %d distinct jobs, then their removal: %.1f s, %ld new entries in /dev/shm, "
                "%ld more handles kept\n",
                saved, trail.seconds, trail.shmEntries, trail.handles);
    goals.CountAtMost("new /dev/shm entries after 10000 job saves", trail.shmEntries, 0);
    goals.CountAtMost("handles kept by 10000 job saves", trail.handles, 0);
    for (const int jobs : {1000, 10000}) {
        const std::string what = "job list of " + std::to_string(jobs) + ", plain loads/own";
        if (g_list.count(jobs) && g_list[jobs].list > 0)
            goals.AtLeast(what.c_str(), g_list[jobs].plain / g_list[jobs].list, 0.5);
        else
            goals.Missing(what.c_str());
    }
    for (const auto& [items, t] : g_load) {
        char text[120];
        std::snprintf(text, sizeof text, "load of %d include items/plain split %.1f", items, t.load / t.split);
        goals.Note(text);
    }
    if (g_load.count(10000) && g_load.count(100000))
        goals.AtMost("load of 100000/10000 include items", g_load[100000].load / g_load[10000].load, 12.0);
    else
        goals.Missing("the include list loads");
    if (g_save.save > 0)
        goals.AtMost("save lock/job save", g_save.lock / g_save.save, 0.10);
    else
        goals.Missing("the job save");
    return goals.Finish();
}
