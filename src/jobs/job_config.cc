// The job object's construction and identity beside the generated members:
// the name constructor and the load entries, whether a job is this
// computer's, whether its files exist, and the trace of its selections.
// Job names and ids come from management requests and become file names:
// the job-name rule stands before every path made from them.
#include "jobs/job_config.h"

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "platform/ccl/filename_helper.h"
#include "platform/trace/trace.h"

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
