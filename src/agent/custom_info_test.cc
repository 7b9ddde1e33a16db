#include "agent/custom_info.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

agentdata__CustomObject PairListObject(const Pairs &pairs)
{
    vazurar_notificationProxy proxy;
    agentdata__PairList list;
    list.soap_default(&proxy);
    for (const auto &[field, value] : pairs)
        list.entries.emplace_back(field, value);
    std::ostringstream out;
    out << list;
    return agentdata__CustomObject(CustomObjectTypes::PairList, out.str());
}

TEST(GetBoolFromPairListInCustomObject, Lookups)
{
    const agentdata__CustomObject other(CustomObjectTypes::xsd__base64Binary, "");
    // An object of another type holding the text of a pair list is not read.
    agentdata__CustomObject notAList = PairListObject({{"mailonerror", "no"}});
    notAList.objectIdValue = CustomObjectTypes::xsd__base64Binary;
    const agentdata__CustomObject garbled(CustomObjectTypes::PairList, "<PairList><entries>");
    struct Case
    {
        const char *name;
        std::vector<agentdata__CustomObject> info;
        std::string key;
        bool defaultValue;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"key in another letter case", {PairListObject({{"MAILONERROR", "Yes"}})}, "mailonerror", false, true},
        {"value 1 is not yes", {PairListObject({{"MAILONERROR", "1"}})}, "mailonerror", true, false},
        {"no pair list", {other, notAList}, "mailonerror", true, true},
        {"only other names", {PairListObject({{"mail", "yes"}, {"mailonerrors", "yes"}})}, "mailonerror", true, true},
        {"the first list decides",
         {PairListObject({{"x", "1"}}), PairListObject({{"MailOnError", "no"}}), PairListObject({{"mailonerror", "yes"}})},
         "mailonerror", true, false},
        {"empty key: first entry of the first non-empty list",
         {PairListObject({}), garbled, PairListObject({{"a", "true"}, {"b", "no"}})}, "", false, true},
        {"empty list", {}, "mailonerror", true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zoze::GetBoolFromPairListInCustomObject(c.info, c.key, c.defaultValue), c.expected) << c.name;
}

}  // namespace
