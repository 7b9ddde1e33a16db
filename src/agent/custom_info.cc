#include "agent/custom_info.h"

#include <algorithm>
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
        if (list.entries.empty())
            continue;
        auto found = std::find_if(list.entries.begin(), list.entries.end(), matches);
        if (found == list.entries.end())
            continue;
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

}  // namespace zoze
