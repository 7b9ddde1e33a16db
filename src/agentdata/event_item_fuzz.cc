// Event-record items read back into events, as the unsent-events file gives
// them: the first byte picks a job event item, an auto-upgrade event item or
// a job event stored item by item (the rest is then a record text). An event
// that reads is written again on a context of its own, so anything it kept
// of the context it was read on shows as a use after free.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "agentdata/event_kinds.h"
#include "agentdata/upgrade_events.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_events.h"
#include "records/record.h"

namespace {

template <class E>
void WriteAgain(E &event)
{
    auto ctx = std::make_unique<vazurar_notificationProxy>();
    event.soap = ctx.get();
    std::ostringstream out;
    try
    {
        out << event;
    }
    catch (...)
    {
    }
    event.soap = nullptr;
}

template <class E>
void Read(const csl::EventRecord &record, bool owned)
{
    auto ctx = std::make_unique<vazurar_notificationProxy>();
    E event;
    if (owned)
        event.soap = ctx.get();
    if (event.FromEventRecord(&record))
        WriteAgain(event);
    event.soap = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const bool owned = data[0] & 0x10;
    switch (data[0] % 3)
    {
    case 0: {
        csl::JobEventRecord record;
        record.InsertItem(csl::EventRecord::kJobEventKey, text);
        Read<agentdata__JobEvent>(record, owned);
        break;
    }
    case 1: {
        csl::UpgradeEventRecord record;
        record.InsertItem(csl::EventRecord::kAutoUpgradeEventKey, text);
        Read<agentdata__AutoUpgradeEvent>(record, owned);
        break;
    }
    default: {
        csl::JobEventRecord record;
        record.csl::Record::fromString(text, "fuzz");
        if (!record.GetValueStringIfExist(csl::EventRecord::kJobEventKey))
            Read<agentdata__JobEvent>(record, owned);
        break;
    }
    }
    return 0;
}
