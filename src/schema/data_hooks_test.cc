// The hand-written half: constructor defaults, value constructors and the
// hooks that keep typed values and wire texts in step.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "dataH.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;

const std::string kNs = " xmlns:agentdata=\"urn:agent-management-data-structures\"";

// Wraps body in an element named x that binds the agentdata prefix and reads it into obj. No tag
// is passed, so the root's name is not checked. The result is true only when the receive starts,
// the object reads and the receive ends. The stream lives only in this call, so it is unhooked
// before returning.
template <class T>
bool ReadInto(struct soap *ctx, const std::string &body, T &obj)
{
    std::istringstream in("<x" + kNs + ">" + body + "</x>");
    ctx->is = &in;
    const bool ok = soap_begin_recv(ctx) == SOAP_OK && obj.soap_get(ctx, nullptr, nullptr) && soap_end_recv(ctx) == SOAP_OK;
    ctx->is = nullptr;
    return ok;
}

TEST(DataHooks, TypedValueFollowsTextAndTextFollowsTypedValue)
{
    Context c;
    agentdata__AMPServer server;
    // Matching ignores letter case: "Ssl_Only" gives value 0. Writing emits the text of the typed
    // value, SSL_ONLY, not the text that was read.
    ASSERT_TRUE(ReadInto(c.ctx, "<agentdata:connectionMode>Ssl_Only</agentdata:connectionMode>", server));
    EXPECT_EQ(server.connectionModeValue, 0);
    EXPECT_NE(schema_test::Write(c.ctx, server).find(">SSL_ONLY<"), std::string::npos);

    agentdata__AMPServer other;
    // A leading blank defeats the match, so the value becomes unknown_value and writes as UNKNOWN.
    ASSERT_TRUE(ReadInto(c.ctx, "<agentdata:connectionMode> SSL_ONLY</agentdata:connectionMode>", other));
    EXPECT_EQ(other.connectionModeValue, AMPConnectionMode::unknown_value);
    EXPECT_NE(schema_test::Write(c.ctx, other).find(">UNKNOWN<"), std::string::npos);
}

TEST(DataHooks, Deviations)
{
    Context c;
    agentdata__DirectConsoleConnection connection;
    connection.port = 0;
    // Writing changes the object: a port of 0 is replaced by 8021.
    schema_test::Write(c.ctx, connection);
    EXPECT_EQ(connection.port, 8021);

    agentdata__DatasetFolder folder;
    // A folder read with a location but no type gets the type DIRECTORY.
    ASSERT_TRUE(ReadInto(c.ctx, "<agentdata:location>/data</agentdata:location>", folder));
    EXPECT_EQ(folder.typeValue, ObjectType::DIRECTORY);

    agentdata__HyperVAppAwareSettings hyperv;
    hyperv.vssSyncOptionValue = static_cast<HyperVVSSSyncType::values>(0);
    // A sync value of 0 is written by clearing the text and resetting the value to unknown_value.
    schema_test::Write(c.ctx, hyperv);
    EXPECT_EQ(hyperv.vss_sync_option, "");
    EXPECT_EQ(hyperv.vssSyncOptionValue, HyperVVSSSyncType::unknown_value);
}

TEST(DataHooks, ConstructorDefaults)
{
    Context c;
    const agentdata__Version version(c.ctx);
    EXPECT_EQ(version.soap, c.ctx);
    EXPECT_EQ(version.Build, 1020u);
    // The context constructor sets soap and Build 1020; the value constructor leaves soap null.
    EXPECT_EQ(agentdata__Version(1, 2, 3, 4).soap, nullptr);

    // The description follows the device type: a cluster disk gets a text, a fixed disk none.
    EXPECT_EQ(agentdata__DeviceInfo(c.ctx, "q", DeviceType::CLUSTER_DISK).description, "cluster shared drive");
    EXPECT_EQ(agentdata__DeviceInfo(c.ctx, "q", DeviceType::FIXED_DISK).description, "");

    const std::vector<std::string> reasons = {"a", "b"};
    const agentdata__AgentOnlineStatus status(c.ctx, AgentOnlineStatus::unknown_value, &reasons);
    EXPECT_EQ(status.reasons, reasons);

    agentdata__JobEvent event;
    EXPECT_EQ(event.jobType, "UNKNOWN");
    EXPECT_EQ(event.agentId, "UndefinedAgentId");
    agentdata__MailServerSettings mail;
    EXPECT_EQ(mail.port, 25u);
    EXPECT_EQ(mail.soap, nullptr);
    agentdata__DeviceInfoList devices;
    EXPECT_FALSE(devices.foolDotNet);
}

}  // namespace
