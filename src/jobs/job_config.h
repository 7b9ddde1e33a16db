#pragma once
// The job model's constants and small helpers beside agentdata__JobConfig
// (declared with the data classes), and the pair helpers that the job file's
// reader and writer share with the job's own pair operations.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataH.h"
#include "jobs/job_pairs.h"

// Selection strings that include every object of a data source: the source's
// marker, then ":\.\*.*" (colon, backslash, dot, backslash, asterisk, dot,
// asterisk). The prefix of a disabled schedule line, DISABLED_SCHEDULE_ENTRY,
// is in records/schedule_item.h; the job's pair name for bypassing a
// satellite vault and its neighbours are in vaultconn/vault_connection.h.
extern const std::string OBJ_RSM_INCLUDE;       // "$RSM$:\.\*.*"
extern const std::string OBJ_EVENTLOG_INCLUDE;  // "$EVTL$:\.\*.*"
extern const std::string OBJ_TS_INCLUDE;        // "$TS$:\.\*.*"

namespace BackupType {
// The backup type a text names; the unset value for an unknown text.
values convert(std::string text);
}  // namespace BackupType

namespace jobs {

// The text of a source's custom object for an XML copy: the application-aware
// settings of vSphere machines without their common and per-machine
// passwords (a text that does not read gives an empty one); any other
// object's text as it is.
std::string XmlWithoutPasswords(const agentdata__CustomObject &object);

// The name of the job jobId names, for the entries that take a job by its
// id: -603 without an id; an id without ":" is a bare name and is cleared.
std::string NameFromJobId(std::string &jobId);

// Whether a new job may not take jobName: a job file of that name exists,
// letter case ignored as the schedule file ignores it, or a file that the job
// list gives that name (an older version's name read in the code page). A
// file that a creation stopped before its registration left (null job GUID)
// takes no name: it is removed with its job's files. Call it holding the job
// file's save lock.
bool NewJobNameTaken(const std::string &jobName, zoze::AgentInfo *info);

// Whether a job file holds the null job GUID: a creation under way, or one
// that stopped before the vault registered the job. Such a file is no job to
// list or load.
bool Unregistered(const VTaskData &file);

// Marks path as the job file this thread is creating, from its first write
// to the saved registration: the creating thread's own loads read it,
// everyone else's answer -602 until then.
class CreationUnderWay
{
public:
    explicit CreationUnderWay(std::string path);
    ~CreationUnderWay();
    CreationUnderWay(const CreationUnderWay &) = delete;
    CreationUnderWay &operator=(const CreationUnderWay &) = delete;
    // Whether this thread is creating the job file path.
    static bool Here(const std::string &path);

private:
    std::string path_;
    const CreationUnderWay *outer_;
};

// The load of job jobName from its opened job file (agentdata__JobConfig::load
// opens the file and calls this): the result load gives, and the exceptions
// it throws. Nothing is written.
int LoadJobFrom(agentdata__JobConfig &job, VTaskData &file, const std::string &jobName, bool withSchedule,
                bool withPasswords);

}  // namespace jobs
