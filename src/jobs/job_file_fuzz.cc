// Job files are outside input (edited or damaged files): any bytes that the
// keyed file accepts are summarised and loaded as a job, without passwords
// and with passwords while no installation key exists. Each ends in a result
// or an agent exception; without passwords every password stays empty, and
// no read ever makes the key file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_config.h"
#include "platform/ccl/encoding.h"
#include "platform/client/taskdata.h"

namespace {

const char *const kJob = "Daily";

// An agent data directory of its own whose global configuration holds the
// vault "VC0" in slot 0, and an installation key file that does not exist;
// removed when the process ends.
struct DataDir
{
    DataDir()
    {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        base += "/job_file_fuzz_XXXXXX";
        if (!mkdtemp(base.data()))
            std::abort();
        root = base;
        VTaskData global(root + "/Global.tqc", true);
        global.SetString(zoze::vault_slots::kVaultComputerId + 0, "VC0");
        global.SetString(zoze::vault_slots::kComputerName + 0, "stored-host");
        if (global.SaveToFile("") <= 0)
            std::abort();
        keyFile = root + "/no-key/taskdata.key";
        TaskDataKeyFile::SetPath(keyFile);
        info = new zoze::AgentInfo(root + "/", nullptr);
    }
    ~DataDir()
    {
        delete info;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    std::string keyFile;
    zoze::AgentInfo *info = nullptr;
};

DataDir &Dir()
{
    static DataDir dir;
    return dir;
}

void Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool NoPassword(const agentdata__JobConfig &job)
{
    if (!job.encryption.password.empty())
        return false;
    for (const agentdata__JobSource &source : job.sources)
        for (const agentdata__Credentials &credential : source.credentials)
            if (!credential.password.empty())
                return false;
    return true;
}

void Load(VTaskData &file, bool withPasswords)
{
    vazurar_notificationProxy context;
    agentdata__JobConfig job;
    job.soap_default(&context);
    job.AgentInfo(Dir().info);
    job.name = kJob;
    try
    {
        const int result = jobs::LoadJobFrom(job, file, kJob, false, withPasswords);
        if (result != 0 && result != 618)
            Fail("the load gave a result of its own");
    }
    catch (const zoze::VAZurarException &)
    {
    }
    if (!withPasswords && !NoPassword(job))
        Fail("a password was read without passwords");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // ANSI jobs read in the system code page: Latin-1 takes every byte,
    // UTF-8 refuses some, so both paths of the conversion are taken.
    qvccl::Encoding::SetSystemCodePage(size % 2 ? "UTF-8" : "ISO-8859-1");
    VTaskData file(Dir().root + "/" + kJob + ".tqc", true);
    if (file.LoadFromBuffer(std::string(reinterpret_cast<const char *>(data), size)) <= 0)
        return 0;
    {
        vazurar_notificationProxy context;
        agentdata__JobInfo info;
        info.soap_default(&context);
        try
        {
            if (agentdata__JobConfig::loadJobInfo(kJob, info, &file, Dir().info) != 0)
                Fail("the summary gave a result other than 0");
        }
        catch (const zoze::VAZurarException &)
        {
        }
    }
    Load(file, false);
    Load(file, true);
    struct stat st;
    if (stat(Dir().keyFile.c_str(), &st) == 0)
        Fail("a read made the installation key file");
    return 0;
}
