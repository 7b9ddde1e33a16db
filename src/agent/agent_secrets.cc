// The agent's key pair, self-signed certificate and authentication key in
// the members of its configuration document. Key bytes are wiped from every
// temporary and never traced.
#include <cstdint>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>

#include "agent/certificate_helper.h"
#include "agentbase/exception.h"
#include "encryption/random.h"
#include "platform/trace/trace.h"

namespace {

// Each failure in this file is reported as a traced VAZurarException with code -1.
[[noreturn]] void Unknown()
{
    throw QVTRACE_THROW(zoze::VAZurarException(-1));
}

// An absent or empty blob is refused before decoding. A decoded certificate belongs to the caller.
X509 *Decode(const xsd__base64Binary &blob)
{
    if (!blob.location() || blob.size() <= 0)
        Unknown();
    return ssl::Base64ToX509(blob);  // undecodable bytes: the int -1
}

// Returns the store call's own result on success and turns an int thrown by it into the -1
// exception.
template <class T, class Store>
int Encode(T *object, Store store)
{
    try
    {
        return store(object);
    }
    catch (int)
    {
        Unknown();
    }
}

// 32 bytes from an ISAAC generator seeded with 256 bytes of system
// randomness; the generator is wiped afterwards.
void DrawAuthKey(unsigned char (&key)[32])
{
    auto ctx = std::make_unique<randctx>();
    // The generator state lives on the heap and is zeroed before seeding, so no stale bytes enter
    // randinit.
    std::memset(ctx.get(), 0, sizeof(randctx));
    // The destructor cleanses the state on every exit, including the throw when seeding fails.
    struct Wipe
    {
        randctx *ctx;
        ~Wipe() { OPENSSL_cleanse(ctx, sizeof(randctx)); }
    } wipe{ctx.get()};
    // The 256 bytes fill randrsl, which randinit then uses as its seed because its flag is 1.
    if (!Encryption::generateSeed(reinterpret_cast<unsigned char *>(ctx->randrsl), 256))
        Unknown();
    randinit(ctx.get(), 1);
    // Eight 32-bit words make 32 bytes. Words are taken downwards from randcnt; when it reaches 0,
    // isaac refills the results and the top index RANDSIZ - 1 is taken next.
    for (int i = 0; i < 8; ++i)
    {
        uint32_t word;
        if (ctx->randcnt == 0)
        {
            isaac(ctx.get());
            ctx->randcnt = RANDSIZ - 1;
            word = ctx->randrsl[ctx->randcnt];
        }
        else
        {
            word = ctx->randrsl[--ctx->randcnt];
        }
        // Each word is copied in the machine's byte order.
        std::memcpy(key + 4 * i, &word, sizeof word);
    }
}

}  // namespace

X509 *agentdata__VAZurarConfiguration::ConsoleCertificate()
{
    return Decode(consoleCertificate);
}

// X509ToBase64 rewrites consoleCertificate, and its result is returned.
int agentdata__VAZurarConfiguration::ConsoleCertificate(X509 *certificate)
{
    return Encode(certificate, [this](X509 *c) { return ssl::X509ToBase64(c, consoleCertificate); });
}

X509 *agentdata__VAZurarConfiguration::AgentCertificate()
{
    return Decode(agentCertificate);
}

int agentdata__VAZurarConfiguration::AgentCertificate(X509 *certificate)
{
    return Encode(certificate, [this](X509 *c) { return ssl::X509ToBase64(c, agentCertificate); });
}

// The same checks as Decode, for the RSA key blob.
EVP_PKEY *agentdata__VAZurarConfiguration::PrivateKey()
{
    if (!privateKey.location() || privateKey.size() <= 0)
        Unknown();
    return ssl::Base64ToRSA(privateKey);  // undecodable bytes: the int -1
}

int agentdata__VAZurarConfiguration::PrivateKey(EVP_PKEY *key)
{
    return Encode(key, [this](EVP_PKEY *k) { return ssl::RSAToBase64(k, privateKey); });
}

void agentdata__VAZurarConfiguration::generatePrivateKey()
{
    // The key is freed when this returns, after PrivateKey has encoded it into privateKey, or when
    // that throws.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(ssl::generatersaprivatekey(), EVP_PKEY_free);
    if (!key)
        Unknown();
    PrivateKey(key.get());
}

// Needs privateKey to be set already. An empty blob and an int thrown for undecodable bytes both
// end as the -1 exception.
int agentdata__VAZurarConfiguration::generateCertificate()
{
    EVP_PKEY *key = nullptr;
    try
    {
        key = PrivateKey();
    }
    catch (int)
    {
        Unknown();
    }
    // The certificate object is freed on return, so only the encoded blob keeps it.
    std::unique_ptr<X509, decltype(&X509_free)> certificate(ssl::generatecertificate(key), X509_free);
    if (!certificate)
        Unknown();
    // Answers what X509ToBase64 answers.
    return AgentCertificate(certificate.get());
}

void agentdata__VAZurarConfiguration::generateAuthKey()
{
    // The destructor below cleanses the stack copy on every exit, including a throw while drawing
    // or storing.
    unsigned char key[32];
    struct Wipe
    {
        unsigned char *bytes;
        ~Wipe() { OPENSSL_cleanse(bytes, 32); }
    } wipe{key};
    DrawAuthKey(key);
    // The test shows that a document without a context is refused here with -1.
    Encode(key, [this](unsigned char *k) { return ssl::StoreBytes(k, 32, authKey, true); });
}

// All three are made in a scratch document first and stored only when every
// one succeeded, so a failure never leaves a key without its certificate.
void agentdata__VAZurarConfiguration::generateSecrets()
{
    // Without a context there is nowhere to allocate the new buffers.
    if (!soap)
        Unknown();
    // fresh shares this document's context, and Wipe cleanses its key and auth blobs whether the
    // moves happen or not.
    agentdata__VAZurarConfiguration fresh(soap, nullptr);
    struct Wipe
    {
        agentdata__VAZurarConfiguration &c;
        ~Wipe()
        {
            for (xsd__base64Binary *blob : {&c.privateKey, &c.authKey})
                if (blob->location())
                    OPENSSL_cleanse(blob->location(), static_cast<size_t>(blob->size()));
        }
    } wipe{fresh};
    fresh.generatePrivateKey();
    fresh.generateCertificate();
    fresh.generateAuthKey();
    // Every new buffer is taken before any blob changes.
    struct Move
    {
        xsd__base64Binary &from, &to;
        bool secret;
        unsigned char *bytes;
    } moves[] = {{fresh.privateKey, privateKey, true, nullptr},
                 {fresh.agentCertificate, agentCertificate, false, nullptr},
                 {fresh.authKey, authKey, true, nullptr}};
    // Every target buffer is allocated before any blob is touched, so a failed allocation throws
    // with all three blobs of this document unchanged.
    for (Move &m : moves)
    {
        m.bytes = static_cast<unsigned char *>(soap_malloc(soap, static_cast<size_t>(m.from.size())));
        if (!m.bytes)
            Unknown();
    }
    // This loop cannot fail. Each target's old secret bytes are cleansed and freed with the
    // context that owns them, and the blob then points at its copy. Old certificate bytes are
    // freed but not cleansed.
    for (Move &m : moves)
    {
        std::memcpy(m.bytes, m.from.location(), static_cast<size_t>(m.from.size()));
        if (m.to.location() && m.secret)
            OPENSSL_cleanse(m.to.location(), static_cast<size_t>(m.to.size()));
        if (m.to.location())
            soap_dealloc(m.to.soap, m.to.__ptr);
        m.to.__ptr = m.bytes;
        m.to.__size = m.from.size();
        m.to.soap = soap;
    }
}
