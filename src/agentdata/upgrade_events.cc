// Auto-upgrade events as the item "AutoUpgradeEvent" of an event record.
// Appending to the unsent-events file is with the event kinds
// (event_kinds.cc).
#include "agentdata/upgrade_events.h"

const std::string &UpgradeEventItem::Key()
{
    return csl::EventRecord::kAutoUpgradeEventKey;
}

// The three texts come in a fixed order: the status as text from AutoUpgradeStatusResults::to_str,
// then the brand name, then the agent id.
std::array<std::string, 3> UpgradeEventItem::Describe(const agentdata__AutoUpgradeEvent &event)
{
    return {AutoUpgradeStatusResults::to_str(event.autoEventUpgradeStatusValue), event.brandName, event.agentId};
}

std::vector<std::string *> UpgradeEventItem::Secrets(agentdata__AutoUpgradeEvent &)
{
    return {};
}

// Only the date-time and the custom-info list hold data tied to a context, so only these two are
// moved onto own.
void UpgradeEventItem::Rehome(agentdata__AutoUpgradeEvent &event, struct soap *own)
{
    event_record_item::Rehome(event.DateTime, own);
    event_record_item::Rehome(event.customInfo, own);
}

// No other form of record is read, so this always reports failure.
bool UpgradeEventItem::FromOtherForm(agentdata__AutoUpgradeEvent &, const csl::EventRecord *)
{
    return false;
}

// Both directions hand the work to the shared event_record_item templates, with UpgradeEventItem
// supplying the key, texts and rehoming.
bool agentdata__AutoUpgradeEvent::ToEventRecord(csl::EventRecord *record)
{
    return event_record_item::ToEventRecord<UpgradeEventItem>(*this, record);
}

bool agentdata__AutoUpgradeEvent::FromEventRecord(const csl::EventRecord *record)
{
    return event_record_item::FromEventRecord<UpgradeEventItem>(*this, record);
}
