/*
 * Installs, as a context plugin, a guard that counts the literal "href" in every buffer the
 * context receives and fails the read with SOAP_LENGTH once the count times the bytes received
 * exceeds a budget. CreateGuard puts PrepareRecv and InitRecv into the context's receive hooks and
 * keeps the hooks they replace, so those still run after the guard's own work. InitRecv zeroes the
 * counts at the start of each receive. apply sets the reader bounds first, then registers the
 * guard, or only changes the budget of one already registered.
 */
#include "schema/data_limits.h"

#include <cstring>
#include <new>

namespace data_limits {
namespace {

const char kGuardId[] = "agent-reference-budget";
const char kHref[] = "href";
constexpr size_t kHrefLength = sizeof(kHref) - 1;

struct ReferenceGuard
{
    int (*chained)(struct soap *, const char *, size_t) = nullptr;
    int (*chained_init)(struct soap *) = nullptr;
    std::uint64_t budget = kMaxReferenceCopyBytes;
    std::uint64_t bytes = 0;
    std::uint64_t references = 0;
    // Survives between calls, so "hr" at the end of one buffer and "ef" at the start of the next
    // count as one reference.
    size_t matched = 0;  // characters of "href" matched so far, across buffers
};

ReferenceGuard *Guard(struct soap *ctx)
{
    return static_cast<ReferenceGuard *>(soap_lookup_plugin(ctx, kGuardId));
}

int InitRecv(struct soap *ctx)
{
    ReferenceGuard *g = Guard(ctx);
    if (!g)
        return SOAP_OK;
    g->bytes = g->references = 0;
    g->matched = 0;
    return g->chained_init ? g->chained_init(ctx) : SOAP_OK;
}

int PrepareRecv(struct soap *ctx, const char *buf, size_t len)
{
    ReferenceGuard *g = Guard(ctx);
    if (!g)
        return SOAP_OK;
    g->bytes += len;
    for (size_t i = 0; i < len; ++i)
    {
        if (buf[i] == kHref[g->matched])
        {
            if (++g->matched == kHrefLength)
            {
                ++g->references;
                g->matched = 0;
            }
        }
        else
        {
            // In "hhref" the second 'h' fails against 'r' but restarts the match at 1, so the
            // "href" after it still counts.
            g->matched = buf[i] == kHref[0] ? 1 : 0;
        }
    }
    // With no "href" seen the guard sets no limit. Example: 10 references after 700,000 bytes give
    // 7,000,000, under a budget of 16,777,216; 1000 references give 700,000,000, over it.
    if (g->references && g->references * g->bytes > g->budget)
        return ctx->error = SOAP_LENGTH;
    return g->chained ? g->chained(ctx, buf, len) : SOAP_OK;
}

void DeleteGuard(struct soap *, struct soap_plugin *p)
{
    delete static_cast<ReferenceGuard *>(p->data);
}

int CopyGuard(struct soap *, struct soap_plugin *dst, struct soap_plugin *src)
{
    // A copied context gets its own guard, with the same counts, budget and chained hooks.
    dst->data = new (std::nothrow) ReferenceGuard(*static_cast<ReferenceGuard *>(src->data));
    return dst->data ? SOAP_OK : SOAP_EOM;
}

int CreateGuard(struct soap *ctx, struct soap_plugin *p, void *arg)
{
    auto *g = new (std::nothrow) ReferenceGuard;
    if (!g)
        return SOAP_EOM;
    // arg points at apply's parameter and is read only here, during registration.
    g->budget = *static_cast<const std::uint64_t *>(arg);
    g->chained = ctx->fpreparerecv;
    g->chained_init = ctx->fprepareinitrecv;
    p->id = kGuardId;
    p->data = g;
    p->fcopy = CopyGuard;
    p->fdelete = DeleteGuard;
    ctx->fpreparerecv = PrepareRecv;
    ctx->fprepareinitrecv = InitRecv;
    return SOAP_OK;
}

}  // namespace

void apply(struct soap *ctx, std::uint64_t max_message_length, std::uint64_t reference_budget)
{
    soap_limits::apply(ctx, max_message_length);
    // When the guard is already registered, a further call only changes its budget, so one guard
    // stays in the hook chain.
    if (ReferenceGuard *g = Guard(ctx))
        g->budget = reference_budget;
    else
        soap_register_plugin_arg(ctx, CreateGuard, &reference_budget);
}

}  // namespace data_limits
