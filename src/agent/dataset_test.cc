/*
 * Tests how a dataset matches references, how copies get ids, and how a dataset is written as
 * text. References are checked against a table of wildcard, bracketed and plain forms. The copy
 * test covers kept, unchanged and newly generated ids. The text test writes a dataset without a
 * context, then one read through a proxy, and checks what the output contains.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"

namespace {

// The dataset made here has no context.
agentdata__Dataset WithId(const std::string &id)
{
    agentdata__Dataset d;
    d.info.id = id;
    return d;
}

TEST(Dataset, References)
{
    struct Case
    {
        const char *ref;
        const char *id;
        bool matches;
    };
    // "<#*.txt>" is not a wildcard and matches only the id "*.txt"; "<#>" matches the empty id,
    // and "<#abc" lacks the closing '>', so it is compared whole and matches only "<#abc".
    const std::vector<Case> cases = {
        {"<#*>", "abc", true},        {"*.*", "abc", true},          {"*", "", true},
        {"<#*.*>", "x", true},        {"<#*.txt>", "*.txt", true},   {"<#*.txt>", "abc", false},
        {"<#abc>", "abc", true},      {"abc", "abc", true},          {"<#abc>", "ABC", false},
        {"abc", "ABC", false},        {"<#>", "", true},             {"<#>", "a", false},
        {"<#abc", "abc", false},      {"<#abc", "<#abc", true},      {"", "", true},
        {"", "abc", false},           {"<#", "", false},             {"<#", "<#", true},
    };
    for (const Case &c : cases)
    {
        const agentdata__Dataset d = WithId(c.id);
        EXPECT_EQ(d.match_id(c.ref), c.matches) << c.ref << " / " << c.id;
        EXPECT_EQ(d == std::string(c.ref), c.matches) << c.ref << " / " << c.id;
        EXPECT_TRUE(d.validate());
    }
}

TEST(Dataset, CopiesWithNewIds)
{
    vazurar_notificationProxy proxy;
    agentdata__Dataset named = WithId("kept");
    const agentdata__Dataset copy(&proxy, named, true);
    EXPECT_EQ(copy.info.id, "kept");
    EXPECT_EQ(copy.soap, &proxy);

    agentdata__Dataset unnamed = WithId("");
    unnamed.info.name = "docs";
    const agentdata__Dataset same(&proxy, unnamed, false);
    EXPECT_EQ(same.info.id, "");
    const agentdata__Dataset first(&proxy, unnamed, true);
    // The pause lets the time in the seed change between the two generated ids.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const agentdata__Dataset second(&proxy, unnamed, true);
    EXPECT_EQ(first.info.id.size(), 64u);
    EXPECT_NE(first.info.id, second.info.id);
    // An id that is already set comes back unchanged.
    EXPECT_EQ(agentdata__Dataset::generate_id(first.info), first.info.id);
}

TEST(Dataset, TextForm)
{
    agentdata__Dataset detached = WithId("a");
    std::ostringstream none;
    none << "x";
    // A dataset without a context writes nothing, so the stream keeps only "x".
    none << detached;
    EXPECT_EQ(none.str(), "x");

    vazurar_notificationProxy proxy;
    std::istringstream in(
        "<Dataset xmlns:agentdata=\"urn:agent-management-data-structures\"><agentdata:info><agentdata:id>d1</agentdata:id>"
        "<agentdata:lastUpdated>2024-02-29T23:59:58.99-09:30</agentdata:lastUpdated></agentdata:info></Dataset>");
    agentdata__Dataset *read = soap_new_agentdata__Dataset(&proxy);
    ASSERT_NE(read, nullptr);
    // The proxy reads from this stream; is is cleared afterwards so the proxy keeps no pointer to
    // the local stream.
    proxy.is = &in;
    ASSERT_EQ(soap_begin_recv(&proxy), SOAP_OK);
    ASSERT_NE(read->soap_get(&proxy, nullptr, nullptr), nullptr);
    soap_end_recv(&proxy);
    proxy.is = nullptr;
    std::ostringstream out;
    out << *read;
    EXPECT_NE(out.str().find("<Dataset"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(">d1<"), std::string::npos) << out.str();
    // The time with its fractional seconds and offset must come through the read and write
    // unchanged.
    EXPECT_NE(out.str().find("2024-02-29T23:59:58.99-09:30"), std::string::npos) << out.str();
}

}  // namespace
