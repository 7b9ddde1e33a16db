/*
 * Rotates each of the len bytes left by count mod 8 bits; a null buffer or a rotation of 0 leaves
 * everything unchanged.
 */
#include "encryption/minicrypt.h"

namespace Encryption {

int _enc_minicrypt(unsigned char* buf, size_t len, int count) {
  const unsigned k = static_cast<unsigned>(count) & 7u;
  if (buf == nullptr || k == 0) return 1;
  for (size_t i = 0; i < len; ++i) {
    const unsigned b = buf[i];
    buf[i] = static_cast<unsigned char>((b << k) | (b >> (8 - k)));
  }
  return 1;
}

}  // namespace Encryption
