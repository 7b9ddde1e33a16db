/*
 * Wraps a RecordFile as a queue of event records: appends go to the list in memory, the front is
 * the oldest event, and Load drops events past the expiration period before anything reads them.
 * Load holds the file's interprocess lock across loading, dropping and saving, so no other process
 * sees the file between those steps. With no usable lock it defers to RecordFile::Load and drops
 * nothing.
 */
#include "records/event_record_file.h"

#include "agentbase/convert.h"
#include "messages/vi18n_error.h"
#include "platform/client/isotime.h"
#include "platform/trace/trace.h"

namespace csl {

EventRecordFile::EventRecordFile(const std::string& path, const boost::shared_ptr<RecordFactory>& factory)
    : m_file(new RecordFile(path, factory)) {}

EventRecordFile::~EventRecordFile() = default;

bool EventRecordFile::push_back(const boost::shared_ptr<EventRecord>& record) { return m_file->push_back(record); }

void EventRecordFile::SetExpirationPeriod(uint32_t days) {
  if (days != 0) m_expirationDays = days;
}

boost::shared_ptr<EventRecord> EventRecordFile::GetOldestEvent() const {
  return boost::dynamic_pointer_cast<EventRecord>(m_file->front());
}

void EventRecordFile::RemoveOldestEvent() { m_file->pop_front(); }

void EventRecordFile::DumpObsoleteEvents(bool* dropped) {
  isotime now = NULL_ISOTIME;
  dat_lcltime(&now);
  bool any = false;
  // Only the front is tested, and the first event young enough ends the loop, so older events
  // queued behind it stay.
  while (!m_file->empty()) {
    const boost::shared_ptr<Record> front = m_file->front();
    const boost::shared_ptr<EventRecord> event = boost::dynamic_pointer_cast<EventRecord>(front);
    // A record that is not an event gets no date text, and its full line is what gets logged
    // below.
    const isotime when = zoze::to_isotime(event ? event->GetDateTime() : std::string());
    if (dat_isvalid(&when)) {
      // Clock skew must not delete unsent events: a future event is new.
      long age = dat_deltadays(&now, &when);
      if (age < 0) age = 0;
      // Example with a period of 30: an age of 30 days stays, and 31 goes.
      if (static_cast<unsigned long>(age) <= m_expirationDays) break;
    }
    const std::string text = event ? event->toLogStr() : front->toString();
    QVTRACE(tFILE, "dropping expired event %s", text.c_str());
    VI18NError(3, 10086, I18NMessage::SEVERITY_WARNING, m_expirationDays, text).LogShow();
    m_file->pop_front();
    any = true;
  }
  if (dropped != nullptr) *dropped = any;
}

bool EventRecordFile::Load() {
  const boost::shared_ptr<InterprocessMutex> lock = m_file->GetLock();
  if (!lock || !lock->IsInitialized()) return m_file->Load();  // refused there, with its message
  InterprocessMutexScopedLock hold(lock);
  if (!m_file->LoadWithoutLock()) return false;
  bool dropped = false;
  DumpObsoleteEvents(&dropped);
  // Saving only when something went leaves the file untouched by a load that dropped nothing.
  return dropped ? m_file->SaveWithoutLock() : true;
}

}  // namespace csl
