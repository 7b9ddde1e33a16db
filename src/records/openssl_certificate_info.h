// Facts of one X.509 certificate in PEM form (from a file, or from a text
// that may lack its boundary lines): its signature algorithm and the SHA-256
// digest of its public key. Failures give false or "" and a trace line
// (category tENC); nothing is thrown or logged.
#pragma once

#include <openssl/bio.h>
#include <openssl/x509.h>

#include <string>

namespace csl {

class OpenSSLCertificateInfo {
 public:
  static const std::string kCertificatePrefix;   // "-----BEGIN CERTIFICATE-----"
  static const std::string kCertificatePostfix;  // "-----END CERTIFICATE-----"
  static const std::string kUnknown;             // "Unknown"

  OpenSSLCertificateInfo() = default;
  ~OpenSSLCertificateInfo() { Reset(); }
  OpenSSLCertificateInfo(const OpenSSLCertificateInfo&) = delete;
  OpenSSLCertificateInfo& operator=(const OpenSSLCertificateInfo&) = delete;

  // Releases the stream and the certificate.
  void Reset();
  // Loads the first certificate of a PEM file.
  bool InitializeFromFilepath(const std::string& path);
  // Loads a certificate from PEM text, adding missing boundary lines; an
  // empty text fails without calling OpenSSL.
  bool InitializeFromString(const std::string& text);
  // Parses the next certificate of the held stream in place of the one held;
  // when there is none left, false and no certificate held.
  bool InitializeX509();
  // text with the begin line (and "\n") put before it when it holds none and
  // the end line (after "\n") put after it when it holds none; "" for "".
  std::string AddBeginEndCertificateGuardsIfNeeded(const std::string& text) const;

  // The getters need a loaded certificate.
  int GetSignatureAlgorithm() const;
  static int GetSignatureAlgorithm(const X509* x509);
  // OpenSSL's long name of the signature algorithm, "Unknown" for none.
  std::string GetSignatureAlgorithmString() const;
  static std::string GetSignatureAlgorithmString(const X509* x509);
  // SHA-256 of the subject public key bit string, 64 lower-case hexadecimal
  // digits; "" when the digest fails.
  std::string CalculateCertificateSHA256() const;
  static std::string CalculateCertificateSHA256(const X509* x509);
  // No thumbprint is computed: always "".
  std::string GetCertificateThumbprint() const;
  static std::string GetCertificateThumbprint(const X509* x509);

  const X509* GetX509() const { return m_x509; }

 private:
  BIO* m_bio = nullptr;
  X509* m_x509 = nullptr;
};

}  // namespace csl
