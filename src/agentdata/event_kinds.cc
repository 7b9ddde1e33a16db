// The event kinds of the unsent-events file, their factory, the file on
// that factory and the events' appending to it.
#include "agentdata/event_kinds.h"

#include "agentdata/upgrade_events.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_events.h"
#include "messages/vi18n_error.h"
#include "records/event_record_file.h"

namespace csl {

namespace {

// The record key of each event kind. Only these two specializations are defined, so any other
// Event type leaves KeyOf undefined.
template <class Event>
const std::string &KeyOf();
template <>
const std::string &KeyOf<agentdata__JobEvent>()
{
    return EventRecord::kJobEventKey;
}
template <>
const std::string &KeyOf<agentdata__AutoUpgradeEvent>()
{
    return EventRecord::kAutoUpgradeEventKey;
}

// A record text of the given items, in this order.
std::string LogText(std::initializer_list<std::pair<const std::string &, const std::string &>> items)
{
    // Each item becomes key, separator, value and list separator, the last item included, so a
    // non-empty text ends with a list separator.
    std::string text;
    for (const auto &[key, value] : items)
        text += key + qvccl::string::KEY_VALUE_SEPARATOR + value + qvccl::string::LIST_SEPARATOR;
    return text;
}

}  // namespace

template <class Event>
bool EventKindRecord<Event>::IsMyRecord(const std::string &line) const
{
    return EventRecord::IsMyRecord(KeyOf<Event>(), line);
}

template <class Event>
const Event *EventKindRecord<Event>::Rebuilt() const
{
    // The event is rebuilt on first use, or when the items differ from those it was last built
    // from; m_rebuiltFrom keeps a copy of them for that comparison.
    if (!m_rebuilt || m_rebuiltFrom != GetItems())
    {
        m_event = std::make_shared<Event>();
        m_readable = m_event->FromEventRecord(this);
        m_rebuiltFrom = GetItems();
        m_rebuilt = true;
    }
    // A failed read still keeps the event object. Rebuilt returns null in that case, while
    // RebuiltOrNew returns the event as far as it was read.
    return m_readable ? m_event.get() : nullptr;
}

template <class Event>
const Event &EventKindRecord<Event>::RebuiltOrNew() const
{
    // Called so that m_event exists; after this call it is never null.
    Rebuilt();
    return *m_event;
}

template <class Event>
template <class Response, class Send>
int EventKindRecord<Event>::Upload(vazurar_notificationProxy *proxy, int &status, Send send)
{
    // With no proxy or an unreadable record, returns 1 without sending and leaves status as it
    // was.
    if (!proxy)
        return 1;
    Event event;
    // Event and response are both built on the proxy's context.
    event.soap_default(proxy);
    if (!event.FromEventRecord(this))
        return 1;
    Response response;
    response.soap_default(proxy);
    const int result = send(*proxy, event, response);
    // status is taken from the response whatever send returned.
    status = response.result.status;
    return result;
}

// The two kinds are instantiated here, because the templates are defined only in this file.
template class EventKindRecord<agentdata__JobEvent>;
template class EventKindRecord<agentdata__AutoUpgradeEvent>;

bool JobEventRecord::isValid() const
{
    const agentdata__JobEvent *event = Rebuilt();
    // A job event counts only when it reads and has both an agent id and an event guid.
    return event && !event->agentId.empty() && !event->eventGuid.empty();
}

std::string JobEventRecord::toLogStr() const
{
    const agentdata__JobEvent &event = RebuiltOrNew();
    // Job id, time, operation type and status, in that order. For an unreadable record these are
    // the fields of the event as far as it was read.
    return LogText({{kJobIdKey, event.jobId},
                    {kDateTimeStringKey, event.DateTime.dateTime},
                    {kOperationTypeKey, event.operationType},
                    {kEventJobStatusKey, event.eventJobStatus}});
}

std::string JobEventRecord::GetDateTime() const
{
    return RebuiltOrNew().DateTime.dateTime;
}

int JobEventRecord::UploadEvent(vazurar_notificationProxy *proxy, int &status)
{
    return Upload<didu__UploadJobEventResponse>(
        proxy, status, [](vazurar_notificationProxy &p, const agentdata__JobEvent &event, auto &response) {
            return p.UploadJobEvent(event, response);
        });
}

bool UpgradeEventRecord::isValid() const
{
    const agentdata__AutoUpgradeEvent *event = Rebuilt();
    return event && !event->agentId.empty();
}

std::string UpgradeEventRecord::toLogStr() const
{
    const agentdata__AutoUpgradeEvent &event = RebuiltOrNew();
    return LogText({{kAgentIdKey, event.agentId}, {kDateTimeStringKey, event.DateTime.dateTime}});
}

std::string UpgradeEventRecord::GetDateTime() const
{
    return RebuiltOrNew().DateTime.dateTime;
}

int UpgradeEventRecord::UploadEvent(vazurar_notificationProxy *proxy, int &status)
{
    return Upload<didu__UploadAutoUpgradeEventResponse>(
        proxy, status, [](vazurar_notificationProxy &p, const agentdata__AutoUpgradeEvent &event, auto &response) {
            return p.UploadAutoUpgradeEvent(event, response);
        });
}

boost::shared_ptr<Record> EventRecordFactory::BuildNewRecord(std::string line, std::string source)
{
    // Each call builds one fresh record of each kind and tries them in order. The first kind whose
    // key matches parses the line; if that parse fails, the remaining kinds are not tried.
    const boost::shared_ptr<EventRecord> kinds[] = {boost::shared_ptr<EventRecord>(new JobEventRecord()),
                                                    boost::shared_ptr<EventRecord>(new UpgradeEventRecord())};
    for (const boost::shared_ptr<EventRecord> &kind : kinds)
    {
        if (!kind->IsMyRecord(line))
            continue;
        if (kind->fromString(line, source))
            return kind;
        break;
    }
    // A line that no kind claims, or that fails to parse, is logged and gives a null record.
    VI18NError(3, 10088, line).LogShow();
    return boost::shared_ptr<Record>();
}

// Files built from a path use this factory for their records.
EventRecordFile::EventRecordFile(const std::string &path)
    : EventRecordFile(path, boost::shared_ptr<RecordFactory>(new EventRecordFactory()))
{
}

}  // namespace csl

bool agentdata__JobEvent::AppendToRecordFile(const std::string &path)
{
    return event_record_item::AppendToRecordFile<JobEventItem, csl::JobEventRecord>(*this, path);
}

bool agentdata__AutoUpgradeEvent::AppendToRecordFile(const std::string &path)
{
    return event_record_item::AppendToRecordFile<UpgradeEventItem, csl::UpgradeEventRecord>(*this, path);
}
