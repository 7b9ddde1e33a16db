/*
 * Reads seed bytes from /dev/urandom and runs the ISAAC generator. randinit spreads a golden-ratio
 * start, plus an optional seed from randrsl, through all 256 state words. Each isaac call then
 * rewrites the state and yields 256 result words in randrsl.
 */
#include "encryption/random.h"

#include <cstdio>

namespace Encryption {

bool generateSeed(unsigned char* buf, size_t len) {
  if (buf == nullptr && len != 0) return false;
  FILE* f = fopen64("/dev/urandom", "r");
  if (f == nullptr) return false;
  // Zero length skips the read, so a null buffer of length 0 succeeds whenever the device opens; a
  // short read returns false.
  const size_t got = len == 0 ? 0 : fread(buf, 1, len, f);
  fclose(f);
  return got == len;
}

}  // namespace Encryption

namespace {

inline void mix(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t& f, uint32_t& g,
                uint32_t& h) {
  a ^= b << 11; d += a; b += c;
  b ^= c >> 2;  e += b; c += d;
  c ^= d << 8;  f += c; d += e;
  d ^= e >> 16; g += d; e += f;
  e ^= f << 10; h += e; f += g;
  f ^= g >> 4;  a += f; g += h;
  g ^= h << 8;  b += g; h += a;
  h ^= a >> 9;  c += h; a += b;
}

}  // namespace

void isaac(randctx* ctx) {
  uint32_t* mm = ctx->randmem;
  uint32_t a = ctx->randa;
  // randc grows by one on every call, so b differs between calls.
  uint32_t b = ctx->randb + (++ctx->randc);
  for (int i = 0; i < RANDSIZ; ++i) {
    const uint32_t x = mm[i];
    switch (i % 4) {
      case 0: a ^= a << 13; break;
      case 1: a ^= a >> 6; break;
      case 2: a ^= a << 2; break;
      default: a ^= a >> 16; break;
    }
    a += mm[(i + RANDSIZ / 2) % RANDSIZ];
    // The old word x picks a state word by its bits 2..9, and the new word y picks one by its bits
    // 10..17.
    const uint32_t y = mm[(x >> 2) % RANDSIZ] + a + b;
    mm[i] = y;
    b = mm[(y >> (RANDSIZL + 2)) % RANDSIZ] + x;
    ctx->randrsl[i] = b;
  }
  ctx->randb = b;
  ctx->randa = a;
}

void randinit(randctx* ctx, int flag) {
  ctx->randa = ctx->randb = ctx->randc = 0;
  uint32_t* m = ctx->randmem;
  const uint32_t* r = ctx->randrsl;
  uint32_t a, b, c, d, e, f, g, h;
  a = b = c = d = e = f = g = h = 0x9e3779b9;  // the golden ratio
  for (int i = 0; i < 4; ++i) mix(a, b, c, d, e, f, g, h);
  auto pass = [&](const uint32_t* add) {
    for (int i = 0; i < RANDSIZ; i += 8) {
      if (add != nullptr) {
        a += add[i]; b += add[i + 1]; c += add[i + 2]; d += add[i + 3];
        e += add[i + 4]; f += add[i + 5]; g += add[i + 6]; h += add[i + 7];
      }
      mix(a, b, c, d, e, f, g, h);
      m[i] = a; m[i + 1] = b; m[i + 2] = c; m[i + 3] = d;
      m[i + 4] = e; m[i + 5] = f; m[i + 6] = g; m[i + 7] = h;
    }
  };
  if (flag != 0) {
    // The seed is read from randrsl before isaac overwrites it with the first results.
    pass(r);
    pass(m);  // every seed word reaches every word of the state
  } else {
    pass(nullptr);
  }
  isaac(ctx);
  ctx->randcnt = RANDSIZ;
}
