// Job events: the time stamps they carry, the event as the item "JobEvent"
// of an event record (or rebuilt from the older per-field items) and backup
// parameters added without overwriting. Appending to the unsent-events file
// needs the event kinds of that file: src/agentdata.
#include "jobs/job_events.h"

#include <cctype>
#include <deque>
#include <locale>

#include "agentbase/convert.h"
#include "platform/client/isotime.h"

void agentdata__DateTimeWithTimeZone::SetToCurrent()
{
    isotime now{};
    std::string zone;
    bool daylightSaving = false;
    sys_get_isotime_ex(&now, &zone, &daylightSaving);
    dateTime = zoze::to_str(now, false);
    timeZoneName = zone;
    isDaylightSaving = daylightSaving;
}

void agentdata__DateTimeWithTimeZone::FromEventRecord(const csl::EventRecord *record, const std::string &dateKey,
                                                      const std::string &zoneKey, const std::string &dstKey)
{
    record->GetValueIfExist(dateKey, &dateTime);
    record->GetValueIfExist(zoneKey, &timeZoneName);
    record->GetValueIfExist(dstKey, &isDaylightSaving);
}

void agentdata__DateTimeWithTimeZone::FromEventRecord(const csl::EventRecord *record, bool current)
{
    if (current)
        FromEventRecord(record, csl::EventRecord::kDateTimeStringKey, csl::EventRecord::kDateTimeTimeZoneName,
                        csl::EventRecord::kDateTimeIsDaylightSaving);
    else
        FromEventRecord(record, csl::EventRecord::kMissedSinceTimeDateTimeKey,
                        csl::EventRecord::kMissedSinceTimeTimeZoneNameKey,
                        csl::EventRecord::kMissedSinceTimeIsDaylightSavingKey);
}

namespace {

// Reads an enumeration's number from key, when present, into value and text.
template <class Value, class ToText>
void ReadEnumValue(const csl::EventRecord *record, const std::string &key, Value &value, std::string &text,
                   ToText to_text)
{
    int number = static_cast<int>(value);
    if (!record->GetValueIfExist(key, &number))
        return;
    value = static_cast<Value>(number);
    text = to_text(value);
}

// A parameter of this name keeps a source from taking another: the source
// already says which backup it is.
bool NamesBackupType(const std::string &field)
{
    static const std::string name = FieldNames::to_str(FieldNames::BackupType);
    if (field.size() != name.size())
        return false;
    const std::locale locale;
    for (size_t i = 0; i < field.size(); ++i)
        if (std::toupper(field[i], locale) != std::toupper(name[i], locale))
            return false;
    return true;
}

// What the processing of an option takes from another: every member but the
// context.
void TakeProcessing(agentdata__JobProcessing &to, const agentdata__JobProcessing &from)
{
    struct soap *const ctx = to.soap;
    to = from;
    to.soap = ctx;
}

}  // namespace

const std::string &JobEventItem::Key()
{
    return csl::EventRecord::kJobEventKey;
}

std::array<std::string, 3> JobEventItem::Describe(const agentdata__JobEvent &event)
{
    return {JobStatusResults::to_str(event.eventJobStatusValue), event.jobId,
            JobStatusType::to_str(event.operationTypeValue)};
}

std::vector<std::string *> JobEventItem::Secrets(agentdata__JobEvent &event)
{
    std::vector<std::string *> texts;
    const auto add_sources = [&texts](std::vector<agentdata__JobSource> &sources) {
        for (agentdata__JobSource &source : sources)
            for (agentdata__Credentials &credentials : source.credentials)
                texts.push_back(&credentials.password);
    };
    for (agentdata__BackupOptions &options : event.backup)
        add_sources(options.sources);
    for (agentdata__RestoreOptions &options : event.restore)
    {
        texts.push_back(&options.password);
        add_sources(options.dataSources);
    }
    return texts;
}

void JobEventItem::Rehome(agentdata__JobEvent &event, struct soap *own)
{
    event.Rehome(own);
}

bool JobEventItem::FromOtherForm(agentdata__JobEvent &event, const csl::EventRecord *record)
{
    event.FromFieldItems(record);
    return true;
}

// What the reader made lives in the read's context: the event's own members
// are moved to own, each backup option's processing is copied into the
// event's store (an option without one keeps none), restore log settings
// are copied into own (dropped without a context to hold them).
void agentdata__JobEvent::Rehome(struct soap *own)
{
    using event_record_item::Rehome;
    Rehome(DateTime, own);
    Rehome(MissedSinceTime, own);
    Rehome(ScheduleEntry, own);
    Rehome(customInfo, own);
    // Copied before the old store goes: options that were there before the
    // read may point into it.
    std::deque<agentdata__JobProcessing> store(backup.size());
    for (size_t k = 0; k < backup.size(); ++k)
    {
        agentdata__BackupOptions &options = backup[k];
        Rehome(options, own);
        Rehome(options.sources, own);
        if (!options.processing)
            continue;
        store[k] = *options.processing;
        Rehome(store[k], own);
    }
    processingRecords.swap(store);
    for (size_t k = 0; k < backup.size(); ++k)
        if (backup[k].processing)
            backup[k].processing = &processingRecords[k];
    for (agentdata__RestoreOptions &options : restore)
    {
        Rehome(options, own);
        Rehome(options.dataSources, own);
        if (!options.logSettings)
            continue;
        agentdata__JobLogSettings *copy = own ? soap_new_agentdata__JobLogSettings(own) : nullptr;
        if (copy)
        {
            *copy = *options.logSettings;
            Rehome(*copy, own);
        }
        options.logSettings = copy;
    }
}

void agentdata__JobEvent::FromFieldItems(const csl::EventRecord *record)
{
    record->GetValueIfExist(csl::EventRecord::kAgentIdKey, &agentId);
    DateTime.FromEventRecord(record, true);
    record->GetValueIfExist(csl::EventRecord::kEventGuidKey, &eventGuid);
    record->GetValueIfExist(csl::EventRecord::kApproximateBytesDeferredKey, &approximateBytesDeferred);
    record->GetValueIfExist(csl::EventRecord::kCompressedBytesProcessedKey, &compressedBytesProcessed);
    record->GetValueIfExist(csl::EventRecord::kDeltizedBytesProcessedKey, &deltizedBytesProcessed);
    record->GetValueIfExist(csl::EventRecord::kErrorsKey, &errors);
    ReadEnumValue(record, csl::EventRecord::kEventJobStatusKey, eventJobStatusValue, eventJobStatus,
                  [](JobStatusResults::values v) { return JobStatusResults::to_str(v); });
    record->GetValueIfExist(csl::EventRecord::kJobIdKey, &jobId);
    ReadEnumValue(record, csl::EventRecord::kJobTriggerKey, jobTriggerValue, jobTrigger,
                  [](JobTriggerType::values v) { return JobTriggerType::to_str(v); });
    record->GetValueIfExist(csl::EventRecord::kLogFileKey, &logFile);
    MissedSinceTime.FromEventRecord(record, false);
    ReadEnumValue(record, csl::EventRecord::kOperationTypeKey, operationTypeValue, operationType,
                  [](JobStatusType::values v) { return JobStatusType::to_str(v); });
    record->GetValueIfExist(csl::EventRecord::kOriginalSizeKey, &originalSize);
    record->GetValueIfExist(csl::EventRecord::kWarningsKey, &warnings);
    record->GetValueIfExist(csl::EventRecord::kProcessIdKey, &processId);
    record->GetValueIfExist(csl::EventRecord::kSafesetIdKey, &safesetId);
}

bool agentdata__JobEvent::ToEventRecord(csl::EventRecord *record)
{
    return event_record_item::ToEventRecord<JobEventItem>(*this, record);
}

bool agentdata__JobEvent::FromEventRecord(const csl::EventRecord *record)
{
    return event_record_item::FromEventRecord<JobEventItem>(*this, record);
}

void agentdata__JobEvent::SetBackupParameterDontOverwrite(const agentdata__Pair &pair,
                                                          const agentdata__JobProcessing *processing)
{
    agentdata__JobSource source;
    source.parameters.push_back(pair);
    if (backup.empty())
    {
        if (!processing)
            return;
        // The store keeps its entries in place as it grows: options already
        // pointing into it stay valid.
        processingRecords.push_back(*processing);
        agentdata__BackupOptions options;
        options.sources.push_back(source);
        options.processing = &processingRecords.back();
        options.disablePrescan = processing->disablePrescan;
        backup.push_back(options);
        return;
    }
    for (agentdata__BackupOptions &options : backup)
    {
        if (options.sources.empty())
            options.sources.push_back(source);
        else
            for (agentdata__JobSource &existing : options.sources)
            {
                bool named = false;
                for (const agentdata__Pair &parameter : existing.parameters)
                    named = named || NamesBackupType(parameter.field);
                if (!named)
                    existing.parameters.push_back(pair);
            }
        if (!processing)
            continue;
        if (options.processing)
            TakeProcessing(*options.processing, *processing);
        else
        {
            processingRecords.push_back(*processing);
            options.processing = &processingRecords.back();
        }
        options.disablePrescan = processing->disablePrescan;
    }
}
