// Any text as a certificate: the boundary lines are added as needed and
// OpenSSL parses it; a certificate that loads answers every getter.
#include <openssl/err.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "records/openssl_certificate_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  csl::OpenSSLCertificateInfo info;
  const std::string guarded = info.AddBeginEndCertificateGuardsIfNeeded(text);
  if (text.empty() != guarded.empty() || guarded.find(text) == std::string::npos) abort();
  if (info.InitializeFromString(text)) {
    info.GetSignatureAlgorithmString();
    const std::string digest = info.CalculateCertificateSHA256();
    if (!digest.empty() && digest.size() != 64) abort();
  }
  ERR_clear_error();
  return 0;
}
