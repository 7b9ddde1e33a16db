/*
 * Reads yes/no settings out of pair-list custom objects, and reads or replaces the named lists
 * that named-list custom objects hold as XML text. Every function reads objects in list order and
 * deserialises each one through a fresh notification proxy context, which is dropped when that
 * object's turn ends. SetNamedList reads each stored list only to compare its name. It then writes
 * the caller's list under a borrowed context, which Attach lends and gives back, and replaces the
 * object with the new text.
 */
#include "agent/custom_info.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "agentbase/convert.h"
#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"
#include "vault/matcher.h"

namespace zoze {

bool GetBoolFromPairListInCustomObject(const std::vector<agentdata__CustomObject> &customInfo,
                                       const std::string &key, bool defaultValue)
{
    // The proxy's context applies the data reader bounds: the texts come
    // from the management server.
    vazurar_notificationProxy proxy;
    const Matcher matches(key, true);
    for (const agentdata__CustomObject &object : customInfo)
    {
        if (object.objectIdValue != CustomObjectTypes::PairList)
            continue;
        agentdata__PairList list;
        list.soap_default(&proxy);
        std::istringstream in(object.xmlObject);
        in >> list;
        // An empty list, including one whose text yielded no entries, is passed over and the
        // search goes on.
        if (list.entries.empty())
            continue;
        auto found = std::find_if(list.entries.begin(), list.entries.end(), matches);
        if (found == list.entries.end())
            continue;
        // A value to_bool rejects ends the search with defaultValue; later lists are not tried.
        try
        {
            return to_bool(found->value);
        }
        catch (...)
        {
            return defaultValue;
        }
    }
    return defaultValue;
}

namespace CustomInfo {

namespace {

bool IsNamedList(const agentdata__CustomObject &object)
{
    return object.objectIdValue == CustomObjectTypes::NamedList;
}

// Gives the list back the context it had when it goes, also on a throw.
class Attach
{
public:
    // Remembers the list's own context and lends ctx for the write; the destructor restores the
    // original context.
    Attach(agentdata__NamedList &list, struct soap *ctx) : list_(list), own_(list.soap) { list_.soap = ctx; }
    ~Attach() { list_.soap = own_; }
    Attach(const Attach &) = delete;
    Attach &operator=(const Attach &) = delete;

private:
    agentdata__NamedList &list_;
    struct soap *const own_;
};

}  // namespace

bool GetNamedList(const std::vector<agentdata__CustomObject> &objects, const std::string &name,
                  agentdata__NamedList &list)
{
    for (const agentdata__CustomObject &object : objects)
    {
        if (!IsNamedList(object))
            continue;
        // A context per object: nothing read from one text outlives its turn.
        auto context = std::make_unique<vazurar_notificationProxy>();
        bool found = false;
        try
        {
            list.soap_default(context.get());
            std::istringstream in(object.xmlObject);
            in >> list;
            found = list.field == name;
        }
        catch (...)
        {
            list.soap = nullptr;
            throw;
        }
        list.soap = nullptr;
        // A list that was read but did not match stays in list, which is why a miss leaves the
        // last named list read.
        if (found)
            return true;
    }
    return false;
}

bool SetNamedList(std::vector<agentdata__CustomObject> &objects, const std::string &name,
                  agentdata__NamedList &list)
{
    for (agentdata__CustomObject &object : objects)
    {
        if (!IsNamedList(object))
            continue;
        auto context = std::make_unique<vazurar_notificationProxy>();
        std::string text;
        {
            // stored is used only for the name comparison, and it goes out of scope before the
            // object is replaced.
            agentdata__NamedList stored;
            stored.soap_default(context.get());
            std::istringstream in(object.xmlObject);
            in >> stored;
            if (stored.field != name)
                continue;
            const Attach attached(list, context.get());
            // The error is reset so that only a failure of this write counts.
            context->error = SOAP_OK;
            std::ostringstream out;
            out << list;
            // A part-written list would replace a good one.
            if (context->error != SOAP_OK)
                return false;
            text = out.str();
        }
        // The object is rebuilt from type and text alone, so its earlier fields do not carry over.
        object = agentdata__CustomObject(CustomObjectTypes::NamedList, text);
        return true;
    }
    return false;
}

}  // namespace CustomInfo

}  // namespace zoze
