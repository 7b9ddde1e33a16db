/*
 * Builds an agent activity event through each constructor and checks the context, event value,
 * name and instance each leaves. Where a context is given, it writes the event through gSOAP to
 * show that only the timed forms serialize. The case table pairs a factory lambda with the
 * expected fields, and one shared context is reused across cases. Its output stream and error are
 * reset after each write, and a last check shows that the event keeps its own copy of the time.
 */
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "agentbase/convert.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"

namespace {

// Each constructor form: the context, the event, the time (or none), the
// name and the instance it gives.
TEST(AgentActivityEvent, Constructors)
{
    // The proxy object serves as the soap context for every case; it lives until the end of the
    // test.
    auto proxy = std::make_unique<vazurar_notificationProxy>();
    struct soap *const ctx = proxy.get();
    isotime when = zoze::to_isotime("2026-12-14T10:00:00.00+00:00");
    const auto event = static_cast<AgentActivityEvents::values>(1);
    // What the default and context-only constructors leave in eventValue, as the first two cases
    // expect.
    const auto unknown = static_cast<AgentActivityEvents::values>(104);
    struct Case
    {
        const char *form;
        std::function<agentdata__AgentActivityEvent *()> make;
        struct soap *ctx;
        AgentActivityEvents::values event;
        bool timed;
        std::string name, instance;
    };
    const Case cases[] = {
        {"none", [] { return new agentdata__AgentActivityEvent(); }, nullptr, unknown, false, "", ""},
        {"context", [&] { return new agentdata__AgentActivityEvent(ctx); }, ctx, unknown, false, "", ""},
        {"event", [&] { return new agentdata__AgentActivityEvent(ctx, event); }, ctx, event, false, "", ""},
        {"time", [&] { return new agentdata__AgentActivityEvent(ctx, event, &when); }, ctx, event, true, "", ""},
        {"name", [&] { return new agentdata__AgentActivityEvent(ctx, event, std::string("job")); }, ctx, event, false,
         "job", ""},
        {"name, time", [&] { return new agentdata__AgentActivityEvent(ctx, event, std::string("job"), &when); }, ctx,
         event, true, "job", ""},
        {"name, instance",
         [&] { return new agentdata__AgentActivityEvent(ctx, event, std::string("job"), std::string("db1")); }, ctx,
         event, false, "job", "db1"},
        {"name, instance, time",
         [&] { return new agentdata__AgentActivityEvent(ctx, event, std::string("job"), std::string("db1"), &when); },
         ctx, event, true, "job", "db1"},
        {"no context, time", [&] { return new agentdata__AgentActivityEvent(nullptr, event, &when); }, nullptr, event,
         true, "", ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.form);
        // Each factory returns a new object; the unique_ptr frees it at the end of the iteration.
        std::unique_ptr<agentdata__AgentActivityEvent> made(c.make());
        EXPECT_EQ(made->soap, c.ctx);
        EXPECT_EQ(made->eventValue, c.event);
        EXPECT_EQ(made->name, c.name);
        EXPECT_EQ(made->instance, c.instance);
        EXPECT_TRUE(made->event.empty());
        EXPECT_TRUE(made->parameters.empty());
        // Without a context there is nothing to write through, so those cases stop after the field
        // checks.
        if (!c.ctx)
            continue;
        // The time shows in what is written; without one nothing is written.
        std::ostringstream out;
        // The stream points at a local buffer and is detached again before that buffer goes out of
        // scope.
        ctx->os = &out;
        ASSERT_EQ(soap_begin_send(ctx), SOAP_OK);
        const int rc = made->soap_put(ctx, "AgentActivityEvent", nullptr);
        soap_end_send(ctx);
        ctx->os = nullptr;
        // An untimed event makes soap_put return an error, because the time is required for the
        // event to be written.
        if (c.timed)
        {
            EXPECT_EQ(rc, SOAP_OK);
            EXPECT_NE(out.str().find("2026-12-14T"), std::string::npos) << out.str();
        }
        else
            EXPECT_NE(rc, SOAP_OK);
        // soap_put leaves its failure in ctx->error; clearing it keeps one case's failure from
        // affecting the next case's write.
        ctx->error = SOAP_OK;
    }
    // The time is the event's own copy.
    agentdata__AgentActivityEvent copy(ctx, event, &when);
    // Changing the caller's isotime after construction must not show in the written event, which
    // proves that init copied it.
    when.year = 1999;
    std::ostringstream out;
    ctx->os = &out;
    soap_begin_send(ctx);
    EXPECT_EQ(copy.soap_put(ctx, "AgentActivityEvent", nullptr), SOAP_OK);
    soap_end_send(ctx);
    ctx->os = nullptr;
    EXPECT_NE(out.str().find("2026-12-14T"), std::string::npos);
}

}  // namespace
