/*
 * Converts RSA private keys and X.509 certificates between OpenSSL objects and the DER bytes held
 * in gSOAP base64 blobs, and makes the agent's RSA key and self-signed certificate. The encoders
 * go through StoreDer, which measures the DER length, encodes into a SecretBuffer and hands the
 * bytes to StoreBytes. StoreBytes copies them into context memory and only then drops the blob's
 * old buffer. The decoders read the blob's bytes back with the d2i functions. Conversion failures
 * throw the int -1 after clearing the OpenSSL error queue, while the two generators return null
 * and clear the queue instead.
 */
#include "agent/certificate_helper.h"

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

namespace ssl {

namespace {

// Encoded key bytes, wiped when released.
class SecretBuffer
{
public:
    explicit SecretBuffer(size_t n) : bytes_(n) {}
    // The wipe runs on every exit from StoreDer, a throw included, so the intermediate DER copy of
    // a private key is not left in freed heap memory.
    ~SecretBuffer() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    // Copying is disabled so the bytes have exactly one owner, and only that owner wipes them.
    SecretBuffer(const SecretBuffer &) = delete;
    SecretBuffer &operator=(const SecretBuffer &) = delete;
    unsigned char *data() { return bytes_.data(); }

private:
    std::vector<unsigned char> bytes_;
};

// Later callers read the error queue for their own failures.
[[noreturn]] void Fail()
{
    ERR_clear_error();
    throw -1;
}

bool IsRsa(const EVP_PKEY *key)
{
    // A null key gives false, so callers throw instead of handing null to OpenSSL.
    return key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA;
}

}  // namespace

// The DER form of object into blob; secret forms are wiped wherever they
// were held.
template <class T>
static int StoreDer(const T *object, int (*encode)(const T *, unsigned char **), xsd__base64Binary &blob, bool secret)
{
    // A call with a null output pointer only measures, returning the length the real encoding will
    // need.
    const int length = encode(object, nullptr);
    if (length <= 0)
        Fail();
    SecretBuffer der(static_cast<size_t>(length));
    // i2d advances the pointer it is given past the written bytes, so it gets a copy while
    // der.data() still marks the start.
    unsigned char *out = der.data();
    // The second encoding must produce exactly the measured length, or the buffer would be under-
    // or over-filled.
    if (encode(object, &out) != length)
        Fail();
    // secret doubles as wipeOld, so a key blob's previous bytes are wiped as well as the temporary
    // copy.
    return StoreBytes(der.data(), length, blob, secret);
}

int StoreBytes(const unsigned char *bytes, int length, xsd__base64Binary &blob, bool wipeOld)
{
    // A non-positive length or a blob without a context is rejected before the blob is touched.
    if (length <= 0 || !blob.soap)
        throw -1;
    // The new buffer is taken before the old one goes, so a failure leaves
    // the blob as it was.
    auto *fresh = static_cast<unsigned char *>(soap_malloc(blob.soap, static_cast<size_t>(length)));
    if (!fresh)
        throw -1;
    std::memcpy(fresh, bytes, static_cast<size_t>(length));
    // An empty blob has nothing to release; an old buffer is wiped before it is deallocated only
    // when wipeOld is set.
    if (blob.__ptr && blob.__size > 0)
    {
        if (wipeOld)
            OPENSSL_cleanse(blob.__ptr, static_cast<size_t>(blob.__size));
        soap_dealloc(blob.soap, blob.__ptr);  // as xsd__base64Binary::resize
    }
    blob.__ptr = fresh;
    blob.__size = length;
    return length;
}

EVP_PKEY *generatersaprivatekey()
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY *key = nullptr;
    BIGNUM *exponent = BN_new();
    // The chain stops at the first failing step, and exponent and ctx are freed on both paths;
    // set1 gives the context its own copy of the exponent.
    const bool made = ctx && exponent && BN_set_word(exponent, RSA_F4) == 1 && EVP_PKEY_keygen_init(ctx) == 1 &&
                      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 4096) == 1 &&
                      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, exponent) == 1 && EVP_PKEY_keygen(ctx, &key) == 1;
    BN_free(exponent);
    EVP_PKEY_CTX_free(ctx);
    if (!made)
    {
        EVP_PKEY_free(key);
        ERR_clear_error();
        return nullptr;
    }
    return key;
}

bool rand_serial(BIGNUM *number, ASN1_INTEGER *target)
{
    // Without a caller's BIGNUM a temporary one is used and freed below, while a caller's number
    // keeps the random value.
    BIGNUM *bits = number ? number : BN_new();
    // 64 bits with the top bit forced give values from 2^63 to 2^64 - 1, so every serial is
    // positive and exactly eight bytes long.
    bool ok = bits && BN_rand(bits, 64, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1;
    if (ok && target)
        ok = BN_to_ASN1_INTEGER(bits, target) != nullptr;
    if (!number)
        BN_free(bits);
    return ok;
}

X509 *generatecertificate(EVP_PKEY *key)
{
    // owned frees the key on every return; X509_set_pubkey takes its own reference, so the
    // returned certificate does not depend on it.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(key, EVP_PKEY_free);
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> name(X509_NAME_new(), X509_NAME_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    static const unsigned char kCommonName[] = "Norvastel";
    // One name serves as both subject and issuer, which makes the certificate self-signed;
    // X509_sign returns the signature size, so success means a value above zero.
    const bool ok =
        IsRsa(key) && name && certificate &&
        X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_ASC, kCommonName, -1, -1, 0) == 1 &&
        X509_set_version(certificate.get(), X509_VERSION_3) == 1 &&
        rand_serial(nullptr, X509_get_serialNumber(certificate.get())) &&
        X509_set_issuer_name(certificate.get(), name.get()) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400000L) != nullptr &&
        X509_set_subject_name(certificate.get(), name.get()) == 1 && X509_set_pubkey(certificate.get(), key) == 1 &&
        X509_sign(certificate.get(), key, EVP_sha256()) > 0;
    if (!ok)
    {
        ERR_clear_error();
        return nullptr;
    }
    // Ownership of the certificate passes to the caller, while the name is freed here.
    return certificate.release();
}

int RSAToBase64(EVP_PKEY *key, xsd__base64Binary &blob)
{
    if (!IsRsa(key))
        throw -1;
    // For an RSA key the type-specific form is the PKCS #1 structure.
    return StoreDer<EVP_PKEY>(key, i2d_PrivateKey, blob, true);
}

EVP_PKEY *Base64ToRSA(const xsd__base64Binary &blob)
{
    if (!blob.location() || blob.size() <= 0)
        throw -1;
    const unsigned char *in = blob.location();
    EVP_PKEY *key = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &in, blob.size());
    if (!key)
        Fail();
    return key;
}

int X509ToBase64(X509 *certificate, xsd__base64Binary &blob)
{
    if (!certificate)
        throw -1;
    return StoreDer<X509>(certificate, i2d_X509, blob, false);
}

X509 *Base64ToX509(const xsd__base64Binary &blob)
{
    if (!blob.location() || blob.size() <= 0)
        throw -1;
    const unsigned char *in = blob.location();
    X509 *certificate = d2i_X509(nullptr, &in, blob.size());
    if (!certificate)
        Fail();
    return certificate;
}

}  // namespace ssl
