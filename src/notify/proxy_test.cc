// The proxy as a context: its constructors, copies, reset and clean-up, and
// the bounds it applies to what it reads.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "notify/notify_test_support.h"
#include "soap/reader_limits.h"

namespace {

using notify_test::Doc;
using notify_test::Envelope;
using Proxy = vazurar_notificationProxy;

// Endpoints are compared by pointer, so tests check which of these two arrays a proxy points at,
// not the text itself.
const char kEndpoint[] = "http://server.invalid/notify";
const char kOther[] = "http://other.invalid/notify";

// True only when entry 5 of the context's table is the "didu" prefix for urn:vazurar-notification
// and entry 6 ends the table. Both the position and the length of the table are checked.
bool HasProxyTable(const struct soap *ctx)
{
    // The null checks come first so a missing table or a short table ends the test before strcmp
    // reads a null pointer.
    return ctx->namespaces && ctx->namespaces[5].id && std::strcmp(ctx->namespaces[5].id, "didu") == 0 &&
           std::strcmp(ctx->namespaces[5].ns, "urn:vazurar-notification") == 0 && !ctx->namespaces[6].id;
}

// A bare context with a table of its own, without the service's namespace.
Namespace kBareTable[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", nullptr, nullptr},
    {"agentdata", "urn:bare", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// The context is created by the member initializer before the constructor body runs, so
// soap_set_namespaces always has a live context. The destructor frees it after any proxy built
// from it.
struct Bare
{
    struct soap *ctx = soap_new2(SOAP_XML_STRICT, SOAP_XML_INDENT);
    Bare() { soap_set_namespaces(ctx, kBareTable); }
    ~Bare() { soap_free(ctx); }
};

// Each row builds one constructor form and gives the imode, omode and endpoint it must end with.
// Forms that take a context copy its modes and its table, so they expect strict input and indented
// output from Bare. Forms given one mode set both imode and omode to it. The proxy-table and depth
// checks then apply only to forms that install the proxy's own table.
TEST(Proxy, ConstructorForms)
{
    const int strict = SOAP_XML_STRICT, indent = SOAP_XML_INDENT;
    struct Case
    {
        const char *form;
        std::unique_ptr<Proxy> proxy;
        int imode, omode;
        const char *endpoint;
    };
    // The "(proxy)" row copies this source, so it expects indent for both modes and the very same
    // kEndpoint pointer.
    Bare bare;
    Proxy source(kEndpoint, indent);
    Case cases[] = {
        {"()", std::make_unique<Proxy>(), 0, 0, nullptr},
        {"(proxy)", std::make_unique<Proxy>(source), indent, indent, kEndpoint},
        {"(context)", std::make_unique<Proxy>(*bare.ctx), strict, indent, nullptr},
        {"(context, endpoint)", std::make_unique<Proxy>(*bare.ctx, kEndpoint), strict, indent, kEndpoint},
        {"(endpoint)", std::make_unique<Proxy>(kEndpoint), 0, 0, kEndpoint},
        {"(mode)", std::make_unique<Proxy>(indent), indent, indent, nullptr},
        {"(endpoint, mode)", std::make_unique<Proxy>(kEndpoint, indent), indent, indent, kEndpoint},
        {"(imode, omode)", std::make_unique<Proxy>(strict, indent), strict, indent, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(c.proxy->imode, c.imode);
        EXPECT_EQ(c.proxy->omode, c.omode);
        EXPECT_EQ(c.proxy->soap_endpoint, c.endpoint);  // the same pointer, never a copy
        // Only the two context-built rows keep kBareTable, and the last two checks pin which rows
        // those are. So no other form can skip the table and depth checks unnoticed.
        if (c.proxy->namespaces == kBareTable)
            continue;
        EXPECT_TRUE(HasProxyTable(c.proxy.get()));
        // The proxy's own forms set maxlevel to the shared depth bound that
        // DeepReplyIsRefusedNotRecursedInto relies on.
        EXPECT_EQ(c.proxy->maxlevel, soap_limits::kMaxDepth);
    }
    EXPECT_EQ(cases[2].proxy->namespaces, kBareTable);
    EXPECT_EQ(cases[3].proxy->namespaces, kBareTable);
}

// The storage is filled with a non-zero byte pattern before the placement new. A constructor that
// left soap_endpoint unset would then show that pattern instead of a chance zero.
TEST(Proxy, FromABareContextTheEndpointIsNull)
{
    // The allocator of the sanitizer build ignores MALLOC_PERTURB_: fill by hand.
    Bare bare;
    // Aligned raw storage, released below with the matching aligned delete.
    void *memory = ::operator new(sizeof(Proxy), std::align_val_t(alignof(Proxy)));
    std::memset(memory, 0xa5, sizeof(Proxy));
    Proxy *proxy = new (memory) Proxy(*bare.ctx);
    EXPECT_EQ(proxy->soap_endpoint, nullptr);
    // The destructor has to be called by hand because placement new has no matching delete
    // expression.
    proxy->~Proxy();
    ::operator delete(memory, std::align_val_t(alignof(Proxy)));
}

// A proxy built on the bare context writes with that context's table. The bare prefix is declared
// and the service's namespace URI never appears.
TEST(Proxy, BareContextTableIsUsedForWriting)
{
    Bare bare;
    auto proxy = std::make_unique<Proxy>(*bare.ctx);
    didu__WhoAmIResponse reply;
    // Resets every member of the reply, binding it to the proxy before it is written.
    reply.soap_default(proxy.get());
    const std::string xml = notify_test::Write(proxy.get(), [&] { return reply.soap_put(proxy.get(), nullptr, nullptr); });
    EXPECT_NE(xml.find("xmlns:agentdata=\"urn:bare\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("urn:vazurar-notification"), std::string::npos) << xml;
}

// copy() keeps both modes and reinstalls the proxy table but leaves the endpoint null. The copy
// constructor in CopiesShareTheEndpointText keeps it instead.
TEST(Proxy, CopyHasTheModesButNoEndpoint)
{
    auto proxy = std::make_unique<Proxy>(SOAP_XML_STRICT, SOAP_XML_INDENT);
    proxy->soap_endpoint = kEndpoint;
    std::unique_ptr<Proxy> copy(proxy->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->imode, SOAP_XML_STRICT);
    EXPECT_EQ(copy->omode, SOAP_XML_INDENT);
    EXPECT_EQ(copy->soap_endpoint, nullptr);
    EXPECT_TRUE(HasProxyTable(copy.get()));
}

// reset must match a default-constructed proxy: zero modes, no endpoint, the proxy table, and no
// objects held.
TEST(Proxy, ResetGivesTheDefaultState)
{
    auto proxy = std::make_unique<Proxy>(kEndpoint, SOAP_XML_STRICT | SOAP_XML_INDENT);
    // Instantiating registers a Result in the context's clist, so reset has something to drop and
    // the final check is meaningful.
    ASSERT_NE(didu_instantiate(proxy.get(), SOAP_TYPE_agentdata__Result, nullptr, nullptr, nullptr), nullptr);
    proxy->reset();
    EXPECT_EQ(proxy->imode, 0);
    EXPECT_EQ(proxy->omode, 0);
    EXPECT_EQ(proxy->soap_endpoint, nullptr);
    EXPECT_TRUE(HasProxyTable(proxy.get()));
    EXPECT_EQ(proxy->clist, nullptr);
}

// Both the copy constructor and the assignment take the source's endpoint pointer as it stood.
// Pointing the source at kOther afterwards leaves both of them on kEndpoint.
TEST(Proxy, CopiesShareTheEndpointText)
{
    auto source = std::make_unique<Proxy>(kEndpoint, SOAP_XML_INDENT);
    auto copied = std::make_unique<Proxy>(*source);

    // The target of an assignment gives up what its context held.
    auto assigned = std::make_unique<Proxy>();
    // held is only checked for creation and never read after the assignment below.
    auto *held = static_cast<agentdata__Pair *>(didu_instantiate(assigned.get(), SOAP_TYPE_agentdata__Pair, nullptr, nullptr, nullptr));
    ASSERT_NE(held, nullptr);
    *assigned = *source;
    source->soap_endpoint = kOther;
    for (const Proxy *p : {copied.get(), assigned.get()})
    {
        EXPECT_EQ(p->soap_endpoint, kEndpoint);
        EXPECT_EQ(p->omode, SOAP_XML_INDENT);
        EXPECT_TRUE(HasProxyTable(p));
    }
}

// The Pair allocated in the context keeps its text, so assigning a proxy to itself does not clear
// its context.
TEST(Proxy, AssignmentFromItselfChangesNothing)
{
    auto proxy = std::make_unique<Proxy>(kEndpoint, SOAP_XML_INDENT);
    auto *pair = static_cast<agentdata__Pair *>(didu_instantiate(proxy.get(), SOAP_TYPE_agentdata__Pair, nullptr, nullptr, nullptr));
    ASSERT_NE(pair, nullptr);
    pair->field = "still here";
    Proxy &same = *proxy;
    *proxy = same;
    EXPECT_EQ(proxy->soap_endpoint, kEndpoint);
    EXPECT_EQ(proxy->omode, SOAP_XML_INDENT);
    EXPECT_EQ(pair->field, "still here");
    EXPECT_TRUE(HasProxyTable(proxy.get()));
}

// The reply's vectors belong to the caller's object, while the request's system object is
// allocated in the context. destroy must free the second and leave the first readable.
TEST(Proxy, DestroyDeletesWhatWasReadButNotTheReply)
{
    auto proxy = std::make_unique<Proxy>();
    didu__CheckForAutoUpgradeResponse reply;
    ASSERT_EQ(notify_test::Receive(
                  *proxy, &Proxy::recv_CheckForAutoUpgrade, reply,
                  Envelope(Doc("CheckForAutoUpgradeResponse",
                               "<didu:result><agentdata:status>1</agentdata:status></didu:result>"
                               "<didu:kitSignatures><agentdata:signature>s</agentdata:signature></didu:kitSignatures>"
                               "<didu:customInfo><agentdata:xmlObject>x</agentdata:xmlObject></didu:customInfo>"))),
              SOAP_OK);
    // A request read on the same context leaves its system object there.
    didu__CheckForUpdate request{};
    // Read feeds the document to the context, runs the callback and returns the context's error
    // code.
    ASSERT_EQ(notify_test::Read(proxy.get(), Doc("CheckForUpdate", "<didu:system><agentdata:systemName>h</agentdata:systemName></didu:system>"),
                                [&] { soap_get_didu__CheckForUpdate(proxy.get(), &request, "didu:CheckForUpdate", nullptr); }),
              SOAP_OK);
    ASSERT_NE(request.system, nullptr);
    EXPECT_EQ(request.system->systemName, "h");
    // A non-null clist shows the system object is held by the context that destroy will clear.
    EXPECT_NE(proxy->clist, nullptr);

    // After this request.system refers to freed storage, so only the reply is inspected from here
    // on.
    proxy->destroy();
    EXPECT_EQ(proxy->clist, nullptr);
    ASSERT_EQ(reply.kitSignatures.size(), 1u);
    EXPECT_EQ(reply.kitSignatures[0].signature, "s");
    ASSERT_EQ(reply.customInfo.size(), 1u);
    EXPECT_EQ(reply.customInfo[0].xmlObject, "x");
}

// Twenty thousand nested result elements must end the read with SOAP_LEVEL once nesting passes the
// context's maxlevel, rather than being parsed to the bottom.
TEST(Proxy, DeepReplyIsRefusedNotRecursedInto)
{
    std::string nested;
    const int depth = 20000;
    for (int i = 0; i < depth; ++i)
        nested += "<agentdata:result>";
    for (int i = 0; i < depth; ++i)
        nested += "</agentdata:result>";
    auto proxy = std::make_unique<Proxy>();
    didu__WhoAmIResponse reply;
    EXPECT_EQ(notify_test::Receive(*proxy, &Proxy::recv_WhoAmI, reply,
                                   Envelope(Doc("WhoAmIResponse", "<didu:result>" + nested + "</didu:result>"))),
              SOAP_LEVEL);
}

}  // namespace
