#include "jobs/pair_list_text.h"

#include <memory>
#include <sstream>

#include "diduvazurar_notificationProxy.h"
#include "schema/data_write.h"

namespace jobs {

namespace {

constexpr char kTag[] = "PairList";

}  // namespace

std::string WritePairList(const Pairs& pairs)
{
    auto proxy = std::make_unique<vazurar_notificationProxy>();
    std::string text;
    {
        agentdata__PairList list;
        list.soap_default(proxy.get());
        list.foolDotNet = true;
        for (const auto& [field, value] : pairs) {
            agentdata__Pair pair;
            pair.soap_default(proxy.get());
            pair.field = field;
            pair.localizeField = true;
            pair.value = value;
            pair.localizeValue = false;
            list.entries.push_back(pair);
        }
        std::ostringstream out;
        proxy->os = &out;
        if (soap_begin_send(proxy.get()) == SOAP_OK && data_write::put(proxy.get(), list, kTag) == SOAP_OK &&
            soap_end_send(proxy.get()) == SOAP_OK)
            text = out.str();
        proxy->os = nullptr;
    }
    proxy->destroy();
    return text;
}

Pairs ReadPairLists(const std::vector<agentdata__CustomObject>& customInfo)
{
    Pairs pairs;
    for (const agentdata__CustomObject& object : customInfo) {
        if (object.objectIdValue != CustomObjectTypes::PairList)
            continue;
        auto proxy = std::make_unique<vazurar_notificationProxy>();
        {
            agentdata__PairList list;
            std::istringstream in(object.xmlObject);
            proxy->is = &in;
            if (soap_begin_recv(proxy.get()) == SOAP_OK && list.soap_get(proxy.get(), kTag, nullptr) &&
                soap_end_recv(proxy.get()) == SOAP_OK)
                for (const agentdata__Pair& pair : list.entries)
                    pairs.emplace_back(pair.field, pair.value);
            proxy->is = nullptr;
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
