#pragma once
// Types that data.gsoap.h names but the generator does not know: the
// enumeration vocabulary (typed twins), the agent's time value with the
// storage of held times, the agent information and exception, OpenSSL's
// certificate type and the keyed configuration file. The generator copies the #include of
// this header into dataStub.h.

#include <openssl/types.h>

#include <utility>
#include <vector>

#include "enums/enum.h"
#include "platform/client/isotime.h"

class VTaskData;

namespace qvccl {
struct IntervalSet;
}

namespace csl {
class EventRecord;
}

namespace zoze {
class AgentInfo;
class VAZurarException;

// Outcomes of certificate verifications: pairs of a certificate peer type and
// the verification result (0 success, 1 failure, else undetermined).
using CertVerifyResults = std::vector<std::pair<int, int>>;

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

// An object that a data class made for one of its pointer members and must
// delete (the member points at it, or elsewhere, such as at an object that a
// context made while reading). The generator sees an extern type, so
// soap_default leaves it alone. A copied holder owns nothing: only the holder
// that adopted an object deletes it, once, when it adopts another or goes.
class owned_object
{
public:
    owned_object() = default;
    owned_object(const owned_object &) {}
    owned_object &operator=(const owned_object &) { return *this; }
    ~owned_object() { reset(); }

    // Deletes what was held and holds object (may be null); returns object.
    template <class T>
    T *adopt(T *object)
    {
        reset();
        object_ = object;
        delete_ = [](void *p) { delete static_cast<T *>(p); };
        return object;
    }

    void reset()
    {
        void *const held = object_;
        object_ = nullptr;
        if (held)
            delete_(held);
    }

private:
    void *object_ = nullptr;
    void (*delete_)(void *) = nullptr;
};
}  // namespace zoze

// A 32-bit number that soap_default leaves alone (never serialised).
typedef int agent_opaque_int;
