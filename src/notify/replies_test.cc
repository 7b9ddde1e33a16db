// Replies read as the proxy reads them: the caller's reply object reset,
// then the reply element of a whole envelope read into it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "notify/didu_operations.h"
#include "notify/notify_test_support.h"

namespace {

using notify_test::Doc;
using notify_test::Envelope;
using notify_test::Receive;
using Proxy = vazurar_notificationProxy;

// The status is -5 so a test can preset another status and see it replaced.
const char kResult[] = "<didu:result><agentdata:status>-5</agentdata:status></didu:result>";

// Serializes first and then puts, as a call does. Stripping the namespace declarations leaves only
// the elements to compare.
template <class R>
std::string WriteReply(struct soap *ctx, const R &reply)
{
    return notify_test::StripNamespaces(notify_test::Write(ctx, [&] {
        reply.soap_serialize(ctx);
        return reply.soap_put(ctx, nullptr, nullptr);
    }));
}

// The reply is preset with status 9. After the read, soap points at the proxy and status is -5.
// Its output must equal that of a default object with only the status set to -5, so no other
// member was touched. That output must begin with the Response element followed directly by
// result.
template <class R>
void CheckOnlyResult(const std::string &op, int (Proxy::*recv)(R &))
{
    SCOPED_TRACE(op);
    auto proxy = std::make_unique<Proxy>();
    R reply;
    reply.result.status = 9;
    ASSERT_EQ(Receive(*proxy, recv, reply, Envelope(Doc(op + "Response", kResult))), SOAP_OK);
    EXPECT_EQ(reply.soap, proxy.get());
    EXPECT_EQ(reply.result.status, -5);
    R expected;
    expected.soap_default(proxy.get());
    expected.result.status = -5;
    const std::string xml = WriteReply(proxy.get(), reply);
    EXPECT_EQ(xml, WriteReply(proxy.get(), expected));
    // rfind from position 0 succeeds only when the text starts with the given prefix.
    EXPECT_EQ(xml.rfind("<didu:" + op + "Response><didu:result>", 0), 0u) << xml;
}

TEST(Replies, OnlyResultForEveryOperation)
{
    int n = 0;
#define CHECK(Op)                                                  \
    ++n;                                                           \
    CheckOnlyResult<didu__##Op##Response>(#Op, &Proxy::recv_##Op);
    // DIDU_OPERATIONS expands CHECK once per operation, and n counts the expansions.
    DIDU_OPERATIONS(CHECK)
#undef CHECK
    EXPECT_EQ(n, 28);
}

// Each test gets a fresh proxy; Strict switches only its input mode.
class Reply : public ::testing::Test
{
protected:
    std::unique_ptr<Proxy> proxy = std::make_unique<Proxy>();

    void Strict() { soap_set_imode(proxy.get(), SOAP_XML_STRICT); }
};

const char kKit[] =
    "<didu:kitSignatures><agentdata:algorithm>SHA256</agentdata:algorithm>"
    "<agentdata:signature>abc</agentdata:signature></didu:kitSignatures>";

// Builds a customInfo element carrying the objectId attribute, with the given text as its
// xmlObject.
std::string Custom(const char *text)
{
    return std::string("<didu:customInfo objectId=\"PairList\"><agentdata:xmlObject>") + text +
           "</agentdata:xmlObject></didu:customInfo>";
}

// The same children in reverse order must fill the reply exactly as in document order, so the two
// written outputs match.
TEST_F(Reply, ChildrenInReverseOrderReadAsInOrder)
{
    const std::string thumb =
        "<didu:certificatesThumbprints><agentdata:certificateAlgorithm>SHA1</agentdata:certificateAlgorithm>"
        "<agentdata:thumbprint>ff</agentdata:thumbprint></didu:certificatesThumbprints>";
    const std::string url = "<didu:downloadUrl>https://u</didu:downloadUrl>";
    const std::string version = "<didu:kitVersion>9.4</didu:kitVersion>";
    didu__CheckForAutoUpgradeResponse forward, reverse;
    ASSERT_EQ(Receive(*proxy, &Proxy::recv_CheckForAutoUpgrade, forward,
                      Envelope(Doc("CheckForAutoUpgradeResponse", kResult + url + kKit + thumb + version + Custom("a")))),
              SOAP_OK);
    ASSERT_EQ(Receive(*proxy, &Proxy::recv_CheckForAutoUpgrade, reverse,
                      Envelope(Doc("CheckForAutoUpgradeResponse", Custom("a") + version + thumb + kKit + url + kResult))),
              SOAP_OK);
    EXPECT_EQ(reverse.downloadUrl, "https://u");
    EXPECT_EQ(reverse.kitVersion, "9.4");
    ASSERT_EQ(reverse.kitSignatures.size(), 1u);
    EXPECT_EQ(reverse.kitSignatures[0].signature, "abc");
    ASSERT_EQ(reverse.certificatesThumbprints.size(), 1u);
    ASSERT_EQ(reverse.customInfo.size(), 1u);
    EXPECT_EQ(reverse.result.status, -5);
    EXPECT_EQ(WriteReply(proxy.get(), reverse), WriteReply(proxy.get(), forward));
}

// The result nested inside the unknown before element is skipped along with it, so status comes
// from kResult. The identification after the unknown after element is still read.
TEST_F(Reply, UnknownChildrenAreSkipped)
{
    didu__WhoAmIResponse reply;
    EXPECT_EQ(Receive(*proxy, &Proxy::recv_WhoAmI, reply,
                      Envelope(Doc("WhoAmIResponse", "<didu:before><didu:result>1</didu:result></didu:before>" +
                                                         std::string(kResult) +
                                                         "<didu:after/><didu:identification>me</didu:identification>"))),
              SOAP_OK);
    EXPECT_EQ(reply.result.status, -5);
    EXPECT_EQ(reply.identification, "me");
}

// In loose mode the second agentId is skipped and the first kept. In strict mode the same element
// makes the read fail with SOAP_TAG_MISMATCH.
TEST_F(Reply, SecondSingleMemberIsSkippedOrRefusedWhenStrict)
{
    const std::string xml =
        Doc("RegisterByUserResponse", kResult + std::string("<didu:agentId>one</didu:agentId><didu:agentId>two</didu:agentId>"));
    didu__RegisterByUserResponse reply;
    EXPECT_EQ(Receive(*proxy, &Proxy::recv_RegisterByUser, reply, Envelope(xml)), SOAP_OK);
    EXPECT_EQ(reply.agentId, "one");

    Strict();
    // The reply is reset here by hand because this read goes through soap_get, not Receive.
    reply.soap_default(proxy.get());
    EXPECT_EQ(notify_test::Read(proxy.get(), xml, [&] { reply.soap_get(proxy.get(), "didu:RegisterByUserResponse", nullptr); }),
              SOAP_TAG_MISMATCH);
}

// The customInfo runs split by kitVersion are joined into one list of three, in the order
// "a","b","c".
TEST_F(Reply, ListRunsAreJoinedInDocumentOrder)
{
    didu__CheckForAutoUpgradeResponse reply;
    ASSERT_EQ(Receive(*proxy, &Proxy::recv_CheckForAutoUpgrade, reply,
                      Envelope(Doc("CheckForAutoUpgradeResponse", kResult + Custom("a") + Custom("b") +
                                                                      "<didu:kitVersion>1</didu:kitVersion>" + Custom("c")))),
              SOAP_OK);
    ASSERT_EQ(reply.customInfo.size(), 3u);
    EXPECT_EQ(reply.customInfo[0].xmlObject + reply.customInfo[1].xmlObject + reply.customInfo[2].xmlObject, "abc");
    EXPECT_EQ(reply.kitVersion, "1");
}

// Occurrence bounds hold only in strict mode.
TEST_F(Reply, OccurrenceBoundsInStrictMode)
{
    const std::string is = "<didu:is-available>true</didu:is-available>";
    const std::string blob = "<didu:certificate>AAEC</didu:certificate>";
    const std::string url = "<didu:downloadUrl>u</didu:downloadUrl><didu:kitVersion>1</didu:kitVersion>";
    struct Case
    {
        const char *what;
        std::function<int(Proxy &)> read;
        int strict;
    };
    // The body is captured by value because the returned reader is stored in a std::function and
    // outlives this call.
    auto checkForUpdate = [](std::string body) {
        return [body](Proxy &p) {
            didu__CheckForUpdateResponse r;
            return Receive(p, &Proxy::recv_CheckForUpdate, r, Envelope(Doc("CheckForUpdateResponse", kResult + body)));
        };
    };
    auto autoUpgrade = [](std::string body) {
        return [body](Proxy &p) {
            didu__CheckForAutoUpgradeResponse r;
            return Receive(p, &Proxy::recv_CheckForAutoUpgrade, r, Envelope(Doc("CheckForAutoUpgradeResponse", kResult + body)));
        };
    };
    // In loose mode every case reads SOAP_OK. In strict mode is-available, the StartRegistration
    // challenge, the kit signatures and the result of an empty reply are required. The update
    // summary, the GetChallenge challenge, thumbprints and custom info may be absent.
    const Case cases[] = {
        {"update without summary", checkForUpdate(is), SOAP_OK},
        {"update without is-available", checkForUpdate(""), SOAP_OCCURS},
        {"challenge without challenge",
         [](Proxy &p) {
             didu__GetChallengeResponse r;
             return Receive(p, &Proxy::recv_GetChallenge, r, Envelope(Doc("GetChallengeResponse", kResult)));
         },
         SOAP_OK},
        {"registration without challenge",
         [&](Proxy &p) {
             didu__StartRegistrationResponse r;
             return Receive(p, &Proxy::recv_StartRegistration, r, Envelope(Doc("StartRegistrationResponse", kResult + blob)));
         },
         SOAP_OCCURS},
        {"upgrade without kit signatures", autoUpgrade(url), SOAP_OCCURS},
        {"upgrade without thumbprints and custom info", autoUpgrade(url + kKit), SOAP_OK},
        {"empty reply element",
         [](Proxy &p) {
             didu__WhoAmIResponse r;
             return Receive(p, &Proxy::recv_WhoAmI, r, Envelope("<didu:WhoAmIResponse/>"));
         },
         SOAP_OCCURS},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each mode gets its own proxy, so no state of the loose read reaches the strict one.
        auto loose = std::make_unique<Proxy>();
        EXPECT_EQ(c.read(*loose), SOAP_OK);
        auto strict = std::make_unique<Proxy>(SOAP_XML_STRICT);
        EXPECT_EQ(c.read(*strict), c.strict);
    }
}

// Members absent from the document keep the values the reset gave them: is_available goes from
// true to false, identification from "old" to empty, and status from 3 to 0.
TEST_F(Reply, AbsentMembersKeepTheirResetValues)
{
    didu__CheckForUpdateResponse update;
    update.is_available = true;
    EXPECT_EQ(Receive(*proxy, &Proxy::recv_CheckForUpdate, update, Envelope(Doc("CheckForUpdateResponse", kResult))), SOAP_OK);
    EXPECT_FALSE(update.is_available);

    didu__WhoAmIResponse who;
    who.identification = "old";
    who.result.status = 3;
    // This empty reply element reads SOAP_OK only because the fixture's proxy is loose; the strict
    // case above gives SOAP_OCCURS.
    EXPECT_EQ(Receive(*proxy, &Proxy::recv_WhoAmI, who, Envelope("<didu:WhoAmIResponse" + std::string(notify_test::kNamespaces) + "/>")),
              SOAP_OK);
    EXPECT_EQ(who.identification, "");
    EXPECT_EQ(who.result.status, 0);
}

// An xsi:type naming another reply class still reads into WhoAmIResponse, filling both of its
// members.
TEST_F(Reply, TypeAttributeDoesNotSelectAnotherClass)
{
    didu__WhoAmIResponse reply;
    EXPECT_EQ(Receive(*proxy, &Proxy::recv_WhoAmI, reply,
                      Envelope(Doc("WhoAmIResponse", kResult + std::string("<didu:identification>me</didu:identification>"),
                                   " xsi:type=\"didu:RegisterByUserResponse\""))),
              SOAP_OK);
    EXPECT_EQ(reply.identification, "me");
    EXPECT_EQ(reply.result.status, -5);
}

// A Server fault instead of the reply returns SOAP_SVR_FAULT and keeps the fault string. The reply
// is still reset, so status goes from 4 to 0.
TEST_F(Reply, FaultInPlaceOfTheReply)
{
    didu__UploadJobEventResponse reply;
    reply.result.status = 4;
    const int rc = Receive(*proxy, &Proxy::recv_UploadJobEvent, reply,
                           Envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                    "<faultstring>no such agent</faultstring></SOAP-ENV:Fault>"));
    EXPECT_EQ(rc, SOAP_SVR_FAULT);
    ASSERT_NE(proxy->soap_fault_string(), nullptr);
    EXPECT_STREQ(proxy->soap_fault_string(), "no such agent");
    EXPECT_EQ(reply.result.status, 0);
}

// The registration is written in a fixed child order. systemInfo appears between authKey and
// authorization even when unset, and customInfo comes last once per element.
TEST_F(Reply, RegistrationWrittenWithItsChildrenInOrder)
{
    didu__UserAgentRegistration reg;
    reg.soap_default(proxy.get());
    reg.userName = "user";
    for (xsd__base64Binary *blob : {&reg.certificate, &reg.authKey, &reg.authorization})
    {
        blob->soap = proxy.get();
        blob->resize(2);
        blob->location()[0] = 1;
        blob->location()[1] = 2;
    }
    // The search starts at 1 to skip the root element. Each name ends at '>', '/' or a space.
    // Closing tags begin with "</" and are never matched.
    auto children = [&](const std::string &xml) {
        std::string names;
        for (size_t at = xml.find("<didu:", 1); at != std::string::npos; at = xml.find("<didu:", at + 1))
            names += xml.substr(at + 6, xml.find_first_of(">/ ", at) - at - 6) + ",";
        return names;
    };
    const std::string xml = WriteReply(proxy.get(), reg);
    EXPECT_EQ(xml.rfind("<didu:UserAgentRegistration>", 0), 0u) << xml;
    EXPECT_EQ(children(xml), "userName,certificate,authKey,systemInfo,authorization,") << xml;
    // The two bytes 1 and 2 encode in base64 as "AQI=".
    EXPECT_NE(xml.find("<didu:certificate>AQI=</didu:certificate>"), std::string::npos) << xml;

    // resize(2) adds two default entries, each written as its own customInfo element.
    reg.customInfo.resize(2);
    EXPECT_EQ(children(WriteReply(proxy.get(), reg)), "userName,certificate,authKey,systemInfo,authorization,customInfo,customInfo,");
}

}  // namespace
