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

// Both versions bind the same SOAP-ENV and SOAP-ENC prefixes; only the namespace URIs differ.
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
    // The version is read only after the list reads, since && stops at the first failed reader.
    return schema_test::ReadEnvelope(ctx, xml, [&] {
        return soap_in_agentdata__PairList(ctx, "agentdata:PairList", &list, nullptr) &&
               (!version || soap_in_agentdata__Version(ctx, "agentdata:Version", version, nullptr));
    });
}

TEST(DataReferences, LaterElementFillsListSlotsWithIndependentCopies)
{
    // Mode 0, without tree mode, so the runtime resolves references.
    Context c(0);
    agentdata__PairList list;
    const std::string xml = Envelope(
        "<agentdata:PairList>"
        "<agentdata:entries><agentdata:field>a</agentdata:field></agentdata:entries>"
        "<agentdata:entries href=\"#p1\"/>"
        "<agentdata:entries href=\"#p1\"/>"
        "<agentdata:entries id=\"p1\"><agentdata:field>shared</agentdata:field></agentdata:entries>"
        "</agentdata:PairList>");
    // Four entries: the plain one, the two placeholders filled from p1, and the p1 element itself,
    // which is also an item.
    ASSERT_EQ(ReadEnvelope(c.ctx, xml, list, nullptr), SOAP_OK);
    ASSERT_EQ(list.entries.size(), 4u);
    EXPECT_EQ(list.entries[0].field, "a");
    EXPECT_EQ(list.entries[1].field, "shared");
    EXPECT_EQ(list.entries[2].field, "shared");
    EXPECT_EQ(list.entries[3].field, "shared");
    // Changing one filled slot leaves the other unchanged, so each reference got its own copy.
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
    // 64 KiB of text, so each copy a reference makes is large.
    const std::string big(64 * 1024, 'x');
    const struct
    {
        const char *name;
        const char *ref;  // the attribute that refers to the big element
        const char *id;   // the attribute that names it
        bool soap12;
        int mode;
    } forms[] = {
        {"SOAP 1.1 href", "href=\"#big\"", "id=\"big\"", false, 0},
        {"SOAP 1.1 href with blanks", "href = \"#big\"", "id=\"big\"", false, 0},
        {"SOAP 1.2 ref", "SOAP-ENC:ref=\"big\"", "SOAP-ENC:id=\"big\"", true, 0},
        {"graph-mode ref", "ref=\"big\"", "id=\"big\"", false, SOAP_XML_GRAPH},
        {"graph mode over tree mode", "ref=\"big\"", "id=\"big\"", false, SOAP_XML_GRAPH | SOAP_XML_TREE},
    };
    for (const auto &f : forms)
    {
        SCOPED_TRACE(f.name);
        // Builds a list with the given number of references followed by the one big element they
        // all name.
        auto document = [&](int references) {
            std::string refs;
            for (int i = 0; i < references; ++i)
                refs += std::string("<agentdata:entries ") + f.ref + "/>";
            return Envelope("<agentdata:PairList>" + refs + "<agentdata:entries " + f.id + "><agentdata:field>" + big +
                                "</agentdata:field></agentdata:entries></agentdata:PairList>",
                            f.soap12);
        };
        {
            Context c(f.mode);
            // A 16 MiB budget, 16,777,216 bytes. Ten copies of 65,536 bytes come to 655,360 and
            // pass; a thousand come to 65,536,000 and fail below.
            data_limits::apply(c.ctx, soap_limits::kMaxMessageLength, 16ULL << 20);
            agentdata__PairList list;
            ASSERT_EQ(ReadEnvelope(c.ctx, document(10), list, nullptr), SOAP_OK);
            // Ten filled placeholders plus the element itself; index 9 is the last copy.
            ASSERT_EQ(list.entries.size(), 11u);
            EXPECT_EQ(list.entries[9].field, big);
        }
        {
            Context c(f.mode);
            data_limits::apply(c.ctx, soap_limits::kMaxMessageLength, 16ULL << 20);
            agentdata__PairList list;
            // Only the budget stops this read; the message itself stays under the default length
            // bound.
            EXPECT_EQ(ReadEnvelope(c.ctx, document(1000), list, nullptr), SOAP_LENGTH);
        }
    }
}

// References whose copies would copy further: an element that refers to
// itself or to an element around it, two elements that refer to each other,
// and a referenced element that refers on. Each is refused before the
// runtime resolves anything, in every mode that resolves references.
TEST(DataReferences, ReferencesInsideReferencedElementsAreRefused)
{
    const struct
    {
        const char *name;
        const char *body;
    } cases[] = {
        {"self-reference",
         "<agentdata:CompositeProcess id=\"c\"><agentdata:childItems href=\"#c\"/></agentdata:CompositeProcess>"},
        {"reference to an enclosing element",
         "<agentdata:CompositeProcess id=\"c\"><agentdata:childItems><agentdata:childItems href=\"#c\"/>"
         "</agentdata:childItems></agentdata:CompositeProcess>"},
        {"an element with an id that refers",
         "<agentdata:CompositeProcess><agentdata:childItems href=\"#c\" id=\"c\"/></agentdata:CompositeProcess>"},
        {"mutual loop",
         "<agentdata:CompositeProcess><agentdata:childItems id=\"a\"><agentdata:childItems href=\"#b\"/>"
         "</agentdata:childItems><agentdata:childItems id=\"b\"><agentdata:childItems href=\"#a\"/>"
         "</agentdata:childItems></agentdata:CompositeProcess>"},
        {"chained fan-out",
         "<agentdata:CompositeProcess><agentdata:childItems href=\"#a\"/><agentdata:childItems href=\"#a\"/>"
         "<agentdata:childItems id=\"a\"><agentdata:childItems href=\"#b\"/><agentdata:childItems href=\"#b\"/>"
         "</agentdata:childItems><agentdata:childItems id=\"b\"/></agentdata:CompositeProcess>"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Checked both in encoded mode and in graph mode, each with the default budget from
        // data_limits::apply.
        for (int mode : {0, SOAP_XML_GRAPH})
        {
            Context ctx(mode);
            data_limits::apply(ctx.ctx);
            agentdata__CompositeProcess process;
            std::istringstream in(Envelope(c.body));
            ctx.ctx->is = &in;
            // Each step runs only while the previous one returned 0, so rc holds the first error.
            int rc = soap_begin_recv(ctx.ctx);
            if (!rc)
                rc = soap_envelope_begin_in(ctx.ctx);
            if (!rc)
                rc = soap_body_begin_in(ctx.ctx);
            if (!rc && !soap_in_agentdata__CompositeProcess(ctx.ctx, "agentdata:CompositeProcess", &process, nullptr))
                rc = ctx.ctx->error;
            if (!rc)
                rc = soap_end_recv(ctx.ctx);
            ctx.ctx->is = nullptr;
            EXPECT_EQ(rc, SOAP_LENGTH) << mode;
        }
    }
}

// Text that merely contains "ref=", in values, attribute values, comments
// and character data sections, is no reference: a large list of such values
// reads whole, in tree mode and inside a SOAP-encoded envelope alike.
TEST(DataReferences, TextHoldingRefIsNoReference)
{
    // Markup escaped as text, a query string, a path, a CDATA section and a comment, each holding
    // "href" or "ref".
    const char *const texts[] = {
        "&lt;a href=\"x\"&gt;link&lt;/a&gt;",
        "http://host/page?ref=12&amp;href=3",
        "/backup/files/pref=",
        "<![CDATA[<a href=\"#p\" ref=\"p\">]]>",
        "<!-- <a href=\"#p\"> -->ref = 1",
    };
    std::string entries;
    // 5000 entries, each with a ref-like attribute, a field text of "href=" and a value that has
    // one of the five texts in turn, followed by 150 letters.
    for (int i = 0; i < 5000; ++i)
    {
        entries += "<agentdata:entries><agentdata:field ref-note=\"see href=#p\">href=</agentdata:field>"
                   "<agentdata:value>";
        entries += std::string(texts[i % std::size(texts)]) + " " + std::string(150, 'v');
        entries += "</agentdata:value></agentdata:entries>";
    }
    const std::string body = "<agentdata:PairList>" + entries + "</agentdata:PairList>";
    for (bool envelope : {false, true})
    {
        SCOPED_TRACE(envelope ? "SOAP-encoded envelope" : "tree mode");
        // Tree mode reads a bare document; the envelope case uses mode 0, in which references are
        // resolved.
        Context c(envelope ? 0 : SOAP_XML_TREE);
        data_limits::apply(c.ctx);
        agentdata__PairList list;
        int rc;
        if (envelope)
            rc = ReadEnvelope(c.ctx, Envelope(body), list, nullptr);
        else
        {
            std::istringstream in("<agentdata:PairList xmlns:agentdata=\"urn:agent-management-data-structures\">" +
                                  entries + "</agentdata:PairList>");
            c.ctx->is = &in;
            rc = soap_begin_recv(c.ctx);
            if (!rc && !soap_in_agentdata__PairList(c.ctx, nullptr, &list, nullptr))
                rc = c.ctx->error;
            if (!rc)
                rc = soap_end_recv(c.ctx);
            c.ctx->is = nullptr;
        }
        ASSERT_EQ(rc, SOAP_OK);
        ASSERT_EQ(list.entries.size(), 5000u);
        EXPECT_EQ(list.entries[0].field, "href=");
        // Entry 0 uses the escaped markup, decoded to plain text; entry 3 uses the CDATA section,
        // whose content comes through as written.
        EXPECT_EQ(list.entries[0].value, "<a href=\"x\">link</a> " + std::string(150, 'v'));
        EXPECT_EQ(list.entries[3].value, "<a href=\"#p\" ref=\"p\"> " + std::string(150, 'v'));
    }
}

// In tree mode the runtime resolves no reference, so none is bounded.
TEST(DataReferences, TreeModeLeavesReferencesUnresolvedAndUnbounded)
{
    // 1000 references to a 64 KiB element, read under the same 16 MiB budget that refuses this in
    // encoded mode.
    std::string refs;
    for (int i = 0; i < 1000; ++i)
        refs += "<agentdata:entries href=\"#big\"/>";
    const std::string xml = "<agentdata:PairList xmlns:agentdata=\"urn:agent-management-data-structures\">" + refs +
                            "<agentdata:entries id=\"big\"><agentdata:field>" + std::string(64 * 1024, 'x') +
                            "</agentdata:field></agentdata:entries></agentdata:PairList>";
    Context c(SOAP_XML_TREE);
    data_limits::apply(c.ctx, soap_limits::kMaxMessageLength, 16ULL << 20);
    agentdata__PairList list;
    std::istringstream in(xml);
    c.ctx->is = &in;
    ASSERT_EQ(soap_begin_recv(c.ctx), SOAP_OK);
    ASSERT_NE(soap_in_agentdata__PairList(c.ctx, nullptr, &list, nullptr), nullptr);
    EXPECT_EQ(soap_end_recv(c.ctx), SOAP_OK);
    c.ctx->is = nullptr;
    // Every placeholder is kept as an empty item: 1000 of them plus the element, with no copy
    // filled in.
    ASSERT_EQ(list.entries.size(), 1001u);
    EXPECT_EQ(list.entries[0].field, "");
}

}  // namespace

// The runtime's own harmless self-copy (testdata/asan.supp) is not ours to
// report.
extern "C" const char *__asan_default_options()
{
    // TESTDATA_DIR is joined with the literals at compile time, so it must expand to a string
    // literal.
    return "suppressions=" TESTDATA_DIR "/asan.supp";
}
