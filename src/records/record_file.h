// A record file: a 256-byte header, then one record per line.
//
//   bytes 0..L-1   header line: a HeaderEventRecord "CRC=<crc>|Version=1|"
//   byte  L        LF
//   L+1..254       spaces
//   byte  255      LF
//   from 256       one record text per line, each followed by LF
//
// Which kind of record a line holds is decided by the factory. Load, Save and
// Append run under the file's interprocess lock (refused while the lock is
// not initialised) and first remove the temporary copies that killed saves
// left; LoadWithoutLock and SaveWithoutLock serve callers that already hold
// it. Save replaces the file atomically; Append adds its lines in one write
// and syncs them. A line torn by a crash fails its checksum and is skipped by
// the next load. Append writes a header that cannot be read anew (60/9491),
// keeping the records behind it. A record with an item that would not read
// back (a separator in a key, an item separator in a value) is never
// written: Save and Append refuse it (60/9490).
//
// A load followed by a save in another hold loses what other processes
// appended in between: a consumer removes handled records from a fresh
// LoadWithoutLock and saves in the same hold.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>

#include <boost/shared_ptr.hpp>

#include "records/interprocess_mutex.h"
#include "records/record.h"

namespace csl {

inline constexpr char kLatestVersion[] = "1";
inline constexpr char kVersionKey[] = "Version";

class RecordFile {
 public:
  struct Header {
    std::string version;
  };
  using Records = std::deque<boost::shared_ptr<Record>>;

  // Codes of GetLastError, set by a load.
  enum LoadCode {
    kNoError = 0,
    kFileMissing = 1,     // loaded as empty
    kBadHeader = 2,
    kCannotOpen = 3,
    kReadFailed = 4,      // also: the lock is not initialised
    kNothingTaken = 5,    // record lines were there but none could be taken
  };

  RecordFile(const std::string& path, const boost::shared_ptr<RecordFactory>& factory);
  virtual ~RecordFile();

  // Version = latest, no records.
  virtual void Reset();
  // A new lock named GetLockName(path) replaces the held one; its Initialize.
  virtual bool InitializeLock();
  virtual boost::shared_ptr<InterprocessMutex> GetLock() const;
  // Adds a valid record; false (nothing added) for one that is not.
  virtual bool push_back(const boost::shared_ptr<Record>& record);
  // The first record / removes it; the list must not be empty.
  virtual boost::shared_ptr<Record> front() const;
  virtual void pop_front();
  virtual bool LoadWithoutLock();
  virtual bool Load();
  virtual bool SaveWithoutLock();
  virtual bool Save();
  // Appends the records held in memory to the file (created with its header
  // when missing); the list is neither read from the file nor cleared.
  virtual bool Append() const;
  virtual size_t GetNumberOfRecords() const;
  virtual bool empty() const;
  virtual std::string GetVersion() const;
  virtual std::string GetLatestVersion() const;
  virtual int GetHeaderSize() const;
  virtual char GetEndOfRecordChar() const;
  virtual std::string filepath() const;
  // Removes the first record whose text equals that of record.
  virtual void RemoveRecordIfExists(const boost::shared_ptr<Record>& record);
  // Reads the header from the first bytes of a file; false when its line is
  // missing, fails its checksum or has no "Version".
  virtual bool ReadHeader(const std::string& head, Header* header) const;
  // The 256 header bytes of header; false when its line does not fit.
  virtual bool WriteHeader(const Header& header, std::string* out) const;

  // GetSyncObjectNameFromFile(path) + kRecordFileMutexExtension.
  static std::string GetLockName(const std::string& path);
  // The latest version's number is at least that of version.
  bool IsSupportedVersion(const std::string& version) const;
  // Size of the file, -1 when it cannot be read.
  int64_t GetFileSize() const;
  int GetLastError() const { return m_lastError; }
  const Records& GetRecords() const { return m_records; }

 private:
  // Header and records as the whole file; false (60/4152 logged) when a
  // record would not stay one line.
  bool Compose(std::string* data) const;
  bool ComposeLines(std::string* lines) const;
  bool WriteWhole() const;
  bool AppendLocked() const;
  bool EndOfRecordsAt(int fd, off_t size, std::string* data) const;
  void RemoveStaleCopies() const;

  Header m_header;
  const std::string m_path;
  boost::shared_ptr<RecordFactory> m_factory;
  Records m_records;
  boost::shared_ptr<InterprocessMutex> m_lock;
  int m_lastError = 0;
};

}  // namespace csl
