// OpenSSL's error queue and TLS error codes as trace lines (category
// tCERT).
#pragma once

#include <openssl/ssl.h>

#include <string>

namespace csl {

class SSLError {
 public:
  // Takes every pending error off the calling thread's queue; when enabled,
  // one line per error: function_name[NAME] failed due:[TEXT].
  void TraceErrorStack(bool enabled, const std::string& functionName) const;
  // When enabled, one line with SSL_get_error(ssl, ret) of a failed TLS
  // call: function_name[NAME] failed due to:kSSLError[CODE]. The queue is
  // left alone.
  void TraceSSLError(bool enabled, const std::string& functionName, const SSL* ssl, int ret) const;
};

}  // namespace csl
