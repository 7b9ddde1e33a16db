// Copies of object specs and selectors: every nested object lands in the
// target's context and outlives the source's (AddressSanitizer watches the
// bytes of the custom objects, which live in their context's memory).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "dataH.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;
using schema_test::Put;

// Both contexts use this mode, so copies in B can be compared byte for byte with the source as A
// wrote it.
constexpr int kMode = SOAP_XML_TREE | SOAP_C_UTFSTRING;
const std::string kNs = " xmlns:agentdata=\"urn:agent-management-data-structures\"";

std::string El(const std::string &name, const std::string &text)
{
    return "<agentdata:" + name + ">" + text + "</agentdata:" + name + ">";
}

// One custom object with an xml part and a binary part, added at each level whose custom objects
// must be re-created in the target.
const std::string kCustom = El("customInfo", El("xmlObject", "x") + El("binaryObject", "AP8BgH8="));

// Sets every member that the spec's operator= copies, so a member left out of the copy would
// change the written text.
std::string SpecBody(const std::string &name)
{
    return El("name", name) + El("displayName", name + " shown") + El("localize", "true") + El("type", "DIRECTORY") +
           El("alternates", El("field", "f") + El("value", "v")) + kCustom;
}

std::string Spec(const std::string &tag, const std::string &name)
{
    return El(tag, SpecBody(name));
}

// Two display locations, one container spec, two specs, a date filter with its own custom object
// and the selector's own custom object: each list that init rebuilds holds at least one item.
const std::string kSelector =
    "<agentdata:ObjectSelector" + kNs + ">" + El("startLocation", "/data/") + Spec("displayLocation", "/") +
    Spec("displayLocation", "data") + El("separator", "/") + Spec("containerSpecs", "*/logs") +
    Spec("specs", "*.txt") + Spec("specs", "*.log") + El("returnType", "OBJECTS") + El("recursive", "true") +
    El("dateFilters", El("from", "2020-01-02T03:04:05.06+01:00") + El("type", "modify") + kCustom) + kCustom +
    "</agentdata:ObjectSelector>";

// A failed write is recorded without stopping the test.
template <class T>
std::string Written(struct soap *ctx, const T &obj)
{
    std::string xml;
    EXPECT_EQ(Put(ctx, obj, &xml), SOAP_OK);
    return xml;
}

// Reads a document into an object of the reading context.
template <class T>
void Read(struct soap *ctx, const std::string &xml, T &obj)
{
    // Binding obj to ctx first makes every nested object the reader creates belong to ctx; the
    // stream is detached afterwards because it is local.
    obj.soap_default(ctx);
    std::istringstream in(xml);
    ctx->is = &in;
    ASSERT_EQ(soap_begin_recv(ctx), SOAP_OK);
    ASSERT_NE(obj.soap_get(ctx, nullptr, nullptr), nullptr) << ctx->error;
    ASSERT_EQ(soap_end_recv(ctx), SOAP_OK);
    ctx->is = nullptr;
}

// The spec and every pair and custom object inside it must point at ctx.
void ExpectIn(const agentdata__ObjectSpec &spec, struct soap *ctx)
{
    EXPECT_EQ(spec.soap, ctx);
    for (const agentdata__Pair &pair : spec.alternates)
        EXPECT_EQ(pair.soap, ctx);
    for (const agentdata__CustomObject &custom : spec.customInfo)
        EXPECT_EQ(custom.soap, ctx);
}

// The three spec lists share one loop through a list of pointers; each date filter and its custom
// objects are checked as well.
void ExpectIn(const agentdata__ObjectSelector &selector, struct soap *ctx)
{
    EXPECT_EQ(selector.soap, ctx);
    for (const auto *list : {&selector.displayLocation, &selector.containerSpecs, &selector.specs})
        for (const agentdata__ObjectSpec &spec : *list)
            ExpectIn(spec, ctx);
    for (const agentdata__DateFilter &filter : selector.dateFilters)
    {
        EXPECT_EQ(filter.soap, ctx);
        for (const agentdata__CustomObject &custom : filter.customInfo)
            EXPECT_EQ(custom.soap, ctx);
    }
    for (const agentdata__CustomObject &custom : selector.customInfo)
        EXPECT_EQ(custom.soap, ctx);
}

// Context copy, init(source) and assignment into selectors of context B,
// then A ends: the copies hold everything in B and write what A wrote.
TEST(ObjectSelectorCopies, CopiesIntoAnotherContextOutliveTheSource)
{
    // B outlives the block that owns A, and the copies are held by pointers, so they outlive A
    // too.
    Context b(kMode);
    std::unique_ptr<agentdata__ObjectSelector> constructed, initialised, assigned;
    std::string want;
    {
        Context a(kMode);
        agentdata__ObjectSelector source;
        Read(a.ctx, kSelector, source);
        ASSERT_EQ(source.specs.size(), 2u);
        ASSERT_EQ(source.dateFilters.size(), 1u);
        want = Written(a.ctx, source);

        // The (context, source) constructor puts the copy in B, whatever the source's context is.
        constructed = std::make_unique<agentdata__ObjectSelector>(b.ctx, source);
        initialised = std::make_unique<agentdata__ObjectSelector>();
        // Bound to B and given a spec beforehand, so the test shows that init empties the list
        // rather than adding to it.
        initialised->soap_default(b.ctx);
        initialised->specs.emplace_back();  // replaced, not kept
        initialised->init(source);
        assigned = std::make_unique<agentdata__ObjectSelector>();
        // Assignment keeps the target's context, so binding it to B first decides where the copy
        // lands.
        assigned->soap_default(b.ctx);
        *assigned = source;
        // The copy constructor takes the source's context.
        const agentdata__ObjectSelector same(source);
        ExpectIn(same, a.ctx);
    }
    // A has ended here; any part still held in A's memory would be reported by AddressSanitizer.
    for (const agentdata__ObjectSelector *copy : {constructed.get(), initialised.get(), assigned.get()})
    {
        ExpectIn(*copy, b.ctx);
        EXPECT_EQ(copy->returnTypeValue, ObjectReturnType::OBJECTS);
        EXPECT_EQ(Written(b.ctx, *copy), want);
    }
}

TEST(ObjectSelectorCopies, SpecCopiesKeepTheirContext)
{
    // A and B live for the whole test, so these copies are checked without either context ending.
    Context a(kMode), b(kMode);
    agentdata__ObjectSpec source;
    Read(a.ctx, "<agentdata:ObjectSpec" + kNs + ">" + SpecBody("db1") + "</agentdata:ObjectSpec>", source);
    ASSERT_EQ(source.typeValue, ObjectType::DIRECTORY);
    const std::string want = Written(a.ctx, source);

    // The copy constructor keeps the source's context, A.
    const agentdata__ObjectSpec copied(source);
    ExpectIn(copied, a.ctx);
    agentdata__ObjectSpec assigned;
    assigned.soap_default(b.ctx);
    // Assignment keeps the target's context, B, which was set just before.
    assigned = source;
    ExpectIn(assigned, b.ctx);
    const agentdata__ObjectSpec in_b(b.ctx, source);
    ExpectIn(in_b, b.ctx);
    // The cast is needed because the braced list must hold pointers of a single type, and assigned
    // is not const.
    for (const agentdata__ObjectSpec *copy : {&copied, static_cast<const agentdata__ObjectSpec *>(&assigned), &in_b})
    {
        EXPECT_EQ(copy->name, "db1");
        EXPECT_EQ(copy->displayName, "db1 shown");
        EXPECT_TRUE(copy->localize);
        EXPECT_EQ(copy->typeValue, ObjectType::DIRECTORY);
        // Each copy is written with A's context; all three must give the source's text.
        EXPECT_EQ(Written(a.ctx, *copy), want);
    }
}

// The lists are emptied before they are refilled: an object copied onto
// itself would lose them.
TEST(ObjectSelectorCopies, CopyOntoItselfChangesNothing)
{
    Context a(kMode);
    agentdata__ObjectSelector selector;
    Read(a.ctx, kSelector, selector);
    const std::string want = Written(a.ctx, selector);
    // Copies the selector onto itself both by assignment and by init, and both go through the same
    // this == &source check.
    agentdata__ObjectSelector &alias = selector;
    selector = alias;
    selector.init(alias);
    EXPECT_EQ(Written(a.ctx, selector), want);

    // The same check for a spec that sits inside the selector.
    agentdata__ObjectSpec &spec = selector.specs[0];
    const std::string spec_want = Written(a.ctx, spec);
    agentdata__ObjectSpec &spec_alias = spec;
    spec = spec_alias;
    EXPECT_EQ(Written(a.ctx, spec), spec_want);
    // SpecBody gives the spec one alternate pair, and it must still be there after the spec is
    // copied onto itself.
    EXPECT_EQ(spec.alternates.size(), 1u);
}

}  // namespace
