#include "soap/reader_limits.h"

#include <new>

namespace soap_limits {
namespace {

const char kGuardId[] = "agent-no-dtd";

struct DtdGuard
{
    int (*chained)(struct soap *, const char *, size_t) = nullptr;
    int (*chained_init)(struct soap *) = nullptr;
    char tail[2] = {0, 0};  // last two bytes seen, across buffer boundaries
};

DtdGuard *Guard(struct soap *ctx)
{
    return static_cast<DtdGuard *>(soap_lookup_plugin(ctx, kGuardId));
}

bool Declares(char a, char b, char c)
{
    return a == '<' && b == '!' && (c == 'D' || c == 'E');
}

int InitRecv(struct soap *ctx)
{
    DtdGuard *g = Guard(ctx);
    if (!g)
        return SOAP_OK;
    g->tail[0] = g->tail[1] = 0;
    return g->chained_init ? g->chained_init(ctx) : SOAP_OK;
}

// Sees the received bytes after decompression, before the parser does.
int PrepareRecv(struct soap *ctx, const char *buf, size_t len)
{
    DtdGuard *g = Guard(ctx);
    if (!g)
        return SOAP_OK;
    char a = g->tail[0], b = g->tail[1];
    for (size_t i = 0; i < len; ++i)
    {
        if (Declares(a, b, buf[i]))
            return ctx->error = SOAP_SYNTAX_ERROR;
        a = b;
        b = buf[i];
    }
    g->tail[0] = a;
    g->tail[1] = b;
    return g->chained ? g->chained(ctx, buf, len) : SOAP_OK;
}

void DeleteGuard(struct soap *, struct soap_plugin *p)
{
    delete static_cast<DtdGuard *>(p->data);
}

int CopyGuard(struct soap *, struct soap_plugin *dst, struct soap_plugin *src)
{
    dst->data = new (std::nothrow) DtdGuard(*static_cast<DtdGuard *>(src->data));
    return dst->data ? SOAP_OK : SOAP_EOM;
}

int CreateGuard(struct soap *ctx, struct soap_plugin *p, void *)
{
    auto *g = new (std::nothrow) DtdGuard;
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

void apply(struct soap *ctx, std::uint64_t max_message_length)
{
    ctx->maxlevel = kMaxDepth;
    ctx->maxlength = kMaxTextLength;
    ctx->recv_maxlength = max_message_length;
    if (!Guard(ctx))
        soap_register_plugin(ctx, CreateGuard);
}

}  // namespace soap_limits
