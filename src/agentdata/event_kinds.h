#pragma once
// The event kinds of the unsent-events file: a job event or an auto-upgrade
// event as the one item of an event record, each rebuilding its event to
// check, describe, date and upload itself, and the factory that tells them
// apart when the file is read. csl::EventRecordFile(path) reads through
// that factory.

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "dataH.h"
#include "records/event_record.h"

namespace csl {

// An event record whose item key is that of Event; the event rebuilt from
// the record is kept until the record's items change, so that checking,
// describing and dating a record read it once.
template <class Event>
class EventKindRecord : public EventRecord
{
public:
    bool IsMyRecord(const std::string &line) const override;
    using EventRecord::IsMyRecord;

protected:
    // The event rebuilt from this record (defaults, then FromEventRecord);
    // null when the record's item does not read.
    const Event *Rebuilt() const;
    // The rebuilt event, or a new one when the item does not read.
    const Event &RebuiltOrNew() const;
    // Rebuilds a new event on the proxy's context and sends it with send;
    // 1 without a proxy or when the record does not rebuild.
    template <class Response, class Send>
    int Upload(vazurar_notificationProxy *proxy, int &status, Send send);

private:
    mutable std::shared_ptr<Event> m_event;
    mutable bool m_rebuilt = false;
    mutable bool m_readable = false;
    mutable Items m_rebuiltFrom;
};

// A job event: valid when its event rebuilds, with an agent id and an event
// id. The log text and date of a record that does not rebuild are those of a
// new event.
class JobEventRecord : public EventKindRecord<agentdata__JobEvent>
{
public:
    bool isValid() const override;
    // "JobId", "DateTimeString", "OperationType", "EventJobStatus" items.
    std::string toLogStr() const override;
    std::string GetDateTime() const override;
    // UploadJobEvent.
    int UploadEvent(vazurar_notificationProxy *proxy, int &status) override;
};

// An auto-upgrade event: valid when its event rebuilds, with an agent id.
class UpgradeEventRecord : public EventKindRecord<agentdata__AutoUpgradeEvent>
{
public:
    bool isValid() const override;
    // "AgentId", "DateTimeString" items.
    std::string toLogStr() const override;
    std::string GetDateTime() const override;
    // UploadAutoUpgradeEvent.
    int UploadEvent(vazurar_notificationProxy *proxy, int &status) override;
};

// Job events first, then auto-upgrade events; a line that neither claims
// or parses is logged (3/10088) and gives an empty pointer.
class EventRecordFactory : public RecordFactory
{
public:
    boost::shared_ptr<Record> BuildNewRecord(std::string line, std::string source) override;
};

}  // namespace csl
