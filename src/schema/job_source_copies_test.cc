// Copies of job sources: assigned into another context, a source holds
// every selector, ObjectSpec, pair, credential and custom object there and outlives
// the context it was read in (AddressSanitizer watches the bytes of the custom
// objects, which live in their context's memory).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "dataH.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;
using schema_test::Put;

// Both contexts use this mode, so a copy written in B can be compared byte for byte with the
// source as A wrote it.
constexpr int kMode = SOAP_XML_TREE | SOAP_C_UTFSTRING;
const std::string kNs = " xmlns:agentdata=\"urn:agent-management-data-structures\"";

// Builds one element of the agentdata prefix; nesting calls builds the documents below, e.g.
// El("type", "DIRECTORY") gives "<agentdata:type>DIRECTORY</agentdata:type>".
std::string El(const std::string &name, const std::string &text)
{
    return "<agentdata:" + name + ">" + text + "</agentdata:" + name + ">";
}

// One custom object with an xml part and a binary part, appended at every level whose custom
// objects the copies must re-create in the target's context.
const std::string kCustom = El("customInfo", El("xmlObject", "x") + El("binaryObject", "AP8BgH8="));

std::string Spec(const std::string &tag, const std::string &name)
{
    return El(tag, El("name", name) + El("type", "DIRECTORY") + El("alternates", El("field", "f") + El("value", "v")) +
                       kCustom);
}

// A selector with one spec and one date filter; the filter and the selector each carry a custom
// object of their own.
std::string Selector(const std::string &tag, const std::string &start)
{
    return El(tag, El("startLocation", start) + Spec("specs", "*.txt") + El("returnType", "OBJECTS") +
                       El("dateFilters", El("from", "2020-01-02T03:04:05.06+01:00") + El("type", "modify") + kCustom) +
                       kCustom);
}

// Two includes and an exclude, one parameter pair and one credentials entry with every text and
// its own custom object; the size checks after reading rely on these counts.
const std::string kSource =
    "<agentdata:JobSource" + kNs + ">" + El("dataSource", "LOCAL_FILE") + Spec("topLevelContainer", "/") +
    Selector("include", "/data/") + Selector("include", "/home/") + Selector("exclude", "/data/tmp/") +
    El("parameters", El("field", "overwrite") + El("value", "yes")) +
    El("credentials", El("method", "PASSWORD") + El("consumer", "ORACLE") + El("username", "u") +
                          El("password", "p") + El("passwordChanged", "true") + El("domain", "d") +
                          El("profile", "pr") + kCustom) +
    kCustom + "</agentdata:JobSource>";

// A failed write is recorded but does not stop the test, so the caller still compares whatever
// text came out.
template <class T>
std::string Written(struct soap *ctx, const T &obj)
{
    std::string xml;
    EXPECT_EQ(Put(ctx, obj, &xml), SOAP_OK);
    return xml;
}

// soap_default binds obj to ctx first, so every nested object the reader creates belongs to ctx;
// the stream is detached afterwards because it is local. An ASSERT failure leaves only this
// helper.
void Read(struct soap *ctx, const std::string &xml, agentdata__JobSource &obj)
{
    obj.soap_default(ctx);
    std::istringstream in(xml);
    ctx->is = &in;
    ASSERT_EQ(soap_begin_recv(ctx), SOAP_OK);
    ASSERT_NE(obj.soap_get(ctx, nullptr, nullptr), nullptr) << ctx->error;
    ASSERT_EQ(soap_end_recv(ctx), SOAP_OK);
    ctx->is = nullptr;
}

// Each object that carries a context must point at ctx, down to the credentials' custom objects;
// include and exclude share one loop through a list of pointers.
void ExpectIn(const agentdata__JobSource &source, struct soap *ctx)
{
    EXPECT_EQ(source.soap, ctx);
    EXPECT_EQ(source.topLevelContainer.soap, ctx);
    for (const auto *list : {&source.include, &source.exclude})
        for (const agentdata__ObjectSelector &selector : *list)
        {
            EXPECT_EQ(selector.soap, ctx);
            for (const agentdata__ObjectSpec &spec : selector.specs)
                EXPECT_EQ(spec.soap, ctx);
        }
    for (const agentdata__Pair &pair : source.parameters)
        EXPECT_EQ(pair.soap, ctx);
    for (const agentdata__Credentials &credentials : source.credentials)
    {
        EXPECT_EQ(credentials.soap, ctx);
        for (const agentdata__CustomObject &custom : credentials.customInfo)
            EXPECT_EQ(custom.soap, ctx);
    }
    for (const agentdata__CustomObject &custom : source.customInfo)
        EXPECT_EQ(custom.soap, ctx);
}

// Assignment into a source of context B and copy construction from that
// one, then A ends: both hold everything in B and write what A wrote.
TEST(JobSourceCopies, CopiesIntoAnotherContextOutliveTheSource)
{
    // B is declared outside the block that owns A, and the copies are held by pointers, so both
    // outlive A.
    Context b(kMode);
    std::unique_ptr<agentdata__JobSource> assigned, constructed;
    std::string want;
    {
        Context a(kMode);
        agentdata__JobSource source;
        Read(a.ctx, kSource, source);
        // These sizes show the whole document was read, so the later text comparisons cover the
        // nested lists.
        ASSERT_EQ(source.include.size(), 2u);
        ASSERT_EQ(source.credentials.size(), 1u);
        ASSERT_EQ(source.credentials[0].customInfo.size(), 1u);
        want = Written(a.ctx, source);

        // The copy constructor takes the source's context.
        const agentdata__JobSource same(source);
        ExpectIn(same, a.ctx);
        EXPECT_EQ(Written(a.ctx, same), want);

        assigned = std::make_unique<agentdata__JobSource>();
        // The target is bound to B before the assignment; assignment keeps the target's context,
        // so this line decides where the copy lands.
        assigned->soap_default(b.ctx);
        assigned->include.emplace_back();  // replaced, not kept
        *assigned = source;
        // Copied from the source that is already in B, so the copy constructor gives it B.
        constructed = std::make_unique<agentdata__JobSource>(*assigned);
    }
    // A has ended here; any part still held in A's memory would be reported by AddressSanitizer
    // when read or written.
    for (const agentdata__JobSource *copy : {assigned.get(), constructed.get()})
    {
        ExpectIn(*copy, b.ctx);
        // The parsed enum value and the password state are checked on their own, beside the
        // written text.
        EXPECT_EQ(copy->dataSourceValue, DataSourceType::LOCAL_FILE);
        EXPECT_TRUE(copy->credentials[0].passwordChanged);
        EXPECT_EQ(Written(b.ctx, *copy), want);
    }
}

TEST(JobSourceCopies, CopyOntoItselfChangesNothing)
{
    Context a(kMode);
    agentdata__JobSource source;
    Read(a.ctx, kSource, source);
    const std::string want = Written(a.ctx, source);
    agentdata__JobSource &alias = source;
    // Assigning through a reference to the same object takes the early return in operator=; the
    // text written afterwards must match the text from before.
    source = alias;
    EXPECT_EQ(Written(a.ctx, source), want);
}

}  // namespace
