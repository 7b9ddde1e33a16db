/*
 * Wraps one OpenSSL stream and the certificate parsed from it. Each initializer first calls Reset,
 * then opens a file stream or a memory stream and hands it to InitializeX509, which parses one PEM
 * certificate from the stream's current position. The stream is kept after the parse, so later
 * InitializeX509 calls read the certificates that follow in the same file or text. Each getter
 * passes the held certificate to a static twin that accepts any X509 pointer and maps a null
 * pointer to NID_undef, "Unknown" or "".
 */
#include "records/openssl_certificate_info.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <climits>

#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"

namespace csl {
namespace {

// Keeps the PEM text readable by OpenSSL.
constexpr char kNewLine = '\n';
constexpr size_t kSha256Size = 32;
constexpr size_t kErrorTextSize = 256;

}  // namespace

const std::string OpenSSLCertificateInfo::kCertificatePrefix = "-----BEGIN CERTIFICATE-----";
const std::string OpenSSLCertificateInfo::kCertificatePostfix = "-----END CERTIFICATE-----";
const std::string OpenSSLCertificateInfo::kUnknown = "Unknown";

void OpenSSLCertificateInfo::Reset() {
  if (m_bio != nullptr) BIO_free_all(m_bio);
  if (m_x509 != nullptr) X509_free(m_x509);
  m_bio = nullptr;
  m_x509 = nullptr;
}

bool OpenSSLCertificateInfo::InitializeFromFilepath(const std::string& path) {
  // Reset runs first, so a failed load never leaves the certificate of an earlier load behind.
  Reset();
  m_bio = BIO_new(BIO_s_file());
  if (m_bio == nullptr) {
    QVTRACE(tENC, "%s failed to do BIO_new", __func__);
    return false;
  }
  // On this failure the file stream stays allocated until the next Reset or the destructor.
  if (BIO_read_filename(m_bio, path.c_str()) <= 0) {
    QVTRACE(tENC, "%s failed to do BIO_read_filename", __func__);
    return false;
  }
  return InitializeX509();
}

bool OpenSSLCertificateInfo::InitializeFromString(const std::string& text) {
  Reset();
  const std::string pem = AddBeginEndCertificateGuardsIfNeeded(text);
  if (pem.empty()) return false;
  // BIO_write takes an int length, so a text longer than INT_MAX could not be passed in one call.
  if (pem.size() > static_cast<size_t>(INT_MAX)) {
    QVTRACE(tENC, "%s certificate text too long", __func__);
    return false;
  }
  m_bio = BIO_new(BIO_s_mem());
  if (m_bio == nullptr) {
    QVTRACE(tENC, "%s failed to do BIO_new", __func__);
    return false;
  }
  // The memory stream gets the whole text in one write, and a short write counts as a failure.
  if (BIO_write(m_bio, pem.data(), static_cast<int>(pem.size())) != static_cast<int>(pem.size())) {
    QVTRACE(tENC, "%s failed to do BIO_write", __func__);
    return false;
  }
  return InitializeX509();
}

bool OpenSSLCertificateInfo::InitializeX509() {
  // The certificate held goes first: a read over it would leak it, and a
  // failed read leaves the object without one.
  X509_free(m_x509);
  m_x509 = nullptr;
  if (m_bio == nullptr) return false;
  m_x509 = PEM_read_bio_X509(m_bio, nullptr, nullptr, nullptr);
  if (m_x509 != nullptr) return true;
  // ERR_peek_last_error reads the newest queued error without removing it, so the queue is left
  // for the caller to clear.
  const unsigned long code = ERR_peek_last_error();
  char text[kErrorTextSize] = {};
  // ERR_error_string_n truncates the text to fit the 256-byte buffer and terminates it.
  ERR_error_string_n(code, text, sizeof text);
  QVTRACE(tENC, "%s failed to PEM_read_bio_X509 due to:  error_code[%lu][%s]", __func__, code, text);
  return false;
}

std::string OpenSSLCertificateInfo::AddBeginEndCertificateGuardsIfNeeded(const std::string& text) const {
  if (text.empty()) {
    QVTRACE(tENC, "%s certificate is empty string.", __func__);
    return std::string();
  }
  std::string result;
  // Example: a bare base64 body "MII...\n" gets the begin line and a "\n" in front. Because it
  // already ends in "\n", only the end line is appended after it, with no blank line in between.
  if (text.find(kCertificatePrefix) == std::string::npos) {
    result += kCertificatePrefix;
    // A text that starts with its own line feed gets none added, so no blank line follows the
    // begin line.
    if (text.front() != kNewLine) result += kNewLine;
  }
  result += text;
  if (text.find(kCertificatePostfix) == std::string::npos) {
    if (text.back() != kNewLine) result += kNewLine;
    result += kCertificatePostfix;
  }
  return result;
}

int OpenSSLCertificateInfo::GetSignatureAlgorithm() const { return GetSignatureAlgorithm(m_x509); }

int OpenSSLCertificateInfo::GetSignatureAlgorithm(const X509* x509) {
  return x509 == nullptr ? NID_undef : X509_get_signature_nid(x509);
}

std::string OpenSSLCertificateInfo::GetSignatureAlgorithmString() const { return GetSignatureAlgorithmString(m_x509); }

std::string OpenSSLCertificateInfo::GetSignatureAlgorithmString(const X509* x509) {
  const int nid = GetSignatureAlgorithm(x509);
  if (nid == NID_undef) return kUnknown;
  const char* name = OBJ_nid2ln(nid);
  return name == nullptr ? kUnknown : std::string(name);
}

std::string OpenSSLCertificateInfo::CalculateCertificateSHA256() const { return CalculateCertificateSHA256(m_x509); }

std::string OpenSSLCertificateInfo::CalculateCertificateSHA256(const X509* x509) {
  unsigned char digest[kSha256Size] = {};
  unsigned int length = kSha256Size;
  // Null is checked before the call, so a missing certificate takes the same "" path as a failed
  // digest. The digest covers the public key bit string only, not the whole certificate.
  if (x509 == nullptr || X509_pubkey_digest(x509, EVP_sha256(), digest, &length) != 1) {
    QVTRACE(tENC, "%s X509_digest for SHA256 failed", __func__);
    return std::string();
  }
  // Two hex digits per byte plus a terminator gives 2*32+1 = 65 chars.
  char hex[2 * kSha256Size + 1];
  tq_hexify(digest, kSha256Size, hex);
  return hex;
}

std::string OpenSSLCertificateInfo::GetCertificateThumbprint() const { return GetCertificateThumbprint(m_x509); }

std::string OpenSSLCertificateInfo::GetCertificateThumbprint(const X509*) { return std::string(); }

}  // namespace csl
