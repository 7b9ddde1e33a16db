/*
 * Decides when a run of a schedule line can be written into a last-run file. SubmitHistoryQueueJob
 * writes a run straight into the file when the line has no entry there yet. Otherwise it appends
 * the run to the process-wide g_LastRunQueue, whose size is capped. CheckLastRunQueueInfo shows
 * the newest waiting run of a line without removing it. InsertLastRunQueueJob later moves the
 * waiting runs of one file's directory into that file, once no live process blocks them, so it
 * must be called again after processes end for the queue to drain.
 */
#include "records/runqueue.h"

#include "messages/message.h"
#include "platform/client/process.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

namespace csl {

std::deque<std::unique_ptr<VScheduleLastRunItem>> g_LastRunQueue;

namespace {

bool StillRunning(int32_t processId) {
  // Ids of zero or below name no process, so entries carrying 0 or -1 never hold back a waiting
  // run.
  if (processId <= 0) return false;
  std::unique_ptr<ProcessEntry> process(
      ProcessManager::instance()->findProcess(static_cast<unsigned>(processId), PROCESS_FIND_ALL));
  bool running = false;
  // Counts as running only when the process is found, its state can be read, and it reports
  // running; any failure counts as ended.
  return process && process->isRunning(running) && running;
}

}  // namespace

void SubmitHistoryQueueJob(VScheduleLastRunFile& file, isotime& start, std::string taskId, std::string workDir,
                           std::string taskName, std::string token, unsigned processId, std::string command,
                           unsigned adhoc, unsigned retriesLeft, unsigned delayBeforeRetry) {
  if (file.GetLastRunInfo(command) == nullptr) {
    file.insert(&start, taskId, workDir, taskName, token, processId, command, adhoc, retriesLeft,
                delayBeforeRetry);
    return;
  }
  // A waiting run belongs to the last-run file of its work directory.
  auto record = MakeRunEntry(workDir, start, taskId, workDir, taskName, token, processId, command, adhoc, retriesLeft,
                             delayBeforeRetry);
  while (g_LastRunQueue.size() >= kLastRunQueueLimit) g_LastRunQueue.pop_front();
  g_LastRunQueue.push_back(std::move(record));
}

VScheduleLastRunItem* CheckLastRunQueueInfo(const std::string& directory, const std::string& line) {
  // Scans newest first, so of two waiting runs of the same line and directory the later one is
  // returned.
  for (auto it = g_LastRunQueue.rbegin(); it != g_LastRunQueue.rend(); ++it) {
    if ((*it)->m_scheduleLine == line && (*it)->m_directory == directory) return it->get();
  }
  return nullptr;
}

void InsertLastRunQueueJob(const std::string& lastRunFilePath) {
  if (g_LastRunQueue.empty()) return;
  VScheduleLastRunFile file(lastRunFilePath);
  // An unreadable file leaves every queued record in place.
  if (!file.IsLoaded()) {
    I18NMessage::Message::LogMsg(6051, msg_mod2str(3), I18NMessage::SEVERITY_ERROR);
    return;
  }
  const std::string directory = LastRunDirectory(lastRunFilePath);
  for (auto it = g_LastRunQueue.begin(); it != g_LastRunQueue.end();) {
    VScheduleLastRunItem& record = **it;
    if (record.m_directory != directory) {
      ++it;
      continue;
    }
    const VScheduleLastRunItem* entry = file.GetLastRunInfo(record.m_scheduleLine);
    if (entry != nullptr && StillRunning(entry->m_processId)) {
      QVTRACE(tMAIN, "run of [%s] waits for process %d", record.m_scheduleLine.c_str(), entry->m_processId);
      ++it;
      continue;
    }
    isotime start = record.m_startTime;
    file.insert(&start, record.m_taskId, record.m_workDir, record.m_taskName, record.m_token,
                static_cast<unsigned>(record.m_processId), record.m_scheduleLine,
                static_cast<unsigned>(record.m_adhoc), record.m_retriesLeft, record.m_delayBeforeRetry);
    // erase returns the next record, which keeps the loop valid while records are removed.
    it = g_LastRunQueue.erase(it);
  }
}

}  // namespace csl
