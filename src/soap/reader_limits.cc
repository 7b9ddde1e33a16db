#include "soap/reader_limits.h"

#include <new>

namespace soap_limits {
namespace {

const char kGuardId[] = "agent-reader-guard";
// Every reference attribute ends in "ref": "href" (SOAP 1.1), "SOAP-ENC:ref"
// under any prefix (SOAP 1.2) and "ref" (graph mode).
const char kRef[] = "ref";
constexpr size_t kRefLength = sizeof(kRef) - 1;

// Watches the received bytes, after decompression and before the parser
// sees them: refuses declarations and counts references.
struct Guard
{
    int (*chained)(struct soap *, const char *, size_t) = nullptr;
    int (*chained_init)(struct soap *) = nullptr;
    char tail[2] = {0, 0};  // last two bytes seen, across buffer boundaries
    std::uint64_t reference_budget = 0;  // 0: references are not bounded
    std::uint64_t bytes = 0;
    std::uint64_t references = 0;
    size_t matched = 0;  // characters of "ref" matched so far, across buffers
};

Guard *Find(struct soap *ctx)
{
    return static_cast<Guard *>(soap_lookup_plugin(ctx, kGuardId));
}

bool Declares(char a, char b, char c)
{
    return a == '<' && b == '!' && (c == 'D' || c == 'E');
}

int InitRecv(struct soap *ctx)
{
    Guard *g = Find(ctx);
    if (!g)
        return SOAP_OK;
    g->tail[0] = g->tail[1] = 0;
    g->bytes = g->references = 0;
    g->matched = 0;
    return g->chained_init ? g->chained_init(ctx) : SOAP_OK;
}

int PrepareRecv(struct soap *ctx, const char *buf, size_t len)
{
    Guard *g = Find(ctx);
    if (!g)
        return SOAP_OK;
    char a = g->tail[0], b = g->tail[1];
    for (size_t i = 0; i < len; ++i)
    {
        const char c = buf[i];
        if (Declares(a, b, c))
            return ctx->error = SOAP_SYNTAX_ERROR;
        a = b;
        b = c;
        if (g->matched == kRefLength)
        {
            // An attribute name when '=' follows, after blanks perhaps.
            if (static_cast<unsigned char>(c) <= ' ')
                continue;
            g->matched = 0;
            if (c == '=')
            {
                ++g->references;
                continue;
            }
        }
        if (c == kRef[g->matched])
            ++g->matched;
        else
            g->matched = c == kRef[0] ? 1 : 0;
    }
    g->tail[0] = a;
    g->tail[1] = b;
    // Every reference copies at most the whole message when receiving ends.
    g->bytes += len;
    if (g->reference_budget && g->references && g->references * g->bytes > g->reference_budget)
        return ctx->error = SOAP_LENGTH;
    return g->chained ? g->chained(ctx, buf, len) : SOAP_OK;
}

void DeleteGuard(struct soap *, struct soap_plugin *p)
{
    delete static_cast<Guard *>(p->data);
}

int CopyGuard(struct soap *, struct soap_plugin *dst, struct soap_plugin *src)
{
    dst->data = new (std::nothrow) Guard(*static_cast<Guard *>(src->data));
    return dst->data ? SOAP_OK : SOAP_EOM;
}

int CreateGuard(struct soap *ctx, struct soap_plugin *p, void *)
{
    auto *g = new (std::nothrow) Guard;
    if (!g)
        return SOAP_EOM;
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
    ctx->maxlevel = kMaxDepth;
    ctx->maxlength = kMaxTextLength;
    ctx->recv_maxlength = max_message_length;
    Guard *g = Find(ctx);
    if (!g && soap_register_plugin(ctx, CreateGuard) == SOAP_OK)
        g = Find(ctx);
    if (g)
        g->reference_budget = reference_budget;
}

}  // namespace soap_limits
