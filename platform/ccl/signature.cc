/*
 * Computes SHA-256 digests through OpenSSL EVP_Digest and writes them as lower-case hex; the
 * string overload passes its bytes to the pointer one.
 */
#include "platform/ccl/signature.h"

#include <openssl/evp.h>

namespace qvccl {

std::string Signature::of(const std::string& content) { return of(content.data(), content.size()); }

std::string Signature::of(const void* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A digest failure gives the empty signature, the same text as of().
  if (EVP_Digest(size ? data : "", size, digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first: 0x3a gives "3a".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace qvccl
