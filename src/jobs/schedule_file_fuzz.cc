// The schedule file may hold anything another writer or a hand left there:
// any bytes load, save, load and save again for one job of a fixed agent
// data directory. The second load must keep the same lines of other jobs as
// the first, and the second save must write the bytes of the first: entries
// are normalised once, and an entry that cannot be written is gone.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/agent_settings.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "messages/vi18n_error.h"
#include "platform/client/isotime.h"
#include "platform/client/sysfile.h"
#include "platform/client/taskdata.h"

namespace {

const char *const kJob = "Daily";

// An agent data directory of its own, removed when the process ends: the job
// files of "Daily" and "Other", the retention "daily" and one executable
// script. In memory when the machine offers it, so that syncs cost nothing.
struct DataDir
{
    DataDir()
    {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        base += "/schedule_file_fuzz_XXXXXX";
        if (!mkdtemp(base.data()))
            std::abort();
        root = base;
        VTaskData global(root + "/Global.tqc", true);
        global.SetString(zoze::agent_settings::kRetentionName, "daily");
        if (global.SaveToFile("") <= 0)
            std::abort();
        for (const char *name : {"Daily.tqc", "Other.tqc"})
            csl::WriteFileAtomically(root + "/" + name, "");
        std::filesystem::create_directory(root + "/ScheduleScripts");
        csl::WriteFileAtomically(root + "/ScheduleScripts/run.sh", "#!/bin/sh\n", 0755, nullptr, true);
        info = new zoze::AgentInfo(root + "/", nullptr);
        agent_clock::SetNow(int64_t{1800000000} * 1000000);
    }
    ~DataDir()
    {
        delete info;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string file() const { return root + "/Schedule.Cfg"; }
    std::string root;
    zoze::AgentInfo *info = nullptr;
};

DataDir &Dir()
{
    static DataDir dir;
    return dir;
}

std::string Bytes()
{
    std::string data;
    if (!csl::ReadWholeFile(Dir().file(), &data))
        std::abort();
    return data;
}

// Loads and saves once; false when the save refuses the list (a trigger of
// another job, a retention of an entry that is neither a backup nor a custom
// command, which load does not check, a cycle that cannot be written).
bool LoadAndSave(agentdata__ScheduleEntryList &list)
{
    list.AgentInfo(Dir().info);
    const int loaded = list.load(kJob, JobTypeName::LOCAL_FILE);
    if (loaded != 0 && loaded != 762) {
        std::fprintf(stderr, "load gave %d\n", loaded);
        std::abort();
    }
    try {
        const int saved = list.save(kJob, JobTypeName::LOCAL_FILE);
        if (saved != 0 && saved != -1) {
            std::fprintf(stderr, "save gave %d\n", saved);
            std::abort();
        }
    } catch (const zoze::VAZurarException &e) {
        if (e.code != -764 && e.code != -754) {
            std::fprintf(stderr, "save threw %d\n", e.code);
            std::abort();
        }
        return false;
    } catch (const VI18NError &) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (csl::WriteFileAtomically(Dir().file(), std::string(reinterpret_cast<const char *>(data), size)) <= 0)
        std::abort();
    agentdata__ScheduleEntryList first;
    if (!LoadAndSave(first))
        return 0;
    const std::vector<std::string> others = first.OtherJobLines();
    const std::string written = Bytes();

    agentdata__ScheduleEntryList second;
    if (!LoadAndSave(second)) {
        std::fprintf(stderr, "a saved schedule does not save again\n");
        std::abort();
    }
    if (second.OtherJobLines() != others) {
        std::fprintf(stderr, "the other jobs' lines changed\n");
        std::abort();
    }
    if (Bytes() != written) {
        std::fprintf(stderr, "the second save wrote other bytes:\n%s\n---\n%s\n", written.c_str(), Bytes().c_str());
        std::abort();
    }
    return 0;
}
