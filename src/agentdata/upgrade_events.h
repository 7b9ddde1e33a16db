#pragma once
// Auto-upgrade events as items of event records (the members are declared
// with the class in schema/data.gsoap.h): the traits of the shared
// conversions.

#include <array>
#include <string>
#include <vector>

#include "dataH.h"
#include "jobs/event_record_item.h"

struct UpgradeEventItem
{
    // "AutoUpgradeEvent".
    static const std::string &Key();
    // Status text, brand name and agent id, for 3/10082.
    static std::array<std::string, 3> Describe(const agentdata__AutoUpgradeEvent &event);
    // None.
    static std::vector<std::string *> Secrets(agentdata__AutoUpgradeEvent &event);
    static void Rehome(agentdata__AutoUpgradeEvent &event, struct soap *own);
    // An exception of the record-file layer passes through an append.
    static constexpr bool kCatchFileErrors = false;
    // A record without the item: false, the event unchanged.
    static bool FromOtherForm(agentdata__AutoUpgradeEvent &event, const csl::EventRecord *record);
};
