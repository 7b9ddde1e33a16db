// The queue of events not yet delivered: a record file of event records in
// the order they were appended (the first is the oldest), whose load drops
// events older than the expiration period (30 days unless set).
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "records/event_record.h"
#include "records/record_file.h"

namespace csl {

class EventRecordFile {
 public:
  // A queue on path whose lines factory turns into event records.
  EventRecordFile(const std::string& path, const boost::shared_ptr<RecordFactory>& factory);
  // The unsent-events queue on path: job and auto-upgrade events
  // (csl::EventRecordFactory). Defined with those event kinds, above the
  // data classes (src/agentdata/event_kinds.cc).
  explicit EventRecordFile(const std::string& path);
  virtual ~EventRecordFile();

  // Adds a valid event record to the list in memory; writes nothing.
  virtual bool push_back(const boost::shared_ptr<EventRecord>& record);
  // Drops events from the front while they are older than the period, each
  // with 3/10086 logged; dropped says whether any went. An event dated after
  // now counts as 0 days old; an unreadable date counts as expired.
  virtual void DumpObsoleteEvents(bool* dropped);

  // Under the file's lock: loads, drops expired events and, when some went,
  // saves. A failing load drops and saves nothing.
  bool Load();
  // 0 is ignored.
  void SetExpirationPeriod(uint32_t days);
  uint32_t GetExpirationPeriod() const { return m_expirationDays; }
  // The first record as an event record (empty when it is not one); the
  // queue must not be empty.
  boost::shared_ptr<EventRecord> GetOldestEvent() const;
  void RemoveOldestEvent();
  size_t GetNumberOfEvents() const { return m_file->GetNumberOfRecords(); }

  bool InitializeLock() { return m_file->InitializeLock(); }
  boost::shared_ptr<InterprocessMutex> GetLock() const { return m_file->GetLock(); }
  bool Append() const { return m_file->Append(); }
  bool LoadWithoutLock() { return m_file->LoadWithoutLock(); }
  bool SaveWithoutLock() { return m_file->SaveWithoutLock(); }
  bool Save() { return m_file->Save(); }
  bool empty() const { return m_file->empty(); }
  int GetHeaderSize() const { return m_file->GetHeaderSize(); }
  char GetEndOfRecordChar() const { return m_file->GetEndOfRecordChar(); }
  int64_t GetFileSize() const { return m_file->GetFileSize(); }
  int GetLastError() const { return m_file->GetLastError(); }
  void RemoveRecordIfExists(const boost::shared_ptr<Record>& record) { m_file->RemoveRecordIfExists(record); }
  const RecordFile& GetRecordFile() const { return *m_file; }

 private:
  boost::shared_ptr<RecordFile> m_file;
  uint32_t m_expirationDays = 30;
};

}  // namespace csl
