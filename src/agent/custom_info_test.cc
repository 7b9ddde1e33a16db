/*
 * Tests the custom-information lookups against objects built the same way the agent stores them:
 * lists are written through a proxy context to XML text and wrapped in custom objects of the
 * matching type. The pair-list cases are table-driven and cover letter case, value parsing, list
 * order, empty keys and unreadable text. The named-list tests check exact-name matching, the state
 * a miss leaves behind, context handling, and that SetNamedList replaces exactly one object in
 * place so GetNamedList sees the change.
 */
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

// Serialising through a real context gives the same XML text a stored pair list would have.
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
    // Text that breaks off mid-element; it must be skipped without throwing.
    const agentdata__CustomObject garbled(CustomObjectTypes::PairList, "<PairList><entries>");
    struct Case
    {
        const char *name;
        std::vector<agentdata__CustomObject> info;
        std::string key;
        bool defaultValue;
        bool expected;
    };
    // Worked cases: "1" is neither "true" nor "yes", so it gives false even with default true.
    // "mail" and "mailonerrors" are not exact names, so the default stands. In the order case the
    // first list holds no match, and the second's "MailOnError" matches regardless of case, so its
    // "no" wins over the third list's "yes".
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

namespace {

agentdata__CustomObject NamedListObject(const std::string &name, const std::vector<std::string> &values)
{
    vazurar_notificationProxy proxy;
    agentdata__NamedList list(&proxy, name, true);
    for (const std::string &value : values)
        list.push_back(value);
    std::ostringstream out;
    out << list;
    return agentdata__CustomObject(CustomObjectTypes::NamedList, out.str());
}

// Custom information with a pair list, two named lists of one name, another
// named list and a named list whose text does not read.
std::vector<agentdata__CustomObject> MixedInfo()
{
    // Indices: 0 pair list, 1 "Other", 2 unreadable, 3 first "ATTRIBUTES", 4 second "ATTRIBUTES",
    // 5 an object of another type.
    return {PairListObject({{"ATTRIBUTES", "x"}}), NamedListObject("Other", {"1"}),
            agentdata__CustomObject(CustomObjectTypes::NamedList, "<NamedList><agentdata:field>ATTR"),
            NamedListObject("ATTRIBUTES", {"DEFERRED", "RANSOMWARE_DETECTED"}), NamedListObject("ATTRIBUTES", {"second"}),
            agentdata__CustomObject(CustomObjectTypes::Version, "<Version/>")};
}

TEST(NamedLists, GetReadsTheFirstListOfTheExactName)
{
    const std::vector<agentdata__CustomObject> info = MixedInfo();
    agentdata__NamedList list;
    // The unreadable object at index 2 sits before the match and must not stop the search.
    ASSERT_TRUE(zoze::CustomInfo::GetNamedList(info, "ATTRIBUTES", list));
    EXPECT_EQ(list.values, (std::vector<std::string>{"DEFERRED", "RANSOMWARE_DETECTED"}));
    EXPECT_EQ(list.soap, nullptr);

    // Letter case matters; a miss leaves the last named list read.
    agentdata__NamedList missed;
    // "attributes" matches neither list because the comparison is byte-exact; missed ends holding
    // index 4, the last named list read.
    EXPECT_FALSE(zoze::CustomInfo::GetNamedList(info, "attributes", missed));
    EXPECT_EQ(missed.field, "ATTRIBUTES");
    EXPECT_EQ(missed.values, std::vector<std::string>{"second"});
    EXPECT_EQ(missed.soap, nullptr);

    // Without named-list objects the list is not touched, context included.
    vazurar_notificationProxy own;
    // The list starts with a context of its own, so the test can show that a search without
    // named-list objects leaves the context alone.
    agentdata__NamedList untouched(&own, "mine", false);
    untouched.push_back("kept");
    EXPECT_FALSE(zoze::CustomInfo::GetNamedList({PairListObject({{"a", "b"}})}, "mine", untouched));
    EXPECT_EQ(untouched.values, std::vector<std::string>{"kept"});
    EXPECT_EQ(untouched.soap, &own);
}

TEST(NamedLists, SetReplacesInPlaceAndGetFindsTheChange)
{
    std::vector<agentdata__CustomObject> info = MixedInfo();
    const std::vector<agentdata__CustomObject> before = info;

    agentdata__NamedList list;
    ASSERT_TRUE(zoze::CustomInfo::GetNamedList(info, "ATTRIBUTES", list));
    list.values[1] = "RANSOMWARE_NOT_DETECTED";
    vazurar_notificationProxy own;
    // Set lends the list a temporary context for writing and must then give back this one.
    list.soap = &own;
    ASSERT_TRUE(zoze::CustomInfo::SetNamedList(info, "ATTRIBUTES", list));
    EXPECT_EQ(list.soap, &own);

    ASSERT_EQ(info.size(), before.size());
    // Only index 3 may change; index 4 has the same name but must stay as it was, since only the
    // first match is replaced.
    for (size_t i = 0; i < info.size(); ++i)
        if (i != 3)
        {
            EXPECT_EQ(info[i].xmlObject, before[i].xmlObject) << i;
            EXPECT_EQ(info[i].objectIdValue, before[i].objectIdValue) << i;
        }
    EXPECT_EQ(info[3].objectIdValue, CustomObjectTypes::NamedList);
    // The rebuilt object carries no context.
    EXPECT_EQ(info[3].soap, nullptr);

    agentdata__NamedList again;
    ASSERT_TRUE(zoze::CustomInfo::GetNamedList(info, "ATTRIBUTES", again));
    EXPECT_EQ(again.values, (std::vector<std::string>{"DEFERRED", "RANSOMWARE_NOT_DETECTED"}));
    EXPECT_TRUE(again.localizeField);

    // An unknown name, or one in another letter case, changes nothing.
    const std::vector<agentdata__CustomObject> stored = info;
    // A name differing only in letter case counts as unknown.
    EXPECT_FALSE(zoze::CustomInfo::SetNamedList(info, "Attributes", list));
    EXPECT_FALSE(zoze::CustomInfo::SetNamedList(info, "missing", list));
    ASSERT_EQ(info.size(), stored.size());
    for (size_t i = 0; i < info.size(); ++i)
        EXPECT_EQ(info[i].xmlObject, stored[i].xmlObject) << i;
}

}  // namespace
