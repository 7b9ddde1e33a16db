// The ciphers' treatment of a tail shorter than one block: its bytes are
// rotated, not enciphered. Apart from the algorithms, so that the block
// routines and the algorithm factory do not call each other.
#pragma once

#include <cstddef>

namespace Encryption {

// Bits by which a tail shorter than one block is rotated left when
// enciphering (8 - this when deciphering). Stored format: never change.
constexpr int kTailRotation = 3;

// Rotates each of the len bytes at buf left by count bits; returns 1.
int _enc_minicrypt(unsigned char* buf, size_t len, int count);

}  // namespace Encryption
