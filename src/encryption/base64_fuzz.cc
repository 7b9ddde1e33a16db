// Base64 text from outside: decoding must report, never crash or overrun.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "encryption/base64.h"

// Decodes in two calls: the first, with no buffer, only reports the size; a successful decode is
// then encoded again, and any overrun or refused encoding traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base64::Base64 b64;
  base64::Results r;
  const char* text = reinterpret_cast<const char*>(data);
  const size_t need = b64.Decode(text, size, nullptr, 0, &r);
  if (r == base64::kLengthOnly && need > 0) {
    std::vector<unsigned char> out(need);
    const size_t got = b64.Decode(text, size, out.data(), out.size(), &r);
    if (got > out.size()) __builtin_trap();
    if (r == base64::kSuccess) {
      // Four characters per started group of three bytes: 5 decoded bytes need 4 * ((5 + 2) / 3) =
      // 8.
      std::vector<char> again(4 * ((got + 2) / 3));
      b64.Encode(out.data(), got, again.data(), again.size(), &r);
      if (r != base64::kSuccess && got > 0) __builtin_trap();
    }
  }
  return 0;
}
