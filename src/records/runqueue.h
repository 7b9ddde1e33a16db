// Runs waiting to be written into the last-run file: a new run of a line
// whose entry still names a running process waits here until that process
// has ended. Process-wide, used from the scheduler's thread only (no lock).
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "platform/client/isotime.h"
#include "records/lastrun.h"

namespace csl {

// Oldest first. A record's directory is the run's work directory; it belongs
// to the last-run file of that directory.
extern std::deque<std::unique_ptr<VScheduleLastRunItem>> g_LastRunQueue;
// Records kept at most; a new one beyond pushes out the oldest.
inline constexpr size_t kLastRunQueueLimit = 4096;

// Records one run of command: into file (written when file goes) when it has
// no entry of command yet, else into the queue.
void SubmitHistoryQueueJob(VScheduleLastRunFile& file, isotime& start, std::string taskId, std::string workDir,
                           std::string taskName, std::string token, unsigned processId, std::string command,
                           unsigned adhoc, unsigned retriesLeft, unsigned delayBeforeRetry);
// The newest waiting run of line in directory, or null; it stays queued.
VScheduleLastRunItem* CheckLastRunQueueInfo(const std::string& directory, const std::string& line);
// Writes the waiting runs of the file's directory into it, oldest first,
// except those whose line's entry names a process that still runs. A file
// that does not load logs 6051 and keeps the queue as it is.
void InsertLastRunQueueJob(const std::string& lastRunFilePath);

}  // namespace csl
