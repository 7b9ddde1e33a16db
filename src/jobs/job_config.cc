// The job object's construction and identity beside the generated members:
// the name constructor and the load entries, whether a job is this
// computer's, whether its files exist, and the trace of its selections.
// Job names and ids come from management requests and become file names:
// the job-name rule stands before every path made from them.
#include "jobs/job_config.h"

#include <filesystem>
#include <memory>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "jobs/job_file_format.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/atomicfile.h"
#include "platform/client/taskdata.h"
#include "platform/trace/trace.h"
#include "records/save_lock.h"
#include "vault/matcher.h"

const std::string OBJ_RSM_INCLUDE = "$RSM$:\\.\\*.*";
const std::string OBJ_EVENTLOG_INCLUDE = "$EVTL$:\\.\\*.*";
const std::string OBJ_TS_INCLUDE = "$TS$:\\.\\*.*";

BackupType::values BackupType::convert(std::string text)
{
    return BackupType::to_value(std::move(text));
}

void agentdata__JobConfigLocal::clear()
{
    jobGuid.clear();
    vaultGuid.clear();
    vaultComputerId.clear();
    buildVersion.clear();
    customInfo.clear();
}

agentdata__JobConfig::agentdata__JobConfig(const std::string &name) : agentdata__JobConfig()
{
    this->name = name;
    if (!name.empty())
        load(true, false);
}

int agentdata__JobConfig::load(std::string name, bool withSchedule, bool withPasswords)
{
    this->name = std::move(name);
    return load(withSchedule, withPasswords);
}

int agentdata__JobConfig::loadByJobId(std::string id, bool withSchedule, bool withPasswords)
{
    jobId = std::move(id);
    name.clear();
    return load(withSchedule, withPasswords);
}

bool agentdata__JobConfig::isNativeJob(const std::string &destination, const std::string &vaultComputerId,
                                       zoze::AgentInfo *info)
{
    if (!agentdata__VaultSettings::isServer(destination))
        return true;
    const std::string stored = agentdata__VaultSettings::destination(destination, info);
    return !stored.empty() && stored == vaultComputerId;
}

bool agentdata__JobConfig::jobExists(const std::string &id, zoze::AgentInfo *info)
{
    const std::string name = idToName(id);
    if (!info || !validJobName(name))
        return false;
    return qvccl::File::exists(info->jobConfigFile(name));
}

bool agentdata__JobConfig::jobHasWorkingFiles(const std::string &id, zoze::AgentInfo *info)
{
    if (!jobExists(id, info))
        return false;
    return qvccl::FilenameHelper::isDirectory(info->jobPath(idToName(id)));
}

bool jobs::Unregistered(const VTaskData &file)
{
    std::string guid;
    return file.GetString(jobs::key::JOB_GUID, guid) > 0 && guid == jobs::NULL_GUID;
}

namespace {

thread_local const jobs::CreationUnderWay *t_creation = nullptr;

}  // namespace

jobs::CreationUnderWay::CreationUnderWay(std::string path) : path_(std::move(path)), outer_(t_creation)
{
    t_creation = this;
}

jobs::CreationUnderWay::~CreationUnderWay()
{
    t_creation = outer_;
}

bool jobs::CreationUnderWay::Here(const std::string &path)
{
    for (const CreationUnderWay *creation = t_creation; creation != nullptr; creation = creation->outer_)
        if (creation->path_ == path)
            return true;
    return false;
}

namespace {

// A job file that a stopped creation left: the vault never gave it a GUID.
bool Unregistered(const std::string &path, zoze::AgentInfo *info)
{
    std::unique_ptr<VTaskData> file(info->loadConfigFromFile(path));
    return file && jobs::Unregistered(*file);
}

// Removes job name, whose file is path, with its files when it is such a
// leftover. For a caller holding path's save lock with no creation of its
// own under way. Whether it was removed; a file that cannot be read or
// removed stays.
bool RemoveUnregistered(const std::string &path, const std::string &name, zoze::AgentInfo *info)
{
    try
    {
        if (!Unregistered(path, info))
            return false;
        QVTRACE(csl::tZOZE, "removing the unregistered job file of [%s]", name.c_str());
        agentdata__JobConfig leftover;
        leftover.AgentInfo(info);
        leftover.name = name;
        leftover.nativeJob = false;
        leftover.remove();
        return true;
    }
    catch (...)
    {
        QVTRACE(csl::tZOZE, "the unregistered job file of [%s] stays", name.c_str());
        return false;
    }
}

// RemoveUnregistered under path's own lock, taken only when no save of that
// file is under way in any process.
bool RemoveUnregisteredIfFree(const std::string &path, const std::string &name, zoze::AgentInfo *info)
{
    const std::unique_ptr<csl::FileSaveLock> lock = csl::FileSaveLock::TakeIfFree(path, csl::SaveLockRank::kJob);
    return lock && RemoveUnregistered(path, name, info);
}

}  // namespace

bool jobs::NewJobNameTaken(const std::string &jobName, zoze::AgentInfo *info)
{
    const std::string wanted = info->jobConfigFile(jobName);
    const std::filesystem::path folder = std::filesystem::path(wanted).parent_path();
    const std::string suffix = std::filesystem::path(wanted).filename().string().substr(jobName.size());
    const zoze::Matcher sameName(jobName, true);
    std::error_code error;
    bool taken = false;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error))
    {
        const std::string file = entry.path().filename().string();
        if (file.size() <= suffix.size() || !file.ends_with(suffix))
            continue;
        const std::string name = file.substr(0, file.size() - suffix.size());
        // A file an older version named in the code page holds the name the
        // job list gives it.
        const bool sameFile = sameName(name);
        if (!sameFile && !sameName(info->listedJobName(name)))
            continue;
        // A file of the same name in any case is under this save's lock; one
        // named in the code page has a lock of its own.
        const std::string path = entry.path().string();
        if (sameFile ? RemoveUnregistered(path, name, info) : RemoveUnregisteredIfFree(path, name, info))
            continue;
        taken = true;
    }
    return taken || (error && qvccl::File::exists(wanted));
}

void agentdata__JobConfig::removeLeftovers(zoze::AgentInfo *info, const std::vector<std::string> &unlisted)
{
    try
    {
        csl::RemoveEndedWritersLeftovers(info->getAgentDataDir());
        // A name whose lock nobody holds has no creation under way: a job
        // file of it without GUID is one whose creator ended.
        for (const std::string &name : unlisted)
            RemoveUnregisteredIfFree(info->jobConfigFile(name), name, info);
    }
    catch (...)
    {
        QVTRACE(csl::tZOZE, "the leftovers of the data folder stay");
    }
}

std::string jobs::NameFromJobId(std::string &jobId)
{
    if (jobId.empty())
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_NOT_PROVIDED));
    std::string jobName = agentdata__JobConfig::idToName(jobId);
    if (jobId.find(':') == std::string::npos)
        jobId.clear();
    return jobName;
}

namespace {

void TraceSpecs(const char *label, const std::vector<agentdata__ObjectSpec> &specs)
{
    for (const agentdata__ObjectSpec &spec : specs)
        QVTRACE(csl::tZOZE, "%s name: [%s], display name: [%s]", label, spec.name.c_str(), spec.displayName.c_str());
}

}  // namespace

void agentdata__JobConfig::EmitTrace(const std::string &label, const std::vector<agentdata__ObjectSelector> &selectors)
{
    if (!csl::QVTrace::IsOn(csl::tZOZE))
        return;
    QVTRACE(csl::tZOZE, "[%s]", label.c_str());
    for (const agentdata__ObjectSelector &selector : selectors)
    {
        QVTRACE(csl::tZOZE, "Start Location: [%s]", selector.startLocation.c_str());
        TraceSpecs("Display location", selector.displayLocation);
        TraceSpecs("Specs", selector.specs);
        TraceSpecs("Container Specs", selector.containerSpecs);
    }
}
