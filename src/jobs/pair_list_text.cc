/*
 * Turns a list of field/value string pairs into the XML text of one agentdata__PairList element,
 * reads such texts back, and stores a text as a custom object tagged PairList. WritePairList and
 * ReadPairLists each build a new vazurar_notificationProxy context for every text, stream a list
 * bound to it and destroy the context before moving on, so no read or written XML outlives the
 * call. AppendPairList wraps the text from WritePairList in a custom object.
 */
#include "jobs/pair_list_text.h"

#include <memory>
#include <sstream>

#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"

namespace jobs {

std::string WritePairList(const Pairs& pairs)
{
    // The context is large: it lives on the heap.
    auto proxy = std::make_unique<vazurar_notificationProxy>();
    std::string text;
    {
        agentdata__PairList list;
        list.soap_default(proxy.get());
        list.foolDotNet = true;
        for (const auto& [field, value] : pairs) {
            agentdata__Pair pair(field, value);
            pair.soap = proxy.get();
            pair.localizeField = true;
            pair.localizeValue = false;
            list.entries.push_back(pair);
        }
        std::ostringstream out;
        out << list;
        // On a stream error the result stays empty; a partly written text is never returned.
        if (proxy->error == SOAP_OK)
            text = out.str();
    }
    // The inner block has already ended the list's life, so the list never outlives the context it
    // was bound to.
    proxy->destroy();
    return text;
}

Pairs ReadPairLists(const std::vector<agentdata__CustomObject>& customInfo)
{
    Pairs pairs;
    for (const agentdata__CustomObject& object : customInfo) {
        if (object.objectIdValue != CustomObjectTypes::PairList)
            continue;
        // A context per text: none holds on to what an earlier one read.
        auto proxy = std::make_unique<vazurar_notificationProxy>();
        {
            agentdata__PairList list;
            list.soap_default(proxy.get());
            std::istringstream in(object.xmlObject);
            in >> list;
            // A text that fails to read adds none of its entries, not even those read before the
            // error.
            if (proxy->error == SOAP_OK)
                for (const agentdata__Pair& pair : list.entries)
                    pairs.emplace_back(pair.field, pair.value);
        }
        proxy->destroy();
    }
    return pairs;
}

void AppendPairList(std::vector<agentdata__CustomObject>& customInfo, const Pairs& pairs)
{
    agentdata__CustomObject object;
    object.objectIdValue = CustomObjectTypes::PairList;
    object.objectId = CustomObjectTypes::to_str(CustomObjectTypes::PairList);
    object.xmlObject = WritePairList(pairs);
    customInfo.push_back(object);
}

}  // namespace jobs
