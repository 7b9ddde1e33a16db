// Helpers shared by the encryption tests.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "encryption/algorithm.h"

namespace Encryption::test {

using Bytes = std::vector<unsigned char>;
using AlgorithmPtr = std::unique_ptr<Algorithm>;

// Deterministic, non-repeating test data.
inline Bytes pattern(size_t len, unsigned seed = 1) {
  Bytes b(len);
  // The seed is multiplied by an odd constant, so distinct seeds start from distinct states; each
  // byte is bits 16..23 of the next state.
  unsigned x = seed * 2654435761u + 12345u;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<unsigned char>(x >> 16);
  }
  return b;
}

inline std::string hex(const Bytes& b) {
  std::string s;
  // Room for two hex digits and the terminator; {0x0a, 0xff} gives "0aff".
  char t[3];
  for (unsigned char c : b) {
    std::snprintf(t, sizeof t, "%02x", c);
    s += t;
  }
  return s;
}

inline unsigned char rotl(unsigned char b, int k) {
  // Masking keeps both shifts in 0..7, so k = 0 returns b and k = -3 rotates by 5; for example,
  // rotl(0x81, 1) = 0x03.
  k &= 7;
  return static_cast<unsigned char>((b << k) | (b >> ((8 - k) & 7)));
}

inline AlgorithmPtr make(Algorithm::Type t) { return AlgorithmPtr(Algorithm::create(t)); }

// Every number with a cipher that enciphers on this platform.
inline const std::vector<Algorithm::Type>& cipherTypes() {
  // Built once, on the first call.
  static const std::vector<Algorithm::Type> types = {
      Algorithm::TYPE_DES,       Algorithm::TYPE_QWIK,       Algorithm::TYPE_VCRYPT,
      Algorithm::TYPE_BLOWFISH128, Algorithm::TYPE_TRIPLEDES, Algorithm::TYPE_BLOWFISH56,
      Algorithm::TYPE_AES,       Algorithm::TYPE_AES256,     Algorithm::TYPE_AESNI256};
  return types;
}

}  // namespace Encryption::test
