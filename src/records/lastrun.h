// The schedule last-run file ("Schedule.Ran" in the data directory): for
// every schedule line that has run, the last start of its command and how
// it ended. A file object reads the file when it is made and writes it back
// when it goes, and only when an entry changed; build one per operation.
//
// File format: a header of comment lines, then twelve "KEY=value" lines per
// entry, each entry starting at its SCHEDULE_COMMAND line:
//
//   SCHEDULE_COMMAND=30/19/*/*/* TQ backup mytask
//   TASK_ID=...              WORK_DIR=...        TASK_NAME=mytask
//   TOKEN=<run token>        PROCESS_ID=<%d>     START_TIME=<dat_iso2asc>
//   ADHOC=<%d>               SUCCESS_CODE=<status name>
//   RETRIES_LEFT=<%u>        DELAY_BEFORE_RETRY=<%u>
//   MISSED_BACKUP_EVENT_SENT=<0 or 1>
//
// The reader takes keys in any case and order, white space around keys and
// values, empty lines, comments in "#" and "//", and ignores unknown keys.
// The file has no lock: two objects on one path each write their own view,
// and the later write wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/isotime.h"

namespace csl {

class VScheduleList;

// Status codes of an entry and their names in the file (CodeName).
enum : uint32_t {
  SCHEDULE_IN_PROGRESS = 0,
  SCHEDULE_FAILED = 1,
  SCHEDULE_SUCCEED = 2,
  SCHEDULE_MISSED = 3,
  SCHEDULE_IGNORED = 4,
  SCHEDULE_NEVER_RAN = 5,
  SCHEDULE_SKIPPED = 6,
};
inline constexpr size_t kScheduleStatusCount = 7;
extern const char* const CodeName[kScheduleStatusCount];
// The code of a status name, compared exactly; 0 for any other text.
uint32_t STR2CODE(const std::string& name);

// One entry of the last-run file.
class VScheduleLastRunItem {
 public:
  explicit VScheduleLastRunItem(const std::string& directory);
  VScheduleLastRunItem(const VScheduleLastRunItem&) = default;
  VScheduleLastRunItem& operator=(const VScheduleLastRunItem&) = default;
  virtual ~VScheduleLastRunItem();

  // "NumberOfRetries" gives retries left, "DelayBeforeRetry" the delay
  // (names ignoring case); false for any other name.
  bool ObtainSetting(const std::string& name, unsigned* value) const;
  // The task name; for an entry without one, the job of a line
  // "... tq* backup <job> ..." (the fourth word), else empty.
  std::string GetCheckedTaskName() const;
  // The job configuration file "<directory><task name>.tqc".
  std::string GetItemJobTQCPath() const;
  // Every field but the directory is equal.
  bool SameStoredFields(const VScheduleLastRunItem& other) const;

  std::string m_directory;  // of the last-run file it belongs to; not stored
  std::string m_scheduleLine;
  std::string m_taskId;
  std::string m_workDir;
  std::string m_taskName;
  std::string m_token;
  isotime m_startTime;
  isotime m_memoryTime;  // kept in memory only; never read or written
  int32_t m_processId = -1;
  int32_t m_adhoc = 0;
  uint32_t m_retriesLeft = 0;
  uint32_t m_delayBeforeRetry = 0;
  uint32_t m_status = SCHEDULE_IN_PROGRESS;
  bool m_missedEventSent = false;
};

class VScheduleLastRunFile {
 public:
  // Longest line the reader accepts (a longer one refuses the file, 6085).
  static constexpr size_t kMaxLineLength = 1024 * 1024;
  // The file's first lines.
  static const char kHeader[];

  // Reads the file at path (LoadLastRunFile).
  explicit VScheduleLastRunFile(std::string path);
  VScheduleLastRunFile(const VScheduleLastRunFile&) = delete;
  VScheduleLastRunFile& operator=(const VScheduleLastRunFile&) = delete;
  // Writes the file when an entry was added or removed or any entry
  // changed, unless the read failed: a damaged file stays for repair.
  // Never throws.
  virtual ~VScheduleLastRunFile();

  // open(path), catching its failure: 6085 (a bad line) is shown, anything
  // else logs 6053; then the file does not count as loaded.
  bool LoadLastRunFile();
  // Reads the file: a missing file gives no entries. Throws a VI18NError by
  // pointer (module 3, 6085: path, line number, line) for a line without
  // "=" or beginning with it, or longer than kMaxLineLength; any other
  // failure (an unreadable file) as std::runtime_error.
  void open(const char* path);
  // Writes the entries of path's directory through a temporary file renamed
  // over path (an existing file keeps its mode). Throws a VI18NError by
  // pointer (module 3, parameter path): 6086 the temporary file cannot be
  // made, 6087 writing failed, 6088 sync, close or rename failed; the old
  // file then stays as it was.
  void save(const char* path);
  // save(path), catching its failures (shown; others log 6054). Refused
  // (false) when the read failed.
  bool SavelastRunFile();
  // The entries differ from the state last read or written.
  bool forceSave() const;
  void saveOriginalList();

  // Position of the first entry of this file's directory whose schedule
  // line equals line exactly; End() when none.
  size_t FindCommandEntry(const std::string& line) const;
  VScheduleLastRunItem* GetLastRunInfo(const std::string& line) const;
  // First entry whose task name equals name exactly (any directory).
  size_t FindTaskEntry(const std::string& name) const;
  VScheduleLastRunItem* GetLastRunTaskInfo(const std::string& name) const;
  // The next entry, from the first; null after the last, and then the first
  // again.
  VScheduleLastRunItem* GetLastRunInfoIter();
  // The retry setting of line's entry; false when the file did not load or
  // has no entry for line.
  bool RetrieveSetting(const std::string& line, const std::string& name, unsigned* value) const;

  // Records a run of command; always true. An invalid start logs 6084 (the
  // entry is kept with it); an empty command logs 8383 and changes nothing.
  // A command holding "/PARAM=" (any case) is an ad hoc run: its ad hoc
  // count rises by one and its line becomes MakeAdhocText. The entry of
  // command (and its token file) is replaced; the new entry comes last.
  bool insert(isotime* start, std::string taskId, std::string workDir, std::string taskName, std::string token,
              unsigned processId, std::string command, unsigned adhoc, unsigned retriesLeft,
              unsigned delayBeforeRetry);
  // Removes every entry of line with its token file.
  void remove(std::string line);
  // Drops the entries of lines no longer scheduled (and every entry of ad
  // hoc count 2 or more) and adds a "Never Ran" entry for each enabled item
  // without one. Returns the number of items in list.
  int SyncWithSchedule(VScheduleList list);
  // Puts every entry's line (ad hoc runs included) into list; drops entries
  // of ad hoc count above 1.
  void AddAdhocJobs(VScheduleList& list);
  // Removes every ad hoc entry; list is not used.
  void RemoveAdhocJobs(VScheduleList list);
  // The one-minute cycle of the entry's start in local time followed by the
  // command part, "m/h/d/M/w TQ ..."; empty for a regular entry or when the
  // line has no command part.
  std::string MakeAdhocText(VScheduleLastRunItem* entry) const;
  // The line from its "TQ" word on; empty when it has none.
  std::string ExtractCommandPart(VScheduleLastRunItem* entry) const;

  size_t End() const { return m_entries.size(); }
  size_t GetCount() const { return m_entries.size(); }
  VScheduleLastRunItem* GetAt(size_t index) const {
    return index < m_entries.size() ? m_entries[index].get() : nullptr;
  }
  bool IsLoaded() const { return m_loaded; }
  bool IsModified() const { return m_modified; }
  const std::string& GetPath() const { return m_path; }
  const std::string& GetDirectory() const { return m_directory; }

 private:
  void RemoveAt(size_t index);

  std::string m_path;
  std::string m_directory;
  std::vector<std::unique_ptr<VScheduleLastRunItem>> m_entries;
  std::vector<VScheduleLastRunItem> m_saved;
  size_t m_cursor = 0;
  bool m_cursorStarted = false;
  bool m_modified = false;
  bool m_loaded = false;
  bool m_readFailed = false;
};

// The entry of one run of command in directory, status "In Progress".
std::unique_ptr<VScheduleLastRunItem> MakeRunEntry(const std::string& directory, const isotime& start,
                                                   const std::string& taskId, const std::string& workDir,
                                                   const std::string& taskName, const std::string& token,
                                                   unsigned processId, const std::string& command, unsigned adhoc,
                                                   unsigned retriesLeft, unsigned delayBeforeRetry);

// The parent directory of a last-run file, with its trailing separator: the
// directory its entries (and the queued runs that belong to it) carry.
std::string LastRunDirectory(const std::string& lastRunFilePath);

// The entry's last due time: the first due time of its line after its
// start plus one second.
void GetLastRunTime(VScheduleLastRunItem* entry, isotime* time);

}  // namespace csl
