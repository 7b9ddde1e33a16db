/*
 * Tests of the agent's key material. They check the shared RSA key and self-signed certificate,
 * the randomness of certificate serials, that a stored key reads back byte for byte, the -1
 * failures of the accessors and that fresh authentication keys differ. Each test builds a Document
 * whose configuration is attached to a proxy's context. The shared secrets from TheSecrets are
 * installed rather than generated, which keeps the slow key generation out of most tests.
 */
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/x509.h>

#include <memory>

#include "agent/agent_keys_test.h"
#include "agent/certificate_helper.h"
#include "agentbase/exception.h"

namespace {

using agenttest::BytesOf;
using agenttest::TheSecrets;

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The proxy is declared first, so it is built before the configuration that uses its context and
// destroyed after it.
struct Document
{
    vazurar_notificationProxy proxy;
    agentdata__VAZurarConfiguration configuration{&proxy, nullptr};
};

std::unique_ptr<BIGNUM, decltype(&BN_free)> SerialOf(X509 *certificate)
{
    return {ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr), BN_free};
}

// Unlike AgentCodeOf, this catches a raw int. Any other exception gives 1 and no exception gives
// 0.
template <class F>
int IntThrown(F f)
{
    try
    {
        f();
    }
    catch (int code)
    {
        return code;
    }
    catch (...)
    {
        return 1;
    }
    return 0;
}

TEST(AgentSecrets, GeneratedKeyAndCertificate)
{
    Document d;
    agenttest::InstallSecrets(d.configuration);
    // PrivateKey makes a new key object for the caller to free.
    Key key(d.configuration.PrivateKey(), EVP_PKEY_free);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), EVP_PKEY_RSA);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 4096);
    BIGNUM *e = nullptr;
    // EVP_PKEY_get_bn_param allocates e, which is freed once checked.
    ASSERT_EQ(EVP_PKEY_get_bn_param(key.get(), "e", &e), 1);
    EXPECT_EQ(BN_get_word(e), 65537u);
    BN_free(e);

    Certificate certificate(d.configuration.AgentCertificate(), X509_free);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(X509_get_version(certificate.get()), X509_VERSION_3);
    EXPECT_EQ(X509_check_private_key(certificate.get(), key.get()), 1);
    // The certificate carries no extensions at all.
    EXPECT_EQ(X509_get_ext_count(certificate.get()), 0);
    EXPECT_EQ(X509_get_signature_nid(certificate.get()), NID_sha256WithRSAEncryption);
    // Subject equals issuer, so the certificate is self-signed.
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(certificate.get()), X509_get_issuer_name(certificate.get())), 0);
    char cn[32] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate.get()), NID_commonName, cn, sizeof cn);
    EXPECT_STREQ(cn, "Norvastel");
    EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(certificate.get())), 1);
    // 1000 days to the second.
    int days = 0, seconds = 0;
    // The validity span must be exactly 1000 days with no remaining seconds.
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate.get()),
                             X509_get0_notAfter(certificate.get())),
              1);
    EXPECT_EQ(days, 1000);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(TheSecrets().authKey.size(), 32u);
}

TEST(AgentSecrets, SerialsAreRandomWithTheTopBitSet)
{
    Document d;
    agenttest::InstallSecrets(d.configuration);
    // Two certificates from the same key, so only their serials can tell them apart.
    Certificate first(ssl::generatecertificate(d.configuration.PrivateKey()), X509_free);
    Certificate second(ssl::generatecertificate(d.configuration.PrivateKey()), X509_free);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto a = SerialOf(first.get());
    auto b = SerialOf(second.get());
    EXPECT_NE(BN_cmp(a.get(), b.get()), 0);
    for (const BIGNUM *serial : {a.get(), b.get()})
    {
        // A 64-bit length means the top bit is set, so the value lies in [2^63, 2^64).
        EXPECT_EQ(BN_num_bits(serial), 64);  // at least 2^63, below 2^64
        EXPECT_FALSE(BN_is_negative(serial));
    }
    // A key of another kind makes no certificate (and is released).
    EXPECT_EQ(ssl::generatecertificate(EVP_EC_gen("P-256")), nullptr);
    // A null key gives no certificate.
    EXPECT_EQ(ssl::generatecertificate(nullptr), nullptr);
}

TEST(AgentSecrets, StoredKeyReadsBackWithEqualBytes)
{
    Document d;
    agenttest::Put(TheSecrets().privateKey, d.configuration.privateKey);
    Key key(d.configuration.PrivateKey(), EVP_PKEY_free);
    Document other;
    // Storing the key returns its byte count and re-encodes it to exactly the shared bytes.
    EXPECT_EQ(other.configuration.PrivateKey(key.get()), static_cast<int>(TheSecrets().privateKey.size()));
    EXPECT_EQ(BytesOf(other.configuration.privateKey), TheSecrets().privateKey);
    // The blob holds the PKCS #1 structure, as d2i_PrivateKey reads it.
    const unsigned char *in = other.configuration.privateKey.location();
    Key decoded(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &in, other.configuration.privateKey.size()), EVP_PKEY_free);
    EXPECT_EQ(EVP_PKEY_eq(decoded.get(), key.get()), 1);
}

TEST(AgentSecrets, AccessorFailures)
{
    Document d;
    // In a fresh document every blob is empty, so each accessor throws -1 as a VAZurarException.
    EXPECT_EQ(agenttest::AgentCodeOf([&] { X509_free(d.configuration.ConsoleCertificate()); }), -1);
    EXPECT_EQ(agenttest::AgentCodeOf([&] { X509_free(d.configuration.AgentCertificate()); }), -1);
    EXPECT_EQ(agenttest::AgentCodeOf([&] { EVP_PKEY_free(d.configuration.PrivateKey()); }), -1);
    // Without a key there is no certificate to make.
    EXPECT_EQ(agenttest::AgentCodeOf([&] { d.configuration.generateCertificate(); }), -1);
    // A failed generation leaves the certificate blob empty.
    EXPECT_EQ(d.configuration.agentCertificate.size(), 0);

    const unsigned char garbage[] = {0x9c, 0x01, 0xe7};
    const agenttest::Bytes three(garbage, garbage + 3);
    agenttest::Put(three, d.configuration.consoleCertificate);
    agenttest::Put(three, d.configuration.privateKey);
    // Undecodable non-empty bytes surface as a raw int -1 rather than the VAZurarException, hence
    // IntThrown.
    EXPECT_EQ(IntThrown([&] { X509_free(d.configuration.ConsoleCertificate()); }), -1);
    EXPECT_EQ(IntThrown([&] { EVP_PKEY_free(d.configuration.PrivateKey()); }), -1);

    // Key material needs a context to live in.
    agentdata__VAZurarConfiguration detached;
    EXPECT_EQ(agenttest::AgentCodeOf([&] { detached.generateAuthKey(); }), -1);
    EXPECT_EQ(agenttest::AgentCodeOf([&] { detached.generateSecrets(); }), -1);
    agenttest::Put(TheSecrets().agentCertificate, d.configuration.agentCertificate);
    Certificate certificate(d.configuration.AgentCertificate(), X509_free);
    // Even a valid certificate cannot be stored without a context, and the blob stays empty.
    EXPECT_EQ(agenttest::AgentCodeOf([&] { detached.ConsoleCertificate(certificate.get()); }), -1);
    EXPECT_EQ(detached.consoleCertificate.size(), 0);
}

TEST(AgentSecrets, AuthKeysDiffer)
{
    Document d;
    // Each generation replaces authKey in the same document.
    d.configuration.generateAuthKey();
    const agenttest::Bytes first = BytesOf(d.configuration.authKey);
    d.configuration.generateAuthKey();
    ASSERT_EQ(first.size(), 32u);
    EXPECT_EQ(d.configuration.authKey.size(), 32);
    EXPECT_NE(BytesOf(d.configuration.authKey), first);
    // The key is also checked not to be all zeros.
    EXPECT_NE(first, agenttest::Bytes(32, 0));
}

}  // namespace
