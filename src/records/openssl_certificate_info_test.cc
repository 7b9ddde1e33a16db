// Certificate facts and TLS error text, on keys and certificates made here.
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// Defined under GCC's address-sanitizer macro or Clang's feature check, so the leak check at the
// end of the read test runs only in sanitized builds.
#define CERT_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CERT_TEST_LEAK_CHECK 1
#endif
#endif
#ifdef CERT_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/trace/trace_capture_test.h"
#include "records/openssl_certificate_info.h"
#include "records/ssl_error.h"
#include "records/testkit_test.h"

namespace {

using csl::OpenSSLCertificateInfo;

// Deleter that lets unique_ptr release keys with EVP_PKEY_free.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// A self-signed certificate of key, signed with SHA-256, as PEM text.
std::string SelfSigned(EVP_PKEY* key, long serial) {
  X509* x509 = X509_new();
  // Version 2 is the zero-based encoding of an X.509 v3 certificate.
  X509_set_version(x509, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x509), serial);
  X509_gmtime_adj(X509_getm_notBefore(x509), 0);
  // Valid from now until 3600 seconds later.
  X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
  X509_NAME* name = X509_get_subject_name(x509);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("peer.test"), -1, -1, 0);
  // The issuer is set to the subject and the certificate is signed with its own key, so it is
  // self-signed.
  X509_set_issuer_name(x509, name);
  X509_set_pubkey(x509, key);
  EXPECT_GT(X509_sign(x509, key, EVP_sha256()), 0);
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, x509);
  char* data = nullptr;
  // BIO_get_mem_data returns the length and a pointer into the stream's buffer, so the text is
  // copied before BIO_free.
  const long size = BIO_get_mem_data(out, &data);
  std::string pem(data, static_cast<size_t>(size));
  BIO_free(out);
  X509_free(x509);
  return pem;
}

// SHA-256 of the public-key bit string, computed apart from the code.
std::string PublicKeyDigest(const X509* x509) {
  // These are the bytes the class's digest is expected to cover; hashing them here with EVP_Digest
  // gives a value to compare against.
  const ASN1_BIT_STRING* bits = X509_get0_pubkey_bitstr(x509);
  unsigned char digest[32];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bits->data, static_cast<size_t>(bits->length), digest, &length, EVP_sha256(), nullptr), 1);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    // High nibble first, then low nibble: a byte 0xa7 gives "a7".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

class Certificates : public ::testing::Test {
 protected:
  // The keys and PEM texts are made once for the suite and shared by every test.
  static void SetUpTestSuite() {
    rsa.reset(EVP_RSA_gen(2048));
    ec.reset(EVP_EC_gen("P-256"));
    ASSERT_TRUE(rsa && ec);
    rsaPem = SelfSigned(rsa.get(), 1);
    // Same RSA key with a new serial: a different certificate with the same public key, which the
    // equal-digest check below depends on.
    rsaPem2 = SelfSigned(rsa.get(), 2);
    ecPem = SelfSigned(ec.get(), 3);
  }
  // The keys are released at suite end; during the tests they are still referenced from the
  // statics.
  static void TearDownTestSuite() {
    rsa.reset();
    ec.reset();
  }
  // The base64 body: the text between the boundary lines, without the line
  // breaks at either end.
  static std::string Body(const std::string& pem) {
    // For pre+"\n"+body+"\n"+post+"\n", begin is 28 (the 27 chars of the begin line plus its line
    // feed). end is where the end line starts, so the length end-1-begin drops the line feed
    // before it.
    const size_t begin = pem.find('\n') + 1;
    const size_t end = pem.find(OpenSSLCertificateInfo::kCertificatePostfix);
    return pem.substr(begin, end - 1 - begin);
  }

  static Key rsa, ec;
  static std::string rsaPem, rsaPem2, ecPem;
};
Key Certificates::rsa, Certificates::ec;
std::string Certificates::rsaPem, Certificates::rsaPem2, Certificates::ecPem;

TEST_F(Certificates, BoundaryLinesAreAddedWhenMissing) {
  OpenSSLCertificateInfo info;
  const std::string& pre = OpenSSLCertificateInfo::kCertificatePrefix;
  const std::string& post = OpenSSLCertificateInfo::kCertificatePostfix;
  EXPECT_EQ(pre, "-----BEGIN CERTIFICATE-----");
  EXPECT_EQ(post, "-----END CERTIFICATE-----");
  const std::string body = Body(rsaPem);
  // The cases below assume SelfSigned's output has exactly this shape.
  ASSERT_EQ(pre + "\n" + body + "\n" + post + "\n", rsaPem);

  // Each case pairs a text with its expected guarded form. The second case has line feeds at both
  // ends, so none are added. The fourth has only the begin line, so just "\n" and the end line are
  // appended.
  const struct {
    std::string text;
    std::string guarded;
  } cases[] = {
      {body, pre + "\n" + body + "\n" + post},
      {"\n" + body + "\n", pre + "\n" + body + "\n" + post},
      {rsaPem, rsaPem},
      {pre + "\n" + body, pre + "\n" + body + "\n" + post},
      {pre + "\n" + body + "\n", pre + "\n" + body + "\n" + post},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(info.AddBeginEndCertificateGuardsIfNeeded(c.text), c.guarded) << c.text;
    // The same object is loaded again in each case, which relies on Reset releasing the previous
    // certificate.
    EXPECT_TRUE(info.InitializeFromString(c.text)) << c.text;
    ASSERT_NE(info.GetX509(), nullptr);
  }

  EXPECT_EQ(info.AddBeginEndCertificateGuardsIfNeeded(""), "");
  // The queue is cleared first, so the check below shows that an empty text fails without OpenSSL
  // queuing any error.
  ERR_clear_error();
  EXPECT_FALSE(info.InitializeFromString(""));
  EXPECT_EQ(info.GetX509(), nullptr);  // the earlier certificate is released
  EXPECT_EQ(ERR_peek_error(), 0u);

  // Neither text parses: one is not base64 of a certificate, and the other holds only half of the
  // body.
  EXPECT_FALSE(info.InitializeFromString("not a certificate"));
  EXPECT_FALSE(info.InitializeFromString(pre + "\n" + body.substr(0, body.size() / 2) + "\n" + post));
  // Both failures leave errors queued, so they are cleared for the tests that follow.
  ERR_clear_error();
}

TEST_F(Certificates, LoadsFromAFileAndNotFromAMissingOne) {
  recordtest::TempDir dir;
  recordtest::WriteFile(dir / "peer.pem", ecPem);
  OpenSSLCertificateInfo info;
  EXPECT_TRUE(info.InitializeFromFilepath(dir / "peer.pem"));
  // The EC key signed with SHA-256 gives ecdsa-with-SHA256.
  EXPECT_EQ(info.GetSignatureAlgorithm(), NID_ecdsa_with_SHA256);
  EXPECT_FALSE(info.InitializeFromFilepath(dir / "missing.pem"));
  // The failed load still went through Reset, so the EC certificate is gone.
  EXPECT_EQ(info.GetX509(), nullptr);
  recordtest::WriteFile(dir / "empty.pem", "");
  // An empty file opens but holds no PEM block, so the parse fails.
  EXPECT_FALSE(info.InitializeFromFilepath(dir / "empty.pem"));
  ERR_clear_error();
}

// Each read takes the next certificate of the stream in place of the one
// held; past the last one the object holds none. Nothing read is leaked.
TEST_F(Certificates, EachReadReleasesTheCertificateHeld) {
  recordtest::TempDir dir;
  const struct {
    std::string text;
    std::vector<int> nids;  // of the certificates in the text, in order
  } cases[] = {
      {rsaPem, {NID_sha256WithRSAEncryption}},
      {rsaPem + ecPem, {NID_sha256WithRSAEncryption, NID_ecdsa_with_SHA256}},
  };
  // Each text is loaded both from memory and from a file written with the same bytes.
  for (const auto& c : cases) {
    recordtest::WriteFile(dir / "peer.pem", c.text);
    for (const bool fromFile : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.nids.size() << " certificate(s), from a file: " << fromFile);
      OpenSSLCertificateInfo info;
      const auto load = [&] {
        return fromFile ? info.InitializeFromFilepath(dir / "peer.pem") : info.InitializeFromString(c.text);
      };
      ASSERT_TRUE(load());
      EXPECT_EQ(info.GetSignatureAlgorithm(), c.nids[0]);
      // Later certificates come from further InitializeX509 calls on the stream that the first
      // load left open.
      for (size_t i = 1; i < c.nids.size(); ++i) {
        ASSERT_TRUE(info.InitializeX509());
        EXPECT_EQ(info.GetSignatureAlgorithm(), c.nids[i]);
      }
      // Past the last certificate the read fails, and the certificate held before it has already
      // been freed.
      EXPECT_FALSE(info.InitializeX509());
      EXPECT_EQ(info.GetX509(), nullptr);
      ERR_clear_error();
      // Loaded again: the destructor releases what is left.
      ASSERT_TRUE(load());
    }
  }
#ifdef CERT_TEST_LEAK_CHECK
  // Returns nonzero when leaks are found, without ending the process. Every info object of the
  // loops has been destroyed by this point.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(Certificates, SignatureAlgorithmAndPublicKeyDigest) {
  const struct {
    const std::string* pem;
    int nid;
  } cases[] = {{&rsaPem, NID_sha256WithRSAEncryption}, {&ecPem, NID_ecdsa_with_SHA256}};
  for (const auto& c : cases) {
    OpenSSLCertificateInfo info;
    ASSERT_TRUE(info.InitializeFromString(*c.pem));
    EXPECT_EQ(info.GetSignatureAlgorithm(), c.nid);
    // The string form is OpenSSL's long name for the same NID.
    EXPECT_EQ(info.GetSignatureAlgorithmString(), OBJ_nid2ln(c.nid));
    const std::string digest = info.CalculateCertificateSHA256();
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    EXPECT_EQ(digest, PublicKeyDigest(info.GetX509()));
    EXPECT_EQ(info.GetCertificateThumbprint(), "");
  }

  OpenSSLCertificateInfo first, second, other;
  ASSERT_TRUE(first.InitializeFromString(rsaPem));
  ASSERT_TRUE(second.InitializeFromString(rsaPem2));
  ASSERT_TRUE(other.InitializeFromString(ecPem));
  // Same key with a different serial gives equal digests, since only the public key is hashed.
  EXPECT_EQ(first.CalculateCertificateSHA256(), second.CalculateCertificateSHA256());
  // A different key gives a different digest.
  EXPECT_NE(first.CalculateCertificateSHA256(), other.CalculateCertificateSHA256());

  // The static forms accept a null certificate and return "Unknown" and "" rather than failing.
  EXPECT_EQ(OpenSSLCertificateInfo::GetSignatureAlgorithmString(nullptr), "Unknown");
  EXPECT_EQ(OpenSSLCertificateInfo::CalculateCertificateSHA256(nullptr), "");
}

TEST(SSLErrorText, ErrorStackIsEmptiedAndTraced) {
  const csl::SSLError errors;
  ERR_clear_error();
  // Two errors are queued. The quiet call must still empty the queue but trace nothing.
  ERR_raise(ERR_LIB_PEM, PEM_R_NO_START_LINE);
  ERR_raise(ERR_LIB_X509, X509_R_KEY_VALUES_MISMATCH);
  {
    tracetest::TraceCapture capture;
    csl::QVTrace::EnableAll(true);
    errors.TraceErrorStack(false, "quiet");
    EXPECT_EQ(ERR_peek_error(), 0u);
    EXPECT_TRUE(capture.lines.empty());
  }

  ERR_raise(ERR_LIB_PEM, PEM_R_NO_START_LINE);
  ERR_raise(ERR_LIB_X509, X509_R_KEY_VALUES_MISMATCH);
  tracetest::TraceCapture capture;
  csl::QVTrace::EnableAll(true);
  // With tracing on, there is one line per queued error, each holding the function name and
  // OpenSSL's error text in brackets.
  errors.TraceErrorStack(true, "LoadPeer");
  EXPECT_EQ(ERR_peek_error(), 0u);
  ASSERT_EQ(capture.lines.size(), 2u);
  for (const auto& [category, line] : capture.lines) {
    EXPECT_EQ(line.rfind("function_name[LoadPeer] failed due:[error:", 0), 0u) << line;
    EXPECT_EQ(line.back(), ']');
  }
  // The first line is for the PEM error, which was raised first, so the lines follow the order in
  // which errors were raised.
  EXPECT_NE(capture.lines[0].second.find("no start line"), std::string::npos) << capture.lines[0].second;
}

TEST(SSLErrorText, FailedHandshakeOnAClosedPeer) {
  struct sigaction ignore = {}, old = {};
  // SIGPIPE is ignored while the handshake writes to a socket whose peer is closed, so the write
  // fails with an error instead of ending the process. The old handler is restored at the end.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old), 0);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Closing one end makes the handshake on the other end fail.
  close(fds[1]);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  ASSERT_NE(ctx, nullptr);
  SSL* ssl = SSL_new(ctx);
  ASSERT_NE(ssl, nullptr);
  SSL_set_fd(ssl, fds[0]);
  const int ret = SSL_connect(ssl);
  EXPECT_LE(ret, 0);
  const int code = SSL_get_error(ssl, ret);
  EXPECT_NE(code, SSL_ERROR_NONE);
  // The queue head is saved to show that TraceSSLError does not consume it.
  const unsigned long queued = ERR_peek_error();
  {
    tracetest::TraceCapture capture;
    csl::QVTrace::EnableAll(true);
    csl::SSLError().TraceSSLError(true, "SSL_connect", ssl, ret);
    ASSERT_EQ(capture.lines.size(), 1u);
    // The traced code is SSL_get_error's value for this failure.
    EXPECT_EQ(capture.lines[0].second,
              "function_name[SSL_connect] failed due to:kSSLError[" + std::to_string(code) + "]");
    // With tracing off, no line is added.
    csl::SSLError().TraceSSLError(false, "SSL_connect", ssl, ret);
    EXPECT_EQ(capture.lines.size(), 1u);
  }
  EXPECT_EQ(ERR_peek_error(), queued);  // the queue is left alone
  ERR_clear_error();
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  close(fds[0]);
  sigaction(SIGPIPE, &old, nullptr);
}

}  // namespace
