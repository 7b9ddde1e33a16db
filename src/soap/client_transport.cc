#include "soap/client_transport.h"

#include <openssl/err.h>

#include "soap/plugin_state.h"
#include "soap/tls_peer.h"

namespace soap_client {
namespace {

struct Transport
{
    static constexpr const char kId[] = "agent-client-transport";
    SOAP_SOCKET (*chained_open)(struct soap *, const char *, const char *, int) = nullptr;
    int (*chained_post)(struct soap *, const char *, const char *, int, const char *, const char *,
                        ULONG64) = nullptr;
    int (*chained_prepare)(struct soap *, const char *, size_t) = nullptr;
    int (*chained_prepare_init)(struct soap *) = nullptr;
    // Continuation bytes still expected by the UTF-8 sequence being sent, and
    // the bounds of the next one (they exclude overlong forms, surrogates
    // and values past U+10FFFF).
    unsigned char pending = 0;
    unsigned char next_low = 0x80, next_high = 0xBF;
};

Transport *Find(struct soap *ctx)
{
    return soap_plugin_state::Find<Transport>(ctx);
}

bool Secure(const char *endpoint)
{
    return endpoint && soap_tag_cmp(endpoint, "https:*") == 0;
}

// The host is named to OpenSSL before the handshake, so a certificate that
// does not name it ends the handshake; the finished handshake is checked
// again before the runtime may send anything.
SOAP_SOCKET Open(struct soap *ctx, const char *endpoint, const char *host, int port)
{
    Transport *t = Find(ctx);
    if (!t)
    {
        soap_set_receiver_error(ctx, "TLS: the transport hooks are missing", nullptr, SOAP_SSL_ERROR);
        return SOAP_INVALID_SOCKET;
    }
    const bool secure = Secure(endpoint) && ctx->ctx;
    if (secure)
    {
        if (!ctx->ssl)
            ctx->ssl = SSL_new(ctx->ctx);
        if (!ctx->ssl || !tls_peer::ExpectPeer(ctx->ssl, host))
        {
            ERR_clear_error();
            soap_set_sender_error(ctx, "TLS: cannot check the server's host name", nullptr, SOAP_SSL_ERROR);
            return SOAP_INVALID_SOCKET;
        }
    }
    const SOAP_SOCKET fd = t->chained_open(ctx, endpoint, host, port);
    if (secure && soap_valid_socket(fd) && (!ctx->ssl || !tls_peer::PeerNames(ctx->ssl, host)))
    {
        ctx->fclosesocket(ctx, fd);
        ctx->socket = SOAP_INVALID_SOCKET;
        soap_set_sender_error(ctx, "TLS: the server's certificate does not name its host", nullptr, SOAP_SSL_ERROR);
        return SOAP_INVALID_SOCKET;
    }
    return fd;
}

// The request carries no cookie: those a server set are dropped first.
int Post(struct soap *ctx, const char *endpoint, const char *host, int port, const char *path, const char *action,
         ULONG64 count)
{
    soap_free_cookies(ctx);
    Transport *t = Find(ctx);
    return t ? t->chained_post(ctx, endpoint, host, port, path, action, count) : (ctx->error = SOAP_EOF);
}

// One byte of outgoing text; false when it cannot be part of UTF-8.
bool Utf8Step(Transport &t, unsigned char c)
{
    if (t.pending)
    {
        if (c < t.next_low || c > t.next_high)
            return false;
        --t.pending;
        t.next_low = 0x80;
        t.next_high = 0xBF;
        return true;
    }
    if (c < 0x80)
        return true;
    if (c < 0xC2 || c > 0xF4)
        return false;
    t.pending = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    t.next_low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    t.next_high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    return true;
}

int PrepareSendInit(struct soap *ctx)
{
    Transport *t = Find(ctx);
    if (!t)
        return SOAP_OK;
    t->pending = 0;
    t->next_low = 0x80;
    t->next_high = 0xBF;
    return t->chained_prepare_init ? t->chained_prepare_init(ctx) : SOAP_OK;
}

// In the string mode the runtime sends text bytes as they are: text that is
// not UTF-8 would make the message ill-formed, so it is refused. The counting
// pass sees the whole message before a connection is made. Only messages for
// the network are checked (no output stream): documents written to a stream
// keep what their writer gives.
int PrepareSend(struct soap *ctx, const char *buf, size_t len)
{
    Transport *t = Find(ctx);
    if (!t)
        return SOAP_OK;
    if ((ctx->mode & SOAP_C_UTFSTRING) && !ctx->os)
    {
        for (size_t i = 0; i < len; ++i)
        {
            if (!Utf8Step(*t, static_cast<unsigned char>(buf[i])))
                return soap_set_sender_error(ctx, "the request holds text that is not valid UTF-8", nullptr,
                                             SOAP_UTF_ERROR);
        }
    }
    return t->chained_prepare ? t->chained_prepare(ctx, buf, len) : SOAP_OK;
}

void KeepRuntimeHooks(struct soap *ctx, Transport &t)
{
    t.chained_open = ctx->fopen;
    t.chained_post = ctx->fpost;
    t.chained_prepare = ctx->fpreparesend;
    t.chained_prepare_init = ctx->fprepareinitsend;
}

// The runtime's own members are kept once, before either is replaced.
int Hook(struct soap *ctx)
{
    return soap_plugin_state::Attach<Transport>(ctx, KeepRuntimeHooks) ? SOAP_OK : SOAP_EOM;
}

}  // namespace

void apply(struct soap *ctx)
{
    ctx->connect_timeout = kConnectTimeout;
    ctx->send_timeout = ctx->recv_timeout = kSocketTimeout;
    ctx->transfer_timeout = kTransferTimeout;
    soap_free_cookies(ctx);
    if (Hook(ctx) == SOAP_OK)
    {
        ctx->fpost = Post;
        ctx->fpreparesend = PrepareSend;
        ctx->fprepareinitsend = PrepareSendInit;
    }
}

int use_tls(struct soap *ctx, const char *ca_file, const char *key_file, const char *password)
{
    if (Hook(ctx) != SOAP_OK)
        return ctx->error = SOAP_EOM;
    ctx->fopen = Open;
    const bool own_store = ca_file && *ca_file;
    // The runtime's own host comparison is replaced by OpenSSL's (see Open).
    unsigned short flags = SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION | SOAP_SSL_SKIP_HOST_CHECK | SOAP_TLSv1_2 | SOAP_TLSv1_3;
    if (own_store)
        flags |= SOAP_SSL_NO_DEFAULT_CA_PATH;
    if (soap_ssl_client_context(ctx, flags, key_file, password, own_store ? ca_file : nullptr, nullptr, nullptr) !=
        SOAP_OK)
        return ctx->error ? ctx->error : (ctx->error = SOAP_SSL_ERROR);
    if (!ctx->ctx || !tls_peer::Configure(ctx->ctx, own_store ? ca_file : nullptr))
    {
        ERR_clear_error();
        return soap_set_sender_error(ctx, "TLS: cannot load the trusted certificates", nullptr, SOAP_SSL_ERROR);
    }
    return SOAP_OK;
}

}  // namespace soap_client
