/*
 * Keeps a queue of records in a file: a 256-byte header block whose first line is a header record
 * holding the version, then one record per LF-terminated line. Load replaces the queue with the
 * file's records, Save rewrites the whole file from the queue, and Append writes the queued
 * records after those already in the file, rewriting a damaged header in place. Each of the three
 * takes the interprocess lock made by InitializeLock, refuses when that lock is not initialised,
 * and first removes copies left by an interrupted save.
 */
#include "records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "messages/vi18n_error.h"
#include "platform/client/atomicfile.h"
#include "platform/client/crc.h"
#include "platform/client/filefaults.h"
#include "platform/client/sysfile.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "records/event_record.h"

namespace csl {
namespace {

// The header block is the line, an LF, space padding and an LF, 256 bytes in all; records begin at
// offset 256.
constexpr size_t kHeaderSize = 256;
constexpr char kEndOfRecord = '\n';
// A new record file is readable by its owner only: events carry job details.
constexpr unsigned kNewFileMode = 0600;

void LogReadFailure(const std::string& path) { VI18NError(60, 4151, I18NMessage::SEVERITY_ERROR, path).LogShow(); }
void LogWriteFailure(const std::string& path) { VI18NError(60, 4152, I18NMessage::SEVERITY_ERROR, path).LogShow(); }

// Closes the descriptor on every return of AppendLocked, failures included.
class FileCloser {
 public:
  explicit FileCloser(int fd) : m_fd(fd) {}
  ~FileCloser() { close(m_fd); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int m_fd;
};

// Writes all of data at offset; 0 or the errno of the failure.
int WriteAllAt(int fd, const std::string& path, const std::string& data, off_t offset) {
  // pwrite may write less than asked, so the loop goes on from where it stopped; an interrupted
  // call is retried, and a nonzero code from FileFaults::Check ends it before a write.
  size_t done = 0;
  while (done < data.size()) {
    if (int fault = FileFaults::Check(FileFaults::kWrite, path)) return fault;
    const ssize_t n = pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The key of the first item whose text would not read back, or nothing.
// There is no escaping: a key holds neither separator; a value holds no item
// separator, except the value of an event record's rest-of-line key, which
// then must be the record's only item.
std::optional<std::string> UnreadableItem(const Record& record) {
  const std::string itemSeparator = qvccl::string::LIST_SEPARATOR;
  const std::string keyValueSeparator = qvccl::string::KEY_VALUE_SEPARATOR;
  const bool event = dynamic_cast<const EventRecord*>(&record) != nullptr;
  const Record::Items& items = record.GetItems();
  bool restOfLine = false;
  for (auto it = items.begin(); it != items.end(); ++it) {
    const std::string& key = it->first;
    if (restOfLine || key.empty() || key.find(itemSeparator) != std::string::npos ||
        key.find(keyValueSeparator) != std::string::npos) {
      return key;
    }
    // Only an event record's first item in key order can take the rest-of-line exception;
    // restOfLine then makes any later item fail.
    if (event && it == items.begin()) {
      for (const std::string& whole : kKeysWhoseValueIsRestOfString) {
        if (tq_stricmp(key.c_str(), whole.c_str()) == 0) restOfLine = true;
      }
    }
    // Values are not checked for the key-value separator: reading splits a piece at its first one,
    // so "k=a=b" reads back as k with "a=b".
    if (!restOfLine && it->second.find(itemSeparator) != std::string::npos) return key;
  }
  return std::nullopt;
}

}  // namespace

RecordFile::RecordFile(const std::string& path, const boost::shared_ptr<RecordFactory>& factory)
    : m_path(path), m_factory(factory) {
  // A new object holds no records and the latest version until Load.
  RecordFile::Reset();
}

RecordFile::~RecordFile() = default;

void RecordFile::Reset() {
  m_header.version = GetLatestVersion();
  m_records.clear();
}

std::string RecordFile::GetLockName(const std::string& path) {
  return GetSyncObjectNameFromFile(path) + kRecordFileMutexExtension;
}

// Replaces any earlier lock; Load, Save and Append refuse until this lock reports itself
// initialised.
bool RecordFile::InitializeLock() {
  m_lock.reset(new InterprocessMutex(GetLockName(m_path)));
  return m_lock->Initialize();
}

boost::shared_ptr<InterprocessMutex> RecordFile::GetLock() const { return m_lock; }

bool RecordFile::push_back(const boost::shared_ptr<Record>& record) {
  // A null record, or one whose isValid answers false, is not queued.
  if (!record || !record->isValid()) return false;
  m_records.push_back(record);
  return true;
}

boost::shared_ptr<Record> RecordFile::front() const { return m_records.front(); }

void RecordFile::pop_front() { m_records.pop_front(); }

size_t RecordFile::GetNumberOfRecords() const { return m_records.size(); }

bool RecordFile::empty() const { return m_records.empty(); }

std::string RecordFile::GetVersion() const { return m_header.version; }

std::string RecordFile::GetLatestVersion() const { return kLatestVersion; }

int RecordFile::GetHeaderSize() const { return static_cast<int>(kHeaderSize); }

char RecordFile::GetEndOfRecordChar() const { return kEndOfRecord; }

std::string RecordFile::filepath() const { return m_path; }

void RecordFile::RemoveRecordIfExists(const boost::shared_ptr<Record>& record) {
  if (!record) return;
  // Records match by printed text, so equal items with the same key spelling count as equal; only
  // the first match is removed.
  const std::string text = record->toString();
  for (auto it = m_records.begin(); it != m_records.end(); ++it) {
    if ((*it)->toString() == text) {
      m_records.erase(it);
      return;
    }
  }
}

bool RecordFile::IsSupportedVersion(const std::string& version) const {
  // Supported when the file's version is not above the latest: with latest 3, "2" and "3" pass and
  // "4" is refused.
  return safe::StringToInt32(GetLatestVersion()) >= safe::StringToInt32(version);
}

int64_t RecordFile::GetFileSize() const {
  std::ifstream in(m_path, std::ios::binary | std::ios::ate);
  if (!in) return -1;
  return static_cast<int64_t>(in.tellg());
}

bool RecordFile::ReadHeader(const std::string& head, Header* header) const {
  // The header line must end with an LF inside the first 256 bytes; the padding after it is not
  // checked.
  const size_t end = head.find(kEndOfRecord);
  if (end == std::string::npos || end >= kHeaderSize) return false;
  HeaderEventRecord record;
  if (!record.fromString(head.substr(0, end), m_path)) return false;
  std::string version;
  // An absent version key throws a VI18NError by pointer, deleted here.
  try {
    record.GetItem(kVersionKey, &version);
  } catch (VI18NError* error) {
    delete error;
    return false;
  } catch (...) {
    return false;
  }
  header->version = version;
  return true;
}

bool RecordFile::WriteHeader(const Header& header, std::string* out) const {
  HeaderEventRecord record;
  record.InsertItem(kVersionKey, header.version);
  const std::string line = record.toString();
  // The line and its two LFs must fit the block: a 20-byte line gets 234 spaces, 20 + 1 + 234 + 1
  // = 256.
  if (line.size() + 2 > kHeaderSize || line.find(kEndOfRecord) != std::string::npos) return false;
  out->append(line);
  out->push_back(kEndOfRecord);
  out->append(kHeaderSize - 2 - line.size(), ' ');
  out->push_back(kEndOfRecord);
  return true;
}

bool RecordFile::LoadWithoutLock() {
  QVTRACE_SCOPE(tFILE);
  m_lastError = kNoError;
  // Reset comes first, so a failed load leaves an empty queue; a missing file is no failure but an
  // empty queue with kFileMissing.
  Reset();
  try {
    if (!doesFileExist(m_path.c_str())) {
      m_lastError = kFileMissing;
      return true;
    }
    struct stat st;
    std::ifstream in;
    // A directory opens, but reads nothing: it cannot be opened as a file.
    if (stat(m_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) in.open(m_path, std::ios::binary);
    if (!in.is_open()) {
      VI18NError(3, 4521, I18NMessage::SEVERITY_ERROR, m_path).LogShow();
      m_lastError = kCannotOpen;
      return false;
    }
    std::string head(kHeaderSize, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (!ReadHeader(head, &m_header)) {
      VI18NError(3, 10114, I18NMessage::SEVERITY_ERROR).LogShow();
      m_lastError = kBadHeader;
      return false;
    }
    // A line the factory rejects or push_back refuses is dropped; the load fails with
    // kNothingTaken only when lines were dropped and none was taken, so a file holding just its
    // header still loads.
    bool someNotTaken = false;
    // A file shorter than the block gives a short head: if its header still reads, no records are
    // read and the load succeeds.
    if (head.size() == kHeaderSize) {
      std::string line;
      while (std::getline(in, line, kEndOfRecord)) {
        if (line.empty()) continue;
        boost::shared_ptr<Record> record = m_factory->BuildNewRecord(line, m_path);
        if (!record) {
          someNotTaken = true;
        } else if (!push_back(record)) {
          someNotTaken = true;
          VI18NError(3, 10088, I18NMessage::SEVERITY_WARNING, record->toString()).LogShow();
        }
      }
      // A stream error ends in the catch below as kReadFailed; the records read before it stay
      // queued.
      if (in.bad()) throw std::ios_base::failure("read error");
    }
    if (someNotTaken && m_records.empty()) {
      m_lastError = kNothingTaken;
      return false;
    }
    return true;
  } catch (VI18NError* error) {
    delete error;
  } catch (...) {
  }
  LogReadFailure(m_path);
  m_lastError = kReadFailed;
  return false;
}

// A save killed before it renamed its copy into place leaves the copy
// behind; with the lock held no save of this file is running.
void RecordFile::RemoveStaleCopies() const {
  if (const int removed = AtomicFileWriter::RemoveLeftovers(m_path)) {
    QVTRACE(tFILE, "removed %d stale copies of %s", removed, m_path.c_str());
  }
}

bool RecordFile::Load() {
  if (!m_lock || !m_lock->IsInitialized()) {
    QVTRACE(tFILE, "load of %s refused: lock not initialised", m_path.c_str());
    LogReadFailure(m_path);
    m_lastError = kReadFailed;
    return false;
  }
  InterprocessMutexScopedLock hold(m_lock);
  RemoveStaleCopies();
  return LoadWithoutLock();
}

bool RecordFile::ComposeLines(std::string* lines) const {
  for (const auto& record : m_records) {
    const std::string text = record->toString();
    // One bad record refuses the whole batch, so nothing is written; a line feed would split the
    // record into two lines on reading.
    if (text.find(kEndOfRecord) != std::string::npos) {
      QVTRACE(tFILE, "a record of %s holds a line feed", m_path.c_str());
      LogWriteFailure(m_path);
      return false;
    }
    // Written as it is, it would read back altered or not at all.
    if (const auto key = UnreadableItem(*record)) {
      QVTRACE(tFILE, "a record of %s holds a separator in item %s", m_path.c_str(), key->c_str());
      VI18NError(60, 9490, I18NMessage::SEVERITY_ERROR, m_path, *key).LogShow();
      LogWriteFailure(m_path);
      return false;
    }
    lines->append(text);
    lines->push_back(kEndOfRecord);
  }
  return true;
}

bool RecordFile::Compose(std::string* data) const {
  if (!WriteHeader(m_header, data)) {
    LogWriteFailure(m_path);
    return false;
  }
  return ComposeLines(data);
}

bool RecordFile::WriteWhole() const {
  std::string data;
  try {
    // The data is composed in memory first, so a refused record writes nothing.
    if (!Compose(&data)) return false;
  } catch (...) {
    LogWriteFailure(m_path);
    return false;
  }
  const int result = WriteFileAtomically(m_path, data, kNewFileMode);
  if (result < 0) {
    QVTRACE(tFILE, "save of %s failed (%d)", m_path.c_str(), result);
    LogWriteFailure(m_path);
    return false;
  }
  return true;
}

bool RecordFile::SaveWithoutLock() {
  QVTRACE_SCOPE(tFILE);
  return WriteWhole();
}

bool RecordFile::Save() {
  if (!m_lock || !m_lock->IsInitialized()) {
    QVTRACE(tFILE, "save of %s refused: lock not initialised", m_path.c_str());
    LogWriteFailure(m_path);
    return false;
  }
  InterprocessMutexScopedLock hold(m_lock);
  RemoveStaleCopies();
  // Writes the queue alone: the file's records are replaced by those in memory, not merged.
  return SaveWithoutLock();
}

bool RecordFile::Append() const {
  QVTRACE_SCOPE(tFILE);
  if (!m_lock || !m_lock->IsInitialized()) {
    QVTRACE(tFILE, "append to %s refused: lock not initialised", m_path.c_str());
    LogWriteFailure(m_path);
    return false;
  }
  // The hold sits inside the try, so the lock is released before a failure is logged; a VI18NError
  // may arrive by value or by pointer, and a pointer is deleted.
  try {
    InterprocessMutexScopedLock hold(m_lock);
    RemoveStaleCopies();
    return AppendLocked();
  } catch (VI18NError& error) {
    error.LogShow();
  } catch (VI18NError* error) {
    error->LogShow();
    delete error;
  } catch (...) {
  }
  LogWriteFailure(m_path);
  return false;
}

// Starts data with the LF that a torn last line of the file (of size bytes)
// lacks, so that it stays a line of its own.
bool RecordFile::EndOfRecordsAt(int fd, off_t size, std::string* data) const {
  char last = kEndOfRecord;
  // The file's last byte decides: a file ending "b=2" without its LF gets one put before the data,
  // so the first queued record does not join the torn line.
  if (pread(fd, &last, 1, size - 1) != 1) {
    LogWriteFailure(m_path);
    return false;
  }
  if (last != kEndOfRecord) data->push_back(kEndOfRecord);
  return true;
}

bool RecordFile::AppendLocked() const {
  std::string lines;
  // Composed before the file is touched, so a refused record leaves the file as it was; a missing
  // file is written whole, header included.
  if (!ComposeLines(&lines)) return false;
  if (!doesFileExist(m_path.c_str())) return WriteWhole();

  if (int fault = FileFaults::Check(FileFaults::kOpen, m_path)) {
    QVTRACE(tFILE, "append to %s: open refused (%d)", m_path.c_str(), fault);
    LogWriteFailure(m_path);
    return false;
  }
  // No O_APPEND: data goes to explicit offsets, and a header may go to offset 0.
  const int fd = open(m_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    QVTRACE(tFILE, "append to %s: %s", m_path.c_str(), std::strerror(errno));
    LogWriteFailure(m_path);
    return false;
  }
  FileCloser closer(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    LogWriteFailure(m_path);
    return false;
  }
  const off_t size = st.st_size;

  std::string data;
  off_t offset = 0;
  Header fileHeader;
  std::string head(kHeaderSize, '\0');
  if (size > 0) {
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    // A failed read leaves head empty, which leads into the damaged-header branch below.
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  // Five cases set data and offset: an empty file, a damaged header, an unsupported version, a
  // header block cut short, and the usual append at the end.
  if (size == 0) {
    // An empty file gets its header; the records follow it.
    if (!Compose(&data)) return false;
  } else if (!ReadHeader(head, &fileHeader)) {
    // A damaged or cut header would keep every queued record and every
    // later one out of reach: the header block is written anew over bytes
    // 0 to 255, the records behind it stay as they are.
    VI18NError(3, 10114, I18NMessage::SEVERITY_ERROR).LogShow();
    VI18NError(60, 9491, I18NMessage::SEVERITY_WARNING, m_path).LogShow();
    // The new header carries this object's version, not the file's.
    if (!WriteHeader(m_header, &data)) {
      LogWriteFailure(m_path);
      return false;
    }
    // Up to 256 bytes, the new block at offset 0 covers every old byte, so header and records are
    // written in one piece; beyond that the header goes first and the records after the file's
    // end.
    if (static_cast<size_t>(size) > kHeaderSize) {
      if (int error = WriteAllAt(fd, m_path, data, 0)) {
        QVTRACE(tFILE, "append to %s: header not rewritten: %s", m_path.c_str(), std::strerror(error));
        LogWriteFailure(m_path);
        return false;
      }
      data.clear();
      if (!EndOfRecordsAt(fd, size, &data)) return false;
      offset = size;
    }
    data += lines;
  } else if (!IsSupportedVersion(fileHeader.version)) {
    QVTRACE(tFILE, "append to %s refused: version %s", m_path.c_str(), fileHeader.version.c_str());
    return false;
  } else if (static_cast<size_t>(size) < kHeaderSize) {
    // The header's padding is cut short: write the block whole again.
    if (!WriteHeader(fileHeader, &data)) return false;
    data += lines;
  } else {
    // With nothing queued the file is left untouched.
    if (lines.empty()) return true;
    if (!EndOfRecordsAt(fd, size, &data)) return false;
    data += lines;
    offset = size;
  }

  int error = WriteAllAt(fd, m_path, data, offset);
  if (error == 0 && fsync(fd) != 0) error = errno;
  // On a failed write or sync the file is cut back to its size before the append, which removes
  // bytes written past it; a header already rewritten at offset 0 stays.
  if (error != 0) {
    QVTRACE(tFILE, "append to %s failed: %s", m_path.c_str(), std::strerror(error));
    if (ftruncate(fd, size) != 0) QVTRACE(tFILE, "append to %s: could not cut back", m_path.c_str());
    LogWriteFailure(m_path);
    return false;
  }
  return true;
}

}  // namespace csl
