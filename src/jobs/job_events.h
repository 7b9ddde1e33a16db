#pragma once
// Job events as items of event records (the members are declared with the
// class in schema/data.gsoap.h): the traits of the shared conversions.

#include <array>
#include <string>
#include <vector>

#include "dataH.h"
#include "jobs/event_record_item.h"

struct JobEventItem
{
    // "JobEvent".
    static const std::string &Key();
    // Status text, job id and operation text, for 3/10082.
    static std::array<std::string, 3> Describe(const agentdata__JobEvent &event);
    // The passwords of restore options and of every source's credentials.
    static std::vector<std::string *> Secrets(agentdata__JobEvent &event);
    static void Rehome(agentdata__JobEvent &event, struct soap *own);
    // An append never throws: every failure is false with 3/10082.
    static constexpr bool kCatchFileErrors = true;
    // The older form, one item per member.
    static bool FromOtherForm(agentdata__JobEvent &event, const csl::EventRecord *record);
};
