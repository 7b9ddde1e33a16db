/*
 * Turns OpenSSL failures into trace lines of category tCERT: TraceErrorStack empties the calling
 * thread's error queue, while TraceSSLError reports one SSL_get_error code and leaves the queue
 * alone.
 */
#include "records/ssl_error.h"

#include <openssl/err.h>

#include "platform/trace/trace.h"

namespace csl {
namespace {

constexpr size_t kErrorTextSize = 256;

}  // namespace

void SSLError::TraceErrorStack(bool enabled, const std::string& functionName) const {
  for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
    // Disabled tracing still drains the queue, so a later call traces only its own errors.
    if (!enabled) continue;
    char text[kErrorTextSize] = {};
    ERR_error_string_n(code, text, sizeof text);
    QVTrace::Write(tCERT, "function_name[" + functionName + "] failed due:[" + text + "]");
  }
}

void SSLError::TraceSSLError(bool enabled, const std::string& functionName, const SSL* ssl, int ret) const {
  const int code = SSL_get_error(ssl, ret);
  if (enabled) {
    QVTrace::Write(tCERT, "function_name[" + functionName + "] failed due to:kSSLError[" + std::to_string(code) + "]");
  }
}

}  // namespace csl
