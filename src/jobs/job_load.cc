// Reading a job file: the job's summary (the job list, the removal of a job
// and the load itself use it), the job type a file names, and the load of
// the whole job. Job files are outside input (edited or damaged files):
// names are checked before any path is made from them, and whatever a file
// holds ends in a result or an agent exception.
#include <memory>
#include <string>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "jobs/job_config.h"
#include "jobs/job_file_format.h"
#include "platform/client/taskdata.h"
#include "platform/plugins/codes.h"
#include "platform/trace/trace.h"
#include "vault/data_sources.h"

namespace {

std::string Text(const VTaskData &file, int key)
{
    std::string value;
    file.GetString(key, &value);
    return value;
}

bool Flag(const VTaskData &file, int key)
{
    bool value = false;
    file.GetBool(key, &value, false);
    return value;
}

// The computer name of the vault slot that holds the vault computer id;
// empty when no slot holds it or the global configuration cannot be read
// (the job is listed all the same).
std::string SlotComputerName(const std::string &vaultComputerId, zoze::AgentInfo *agentInfo)
{
    try
    {
        agentdata__VaultSettings vault;
        vault.AgentInfo(agentInfo);
        if (vault.load(vaultComputerId, false) == 0)
            return vault.computerName;
    }
    catch (const zoze::VAZurarException &e)
    {
        QVTRACE(csl::tZOZE, "No vault slot for vault computer id [%s]: %d", vaultComputerId.c_str(), e.code);
    }
    return std::string();
}

}  // namespace

JobTypeName::values agentdata__JobConfig::jobTypeOf(VTaskData *file)
{
    if (!file)
        return JobTypeName::BAD_JOB_FORMAT;
    const JobTypeName::values type = JobTypeName::to_value(Text(*file, jobs::key::PLUGIN));
    if (type != JobTypeName::UNKNOWN)
        return type;
    return Flag(*file, jobs::key::NFS_JOB) ? JobTypeName::NFS_FILE : JobTypeName::LOCAL_FILE;
}

int agentdata__JobConfig::loadJobInfo(const std::string &name, agentdata__JobInfo &info, VTaskData *file,
                                      zoze::AgentInfo *agentInfo)
{
    if (name.empty())
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_NOT_PROVIDED));
    if (!validJobName(name))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, name));
    if (!file)
    {
        const std::string bad = JobTypeName::to_str(JobTypeName::BAD_JOB_FORMAT);
        info.name = name;
        info.typeValue = JobTypeName::BAD_JOB_FORMAT;
        info.type = bad;
        info.jobId = makeId(name, bad);
        return 0;
    }

    const std::string ownerJobName = Text(*file, jobs::key::OWNER_JOB_NAME);
    info.name = ownerJobName.empty() ? name : ownerJobName;
    info.description = Text(*file, jobs::key::DESCRIPTION);
    info.vaultComputerId = Text(*file, jobs::key::VAULT_COMPUTER_ID);

    const std::string guid = Text(*file, jobs::key::JOB_GUID);
    if (guid == jobs::NULL_GUID)
    {
        // Not registered with a vault: not a job to list.
        info.typeValue = JobTypeName::BAD_JOB_FORMAT;
        return 0;
    }
    info.jobId = makeId(name, guid);
    const std::string plugin = Text(*file, jobs::key::PLUGIN);
    const Plugins::PluginCode code = Plugins::string2code(plugin);
    if (!plugin.empty())
        info.plugins.push_back(DataSourceType::to_str(zoze::DataSources::code2value(code)));
    info.nativeJob =
        isNativeJob(Text(*file, jobs::key::DESTINATION), info.vaultComputerId, agentInfo) && ownerJobName.empty();
    info.typeValue = jobTypeOf(file);
    info.type = JobTypeName::to_str(info.typeValue);

    if (!info.nativeJob)
    {
        info.computerName = Text(*file, jobs::key::OWNER_COMPUTER_NAME);
        return 0;
    }
    info.computerName = SlotComputerName(info.vaultComputerId, agentInfo);
    if (code == Plugins::PLUGIN_VOLUMEIMAGE)
    {
        const std::string pair =
            VolumeImageConfigPairListItems::to_str(VolumeImageConfigPairListItems::ENABLE_SQL_SERVER_AWARENESS);
        jobs::EnableApplicationAwarenessHelper(info.customInfo, pair, Flag(*file, jobs::key::SQL_AWARENESS), info.soap);
    }
    return 0;
}

int agentdata__JobConfig::load(bool withSchedule, bool withPasswords)
{
    std::string jobName = name;
    if (jobName.empty())
    {
        if (jobId.empty())
            throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_NOT_PROVIDED));
        jobName = idToName(jobId);
    }
    if (!validJobName(jobName))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, jobName));
    // The name constructor loads before any environment can be given.
    if (!agentInfo)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, jobName));
    const std::string path = agentInfo->jobConfigFile(jobName);
    std::unique_ptr<VTaskData> file;
    try
    {
        file.reset(agentInfo->loadConfigFromFile(path));
    }
    catch (const zoze::VAZurarException &e)
    {
        // A missing file is one that cannot be opened.
        if (e.code != -Status::JOB_DOES_NOT_EXIST)
            throw;
    }
    if (!file)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, path));
    return jobs::LoadJobFrom(*this, *file, jobName, withSchedule, withPasswords);
}

int jobs::LoadJobFrom(agentdata__JobConfig &, VTaskData &file, const std::string &, bool, bool)
{
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, file.GetFileName()));
}
