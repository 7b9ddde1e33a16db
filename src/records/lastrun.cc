/*
 * Keeps the scheduler's last-run records, one entry per schedule line, and reads and writes them
 * as a text file of KEY=value lines in which each SCHEDULE_COMMAND key starts a new entry. The
 * constructor loads the file: open parses it through LineReader, treats a missing file as empty
 * and throws on an overlong or keyless line. insert, remove, SyncWithSchedule and the adhoc
 * methods change m_entries and set m_modified. The destructor writes the file back when m_modified
 * is set or when the entries differ from m_saved, the copy taken after each load or save. The
 * destructor and SavelastRunFile skip writing when the last read did not finish, and save writes
 * only entries tagged with the file's own directory.
 */
#include "records/lastrun.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "platform/client/atomicfile.h"
#include "platform/client/filename.h"
#include "platform/client/files_constants.h"
#include "platform/client/planner.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/vstring.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "records/retry_settings.h"
#include "records/schedule_item.h"
#include "records/tokenfile.h"

namespace csl {

namespace {

// Module number sent with every message and error raised here.
constexpr int kModule = 3;
constexpr unsigned kNewFileMode = 0644;

// File keys, matched without regard to case on reading; SCHEDULE_COMMAND opens each entry, so
// FormatEntry writes it first.
constexpr const char* kScheduleCommand = "SCHEDULE_COMMAND";
constexpr const char* kTaskId = "TASK_ID";
constexpr const char* kWorkDir = "WORK_DIR";
constexpr const char* kTaskName = "TASK_NAME";
constexpr const char* kToken = "TOKEN";
constexpr const char* kProcessId = "PROCESS_ID";
constexpr const char* kStartTime = "START_TIME";
constexpr const char* kAdhoc = "ADHOC";
constexpr const char* kSuccessCode = "SUCCESS_CODE";
constexpr const char* kRetriesLeft = "RETRIES_LEFT";
constexpr const char* kDelayBeforeRetry = "DELAY_BEFORE_RETRY";
constexpr const char* kMissedEventSent = "MISSED_BACKUP_EVENT_SENT";

// Longest part of a refused line carried by its message.
constexpr size_t kShownLineLength = 256;

// An all-space text gives an empty string; the cast to unsigned char keeps isspace defined for
// bytes above 127.
std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Compares the two times byte by byte over the whole struct rather than field by field.
bool SameTime(const isotime& a, const isotime& b) { return std::memcmp(&a, &b, sizeof(isotime)) == 0; }

// A line feed inside a value would start a line of its own in the file.
std::string OneLine(const std::string& value) {
  // Each line feed becomes a space, so the value read back is not the one stored.
  std::string out = value;
  for (char& c : out) {
    if (c == '\n') c = ' ';
  }
  return out;
}

// Writes twelve lines per entry. A status outside CodeName writes an empty SUCCESS_CODE, which
// STR2CODE reads back as In Progress.
std::string FormatEntry(const VScheduleLastRunItem& e) {
  const char* status = e.m_status < kScheduleStatusCount ? CodeName[e.m_status] : "";
  std::string text;
  text += qvccl::string::format_string("%s=%s\n%s=%s\n%s=%s\n%s=%s\n%s=%s\n", kScheduleCommand,
                                       OneLine(e.m_scheduleLine).c_str(), kTaskId, OneLine(e.m_taskId).c_str(),
                                       kWorkDir, OneLine(e.m_workDir).c_str(), kTaskName,
                                       OneLine(e.m_taskName).c_str(), kToken, OneLine(e.m_token).c_str());
  // Retries and delay are printed unsigned; the missed flag is written as 1 or 0, and open reads
  // any value above 0 as true.
  text += qvccl::string::format_string("%s=%d\n%s=%s\n%s=%d\n%s=%s\n%s=%u\n%s=%u\n%s=%u\n", kProcessId,
                                       e.m_processId, kStartTime, dat_iso2asc(&e.m_startTime, false).c_str(), kAdhoc,
                                       e.m_adhoc, kSuccessCode, status, kRetriesLeft, e.m_retriesLeft,
                                       kDelayBeforeRetry, e.m_delayBeforeRetry, kMissedEventSent,
                                       e.m_missedEventSent ? 1u : 0u);
  return text;
}

// Lines of a file (without their line feeds), bytes of any value included.
// A line longer than the limit is cut there and marked.
class LineReader {
 public:
  explicit LineReader(FILE* file) : m_file(file) {}

  // False at the end of the file or on a read error (Failed tells).
  bool Next(std::string& line, bool* tooLong) {
    line.clear();
    *tooLong = false;
    for (;;) {
      const size_t feed = m_buffer.find('\n', m_pos);
      const size_t end = feed == std::string::npos ? m_buffer.size() : feed;
      // The test comes before appending, so a line of exactly kMaxLineLength bytes passes. With
      // one byte more, only the first kMaxLineLength bytes are kept, m_pos stays put, and open
      // stops reading there.
      if (line.size() + (end - m_pos) > VScheduleLastRunFile::kMaxLineLength) {
        line.append(m_buffer, m_pos, VScheduleLastRunFile::kMaxLineLength - line.size());
        *tooLong = true;
        return true;
      }
      line.append(m_buffer, m_pos, end - m_pos);
      // m_any lets a last line without a line feed still be returned at end of file. For "A=1"
      // with no feed, the first call returns "A=1"; the next finds an empty buffer, m_any false,
      // and returns false.
      m_any = m_any || end > m_pos;
      m_pos = end;
      if (feed != std::string::npos) {
        // Steps past the feed. An empty line still returns true with an empty text.
        ++m_pos;
        m_any = false;
        return true;
      }
      // Fill replaces the buffer with the next chunk; the bytes already taken are in line, so a
      // line split across chunks keeps growing.
      if (!Fill()) {
        const bool last = m_any;
        m_any = false;
        return last;
      }
    }
  }
  // Next returns false both at end of file and on error, so only this tells the two apart.
  bool Failed() const { return std::ferror(m_file) != 0; }

 private:
  bool Fill() {
    char chunk[65536];
    const size_t n = std::fread(chunk, 1, sizeof chunk, m_file);
    m_buffer.assign(chunk, n);
    m_pos = 0;
    return n > 0;
  }

  FILE* m_file;
  std::string m_buffer;
  size_t m_pos = 0;
  bool m_any = false;  // the line being read has bytes
};

// Logs a numbered info message under this module.
void LogInfo(int number) {
  I18NMessage::Message::LogMsg(number, msg_mod2str(kModule), I18NMessage::SEVERITY_INFO);
}

}  // namespace

// The index is the status code, so this order must match the status constants.
const char* const CodeName[kScheduleStatusCount] = {"In Progress", "Failed",    "Succeed", "Missed",
                                                     "Ignored",     "Never Ran", "Skipped"};

// Case-sensitive exact match; an unknown or empty name gives In Progress.
uint32_t STR2CODE(const std::string& name) {
  for (uint32_t code = 0; code < kScheduleStatusCount; ++code) {
    if (name == CodeName[code]) return code;
  }
  return SCHEDULE_IN_PROGRESS;
}

// Fills an entry whose status starts as In Progress; the process id and the adhoc count are stored
// as signed 32-bit values.
std::unique_ptr<VScheduleLastRunItem> MakeRunEntry(const std::string& directory, const isotime& start,
                                                   const std::string& taskId, const std::string& workDir,
                                                   const std::string& taskName, const std::string& token,
                                                   unsigned processId, const std::string& command, unsigned adhoc,
                                                   unsigned retriesLeft, unsigned delayBeforeRetry) {
  auto entry = std::make_unique<VScheduleLastRunItem>(directory);
  entry->m_scheduleLine = command;
  entry->m_taskId = taskId;
  entry->m_workDir = workDir;
  entry->m_taskName = taskName;
  entry->m_token = token;
  entry->m_startTime = start;
  entry->m_processId = static_cast<int32_t>(processId);
  entry->m_adhoc = static_cast<int32_t>(adhoc);
  entry->m_retriesLeft = retriesLeft;
  entry->m_delayBeforeRetry = delayBeforeRetry;
  entry->m_status = SCHEDULE_IN_PROGRESS;
  return entry;
}

// Entries are tagged with this parent directory, and save and FindCommandEntry select entries by
// it.
std::string LastRunDirectory(const std::string& lastRunFilePath) {
  return VFileName(lastRunFilePath).GetParentPath(false, true);
}

// Does nothing if either pointer is null. Otherwise starts one second after the recorded start and
// hands that time with the schedule line to pln_str2iso.
void GetLastRunTime(VScheduleLastRunItem* entry, isotime* time) {
  if (entry == nullptr || time == nullptr) return;
  *time = entry->m_startTime;
  dat_addsecs(time, 1);
  pln_str2iso(time, entry->m_scheduleLine.c_str());
}

// ---- entries ----

VScheduleLastRunItem::VScheduleLastRunItem(const std::string& directory)
    : m_directory(directory), m_startTime(NULL_ISOTIME), m_memoryTime(NULL_ISOTIME) {}

VScheduleLastRunItem::~VScheduleLastRunItem() = default;

// Setting names are compared without regard to case. Any other name, or a null value, returns
// false and leaves *value untouched.
bool VScheduleLastRunItem::ObtainSetting(const std::string& name, unsigned* value) const {
  if (value == nullptr) return false;
  if (qvccl::string::icompare(name, SchedulerSettings::kNumberOfRetries) == 0) {
    *value = m_retriesLeft;
    return true;
  }
  if (qvccl::string::icompare(name, SchedulerSettings::kDelayBeforeRetry) == 0) {
    *value = m_delayBeforeRetry;
    return true;
  }
  return false;
}

// A stored name is returned as is. Otherwise, for "x tq.exe backup Nightly", the second word
// starts with "tq" and the third is "backup", so the result is "Nightly"; any other shape gives an
// empty string.
std::string VScheduleLastRunItem::GetCheckedTaskName() const {
  if (!m_taskName.empty() || m_scheduleLine.empty()) return m_taskName;
  const std::vector<std::string> words = qvccl::string::tokenize(m_scheduleLine, " ");
  if (words.size() >= 4 && qvccl::string::icompare(words[1].substr(0, 2), "tq") == 0 &&
      qvccl::string::icompare(words[2], "backup") == 0) {
    return words[3];
  }
  return std::string();
}

// Path of the task's config file: the file's directory, the task name and the config extension.
std::string VScheduleLastRunItem::GetItemJobTQCPath() const {
  VFileName name(m_directory);
  name.SetPart(VFileName::FILENAME, m_taskName);
  name.SetPart(VFileName::EXTENSION, Files::CONFIG_EXTENSION);
  return name.GetFullName();
}

// forceSave uses this to spot changes made through entry pointers without setting m_modified;
// m_directory is not compared.
bool VScheduleLastRunItem::SameStoredFields(const VScheduleLastRunItem& o) const {
  return m_scheduleLine == o.m_scheduleLine && m_taskId == o.m_taskId && m_workDir == o.m_workDir &&
         m_taskName == o.m_taskName && m_token == o.m_token && SameTime(m_startTime, o.m_startTime) &&
         SameTime(m_memoryTime, o.m_memoryTime) && m_processId == o.m_processId && m_adhoc == o.m_adhoc &&
         m_retriesLeft == o.m_retriesLeft && m_delayBeforeRetry == o.m_delayBeforeRetry &&
         m_status == o.m_status && m_missedEventSent == o.m_missedEventSent;
}

// ---- the file ----

const char VScheduleLastRunFile::kHeader[] =
    "# 'Schedule.Ran' generated by the Backup Agent Scheduler.\n"
    "# *** Do NOT manually edit this file ***\n"
    "#\n"
    "#\n"
    "# Scheduler Daemon Last Run File\n"
    "# ------------------------------\n";

// m_directory is built from m_path, which works only if m_path is declared before it in the class.
// A failed load is recorded in m_readFailed, not thrown.
VScheduleLastRunFile::VScheduleLastRunFile(std::string path)
    : m_path(std::move(path)), m_directory(LastRunDirectory(m_path)) {
  LoadLastRunFile();
}

VScheduleLastRunFile::~VScheduleLastRunFile() {
  try {
    if (m_readFailed) {
      if (m_modified || forceSave()) QVTRACE(tMAIN, "%s was not read whole; changes not written", m_path.c_str());
      return;
    }
    if (m_modified || forceSave()) {
      m_modified = true;
      SavelastRunFile();
    }
  } catch (...) {
    // A destructor reports nothing further: SavelastRunFile logged already.
  }
}

// A VI18NError thrown by pointer is owned here and logged; any other exception logs 6053. Either
// way m_loaded stays false and m_readFailed blocks later writes.
bool VScheduleLastRunFile::LoadLastRunFile() {
  m_loaded = false;
  m_readFailed = false;
  try {
    open(m_path.c_str());
    m_loaded = true;
  } catch (VI18NError* error) {
    std::unique_ptr<VI18NError> owned(error);
    if (owned) owned->LogShow(nullptr, std::string());
    m_readFailed = true;
  } catch (...) {
    LogInfo(6053);
    m_readFailed = true;
  }
  return m_loaded;
}

// Clears the entries and the iteration cursor first, so a reload starts from nothing.
void VScheduleLastRunFile::open(const char* path) {
  QVTRACE_SCOPE(tMAIN);
  m_entries.clear();
  m_cursor = 0;
  m_cursorStarted = false;
  const std::string pathText = path ? path : "";
  FILE* file = sys_fopen(pathText.c_str(), "r", 0);
  if (file == nullptr) {
    // Only a missing file is an empty one: an unreadable file must not be
    // written over with what this object holds.
    if (errno == ENOENT) {
      // A missing file becomes an empty list and is also the saved copy, so nothing counts as
      // changed.
      saveOriginalList();
      m_modified = false;
      return;
    }
    throw std::runtime_error(GetSysError("cannot open " + pathText, true));
  }
  const std::string directory = LastRunDirectory(pathText);
  std::unique_ptr<VScheduleLastRunItem> entry;
  LineReader reader(file);
  std::string raw;
  bool tooLong = false;
  int lineNumber = 0;
  while (reader.Next(raw, &tooLong)) {
    ++lineNumber;
    const std::string line = Trim(raw);
    // Blank lines and lines starting with '#' or "//" are comments; rfind with position 0 is a
    // starts-with test.
    const bool skipped = line.empty() || line[0] == '#' || line.rfind("//", 0) == 0;
    const size_t equals = line.find('=');
    // Any other line needs an '=' that is not first. "=x" fails the whole read with 6085, which
    // carries the path, the 1-based line number and at most 256 bytes of the line; "KEY=" is kept
    // with an empty value.
    if (tooLong || (!skipped && (equals == std::string::npos || equals == 0))) {
      // The entry of the bad line is dropped with the rest.
      std::fclose(file);
      throw new VI18NError(kModule, 6085, I18NMessage::Parameter(pathText), I18NMessage::Parameter(lineNumber),
                           I18NMessage::Parameter(line.substr(0, kShownLineLength)));
    }
    if (skipped) continue;
    // Only the first '=' splits, so " SCHEDULE_COMMAND = a=b " gives the key SCHEDULE_COMMAND and
    // the value "a=b".
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    // Closes the entry being filled and opens a new one. Other keys fill the current entry, a
    // repeated key overwrites, and unknown keys are ignored.
    if (tq_stricmp(key.c_str(), kScheduleCommand) == 0) {
      if (entry) m_entries.push_back(std::move(entry));
      entry = std::make_unique<VScheduleLastRunItem>(directory);
      entry->m_scheduleLine = value;
      continue;
    }
    // Keys before the first SCHEDULE_COMMAND are traced and dropped.
    if (!entry) {
      QVTRACE(tMAIN, "%s line %d: [%s] before the first entry ignored", pathText.c_str(), lineNumber, key.c_str());
      continue;
    }
    if (tq_stricmp(key.c_str(), kTaskId) == 0) {
      entry->m_taskId = value;
    } else if (tq_stricmp(key.c_str(), kWorkDir) == 0) {
      entry->m_workDir = value;
    } else if (tq_stricmp(key.c_str(), kTaskName) == 0) {
      entry->m_taskName = value;
    } else if (tq_stricmp(key.c_str(), kToken) == 0) {
      entry->m_token = value;
    } else if (tq_stricmp(key.c_str(), kProcessId) == 0) {
      entry->m_processId = safe::StringToInt32(value);
    } else if (tq_stricmp(key.c_str(), kAdhoc) == 0) {
      entry->m_adhoc = safe::StringToInt32(value);
    } else if (tq_stricmp(key.c_str(), kRetriesLeft) == 0) {
      entry->m_retriesLeft = static_cast<uint32_t>(safe::StringToInt32(value));
    } else if (tq_stricmp(key.c_str(), kDelayBeforeRetry) == 0) {
      entry->m_delayBeforeRetry = static_cast<uint32_t>(safe::StringToInt32(value));
    } else if (tq_stricmp(key.c_str(), kStartTime) == 0) {
      // White space around the value is allowed like everywhere else.
      dat_asc2iso(value.c_str(), &entry->m_startTime);
    } else if (tq_stricmp(key.c_str(), kSuccessCode) == 0) {
      entry->m_status = STR2CODE(value);
    } else if (tq_stricmp(key.c_str(), kMissedEventSent) == 0) {
      entry->m_missedEventSent = safe::StringToInt32(value) > 0;
    }
  }
  // Read before fclose, while the stream still exists.
  const bool failed = reader.Failed();
  std::fclose(file);
  // The last entry is kept even when the read failed; the throw that follows sets m_readFailed.
  if (entry) m_entries.push_back(std::move(entry));
  if (failed) throw std::runtime_error("cannot read " + pathText);
  // The saved copy is taken only after a complete read.
  saveOriginalList();
  m_modified = false;
}

// Entries whose directory differs from the target's (compared without case) are left out of the
// file.
void VScheduleLastRunFile::save(const char* path) {
  QVTRACE_SCOPE(tMAIN);
  const std::string pathText = path ? path : "";
  const std::string directory = LastRunDirectory(pathText);
  std::string text = kHeader;
  for (const auto& entry : m_entries) {
    if (qvccl::string::icompare(entry->m_directory, directory) == 0) text += FormatEntry(*entry);
  }
  AtomicStep step = AtomicStep::kNone;
  const int result = WriteFileAtomically(pathText, text, kNewFileMode, &step);
  if (result <= 0) {
    QVTRACE(tMAIN, "save of %s failed (%d)", pathText.c_str(), result);
    // The failed step picks the message: open 6086, write 6087, anything else 6088.
    const int number = step == AtomicStep::kOpen ? 6086 : step == AtomicStep::kWrite ? 6087 : 6088;
    throw new VI18NError(kModule, number, I18NMessage::Parameter(pathText));
  }
  // Refreshes the saved copy so the destructor finds nothing new to write.
  saveOriginalList();
  m_modified = false;
}

// Errors are logged and turned into false; nothing is thrown.
bool VScheduleLastRunFile::SavelastRunFile() {
  if (m_readFailed) {
    QVTRACE(tMAIN, "%s was not read whole; not written", m_path.c_str());
    return false;
  }
  try {
    save(m_path.c_str());
    return true;
  } catch (VI18NError* error) {
    std::unique_ptr<VI18NError> owned(error);
    if (owned) owned->LogShow(nullptr, std::string());
  } catch (...) {
    LogInfo(6054);
  }
  return false;
}

// Compares by position, so reordering the same entries also counts as a change.
bool VScheduleLastRunFile::forceSave() const {
  if (m_entries.size() != m_saved.size()) return true;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (!m_entries[i]->SameStoredFields(m_saved[i])) return true;
  }
  return false;
}

// Copies entries by value, so later edits through entry pointers show up as differences.
void VScheduleLastRunFile::saveOriginalList() {
  m_saved.clear();
  m_saved.reserve(m_entries.size());
  for (const auto& entry : m_entries) m_saved.push_back(*entry);
}

// Needs an exact, case-sensitive line match and this file's directory (also case-sensitive here,
// unlike save); End() when none match.
size_t VScheduleLastRunFile::FindCommandEntry(const std::string& line) const {
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i]->m_scheduleLine == line && m_entries[i]->m_directory == m_directory) return i;
  }
  return End();
}

VScheduleLastRunItem* VScheduleLastRunFile::GetLastRunInfo(const std::string& line) const {
  return GetAt(FindCommandEntry(line));
}

// First entry with that task name, whatever its directory.
size_t VScheduleLastRunFile::FindTaskEntry(const std::string& name) const {
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i]->m_taskName == name) return i;
  }
  return End();
}

VScheduleLastRunItem* VScheduleLastRunFile::GetLastRunTaskInfo(const std::string& name) const {
  return GetAt(FindTaskEntry(name));
}

// The first call returns entry 0 and each later call the next one. Past the end it returns null
// and resets, so the next call starts over; an empty list gives null at once.
VScheduleLastRunItem* VScheduleLastRunFile::GetLastRunInfoIter() {
  if (!m_cursorStarted) {
    m_cursorStarted = true;
    m_cursor = 0;
  } else {
    ++m_cursor;
  }
  if (m_cursor < m_entries.size()) return m_entries[m_cursor].get();
  m_cursorStarted = false;
  return nullptr;
}

// Always false until a load has succeeded.
bool VScheduleLastRunFile::RetrieveSetting(const std::string& line, const std::string& name, unsigned* value) const {
  if (!m_loaded) return false;
  const VScheduleLastRunItem* entry = GetLastRunInfo(line);
  return entry != nullptr && entry->ObtainSetting(name, value);
}

// The index must be valid. The token entry is removed before the erase, because erasing destroys
// the entry that entry refers to.
void VScheduleLastRunFile::RemoveAt(size_t index) {
  const VScheduleLastRunItem& entry = *m_entries[index];
  RemoveTokenEntry(entry.m_workDir, entry.m_taskName, entry.m_token, entry.m_processId);
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
  m_modified = true;
}

// An invalid start is only logged (6084); the entry is still added with it. An empty command logs
// a warning and adds nothing. The result is always true.
bool VScheduleLastRunFile::insert(isotime* start, std::string taskId, std::string workDir, std::string taskName,
                                  std::string token, unsigned processId, std::string command, unsigned adhoc,
                                  unsigned retriesLeft, unsigned delayBeforeRetry) {
  const isotime startTime = start ? *start : NULL_ISOTIME;
  if (!dat_isvalid(&startTime)) VI18NError(kModule, 6084, I18NMessage::Parameter(command)).LogShow(nullptr, "");
  if (command.empty()) {
    VI18NError(kModule, 8383, I18NMessage::SEVERITY_WARNING, I18NMessage::Parameter(std::string("Empty command")))
        .LogShow();
    return true;
  }
  auto entry = MakeRunEntry(m_directory, startTime, taskId, workDir, taskName, token, processId, command, adhoc,
                            retriesLeft, delayBeforeRetry);
  VString upper(command);
  upper.MakeUpper();
  // The match is on an uppercased copy, so "/param=" also counts. The adhoc count goes up by one,
  // and the line is rewritten with its start time in front.
  if (upper.find("/PARAM=") != std::string::npos) {
    entry->m_adhoc += 1;
    entry->m_scheduleLine = MakeAdhocText(entry.get());
  }
  // Drops earlier entries of the given command, not of the rewritten line, before appending.
  remove(command);
  m_entries.push_back(std::move(entry));
  m_modified = true;
  return true;
}

void VScheduleLastRunFile::remove(std::string line) {
  // Searches again after every removal because RemoveAt shifts the later indices.
  for (size_t i = FindCommandEntry(line); i != End(); i = FindCommandEntry(line)) RemoveAt(i);
}

// First pass drops entries with adhoc 2 or more, and adhoc-0 entries whose line is not in the
// list; adhoc-1 entries stay. Second pass adds a Never Ran entry for each enabled item that has
// none. Returns the list size.
int VScheduleLastRunFile::SyncWithSchedule(VScheduleList list) {
  QVTRACE_SCOPE(tMAIN);
  for (size_t i = 0; i < m_entries.size();) {
    const VScheduleLastRunItem& entry = *m_entries[i];
    bool drop = entry.m_adhoc >= 2;
    if (entry.m_adhoc == 0) {
      drop = true;
      for (unsigned long k = 0; k < list.GetSize(); ++k) {
        if (list.GetAt(k)->GetLine() == entry.m_scheduleLine) {
          drop = false;
          break;
        }
      }
    }
    if (drop) {
      RemoveAt(i);
    } else {
      ++i;
    }
  }
  for (unsigned long k = 0; k < list.GetSize(); ++k) {
    VScheduleItem* item = list.GetAt(k);
    if (!item->IsEnabled() || FindCommandEntry(item->GetLine()) != End()) continue;
    auto entry = std::make_unique<VScheduleLastRunItem>(m_directory);
    entry->m_scheduleLine = item->GetLine();
    dat_lcltime(&entry->m_startTime);
    // Due a minute ago, so that the next due time is not missed.
    if (entry->m_startTime.minute == 0) {
      // Lowering minute 0 would leave the hour, so this steps back two seconds-based minutes
      // instead: 10:00 becomes 9:58, while 10:05 below becomes 10:04.
      dat_addsecs(&entry->m_startTime, -120);
    } else {
      entry->m_startTime.minute -= 1;
    }
    entry->m_taskName = entry->GetCheckedTaskName();
    const std::string jobFile = entry->GetItemJobTQCPath();
    // Retry settings come from the item, using the config path built from the derived task name.
    entry->m_retriesLeft = item->RetrieveInitialSetting(SchedulerSettings::kNumberOfRetries, jobFile);
    entry->m_delayBeforeRetry = item->RetrieveInitialSetting(SchedulerSettings::kDelayBeforeRetry, jobFile);
    entry->m_status = SCHEDULE_NEVER_RAN;
    m_entries.push_back(std::move(entry));
    m_modified = true;
  }
  return static_cast<int>(list.GetSize());
}

void VScheduleLastRunFile::AddAdhocJobs(VScheduleList& list) {
  for (size_t i = 0; i < m_entries.size();) {
    VScheduleLastRunItem& entry = *m_entries[i];
    // Entries with adhoc above 1 are removed; all others, adhoc 0 included, are offered to the
    // list.
    if (entry.m_adhoc > 1) {
      RemoveAt(i);
      continue;
    }
    // Advanced before the parse, so the continue on a failed parse moves to the next entry.
    ++i;
    std::string cycle;
    std::string triggerType;
    unsigned count = 0;
    std::string command;
    if (!VScheduleItem::BreakUpSchedulerLine(nullptr, entry.m_scheduleLine.c_str(), cycle, triggerType, count,
                                             command)) {
      continue;
    }
    isotime start = entry.m_startTime;
    VScheduleItem item(&start, entry.m_scheduleLine.c_str(), cycle, command);
    // Only items that report themselves valid are added.
    if (item.IsValid()) list.Add(item);
  }
}

void VScheduleLastRunFile::RemoveAdhocJobs(VScheduleList) {
  for (size_t i = 0; i < m_entries.size();) {
    // Removes every entry with a nonzero adhoc count.
    if (m_entries[i]->m_adhoc != 0) {
      RemoveAt(i);
    } else {
      ++i;
    }
  }
}

std::string VScheduleLastRunFile::MakeAdhocText(VScheduleLastRunItem* entry) const {
  // Empty when the entry is null or not adhoc, the start is invalid, the conversion fails, or the
  // line has no TQ part.
  if (entry == nullptr || entry->m_adhoc == 0) return std::string();
  // The wall time of the start in the local zone of that moment, as the
  // planner reads cycles.
  const int64_t micros = dat_iso2micros(&entry->m_startTime);
  isotime local = NULL_ISOTIME;
  if (!dat_isvalid(&entry->m_startTime) ||
      dat_micros2iso(micros, agent_clock::ZoneBiasAt(micros / 1000000), &local) <= 0) {
    return std::string();
  }
  const int dow = dat_dow(local.day, local.month, local.year);
  const std::string commandPart = ExtractCommandPart(entry);
  if (commandPart.empty()) return std::string();
  // For a local start of 14:05 on day 3 of month 7, the result is "5/14/3/7/<dow> " followed by
  // the command part.
  return qvccl::string::format_string("%d/%d/%d/%d/%d ", local.minute, local.hour, local.day, local.month, dow) +
         commandPart;
}

std::string VScheduleLastRunFile::ExtractCommandPart(VScheduleLastRunItem* entry) const {
  if (entry == nullptr) return std::string();
  VString upper(entry->m_scheduleLine);
  upper.MakeUpper();
  // Patterns are tried in order on an uppercased copy, and the first hit wins. "5/14/3/7/2 tq
  // backup x" yields "tq backup x", in the original case.
  for (const char* pattern : {"TQ ", " TQ ", " TQ.EXE ", "TQ.EXE", "TQ.EXE "}) {
    const size_t at = upper.find(pattern);
    if (at != std::string::npos) return entry->m_scheduleLine.substr(at);
  }
  return std::string();
}

// Defined here, where the entry is known: the token file's own code does not
// depend on the last-run file's.
void RemoveTokenEntry(VScheduleLastRunItem* entry) {
  // A null entry does nothing.
  if (entry != nullptr) RemoveTokenEntry(entry->m_workDir, entry->m_taskName, entry->m_token, entry->m_processId);
}

}  // namespace csl
