// The job file's load: the job named by `name`, else by `jobId`. What
// stands before the job file is read is here; the file itself is not read
// yet, so every load that gets that far is refused as a job file that
// cannot be loaded (-610, the file's path).
#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/trace/trace.h"

int agentdata__JobConfig::load(bool, bool)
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
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, agentInfo->jobConfigFile(jobName)));
}
