// Job status files are read back from the job folder, where anything may
// have been left: any bytes as the file give a status (0), no status (-1) or
// the agent exception -1, and a status that was read must write a file that
// reads again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "dataH.h"

namespace {

const char *const kId = "Daily:fuzz";

// A job folder of its own, removed when the process ends.
struct JobFolder
{
    JobFolder()
    {
        char base[] = "/tmp/job_status_fuzz_XXXXXX";
        if (!mkdtemp(base))
            std::abort();
        root = base;
        std::filesystem::create_directory(root + "/Daily");
        info = new zoze::AgentInfo(root + "/", nullptr);
    }
    ~JobFolder()
    {
        delete info;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string file() const { return root + "/Daily/BackupStatus.xml"; }
    std::string root;
    zoze::AgentInfo *info = nullptr;
};

JobFolder &Folder()
{
    static JobFolder folder;
    return folder;
}

// 0 or -1 from load; -2 for the agent exception -1.
int Load(agentdata__JobStatus &status)
{
    status.AgentInfo(Folder().info);
    try
    {
        const int result = status.load(kId, JobStatusType::BACKUP);
        if (result != 0 && result != -1)
            std::abort();
        return result;
    }
    catch (const zoze::VAZurarException &e)
    {
        if (e.code != -1)
            std::abort();
        return -2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        std::ofstream out(Folder().file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    agentdata__JobStatus status;
    if (Load(status) != 0)
        return 0;
    if (status.save() != 0)
        std::abort();
    agentdata__JobStatus again;
    if (Load(again) != 0)
    {
        std::fprintf(stderr, "a saved status does not read again\n");
        std::abort();
    }
    return 0;
}
