// Removing a job: its job file and the files of the same base name, its
// parameter files, its folder and, for a job of this computer, its schedule
// lines. The job name is checked before any path is made from it, so the
// wildcard patterns below reach only the job's own files. The removal holds
// the job file's save lock throughout, so that a save of the job either ends
// before it or finds the job gone, and never puts back a file or a schedule
// line of a removed job.
#include <memory>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "jobs/job_config.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/files_constants.h"
#include "platform/client/sysfile.h"
#include "platform/client/taskdata.h"
#include "platform/client/verror.h"
#include "platform/trace/trace.h"
#include "records/save_lock.h"

namespace {

using qvccl::FilenameHelper;

// Deletes the job's folder with everything in it, then the files of the data
// directory that belong to the job; the results are not needed: a file
// already gone is as good as deleted.
void DeleteJobFiles(zoze::AgentInfo &agent, const std::string &jobName)
{
    const std::string dataDir = agent.getAgentDataDir();
    if (sys_delete(FilenameHelper::join(agent.jobPath(jobName), "*.*"), true) >= 0)
        sys_delete(FilenameHelper::join(dataDir, jobName), false);
    const std::string base = FilenameHelper::join(dataDir, jobName);
    sys_delete(base + ".t??", false);
    // The XML copy a new job may have been saved with, beside its job file.
    sys_delete(agent.jobConfigFile(jobName) + ".xml", false);
    sys_delete(base + "." + csl::Files::CONFIG_STATUS_EXTENSION, false);
    sys_delete(base + "." + csl::Files::FILE_LIST_EXTENSION, false);
    sys_delete(base + "_????????.vp?", false);
}

}  // namespace

int agentdata__JobConfig::remove()
{
    QVTRACE_SCOPE(csl::tZOZE);
    std::string jobName;
    if (jobId.empty())
    {
        if (name.empty())
            throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_NOT_PROVIDED));
        jobName = name;
    }
    else
        jobName = jobs::NameFromJobId(jobId);
    if (!validJobName(jobName))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, jobName));

    const std::string reported = jobId.empty() ? jobName : jobId;
    if (agentInfo == nullptr)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_DOES_NOT_EXIST));
    // The files of a job that the job list names in the code page's reading
    // bear the name an older version wrote.
    const std::string fileName = agentInfo->jobFileName(jobName);
    const std::string path = agentInfo->jobConfigFile(fileName);
    // Held before the file is looked at, to the last schedule line; the
    // schedule's lock is taken inside, after this one, as saves take them.
    const csl::FileSaveLock lock(path, csl::SaveLockRank::kJob);
    try
    {
        if (!qvccl::File::exists(path))
            throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_DOES_NOT_EXIST));
        if (!jobId.empty())
        {
            agentdata__JobInfo info;
            {
                std::unique_ptr<VTaskData> file(agentInfo->loadConfigFromFile(path));
                loadJobInfo(jobName, info, file.get(), agentInfo);
            }
            if (info.typeValue != JobTypeName::BAD_JOB_FORMAT && info.jobId != jobId)
                throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_ID_MISMATCH, {jobId, info.jobId}));
        }
        DeleteJobFiles(*agentInfo, fileName);
        // The schedule lines are found by the name member: a job named by
        // its id alone takes the name of its id, and one whose file has
        // another name, the name its lines were written under.
        if (name.empty())
            name = jobName;
        if (nativeJob)
        {
            struct KeepName
            {
                std::string &name;
                const std::string kept;
                ~KeepName() { name = kept; }
            } keep{name, name};
            if (fileName != jobName)
                name = fileName;
            if (removeSchedule() != 0)
                throw QVTRACE_THROW(zoze::VAZurarException(Status::REMOVE_JOB_SCHEDULE_FAILED));
        }
    }
    catch (const zoze::VAZurarException &)
    {
        throw;
    }
    catch (VError *error)
    {
        QVTRACE(csl::tZOZE, "job [%s] removal failed: %s", jobName.c_str(), error->what());
        delete error;
        throw QVTRACE_THROW(zoze::VAZurarException(Status::JOB_PARTIALLY_DELETED, reported));
    }
    catch (...)
    {
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_PARTIALLY_DELETED, reported));
    }
    QVTRACE(csl::tZOZE, "Status OK");
    return 0;
}
