/*
 * Tests that certificates survive a round trip through base64 blobs, and that failures throw -1
 * and leave the blob as it was. Each test makes its own gSOAP context, its own EC-keyed
 * certificate and its DER bytes taken directly from OpenSSL to compare against.
 */
#include "agent/certificate_helper.h"

#include <gtest/gtest.h>

#include <openssl/ec.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Owns one gSOAP context for a test; blob buffers allocated from it are released in the
// destructor.
struct Context
{
    struct soap *ctx = soap_new();
    ~Context()
    {
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    }
};

// A small self-signed certificate made with the OpenSSL API (an EC key keeps
// it fast; the conversions do not look at the key type).
std::unique_ptr<X509, decltype(&X509_free)> MakeCertificate()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();
    // Version 2 is the zero-based value for X.509 v3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 42);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    EVP_PKEY_free(key);
    return {cert, X509_free};
}

std::vector<unsigned char> Der(X509 *cert)
{
    // With a null output pointer, i2d_X509 allocates the buffer itself, which is why it is
    // released with OPENSSL_free.
    unsigned char *bytes = nullptr;
    const int n = i2d_X509(cert, &bytes);
    std::vector<unsigned char> der(bytes, bytes + n);
    OPENSSL_free(bytes);
    return der;
}

std::vector<unsigned char> Bytes(const xsd__base64Binary &blob)
{
    return {blob.location(), blob.location() + blob.size()};
}

TEST(CertificateBlobs, StoreAndReadBack)
{
    Context c;
    auto cert = MakeCertificate();
    xsd__base64Binary blob(c.ctx, 0);
    const std::vector<unsigned char> der = Der(cert.get());
    ASSERT_EQ(ssl::X509ToBase64(cert.get(), blob), static_cast<int>(der.size()));
    EXPECT_EQ(Bytes(blob), der);

    std::unique_ptr<X509, decltype(&X509_free)> back(ssl::Base64ToX509(blob), X509_free);
    ASSERT_NE(back, nullptr);
    // Both a field comparison and the re-encoded DER must match the original.
    EXPECT_EQ(X509_cmp(back.get(), cert.get()), 0);
    EXPECT_EQ(Der(back.get()), der);

    // The second certificate replaces the first whole.
    auto other = MakeCertificate();
    ssl::X509ToBase64(other.get(), blob);
    // A second certificate must replace the stored bytes whole, with none of the first left
    // behind.
    EXPECT_EQ(Bytes(blob), Der(other.get()));
}

TEST(CertificateBlobs, FailuresThrowMinusOneAndLeaveTheBlob)
{
    Context c;
    auto cert = MakeCertificate();
    xsd__base64Binary blob(c.ctx, 0);
    ssl::X509ToBase64(cert.get(), blob);
    const std::vector<unsigned char> before = Bytes(blob);

    // A null certificate throws before the blob is touched, so the earlier bytes remain.
    EXPECT_THROW(ssl::X509ToBase64(nullptr, blob), int);
    EXPECT_EQ(Bytes(blob), before);

    xsd__base64Binary noContext;
    try
    {
        ssl::X509ToBase64(cert.get(), noContext);
        ADD_FAILURE() << "a blob without a context took the certificate";
    }
    catch (int code)
    {
        EXPECT_EQ(code, -1);
    }
    // A blob with no context cannot receive bytes, and it stays empty after the throw.
    EXPECT_EQ(noContext.size(), 0);

    const unsigned char garbage[] = {0x30, 0x82, 0x7f};
    xsd__base64Binary three(c.ctx, 3);
    std::memcpy(three.location(), garbage, 3);
    xsd__base64Binary truncated(c.ctx, 0);
    truncated.init(blob);
    truncated.__size /= 2;
    // Three inputs: a blob with no bytes, three bytes that are not a certificate, and only half of
    // a valid DER encoding; each must throw -1 rather than decode.
    for (const xsd__base64Binary *input : {&noContext, &three, &truncated})
    {
        try
        {
            X509 *decoded = ssl::Base64ToX509(*input);
            X509_free(decoded);
            ADD_FAILURE() << "decoded " << input->size() << " bytes";
        }
        catch (int code)
        {
            EXPECT_EQ(code, -1);
        }
    }
}

}  // namespace
