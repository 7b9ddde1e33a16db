#pragma once
// Types that data.gsoap.h names but the generator does not know: the
// enumeration vocabulary (typed twins), the agent's time value with the
// storage of held times, and the agent information. The generator copies
// the #include of this header into dataStub.h.

#include "enums/enum.h"
#include "platform/client/isotime.h"

namespace qvccl {
struct IntervalSet;
}

namespace zoze {
class AgentInfo;

// Storage behind the isotime* member of a data class that holds a parsed
// time: the member points here or is null. The generator sees an extern
// type, so soap_default leaves the storage alone and only nulls the pointer;
// a reset loses no memory and a replaced time needs no freeing. A copied
// holder holds nothing of its source: the owning class's copies point their
// own member at their own holder, so no two objects share a time.
class time_holder
{
public:
    time_holder() = default;
    time_holder(const time_holder &) {}
    time_holder &operator=(const time_holder &) { return *this; }

    // Keeps a copy of *t (t may point here) and returns where; null for null.
    isotime *hold(const isotime *t)
    {
        if (!t)
            return nullptr;
        value_ = *t;
        return &value_;
    }

private:
    isotime value_{};
};
}  // namespace zoze

// A 32-bit number that soap_default leaves alone (never serialised).
typedef int agent_opaque_int;
