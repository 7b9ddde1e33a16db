// Content signatures: equal content gives equal signatures.
#pragma once

#include <cstddef>
#include <string>

namespace qvccl {

class Signature {
 public:
  // The empty signature (no content known).
  static std::string of() { return std::string(); }
  // SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
  static std::string of(const std::string& content);
  static std::string of(const void* data, size_t size);
  // Any object that gives its content as text through signatureText().
  template <class T>
    requires requires(const T& t) { { t.signatureText() } -> std::convertible_to<std::string>; }
  static std::string of(const T& object) {
    return of(std::string(object.signatureText()));
  }
};

}  // namespace qvccl
