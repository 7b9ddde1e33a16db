// Forward references, which the runtime resolves only inside SOAP 1.1
// envelopes: each reference gets its own copy of the element it names.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "dataH.h"
#include "schema/data_limits.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;

std::string Envelope(const std::string &body, bool soap12 = false)
{
    const std::string env = soap12 ? "http://www.w3.org/2003/05/soap-envelope" : "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string enc = soap12 ? "http://www.w3.org/2003/05/soap-encoding" : "http://schemas.xmlsoap.org/soap/encoding/";
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + env + "\" xmlns:SOAP-ENC=\"" + enc + "\""
           " xmlns:agentdata=\"urn:agent-management-data-structures\"><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Reads the body's pair list and, when one is given, a version after it.
int ReadEnvelope(struct soap *ctx, const std::string &xml, agentdata__PairList &list, agentdata__Version *version)
{
    std::istringstream in(xml);
    ctx->is = &in;
    int rc = soap_begin_recv(ctx);
    if (!rc)
        rc = soap_envelope_begin_in(ctx);
    if (!rc)
        rc = soap_body_begin_in(ctx);
    if (!rc && !soap_in_agentdata__PairList(ctx, "agentdata:PairList", &list, nullptr))
        rc = ctx->error;
    if (!rc && version && !soap_in_agentdata__Version(ctx, "agentdata:Version", version, nullptr))
        rc = ctx->error;
    if (!rc)
        rc = soap_body_end_in(ctx);
    if (!rc)
        rc = soap_envelope_end_in(ctx);
    if (!rc)
        rc = soap_end_recv(ctx);
    ctx->is = nullptr;
    return rc;
}

TEST(DataReferences, LaterElementFillsListSlotsWithIndependentCopies)
{
    Context c(0);
    agentdata__PairList list;
    const std::string xml = Envelope(
        "<agentdata:PairList>"
        "<agentdata:entries><agentdata:field>a</agentdata:field></agentdata:entries>"
        "<agentdata:entries href=\"#p1\"/>"
        "<agentdata:entries href=\"#p1\"/>"
        "<agentdata:entries id=\"p1\"><agentdata:field>shared</agentdata:field></agentdata:entries>"
        "</agentdata:PairList>");
    ASSERT_EQ(ReadEnvelope(c.ctx, xml, list, nullptr), SOAP_OK);
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].field, "a");
    EXPECT_EQ(list.entries[1].field, "shared");
    EXPECT_EQ(list.entries[2].field, "shared");
    EXPECT_EQ(list.entries[3].field, "shared");
    list.entries[1].field = "changed";
    EXPECT_EQ(list.entries[2].field, "shared");
}

TEST(DataReferences, ReferenceOfAnotherTypeKeepsThePlaceholder)
{
    Context c(0);
    agentdata__PairList list;
    agentdata__Version version;
    const std::string xml = Envelope(
        "<agentdata:PairList><agentdata:entries href=\"#v1\"/></agentdata:PairList>"
        "<agentdata:Version id=\"v1\"><agentdata:Major>7</agentdata:Major></agentdata:Version>");
    // The runtime reports the mismatch; nothing is copied into the slot.
    EXPECT_EQ(ReadEnvelope(c.ctx, xml, list, &version), SOAP_HREF);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].field, "");
    EXPECT_FALSE(list.entries[0].localizeField);
}

// Many references to one large element: the copies they would make are
// bounded by the reference budget, checked while the bytes arrive, whatever
// form the reference attribute takes.
TEST(DataReferences, ManyReferencesToOneElementAreBounded)
{
    const std::string big(64 * 1024, 'x');
    const struct
    {
        const char *name;
        const char *ref;  // the attribute that refers to the big element
        const char *id;   // the attribute that names it
        bool soap12;
    } forms[] = {
        {"SOAP 1.1 href", "href=\"#big\"", "id=\"big\"", false},
        {"SOAP 1.1 href with blanks", "href = \"#big\"", "id=\"big\"", false},
        {"SOAP 1.2 ref", "SOAP-ENC:ref=\"big\"", "SOAP-ENC:id=\"big\"", true},
    };
    for (const auto &f : forms)
    {
        SCOPED_TRACE(f.name);
        auto document = [&](int references) {
            std::string refs;
            for (int i = 0; i < references; ++i)
                refs += std::string("<agentdata:entries ") + f.ref + "/>";
            return Envelope("<agentdata:PairList>" + refs + "<agentdata:entries " + f.id + "><agentdata:field>" + big +
                                "</agentdata:field></agentdata:entries></agentdata:PairList>",
                            f.soap12);
        };
        {
            Context c(0);
            data_limits::apply(c.ctx, soap_limits::kMaxMessageLength, 16ULL << 20);
            agentdata__PairList list;
            ASSERT_EQ(ReadEnvelope(c.ctx, document(10), list, nullptr), SOAP_OK);
            ASSERT_EQ(list.entries.size(), 11u);
            EXPECT_EQ(list.entries[9].field, big);
        }
        {
            Context c(0);
            data_limits::apply(c.ctx, soap_limits::kMaxMessageLength, 16ULL << 20);
            agentdata__PairList list;
            EXPECT_EQ(ReadEnvelope(c.ctx, document(1000), list, nullptr), SOAP_LENGTH);
        }
    }
}

}  // namespace

// The runtime's own harmless self-copy (testdata/asan.supp) is not ours to
// report.
extern "C" const char *__asan_default_options()
{
    return "suppressions=" TESTDATA_DIR "/asan.supp";
}
