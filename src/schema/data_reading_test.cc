// The reading rules of the data classes, one small document per case.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "dataH.h"
#include "schema/data_test_support.h"
#include "soap/xml_test_io.h"

namespace {

using schema_test::Context;

// Binds agentdata for the members, xsi for the nil case and SOAP-ENV for the case that puts an
// envelope element inside data.
const std::string kNs = " xmlns:agentdata=\"urn:agent-management-data-structures\""
                        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                        " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"";

// The root's name is free, because every reader here is called with a null tag.
std::string Doc(const std::string &root, const std::string &body)
{
    return "<" + root + kNs + ">" + body + "</" + root + ">";
}

// One item of a pair list holding only its field text.
std::string Pair(const std::string &field)
{
    return "<agentdata:entries><agentdata:field>" + field + "</agentdata:field></agentdata:entries>";
}

// Reads a document with the given reader; returns the context's error.
int Read(struct soap *ctx, const std::string &xml, const std::function<bool()> &reader)
{
    std::istringstream in(xml);
    ctx->is = &in;
    int rc = soap_begin_recv(ctx);
    // A reader that fails without setting an error still yields -1, so a failed read never
    // compares equal to 0.
    if (rc == SOAP_OK && !reader())
        rc = ctx->error ? ctx->error : -1;
    // The receive is ended only after a successful read, so the first error is the one returned.
    if (rc == SOAP_OK)
        rc = soap_end_recv(ctx);
    ctx->is = nullptr;
    return rc;
}

// strict adds SOAP_XML_STRICT to the case's context; want is compared with what run returns.
struct Case
{
    const char *name;
    bool strict;
    int want;                                        // error code of the read
    std::function<int(struct soap *)> run;            // reads, returns the error
};

TEST(DataReading, Rules)
{
    // Children in reverse order, with an empty customFields element first. That empty element
    // still yields one item, as checked below.
    const std::string version_reverse =
        Doc("v", "<agentdata:customFields/><agentdata:Build>4</agentdata:Build><agentdata:Patch>3</agentdata:Patch>"
                 "<agentdata:Minor>2</agentdata:Minor><agentdata:Major>1</agentdata:Major>");
    const Case cases[] = {
        {"children in reverse order", false, 0,
         [&](struct soap *ctx) {
             agentdata__Version *v = nullptr;
             // The reader makes the object itself; v stays null when reading fails, so the checks
             // are guarded.
             int rc = Read(ctx, version_reverse, [&] { return (v = soap_get_agentdata__Version(ctx, nullptr, nullptr, nullptr)); });
             if (v)
             {
                 EXPECT_EQ(v->Major, 1u);
                 EXPECT_EQ(v->Minor, 2u);
                 EXPECT_EQ(v->Patch, 3u);
                 EXPECT_EQ(v->Build, 4u);
                 EXPECT_EQ(v->customFields.size(), 1u);
             }
             return rc;
         }},
        {"repeated child: the first wins", false, 0,
         [&](struct soap *ctx) {
             agentdata__Version v;
             int rc = Read(ctx, Doc("v", "<agentdata:Major>1</agentdata:Major><agentdata:Major>7</agentdata:Major>"),
                           [&] { return v.soap_get(ctx, nullptr, nullptr) != nullptr; });
             // Outside strict mode a second Major is ignored, so the value stays 1.
             EXPECT_EQ(v.Major, 1u);
             return rc;
         }},
        {"repeated child in strict mode", true, 3,
         [&](struct soap *ctx) {
             agentdata__Version v;
             // The same repetition under SOAP_XML_STRICT fails with error 3, even though every
             // required member is present.
             return Read(ctx,
                         Doc("v", "<agentdata:Major>1</agentdata:Major><agentdata:Major>7</agentdata:Major>"
                                  "<agentdata:Minor>2</agentdata:Minor><agentdata:Patch>3</agentdata:Patch>"
                                  "<agentdata:Build>4</agentdata:Build>"),
                         [&] { return v.soap_get(ctx, nullptr, nullptr) != nullptr; });
         }},
        {"unknown child with deep content is skipped", false, 0,
         [&](struct soap *ctx) {
             agentdata__Version v;
             // The unknown element is skipped with everything inside it, including the Major 9
             // nested within. Only the top-level Major 5 is taken.
             int rc = Read(ctx,
                           Doc("v", "<agentdata:zzz a=\"1\"><x><y><z>t</z><agentdata:Major>9</agentdata:Major></y></x>"
                                    "</agentdata:zzz><agentdata:Major>5</agentdata:Major>"),
                           [&] { return v.soap_get(ctx, nullptr, nullptr) != nullptr; });
             EXPECT_EQ(v.Major, 5u);
             return rc;
         }},
        {"a list split in two runs", false, 0,
         [&](struct soap *ctx) {
             agentdata__PairList l;
             // Items before and after another member both append to the same list: 2 entries, the
             // second "b".
             int rc = Read(ctx, Doc("l", Pair("a") + "<agentdata:foolDotNet>true</agentdata:foolDotNet>" + Pair("b")),
                           [&] { return l.soap_get(ctx, nullptr, nullptr) != nullptr; });
             EXPECT_EQ(l.entries.size(), 2u);
             EXPECT_TRUE(l.foolDotNet);
             if (l.entries.size() == 2)
             {
                 EXPECT_EQ(l.entries[1].field, "b");
             }
             return rc;
         }},
        {"reading into an existing object appends", false, 0,
         [&](struct soap *ctx) {
             agentdata__PairList l;
             // Reading adds to the two items already there: 2 + 3 = 5. The first keeps "keep" and
             // the last is "e".
             l.entries.resize(2);
             l.entries[0].field = "keep";
             int rc = Read(ctx, Doc("l", Pair("c") + Pair("d") + Pair("e")),
                           [&] { return l.soap_get(ctx, nullptr, nullptr) != nullptr; });
             EXPECT_EQ(l.entries.size(), 5u);
             EXPECT_EQ(l.entries[0].field, "keep");
             EXPECT_EQ(l.entries[4].field, "e");
             return rc;
         }},
        {"self-closing element: no hook", false, 0,
         [&](struct soap *ctx) {
             agentdata__AMPServer s;
             s.connectionModeValue = static_cast<AMPConnectionMode::values>(0);
             // A self-closing root runs no hook, so the value keeps the 0 set above.
             int rc = Read(ctx, "<s" + kNs + "/>", [&] { return s.soap_get(ctx, nullptr, nullptr) != nullptr; });
             EXPECT_EQ(s.connectionModeValue, 0);
             return rc;
         }},
        {"start and end tag: hook runs", false, 0,
         [&](struct soap *ctx) {
             agentdata__AMPServer s;
             s.connectionModeValue = static_cast<AMPConnectionMode::values>(0);
             // An empty start-and-end pair runs the hook; with no connectionMode text it resets
             // the value to unknown_value.
             int rc = Read(ctx, Doc("s", ""), [&] { return s.soap_get(ctx, nullptr, nullptr) != nullptr; });
             EXPECT_EQ(s.connectionModeValue, AMPConnectionMode::unknown_value);
             return rc;
         }},
        {"reader-created objects start from reset values", false, 0,
         [&](struct soap *ctx) {
             agentdata__Version *v = nullptr;
             // An object made by the reader has Build 0, not the 1020 that the context constructor
             // gives.
             int rc = Read(ctx, Doc("v", "<agentdata:Major>2</agentdata:Major>"),
                           [&] { return (v = soap_get_agentdata__Version(ctx, nullptr, nullptr, nullptr)); });
             if (v)
             {
                 EXPECT_EQ(v->Build, 0u);
             }
             return rc;
         }},
        {"an empty-element text leaves the existing text", false, 0,
         [&](struct soap *ctx) {
             agentdata__Pair p;
             p.field = "keep";
             p.value = "old";
             // A self-closing member leaves the old text ("keep"). An empty start-and-end pair
             // sets the text to "".
             int rc = Read(ctx, Doc("p", "<agentdata:field/><agentdata:value></agentdata:value>"),
                           [&] { return p.soap_get(ctx, nullptr, nullptr) != nullptr; });
             EXPECT_EQ(p.field, "keep");
             EXPECT_EQ(p.value, "");
             return rc;
         }},
        {"strict: a missing required member", true, 44,
         [&](struct soap *ctx) {
             agentdata__Version v;
             // Build is missing, so strict reading fails with error 44.
             return Read(ctx, Doc("v", "<agentdata:Major>1</agentdata:Major><agentdata:Minor>2</agentdata:Minor>"
                                       "<agentdata:Patch>3</agentdata:Patch>"),
                         [&] { return v.soap_get(ctx, nullptr, nullptr) != nullptr; });
         }},
        {"strict: an empty 1..n list", true, 44,
         [&](struct soap *ctx) {
             agentdata__ScheduleEntryList l;
             // A signature alone, with no entries, fails the list's lower bound of one.
             return Read(ctx, Doc("l", "<agentdata:signature>s</agentdata:signature>"),
                         [&] { return l.soap_get(ctx, nullptr, nullptr) != nullptr; });
         }},
        {"strict: a self-closing class without required members", true, 0,
         [&](struct soap *ctx) {
             agentdata__PairList l;
             // PairList has no required member, so an empty root passes even in strict mode;
             // Version, below, fails.
             return Read(ctx, "<l" + kNs + "/>", [&] { return l.soap_get(ctx, nullptr, nullptr) != nullptr; });
         }},
        {"strict: a self-closing class with required members", true, 44,
         [&](struct soap *ctx) {
             agentdata__Version v;
             return Read(ctx, "<v" + kNs + "/>", [&] { return v.soap_get(ctx, nullptr, nullptr) != nullptr; });
         }},
        {"strict: a custom object without its blob", true, 0,
         [&](struct soap *ctx) {
             agentdata__CustomObject o;
             // The text alone satisfies strict mode, and the blob stays empty; the blob alone,
             // next case, fails with 44.
             int rc = Read(ctx, "<o objectId=\"PAIRLIST\"" + kNs + "><agentdata:xmlObject>x</agentdata:xmlObject></o>",
                           [&] { return o.soap_get(ctx, nullptr, nullptr) != nullptr; });
             EXPECT_EQ(o.xmlObject, "x");
             EXPECT_EQ(o.binaryObject.__size, 0);
             return rc;
         }},
        {"strict: a custom object without its text", true, 44,
         [&](struct soap *ctx) {
             agentdata__CustomObject o;
             return Read(ctx, "<o objectId=\"PAIRLIST\"" + kNs + "><agentdata:binaryObject>AAEC</agentdata:binaryObject></o>",
                         [&] { return o.soap_get(ctx, nullptr, nullptr) != nullptr; });
         }},
        {"occurrence limit n: n + 1 items pass", false, 0,
         [&](struct soap *ctx) {
             // With maxoccurs 2, three items are accepted.
             ctx->maxoccurs = 2;
             agentdata__PairList l;
             int rc = Read(ctx, Doc("l", Pair("a") + Pair("b") + Pair("c")),
                           [&] { return l.soap_get(ctx, nullptr, nullptr) != nullptr; });
             EXPECT_EQ(l.entries.size(), 3u);
             return rc;
         }},
        {"occurrence limit n: n + 2 items fail", false, 44,
         [&](struct soap *ctx) {
             ctx->maxoccurs = 2;
             agentdata__PairList l;
             // A fourth item fails the read with 44 and is not stored, leaving 3.
             int rc = Read(ctx, Doc("l", Pair("a") + Pair("b") + Pair("c") + Pair("d")),
                           [&] { return l.soap_get(ctx, nullptr, nullptr) != nullptr; });
             EXPECT_EQ(l.entries.size(), 3u);
             return rc;
         }},
        {"pointer member absent", false, 0,
         [&](struct soap *ctx) {
             agentdata__ScanParameters *s = nullptr;
             // An absent pointer member stays null.
             int rc = Read(ctx, Doc("s", "<agentdata:jobId>j</agentdata:jobId>"),
                           [&] { return (s = soap_get_agentdata__ScanParameters(ctx, nullptr, nullptr, nullptr)); });
             if (s)
             {
                 EXPECT_EQ(s->dataset, nullptr);
             }
             return rc;
         }},
        {"pointer member nil", false, 0,
         [&](struct soap *ctx) {
             agentdata__ScanParameters *s = nullptr;
             // An xsi:nil pointer member also stays null.
             int rc = Read(ctx, Doc("s", "<agentdata:dataset xsi:nil=\"true\"/>"),
                           [&] { return (s = soap_get_agentdata__ScanParameters(ctx, nullptr, nullptr, nullptr)); });
             if (s)
             {
                 EXPECT_EQ(s->dataset, nullptr);
             }
             return rc;
         }},
        {"pointer member present", false, 0,
         [&](struct soap *ctx) {
             agentdata__ScanParameters *s = nullptr;
             // An empty but present element is enough for the reader to allocate the pointed-to
             // object.
             int rc = Read(ctx, Doc("s", "<agentdata:dataset></agentdata:dataset>"),
                           [&] { return (s = soap_get_agentdata__ScanParameters(ctx, nullptr, nullptr, nullptr)); });
             if (s)
             {
                 EXPECT_NE(s->dataset, nullptr);
             }
             return rc;
         }},
        {"a SOAP-ENV element inside data", false, 3,
         [&](struct soap *ctx) {
             agentdata__Pair p;
             // An envelope header inside a data class fails with error 3 rather than being skipped
             // like an unknown agentdata child.
             return Read(ctx, Doc("p", "<SOAP-ENV:Header/><agentdata:field>f</agentdata:field>"),
                         [&] { return p.soap_get(ctx, nullptr, nullptr) != nullptr; });
         }},
        {"a flag that is not a boolean", false, 4,
         [&](struct soap *ctx) {
             agentdata__Pair p;
             // "yes" is not read as a boolean, and the read fails with error 4.
             return Read(ctx, Doc("p", "<agentdata:localizeField>yes</agentdata:localizeField>"),
                         [&] { return p.soap_get(ctx, nullptr, nullptr) != nullptr; });
         }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh tree-mode context, so maxoccurs and objects from one case never
        // reach the next.
        Context ctx(SOAP_XML_TREE | (c.strict ? SOAP_XML_STRICT : 0));
        EXPECT_EQ(c.run(ctx.ctx), c.want);
    }
}

// Nesting beyond the reader bound fails with SOAP_LEVEL, on a small thread
// stack, instead of exhausting the stack.
TEST(DataReading, DeepNestingIsBounded)
{
    // 20000 levels of the same member inside one root, a depth whose recursion would not fit in
    // 512 KiB if the reader had no bound.
    auto nested = [](const char *member) {
        std::string open, close;
        for (int i = 0; i < 20000; ++i)
        {
            open += std::string("<agentdata:") + member + ">";
            close += std::string("</agentdata:") + member + ">";
        }
        return Doc("p", open + close);
    };
    // Start at -1 so that, if the thread never runs the reads, the checks below fail instead of
    // passing.
    int process = -1, result = -1;
    ASSERT_TRUE(soap_test::RunOnSmallStack(512 * 1024, [&] {
        Context ctx;
        // Two recursive types, each nested through its own member: childItems in CompositeProcess
        // and result in Result.
        agentdata__CompositeProcess p;
        process = Read(ctx.ctx, nested("childItems"), [&] { return p.soap_get(ctx.ctx, nullptr, nullptr) != nullptr; });
        agentdata__Result r;
        result = Read(ctx.ctx, nested("result"), [&] { return r.soap_get(ctx.ctx, nullptr, nullptr) != nullptr; });
    }));
    EXPECT_EQ(process, SOAP_LEVEL);
    EXPECT_EQ(result, SOAP_LEVEL);
}

}  // namespace
