// Certificates in the blobs of the management-server record, the certificate
// request and the registration record: stored and read back with the same
// DER bytes, written as their base64 text, and the throws of empty, garbage
// and context-less blobs.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agentbase/exception.h"
#include "dataH.h"
#include "diduH.h"
#include "platform/vault/test_keys_test.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;
using schema_test::ReadNew;
using schema_test::WriteOk;

// Every context in this file is built with the same mode, so writing and reading agree on tree
// form and UTF-8 strings.
constexpr int kMode = SOAP_XML_TREE | SOAP_C_UTFSTRING;

using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// The self-signed test certificate, made with OpenSSL by the vault test keys.
Cert SelfSigned()
{
    // Failures are only recorded here and the function still returns, possibly an empty Cert; the
    // callers' ASSERT_TRUE stops the test in that case.
    const std::string path = vaulttest::Keys() + "/self.pem";
    FILE *f = std::fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path;
    X509 *cert = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f)
        std::fclose(f);
    EXPECT_NE(cert, nullptr);
    return Cert(cert, X509_free);
}

std::vector<unsigned char> Der(X509 *cert)
{
    // i2d_X509 allocates the buffer because bytes starts null. A negative length gives an empty
    // vector, and OPENSSL_free runs either way.
    unsigned char *bytes = nullptr;
    const int n = i2d_X509(cert, &bytes);
    std::vector<unsigned char> der(bytes, bytes + (n > 0 ? n : 0));
    OPENSSL_free(bytes);
    return der;
}

std::vector<unsigned char> Bytes(const xsd__base64Binary &blob)
{
    // A blob with no buffer reads as empty whatever its size says.
    return std::vector<unsigned char>(blob.__ptr, blob.__ptr + (blob.__ptr ? blob.__size : 0));
}

std::string Base64(const std::vector<unsigned char> &der)
{
    // Four characters per started group of three bytes, plus room for the terminator
    // EVP_EncodeBlock writes. Its return value, the length without the terminator, then trims the
    // string. For 5 bytes: 4*((5+2)/3)+1 = 9, trimmed to 8.
    std::string text(4 * ((der.size() + 2) / 3) + 1, '\0');
    text.resize(static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()), der.data(),
                                                    static_cast<int>(der.size()))));
    return text;
}

// Stores the certificate twice (the second replaces the bytes), then fails
// to store none, which leaves them.
template <class T>
void CheckSetter(const char *name, T &object, X509 *cert, const std::vector<unsigned char> &der)
{
    SCOPED_TRACE(name);
    for (int round = 0; round < 2; ++round)
    {
        // On both rounds the setter returns the DER length, the blob holds exactly those bytes,
        // and the blob shares the object's context.
        EXPECT_EQ(object.Certificate(cert), static_cast<int>(der.size()));
        EXPECT_EQ(Bytes(object.certificate), der);
        EXPECT_EQ(object.certificate.soap, object.soap);
    }
    try
    {
        object.Certificate(nullptr);
        ADD_FAILURE() << "no throw";
    }
    catch (int e)
    {
        EXPECT_EQ(e, -1);
    }
    EXPECT_EQ(Bytes(object.certificate), der);
}

TEST(Certificates, StoredAsDerBytesAndTheCallerKeepsTheCertificate)
{
    Cert cert = SelfSigned();
    ASSERT_TRUE(cert);
    const std::vector<unsigned char> der = Der(cert.get());
    ASSERT_FALSE(der.empty());
    Context c(kMode);
    // certificateChanged starts both false and true, to show that storing a certificate leaves it
    // unchanged.
    for (bool changed : {false, true})
    {
        agentdata__AMPServer server;
        server.soap_default(c.ctx);
        server.certificateChanged = changed;
        CheckSetter("AMPServer", server, cert.get(), der);
        EXPECT_EQ(server.certificateChanged, changed);
    }
    agentdata__UpdateAgentCertificateRequest request;
    request.soap_default(c.ctx);
    CheckSetter("UpdateAgentCertificateRequest", request, cert.get(), der);
    didu__UserAgentRegistration registration;
    registration.soap_default(c.ctx);
    CheckSetter("UserAgentRegistration", registration, cert.get(), der);
    EXPECT_EQ(Der(cert.get()), der);  // still the caller's, still whole
}

TEST(Certificates, ReadBackFromTheWire)
{
    Cert cert = SelfSigned();
    ASSERT_TRUE(cert);
    const std::vector<unsigned char> der = Der(cert.get());
    std::string xml;
    {
        Context c(kMode);
        agentdata__AMPServer server;
        server.soap_default(c.ctx);
        ASSERT_EQ(server.Certificate(cert.get()), static_cast<int>(der.size()));
        // Reading yields a new certificate that the caller frees, hence the unique_ptr with
        // X509_free.
        std::unique_ptr<X509, decltype(&X509_free)> back(server.Certificate(), X509_free);
        ASSERT_TRUE(back);
        EXPECT_EQ(Der(back.get()), der);
        // The context ends with this block, so the XML is kept as text and read below on a fresh
        // context.
        xml = WriteOk(c.ctx, server, "server");
    }
    // The element holds exactly the standard base64 text of the DER bytes.
    EXPECT_NE(xml.find("<agentdata:certificate>" + Base64(der) + "</agentdata:certificate>"), std::string::npos)
        << xml;

    // A fresh object read from the text gives the same certificate.
    Context c(kMode);
    agentdata__AMPServer *read = ReadNew<agentdata__AMPServer>(c.ctx, soap_get_agentdata__AMPServer, xml);
    ASSERT_NE(read, nullptr);
    std::unique_ptr<X509, decltype(&X509_free)> again(read->Certificate(), X509_free);
    ASSERT_TRUE(again);
    EXPECT_EQ(Der(again.get()), der);

    // The registration record stores the certificate read back from XML and reads it once more, so
    // the same bytes pass through all three steps.
    didu__UserAgentRegistration registration;
    registration.soap_default(c.ctx);
    ASSERT_EQ(registration.Certificate(again.get()), static_cast<int>(der.size()));
    std::unique_ptr<X509, decltype(&X509_free)> third(registration.Certificate(), X509_free);
    ASSERT_TRUE(third);
    EXPECT_EQ(Der(third.get()), der);
}

// Turns the outcome into text, so one EXPECT_EQ checks both the kind and the code of a throw. A
// certificate that does come back is freed.
template <class F>
std::string Thrown(F f)
{
    try
    {
        X509 *cert = f();
        X509_free(cert);
        return "nothing";
    }
    catch (const zoze::VAZurarException &e)
    {
        return "exception " + std::to_string(e.code);
    }
    catch (int e)
    {
        return "int " + std::to_string(e);
    }
}

TEST(Certificates, EmptyAndGarbageBlobs)
{
    Context c(kMode);
    agentdata__AMPServer server;
    server.soap_default(c.ctx);
    didu__UserAgentRegistration registration;
    registration.soap_default(c.ctx);
    // An empty blob throws VAZurarException -1 on the server record but a bare int -1 on the
    // registration record. A server record without a context behaves like an empty one.
    EXPECT_EQ(Thrown([&] { return server.Certificate(); }), "exception -1");
    EXPECT_EQ(Thrown([&] { return registration.Certificate(); }), "int -1");
    EXPECT_EQ(Thrown([] { return agentdata__AMPServer().Certificate(); }), "exception -1");

    for (xsd__base64Binary *blob : {&server.certificate, &registration.certificate})
    {
        // Five bytes that are not DER make both readers throw int -1, the server record included.
        // So a failed parse throws int, not the exception.
        blob->resize(5);
        for (int i = 0; i < 5; ++i)
            blob->__ptr[i] = static_cast<unsigned char>(0x30 + i);
    }
    EXPECT_EQ(Thrown([&] { return server.Certificate(); }), "int -1");
    EXPECT_EQ(Thrown([&] { return registration.Certificate(); }), "int -1");
}

TEST(Certificates, ABlobWithoutAContextHoldsNoBytes)
{
    Cert cert = SelfSigned();
    ASSERT_TRUE(cert);
    agentdata__AMPServer server;
    agentdata__UpdateAgentCertificateRequest request;
    // Without soap_default the blobs have no context: storing throws int -1 and both blobs stay
    // empty.
    for (const std::function<int()> &store : std::vector<std::function<int()>>{
             [&] { return server.Certificate(cert.get()); }, [&] { return request.Certificate(cert.get()); }})
    {
        try
        {
            store();
            ADD_FAILURE() << "no throw";
        }
        catch (int e)
        {
            EXPECT_EQ(e, -1);
        }
    }
    EXPECT_EQ(server.certificate.size(), 0);
    EXPECT_EQ(request.certificate.size(), 0);
}

}  // namespace
