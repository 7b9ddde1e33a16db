// The run decisions of schedule items against the last-run file, and the
// settings an item reads from it.
#include <memory>

#include "messages/message.h"
#include "platform/client/process.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"
#include "records/lastrun.h"
#include "records/retry_settings.h"
#include "records/runqueue.h"
#include "records/schedule_item.h"
#include "records/tokenfile.h"

namespace csl {

// Sets every field to an unknown state: all-ones ids, no time, no name or directory. Read starts
// from these values before asking the entry.
void MEM_PROCESS_INFO::Init(MEM_PROCESS_INFO* info) {
  if (info == nullptr) return;
  info->processId = 0xFFFFFFFFu;
  info->parentProcessId = 0xFFFFFFFFu;
  info->state = PROCESS_STATE_UNKNOWN;
  info->flags = 0;
  info->startTime = NULL_ISOTIME;
  info->registeredTime = NULL_ISOTIME;
  info->checkedTime = NULL_ISOTIME;
  info->kernelStartTime = 0;
  info->taskName.clear();
  info->workDir.clear();
}

namespace {

// Module used for the 6050 message.
constexpr int kModule = 3;
// How far after an entry's start a process job of its task may have started.
constexpr long kAdoptionSeconds = 300;

// 6050: the entry's start is no time; it goes with its token file.
void DropInvalidStart(VScheduleLastRunFile& file, const std::string& line) {
  I18NMessage::Message::LogMsg(6050, msg_mod2str(kModule), I18NMessage::SEVERITY_INFO, I18NMessage::Parameter(line));
  file.remove(line);
}

// The registry's record of a process entry.
MEM_PROCESS_INFO Read(const ProcessEntry& process) {
  // Initialised first, so any field that get leaves alone keeps the value set by Init.
  MEM_PROCESS_INFO info;
  MEM_PROCESS_INFO::Init(&info);
  process.get(info);
  return info;
}

}  // namespace

// The output is zeroed before anything else, so every false return leaves 0. An invalid item
// returns false without opening the file.
bool VScheduleItem::RetrieveSettingFromScheduleLastRunFile(const std::string& lastRunFilePath, const std::string& name,
                                                          unsigned* value) const {
  if (value) *value = 0;
  if (!IsValid()) return false;
  VScheduleLastRunFile file(lastRunFilePath);
  return file.RetrieveSetting(GetLine(), name, value);
}

// An initial read goes to the job file, or else the process-wide value. Otherwise the last-run
// file's entry is used when fromLastRun is set and the entry has the setting. Failing that, the
// process-wide value is used.
unsigned VScheduleItem::GetCurrentSetting(const std::string& name, const std::string& jobFilePath, bool initial,
                                          bool fromLastRun, const std::string& lastRunFilePath) const {
  if (initial) return RetrieveInitialSetting(name, jobFilePath);
  unsigned value = 0;
  if (fromLastRun && RetrieveSettingFromScheduleLastRunFile(lastRunFilePath, name, &value)) return value;
  return SchedulerSettings::instance()->GetGlobalSetting(name);
}

// A waiting entry in the run queue of the last-run file's directory takes precedence over the
// file's own entry. An entry already marked missed reports its due time. Otherwise the due time is
// compared with now, and a zero result counts as not missed.
bool VScheduleItem::WasMissed(const isotime& now, const std::string& lastRunFilePath, isotime* missedTime) {
  if (!IsValid()) return false;
  VScheduleLastRunFile file(lastRunFilePath);
  if (!file.IsLoaded()) return false;
  isotime due = NULL_ISOTIME;
  if (VScheduleLastRunItem* waiting = CheckLastRunQueueInfo(LastRunDirectory(lastRunFilePath), GetLine())) {
    GetLastRunTime(waiting, &due);
    if (dat_seconds(&due, &now) == 0) return false;
    if (missedTime) *missedTime = due;
    return true;
  }
  VScheduleLastRunItem* entry = file.GetLastRunInfo(GetLine());
  if (entry == nullptr) return false;
  if (entry->m_status == SCHEDULE_MISSED) {
    GetLastRunTime(entry, &due);
    if (missedTime) *missedTime = due;
    return true;
  }
  if (!dat_isvalid(&entry->m_startTime)) {
    DropInvalidStart(file, GetLine());
    return false;
  }
  GetLastRunTime(entry, &due);
  if (dat_seconds(&due, &now) == 0) return false;
  // Marks the entry in the loaded file, so the next call takes the SCHEDULE_MISSED branch above.
  entry->m_status = SCHEDULE_MISSED;
  if (missedTime) *missedTime = due;
  return true;
}

// adhoc is reset before any check, so every early return reports 0. No decision is made until the
// seconds from one second after the start to now exceed m_delayBeforeRetry. For example, with a
// start at 10:00:00 and a delay of 600, a check at 10:10:01 gives 600 and returns false, while a
// check at 10:10:02 goes on.
bool VScheduleItem::HasFailed(const isotime& now, const std::string& lastRunFilePath, unsigned& adhoc) {
  adhoc = 0;
  if (!IsValid()) return false;
  VScheduleLastRunFile file(lastRunFilePath);
  if (!file.IsLoaded()) return false;
  VScheduleLastRunItem* entry = file.GetLastRunInfo(GetLine());
  if (entry == nullptr) return false;

  isotime afterStart = entry->m_startTime;
  dat_addsecs(&afterStart, 1);
  if (dat_seconds(&afterStart, &now) <= entry->m_delayBeforeRetry) return false;
  adhoc = static_cast<unsigned>(entry->m_adhoc);

  // For a scheduled entry (m_adhoc is 0) that failed or was missed, the latest process job of its
  // task near start + 300 seconds is looked up. If that job is running, the entry goes back to in
  // progress, and it takes the job's id only if it had none (-1).
  if (entry->m_adhoc == 0 && (entry->m_status == SCHEDULE_FAILED || entry->m_status == SCHEDULE_MISSED)) {
    isotime near = entry->m_startTime;
    dat_addsecs(&near, kAdoptionSeconds);
    std::unique_ptr<ProcessEntry> job(ProcessManager::instance()->findLatestProcessJob(entry->m_taskName, &near));
    if (job) {
      const MEM_PROCESS_INFO info = Read(*job);
      // Only a job that runs now is this run going on; the registration of
      // the run that failed would otherwise turn it into a success.
      if (info.flags & PROCESS_FLAG_RUNNING) {
        if (entry->m_processId == -1) entry->m_processId = static_cast<int32_t>(info.processId);
        entry->m_status = SCHEDULE_IN_PROGRESS;
        QVTRACE(tMAIN, "[%s] taken over by process %u", GetLine().c_str(), info.processId);
      }
    }
  }

  // After a possible takeover: failed means true. Any state other than in progress means false,
  // and an ad hoc entry is then removed from the file.
  if (entry->m_status == SCHEDULE_FAILED) return true;
  if (entry->m_status != SCHEDULE_IN_PROGRESS) {
    if (entry->m_adhoc != 0) file.remove(GetLine());
    return false;
  }
  if (!dat_isvalid(&entry->m_startTime)) {
    DropInvalidStart(file, GetLine());
    return false;
  }
  {
    // The recorded process is still running, so the run has not failed yet.
    std::unique_ptr<ProcessEntry> process(
        ProcessManager::instance()->findProcess(static_cast<unsigned>(entry->m_processId), PROCESS_FIND_ALL));
    if (process && (Read(*process).flags & PROCESS_FLAG_RUNNING)) return false;
  }

  // The token is rebuilt from the entry's fields. LookupToken then gives one of three verdicts:
  // unknown makes no decision, absent marks the run as succeeded, and held marks it as failed.
  SchedulerToken token;
  token.SetWorkDir(entry->m_workDir);
  token.SetTaskName(entry->m_taskName);
  token.SetToken(entry->m_token);
  token.SetProcessId(entry->m_processId);
  unsigned pid = 0;
  std::string status;
  switch (token.LookupToken(entry->m_token, pid, status)) {
    case SchedulerToken::kTokenUnknown:
      // No verdict from a token file that cannot be read.
      return false;
    case SchedulerToken::kTokenAbsent:
      entry->m_status = SCHEDULE_SUCCEED;
      if (entry->m_adhoc != 0) file.remove(GetLine());
      return false;
    case SchedulerToken::kTokenHeld:
      break;
  }
  entry->m_status = SCHEDULE_FAILED;
  // Deleted after the entry is marked failed, so a later call finds the token absent.
  token.deleteTokenFile(false);
  return true;
}

// Only an entry already in the file is marked ignored and given time as its start. A missing entry
// is not added.
void VScheduleItem::SetIgnored(isotime& time, const std::string& lastRunFilePath) {
  if (!IsValid()) return;
  VScheduleLastRunFile file(lastRunFilePath);
  if (!file.IsLoaded()) return;
  if (VScheduleLastRunItem* entry = file.GetLastRunInfo(GetLine())) {
    entry->m_status = SCHEDULE_IGNORED;
    entry->m_startTime = time;
  }
}

}  // namespace csl
