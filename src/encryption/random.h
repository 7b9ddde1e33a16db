// Random key material: seed bytes from the operating system and the ISAAC
// generator (32-bit words, 256-word state).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Encryption {

// True when len random bytes from "/dev/urandom" were read into buf.
bool generateSeed(unsigned char* buf, size_t len);

}  // namespace Encryption

constexpr int RANDSIZL = 8;
constexpr int RANDSIZ = 1 << RANDSIZL;

struct randctx {
  uint32_t randcnt;
  uint32_t randrsl[RANDSIZ];
  uint32_t randmem[RANDSIZ];
  uint32_t randa;
  uint32_t randb;
  uint32_t randc;
};

// With a non-zero flag the words of randrsl are the seed.
void randinit(randctx* ctx, int flag);
// The next 256 result words into randrsl; randcnt is left to the caller.
void isaac(randctx* ctx);
