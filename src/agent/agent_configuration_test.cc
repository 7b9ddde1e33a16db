/*
 * Unit tests for the agent configuration document and its helper classes. Each edge case builds
 * configurations through small helpers, writes them with the stream operator, reads them back or
 * copies between instances, and then checks fields and XML text. Write and Read are the only path
 * through serialization, so every round-trip check rests on the configuration's operator<< and
 * operator>>. Document declares its proxy before its configuration, so the proxy exists before its
 * address is taken and outlives the configuration. The second test checks that copy constructors
 * taking a proxy bind every nested object to that proxy.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_keys_test.h"
#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"

namespace {

using agenttest::BytesOf;

struct Document
{
    vazurar_notificationProxy proxy;
    // The second argument is null, so these configurations have no agent info; the tests touch
    // only in-memory state and text.
    agentdata__VAZurarConfiguration configuration{&proxy, nullptr};
};

// Returns the whole serialized text so tests can locate tags and values with find.
std::string Write(const agentdata__VAZurarConfiguration &c)
{
    std::ostringstream out;
    out << c;
    return out.str();
}

// Stream state is not checked here; each test instead asserts on the fields it expects after
// reading.
void Read(const std::string &text, agentdata__VAZurarConfiguration &c)
{
    std::istringstream in(text);
    in >> c;
}

// Notify mode is always PLAIN while the listener mode varies, so the two modes can be told apart
// after a round trip.
agentdata__DirectConsoleConnection Connection(int port, DirectConsoleMode::values listener, const char *endpoint)
{
    agentdata__DirectConsoleConnection c;
    c.port = port;
    c.listenerModeValue = listener;
    c.notifyModeValue = DirectConsoleMode::PLAIN;
    c.notifyEndpoint = endpoint;
    return c;
}

// The first argument is null and values are appended in order; an empty vector gives a property
// with no values.
agentdata__NamedList Property(const char *name, std::vector<std::string> values)
{
    agentdata__NamedList p(nullptr, name, false);
    for (const std::string &v : values)
        p.push_back(v);
    return p;
}

// Copies the characters without a terminator, so expected bytes can be rebuilt the same way from a
// std::string.
void Bytes(const char *text, xsd__base64Binary &blob)
{
    const std::string s(text);
    agenttest::Put(agenttest::Bytes(s.begin(), s.end()), blob);
}

TEST(AgentConfigurationDocument, EdgeCases)
{
    struct Case
    {
        const char *name;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"connections A and B: A travels as directConsole, both come back",
         [] {
             Document d;
             // The expected XML puts A in a single directConsole element and B inside the
             // directConsoles list.
             d.configuration.directConsoles = {Connection(9000, DirectConsoleMode::SSL_AUTH, "a"),
                                               Connection(9001, DirectConsoleMode::PLAIN_AUTH, "b")};
             const std::string xml = Write(d.configuration);
             ASSERT_NE(xml.find(":directConsole>"), std::string::npos) << xml;
             // Order of positions is the check: port 9000 must come before the list's opening tag
             // and port 9001 after it.
             EXPECT_LT(xml.find("port>9000<"), xml.find(":directConsoles>")) << xml;
             EXPECT_GT(xml.find("port>9001<"), xml.find(":directConsoles>")) << xml;
             // The written object keeps its list.
             EXPECT_EQ(d.configuration.directConsoles.size(), 2u);
             // Reading back must rebuild both entries in their original order.
             Document back;
             Read(xml, back.configuration);
             ASSERT_EQ(back.configuration.directConsoles.size(), 2u);
             EXPECT_EQ(back.configuration.directConsoles[0].notifyEndpoint, "a");
             EXPECT_EQ(back.configuration.directConsoles[0].listenerModeValue, DirectConsoleMode::SSL_AUTH);
             EXPECT_EQ(back.configuration.directConsoles[1].port, 9001);
             EXPECT_EQ(back.configuration.directConsoles[1].notifyModeValue, DirectConsoleMode::PLAIN);
         }},
        {"no connection: a default directConsole is written",
         [] {
             // An empty connection list still writes a directConsole with port 8021 and SSL_LOCAL
             // for both modes.
             Document d;
             const std::string xml = Write(d.configuration);
             const size_t at = xml.find(":directConsole>");
             ASSERT_NE(at, std::string::npos) << xml;
             // find(":port>", at) locates the first port tag after the element starts, and +1
             // skips the colon; if ":port>" sits at 120, "port>8021<" must start at 121.
             EXPECT_EQ(xml.find("port>8021<"), xml.find(":port>", at) + 1) << xml;
             EXPECT_EQ(xml.find("listenerMode>SSL_LOCAL<"), xml.find(":listenerMode>", at) + 1) << xml;
             EXPECT_EQ(xml.find("notifyMode>SSL_LOCAL<"), xml.find(":notifyMode>", at) + 1) << xml;
         }},
        {"port 0 shows 8021 read and written",
         [] {
             Document d;
             d.configuration.directConsoles = {Connection(0, DirectConsoleMode::SSL, "")};
             const std::string xml = Write(d.configuration);
             ASSERT_NE(xml.find("port>8021<"), std::string::npos) << xml;
             std::string zero = xml;
             // 10 is the length of "port>8021<", so the whole token is swapped to simulate a
             // stored port 0, which must read back as 8021.
             zero.replace(zero.find("port>8021<"), 10, "port>0<");
             Document back;
             Read(zero, back.configuration);
             ASSERT_FALSE(back.configuration.directConsoles.empty());
             EXPECT_EQ(back.configuration.directConsoles[0].port, 8021);
         }},
        {"copyCertificates without all copies only a changed console certificate",
         [] {
             Document from, to;
             Bytes("new console", from.configuration.consoleCertificate);
             Bytes("other key", from.configuration.privateKey);
             Bytes("old console", to.configuration.consoleCertificate);
             Bytes("own key", to.configuration.privateKey);
             // The source's consoleCertificateChanged is not set, so the target keeps its own
             // console certificate.
             to.configuration.copyCertificates(from.configuration, false);
             const std::string old = "old console";
             EXPECT_EQ(BytesOf(to.configuration.consoleCertificate), agenttest::Bytes(old.begin(), old.end()));
             from.configuration.consoleCertificateChanged = true;
             // With the flag set, the pointer overload copies the console certificate but not the
             // private key, and the target's flag stays false.
             to.configuration.copyCertificates(&from.configuration, false);
             EXPECT_EQ(BytesOf(to.configuration.consoleCertificate), BytesOf(from.configuration.consoleCertificate));
             const std::string own = "own key";
             EXPECT_EQ(BytesOf(to.configuration.privateKey), agenttest::Bytes(own.begin(), own.end()));
             EXPECT_FALSE(to.configuration.consoleCertificateChanged);
             // Passing true copies the private key as well.
             to.configuration.copyCertificates(from.configuration, true);
             EXPECT_EQ(BytesOf(to.configuration.privateKey), BytesOf(from.configuration.privateKey));
             // The copy lives in the target's context.
             EXPECT_NE(to.configuration.privateKey.location(), from.configuration.privateKey.location());
         }},
        {"copyAMPConfig from an empty profile gives the default steps",
         [] {
             Document from, to;
             to.configuration.copyAMPConfig(from.configuration, true);
             ASSERT_EQ(to.configuration.reconnectProfile.size(), 4u);
             // Each row is {retryAttempts, retryWait}; the final step has 0 attempts and a 300
             // wait.
             const unsigned expected[4][2] = {{5, 5}, {5, 25}, {5, 60}, {0, 300}};
             for (size_t i = 0; i < 4; ++i)
             {
                 EXPECT_EQ(to.configuration.reconnectProfile[i].retryAttempts, expected[i][0]);
                 EXPECT_EQ(to.configuration.reconnectProfile[i].retryWait, expected[i][1]);
                 // Each default step is bound to the target's proxy, not the source's.
                 EXPECT_EQ(to.configuration.reconnectProfile[i].soap, &to.proxy);
             }
             // A non-empty source profile, here cut to its first step, is copied as it is instead
             // of being replaced by defaults.
             from.configuration.setDefaultReconnectProfile();
             from.configuration.reconnectProfile.resize(1);
             to.configuration.copyAMPConfig(from.configuration, true);
             EXPECT_EQ(to.configuration.reconnectProfile.size(), 1u);
         }},
        {"Copy drops custom fields and takes the log level value",
         [] {
             Document from, to;
             from.configuration.customFields.emplace_back("f", "v");
             from.configuration.customListFields.push_back(Property("list", {"x"}));
             from.configuration.logLevelValue = LogInfoLevel::DEBUG;
             from.configuration.logLevel = "ERROR";
             from.configuration.agentId = "agent-1";
             from.configuration.defaultNotificationRefresh = 99;
             // The asserts below expect Copy to keep the target's own custom fields and to take
             // none of the source's.
             to.configuration.customFields.emplace_back("mine", "kept?");
             to.configuration.Copy(from.configuration);
             EXPECT_EQ(to.configuration.customFields.size(), 1u);
             EXPECT_EQ(to.configuration.customFields[0].field, "mine");
             EXPECT_TRUE(to.configuration.customListFields.empty());
             // The enum value DEBUG is copied even though the source's logLevel string says ERROR.
             EXPECT_EQ(to.configuration.logLevelValue, LogInfoLevel::DEBUG);
             EXPECT_EQ(to.configuration.agentId, "agent-1");
             EXPECT_EQ(to.configuration.defaultNotificationRefresh, 99u);
             // The copy constructor that takes a proxy also drops custom fields, and writing the
             // copy emits DEBUG from the value rather than the stale string.
             agentdata__VAZurarConfiguration copy(from.configuration, &to.proxy);
             EXPECT_TRUE(copy.customFields.empty());
             EXPECT_EQ(copy.logLevelValue, LogInfoLevel::DEBUG);
             EXPECT_NE(Write(copy).find("logLevel>DEBUG<"), std::string::npos);
         }},
        {"updateCheckFrequency",
         [] {
             agentdata__ManagementConfiguration m;
             // With no property present, the frequency is 86400 and hasUpdateCheckFrequency is
             // false.
             EXPECT_EQ(m.updateCheckFrequency(), 86400u);
             EXPECT_FALSE(m.hasUpdateCheckFrequency());
             // From 3600, then 7200, then an empty list, the expected result is 7200: a later
             // value replaces an earlier one, and a property without values does not reset it.
             m.properties = {Property("UPDATE_CHECK_FREQUENCY", {"3600"}), Property("UPDATE_CHECK_FREQUENCY", {"7200"}),
                             Property("UPDATE_CHECK_FREQUENCY", {})};
             EXPECT_EQ(m.updateCheckFrequency(), 7200u);
             // Non-numeric text and an unrelated property name both fall back to 86400.
             m.properties = {Property("UPDATE_CHECK_FREQUENCY", {"abc"})};
             EXPECT_EQ(m.updateCheckFrequency(), 86400u);
             m.properties = {Property("ALLOW_SYSTEM_STATE", {"60"})};
             EXPECT_EQ(m.updateCheckFrequency(), 86400u);
             EXPECT_FALSE(m.hasUpdateCheckFrequency());
         }},
        {"addDefaultUpdateCheckFrequency twice leaves two",
         [] {
             agentdata__ManagementConfiguration m;
             // There is no duplicate check: each call appends an UPDATE_CHECK_FREQUENCY entry with
             // the value 86400.
             m.addDefaultUpdateCheckFrequency();
             m.addDefaultUpdateCheckFrequency();
             ASSERT_EQ(m.properties.size(), 2u);
             EXPECT_EQ(m.properties[1].field, "UPDATE_CHECK_FREQUENCY");
             EXPECT_EQ(m.properties[1].values, std::vector<std::string>{"86400"});
             EXPECT_TRUE(m.hasUpdateCheckFrequency());
         }},
        {"a context-attached configuration starts with zero notification numbers",
         [] {
             Document d;
             // A configuration attached to a proxy starts with 0 retry attempts and CHANGE_EXECUTE
             // logging.
             EXPECT_EQ(d.configuration.defaultNotificationRetryAttempts, 0u);
             EXPECT_EQ(d.configuration.logInfoValue, LogInfoType::CHANGE_EXECUTE);
             agentdata__VAZurarConfiguration plain;
             // A default-constructed configuration starts with 3 retry attempts instead.
             EXPECT_EQ(plain.defaultNotificationRetryAttempts, 3u);
         }},
        {"writing one configuration twice gives the same bytes",
         [] {
             Document d;
             d.configuration.directConsoles = {Connection(1, DirectConsoleMode::SSL, "a"),
                                               Connection(2, DirectConsoleMode::PLAIN, "b")};
             // Default profile, default frequency property and key bytes are all filled, so every
             // part of the document is written twice and compared.
             d.configuration.setDefaultReconnectProfile();
             d.configuration.management.addDefaultUpdateCheckFrequency();
             Bytes("key", d.configuration.privateKey);
             EXPECT_EQ(Write(d.configuration), Write(d.configuration));
         }},
    };
    // SCOPED_TRACE labels any failure with the case name, because all lambdas run under one test.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(AgentConfigurationDocument, CopiesOfTheSmallClasses)
{
    vazurar_notificationProxy a, b;
    agentdata__NotificationConfiguration n;
    n.soap = &a;
    n.callTypeValue = NotificationCallType::to_value("JOB_EVENT");
    n.retryWait = 77;
    n.customInfo.emplace_back(&a, CustomObjectTypes::PairList, "<PairList/>");
    // Constructing with b copies the values and binds the object and each custom info entry to b;
    // the plain copy below keeps a.
    agentdata__NotificationConfiguration inB(&b, n);
    EXPECT_EQ(inB.soap, &b);
    EXPECT_EQ(inB.retryWait, 77u);
    ASSERT_EQ(inB.customInfo.size(), 1u);
    EXPECT_EQ(inB.customInfo[0].soap, &b);
    const agentdata__NotificationConfiguration plain(n);
    EXPECT_EQ(plain.soap, &a);

    agentdata__ManagementConfiguration m;
    m.modeValue = AgentManagementModes::READONLY;
    m.maximumVaultCount = 3;
    m.addDefaultUpdateCheckFrequency();
    // Each copied property is bound to b as well.
    agentdata__ManagementConfiguration mInB(&b, m);
    EXPECT_EQ(mInB.soap, &b);
    EXPECT_EQ(mInB.modeValue, AgentManagementModes::READONLY);
    EXPECT_EQ(mInB.maximumVaultCount, 3);
    ASSERT_EQ(mInB.properties.size(), 1u);
    EXPECT_EQ(mInB.properties[0].soap, &b);
    // Self-assignment through a const reference must leave the single property in place.
    const agentdata__ManagementConfiguration &sameM = mInB;
    mInB = sameM;
    EXPECT_EQ(mInB.properties.size(), 1u);

    agentdata__DirectConsoleConnection c = Connection(5, DirectConsoleMode::SSL_AUTH, "x");
    // The listenerMode string is set here, but the copy taking a proxy keeps only
    // listenerModeValue and leaves the string empty.
    c.listenerMode = "SSL_AUTH";
    agentdata__DirectConsoleConnection copy(&a, c);
    EXPECT_EQ(copy.soap, &a);
    EXPECT_EQ(copy.port, 5);
    EXPECT_EQ(copy.listenerModeValue, DirectConsoleMode::SSL_AUTH);
    EXPECT_TRUE(copy.listenerMode.empty());
    // Self-assignment must keep the connection's fields, checked here through notifyEndpoint.
    const agentdata__DirectConsoleConnection &sameC = copy;
    copy = sameC;
    EXPECT_EQ(copy.notifyEndpoint, "x");
}

}  // namespace
