// Request messages: what each request struct writes (the body of a call) and
// how the readers of a receiving side take a request element apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "notify/notify_test_support.h"

namespace {

using notify_test::Doc;
using notify_test::Read;
using notify_test::StripNamespaces;

// ctx is the proxy seen as its context, shared by every writer and reader in a test.
class Requests : public ::testing::Test
{
protected:
    std::unique_ptr<vazurar_notificationProxy> proxy = std::make_unique<vazurar_notificationProxy>();
    struct soap *ctx = proxy.get();

    // Writes REQ as a call does: reference pass, then the put function with
    // the request element and an empty type.
    template <class T>
    std::string Put(const T &req, void (*serialize)(struct soap *, const T *),
                    int (*put)(struct soap *, const T *, const char *, const char *), const char *tag)
    {
        const std::string xml = notify_test::Write(ctx, [&] {
            serialize(ctx, &req);
            return put(ctx, &req, tag, "");
        });
        // The output may carry no type attribute and no id or href references, so the comparisons
        // see elements only.
        EXPECT_EQ(xml.find("xsi:type"), std::string::npos) << xml;
        EXPECT_EQ(xml.find(" id="), std::string::npos) << xml;
        EXPECT_EQ(xml.find("href"), std::string::npos) << xml;
        return StripNamespaces(xml);
    }
};

// Pastes the request name into its serializer, its put function and its qualified tag.
#define PUT(T, req) Put<didu__##T>(req, soap_serialize_didu__##T, soap_put_didu__##T, "didu:" #T)

// Requests without input write nothing at all, even when the member _ points at a value.
TEST_F(Requests, WithoutInputNothingIsWritten)
{
    int marker = 0;
    didu__WhoAmI a;
    didu__StartRegistration b;
    didu__GetAMPServers c;
    didu__GetChallenge d;
    didu__GetUpdatedVaultSettings e;
    a._ = b._ = c._ = d._ = e._ = &marker;
    EXPECT_EQ(PUT(WhoAmI, a), "");
    EXPECT_EQ(PUT(StartRegistration, b), "");
    EXPECT_EQ(PUT(GetAMPServers, c), "");
    EXPECT_EQ(PUT(GetChallenge, d), "");
    EXPECT_EQ(PUT(GetUpdatedVaultSettings, e), "");
}

// With no system the element is written empty. With one, exactly one system element follows,
// beginning with systemName: the first match after position 1 is also the last.
TEST_F(Requests, CheckForUpdateWritesTheSystemOnlyWhenGiven)
{
    didu__CheckForUpdate req{};
    EXPECT_EQ(PUT(CheckForUpdate, req), "<didu:CheckForUpdate></didu:CheckForUpdate>");

    agentdata__SystemInfo system;
    system.systemName = "host1";
    req.system = &system;
    const std::string xml = PUT(CheckForUpdate, req);
    EXPECT_EQ(xml.rfind("<didu:CheckForUpdate><didu:system><agentdata:systemName>host1</agentdata:systemName>", 0), 0u)
        << xml;
    EXPECT_EQ(xml.find("<didu:system>", 1), xml.rfind("<didu:system>")) << xml;
    EXPECT_TRUE(xml.ends_with("</didu:system></didu:CheckForUpdate>")) << xml;
}

// 4294967296 is 2^32, one past the largest 32-bit unsigned value, so it survives writing and
// reading back only if all 64 bits are kept.
TEST_F(Requests, RequestedVersionKeepsAllSixtyFourBits)
{
    didu__APIVersion req;
    req.api = "jobs";
    req.requested = 4294967296UL;
    const std::string xml = PUT(APIVersion, req);
    EXPECT_EQ(xml, "<didu:APIVersion><didu:api>jobs</didu:api><didu:requested>4294967296</didu:requested>"
                   "</didu:APIVersion>");

    didu__APIVersion back;
    EXPECT_EQ(Read(ctx, notify_test::Write(ctx, [&] { return soap_put_didu__APIVersion(ctx, &req, "didu:APIVersion", ""); }),
                   [&] { soap_get_didu__APIVersion(ctx, &back, "didu:APIVersion", nullptr); }),
              SOAP_OK);
    EXPECT_EQ(back.requested, 4294967296UL);
    EXPECT_EQ(back.api, "jobs");
}

// Unset strings are written as empty self-closing elements in declared order; '<' and '>' in
// values are escaped.
TEST_F(Requests, StringsInOrderAndEscaped)
{
    didu__UpdateJobStatusXml req;
    EXPECT_EQ(PUT(UpdateJobStatusXml, req),
              "<didu:UpdateJobStatusXml><didu:jobId/><didu:statusType/><didu:xmlJobStatus/></didu:UpdateJobStatusXml>");
    req.statusType = "a<b";
    req.xmlJobStatus = "<JobStatus/>";
    EXPECT_EQ(PUT(UpdateJobStatusXml, req),
              "<didu:UpdateJobStatusXml><didu:jobId/><didu:statusType>a&lt;b</didu:statusType>"
              "<didu:xmlJobStatus>&lt;JobStatus/&gt;</didu:xmlJobStatus></didu:UpdateJobStatusXml>");
}

// Each version is a repeated versions element placed directly in the request, with both localize
// flags written as false.
TEST_F(Requests, VersionListsWithoutWrapper)
{
    didu__setAPIVersions req;
    EXPECT_EQ(PUT(setAPIVersions, req), "<didu:setAPIVersions></didu:setAPIVersions>");
    std::string expected = "<didu:setAPIVersions>";
    for (const char *p : {"a1", "b2", "c3"})
    {
        req.versions.emplace_back();
        req.versions.back().field = std::string(1, p[0]);
        req.versions.back().value = std::string(1, p[1]);
        expected += std::string("<didu:versions><agentdata:field>") + p[0] +
                    "</agentdata:field><agentdata:localizeField>false</agentdata:localizeField><agentdata:value>" +
                    p[1] + "</agentdata:value><agentdata:localizeValue>false</agentdata:localizeValue></didu:versions>";
    }
    EXPECT_EQ(PUT(setAPIVersions, req), expected + "</didu:setAPIVersions>");
}

// Empty blobs are written as a start and end tag pair, unlike the self-closing empty strings in
// StringsInOrderAndEscaped.
TEST_F(Requests, EmptyBlobsAreEmptyElements)
{
    didu__DeleteAgentRegistration req;
    req.agentId = "id-1";
    EXPECT_EQ(PUT(DeleteAgentRegistration, req),
              "<didu:DeleteAgentRegistration><didu:agentId>id-1</didu:agentId><didu:challenge></didu:challenge>"
              "<didu:authorization></didu:authorization></didu:DeleteAgentRegistration>");
}

// Readers of a receiving side.

TEST_F(Requests, ReaderTakesChildrenInAnyOrderAndSkipsTheRest)
{
    // The jobId inside foreign is skipped with it, and the one inside jobStatus goes to the nested
    // member. Of the two top-level jobIds only the first is kept.
    const std::string body =
        "<didu:foreign><didu:jobId>no</didu:jobId></didu:foreign>"
        "<didu:jobStatus><agentdata:jobId>inner</agentdata:jobId></didu:jobStatus>"
        "<didu:statusType>BACKUP</didu:statusType><didu:jobId>first</didu:jobId><didu:jobId>second</didu:jobId>";
    didu__UpdateJobStatus req;
    EXPECT_EQ(Read(ctx, Doc("UpdateJobStatus", body),
                   [&] { soap_get_didu__UpdateJobStatus(ctx, &req, "didu:UpdateJobStatus", nullptr); }),
              SOAP_OK);
    EXPECT_EQ(req.jobId, "first");
    EXPECT_EQ(req.statusType, "BACKUP");
    EXPECT_EQ(req.jobStatus.jobId, "inner");
}

// Four base64 characters yield three bytes for challenge. The missing authorization stays empty in
// loose mode and fails with SOAP_OCCURS once strict.
TEST_F(Requests, MissingChildFailsOnlyInStrictMode)
{
    const std::string xml =
        Doc("DeleteAgentRegistration", "<didu:agentId>a</didu:agentId><didu:challenge>AAEC</didu:challenge>");
    didu__DeleteAgentRegistration req;
    EXPECT_EQ(Read(ctx, xml, [&] { soap_get_didu__DeleteAgentRegistration(ctx, &req, "didu:DeleteAgentRegistration", nullptr); }),
              SOAP_OK);
    EXPECT_EQ(req.challenge.size(), 3);
    EXPECT_EQ(req.authorization.size(), 0);

    soap_set_imode(ctx, SOAP_XML_STRICT);
    EXPECT_EQ(Read(ctx, xml, [&] { soap_get_didu__DeleteAgentRegistration(ctx, &req, "didu:DeleteAgentRegistration", nullptr); }),
              SOAP_OCCURS);
}

// Items separated by unrelated elements are still collected into one list, in document order.
TEST_F(Requests, InterleavedListItemsAreCollected)
{
    auto pair = [](const char *f) {
        return std::string("<didu:versions><agentdata:field>") + f + "</agentdata:field></didu:versions>";
    };
    didu__setAPIVersions req;
    EXPECT_EQ(Read(ctx, Doc("setAPIVersions", pair("a") + "<didu:other/>" + pair("b") + pair("c") + "<x:y xmlns:x=\"urn:x\"/>" + pair("d")),
                   [&] { soap_get_didu__setAPIVersions(ctx, &req, "didu:setAPIVersions", nullptr); }),
              SOAP_OK);
    ASSERT_EQ(req.versions.size(), 4u);
    EXPECT_EQ(req.versions[0].field + req.versions[1].field + req.versions[2].field + req.versions[3].field, "abcd");
}

// Four items against a maxoccurs of 2 make the read fail instead of truncating the list.
TEST_F(Requests, ListBeyondMaxOccursFails)
{
    std::string body;
    for (int i = 0; i < 4; ++i)
        body += "<didu:versions><agentdata:field>f</agentdata:field></didu:versions>";
    ctx->maxoccurs = 2;
    didu__setAPIVersions req;
    EXPECT_EQ(Read(ctx, Doc("setAPIVersions", body), [&] { soap_get_didu__setAPIVersions(ctx, &req, "didu:setAPIVersions", nullptr); }),
              SOAP_OCCURS);
}

// A base64 child declared with an xsi:type of xsd:string is refused with SOAP_TYPE.
TEST_F(Requests, Base64ChildWithForeignTypeIsRefused)
{
    didu__DeleteAgentRegistration req;
    EXPECT_EQ(Read(ctx, Doc("DeleteAgentRegistration", "<didu:challenge xsi:type=\"xsd:string\">AAEC</didu:challenge>"),
                   [&] { soap_get_didu__DeleteAgentRegistration(ctx, &req, "didu:DeleteAgentRegistration", nullptr); }),
              SOAP_TYPE);
}

// A reader for a request without input returns null without setting an error, sets _ to null, and
// does not consume the element.
TEST_F(Requests, RequestWithoutInputYieldsNoObject)
{
    didu__WhoAmI req;
    req._ = &req;
    std::istringstream in(Doc("WhoAmI", ""));
    ctx->is = &in;
    // The receive has to be started before any element can be read from the stream.
    ASSERT_EQ(soap_begin_recv(ctx), SOAP_OK);
    EXPECT_EQ(soap_get_didu__WhoAmI(ctx, &req, "didu:WhoAmI", nullptr), nullptr);
    EXPECT_EQ(ctx->error, SOAP_OK);
    EXPECT_EQ(req._, nullptr);
    // The element is still there for the next reader.
    EXPECT_EQ(soap_element_begin_in(ctx, "didu:WhoAmI", 0, nullptr), SOAP_OK);
    // The context must not keep pointing at the local stream once the test returns.
    ctx->is = nullptr;
}

}  // namespace
