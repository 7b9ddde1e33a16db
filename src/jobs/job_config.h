#pragma once
// The job model's constants and small helpers beside agentdata__JobConfig
// (declared with the data classes), and the pair helpers that the job file's
// reader and writer share with the job's own pair operations.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataH.h"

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

// Whether the custom object holds a pair list.
bool IsPairList(const agentdata__CustomObject& object);
// The object's pair list, read from its text through a context of its own
// that lives as long as the list; empty for any other object. A text that
// does not read throws VAZurarException(-1).
std::shared_ptr<agentdata__PairList> ToPairList(const agentdata__CustomObject& object);
// Every pair named exactly name (case matters), from every pair list of the
// list, in list and pair order. Throws as ToPairList.
std::vector<agentdata__Pair> GetPairsFromCustomInfo(const std::vector<agentdata__CustomObject>& customInfo,
                                                    const std::string& name);
// A new pair-list custom object holding the pairs (each with localizeField,
// the list with foolDotNet), on ctx when given. Throws -1 when the list
// cannot be written.
agentdata__CustomObject NewPairListObject(const std::vector<std::pair<std::string, std::string>> &pairs,
                                          struct soap *ctx);
// Appends the list's pairs to the first pair list of customInfo (a new one
// when there is none). Pairs are appended, never replaced. A new custom
// object is put on ctx, which must outlive it. Throws as ToPairList.
void AddToCustomInfoPairList(std::vector<agentdata__CustomObject>& customInfo, const agentdata__PairList& list,
                             struct soap* ctx);
// Appends the pairs, in order (each with localizeField), as
// AddToCustomInfoPairList does; no pairs add nothing. Throws as ToPairList.
void AddPairs(std::vector<agentdata__CustomObject>& customInfo,
              const std::vector<std::pair<std::string, std::string>>& pairs, struct soap* ctx);
// Appends the pair (name, "true" or "false") as AddToCustomInfoPairList
// does; a failure is traced and goes no further.
void EnableApplicationAwarenessHelper(std::vector<agentdata__CustomObject>& customInfo, const std::string& name,
                                      bool on, struct soap* ctx);

// The text of a source's custom object for an XML copy: the application-aware
// settings of vSphere machines without their common and per-machine
// passwords (a text that does not read gives an empty one); any other
// object's text as it is.
std::string XmlWithoutPasswords(const agentdata__CustomObject &object);

// The name of the job jobId names, for the entries that take a job by its
// id: -603 without an id; an id without ":" is a bare name and is cleared.
std::string NameFromJobId(std::string &jobId);

// Whether a new job may not take jobName: a job file of that name exists,
// letter case ignored as the schedule file ignores it. A file that a creation
// stopped before its registration left (null job GUID) takes no name: it is
// removed with its job's files. Call it holding the job file's save lock.
bool NewJobNameTaken(const std::string &jobName, zoze::AgentInfo *info);

// Removes what killed saves and creations left in the data folder: the
// temporary files of writers that no longer run and, while no save of the
// folder is under way in any process, those of the unlisted job files (names
// the job list did not list) that a creation left without GUID. Files of a
// live writer or creation stay; nothing is reported.
void RemoveLeftovers(zoze::AgentInfo *info, const std::vector<std::string> &unlisted);

// The load of job jobName from its opened job file (agentdata__JobConfig::load
// opens the file and calls this): the result load gives, and the exceptions
// it throws. Nothing is written.
int LoadJobFrom(agentdata__JobConfig &job, VTaskData &file, const std::string &jobName, bool withSchedule,
                bool withPasswords);

}  // namespace jobs
