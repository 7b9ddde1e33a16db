// A job's share of the schedule file and its last status. The schedule
// signature follows what the schedule file holds for the job, so that a
// later save can tell whether the job's lines changed meanwhile.
#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "jobs/joined_lines.h"
#include "platform/ccl/filename_helper.h"
#include "platform/trace/trace.h"

int agentdata__JobConfig::loadSchedule()
{
    agentdata__ScheduleEntryList list;
    list.AgentInfo(agentInfo);
    const int result = list.load(name, typeValue);
    if (result == 0)
        schedule.swap(list.entries);
    scheduleSignature = list.Signature();
    return result;
}

int agentdata__JobConfig::saveSchedule()
{
    agentdata__ScheduleEntryList list;
    list.AgentInfo(agentInfo);
    list.entries = schedule;
    list.Signature(scheduleSignature);
    const int result = list.save(name, typeValue);
    scheduleSignature = list.Signature();
    return result;
}

int agentdata__JobConfig::removeSchedule()
{
    agentdata__ScheduleEntryList list;
    list.AgentInfo(agentInfo);
    const int loaded = list.load(name, typeValue);
    if (loaded != 0)
        return loaded;
    list.entries.clear();
    const int result = list.save(name, typeValue);
    scheduleSignature = list.Signature();
    return result;
}

int agentdata__JobConfig::lastStatus(JobStatusType::values type, agentdata__JobStatus &status)
{
    status.AgentInfo(agentInfo);
    const int result = status.load(jobId, type);
    status.jobId = jobId;
    return result;
}

int agentdata__JobConfig::lastStatus(JobStatusType::values type, std::string &xml)
{
    xml.clear();
    const std::string jobName = jobId.empty() ? name : idToName(jobId);
    if (!validJobName(jobName))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, jobName));
    // Only a backup and a restore have a status file; the folder itself is
    // never read as one.
    if (type != JobStatusType::BACKUP && type != JobStatusType::RESTORE)
        throw QVTRACE_THROW(
            zoze::VAZurarException(-Status::JOB_STATUS_TYPE_INVALID, {JobStatusType::to_str(type), jobName}));
    if (!agentInfo)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::NO_JOB_STATUS));
    const std::string path = agentdata__JobStatus::path_to(agentInfo, jobName, type);
    if (!qvccl::File::exists(path))
        throw QVTRACE_THROW(zoze::VAZurarException(Status::NO_JOB_STATUS));
    xml = jobs::ReadJoinedLines(path, -Status::NO_JOB_STATUS);
    return 0;
}
