// Built with -maes: nothing here may run before the CPU check.
#include "encryption/aesni.h"

#include <wmmintrin.h>

#include <algorithm>

namespace Encryption::aesni {

namespace {

constexpr int kRounds = 14;

// Each 32-bit word XORed with all the words below it.
__m128i prefixXor(__m128i t) {
  t = _mm_xor_si128(t, _mm_slli_si128(t, 4));
  return _mm_xor_si128(t, _mm_slli_si128(t, 8));
}

// Next even round key from the previous pair.
__m128i assist1(__m128i t1, __m128i t2) { return _mm_xor_si128(prefixXor(t1), _mm_shuffle_epi32(t2, 0xff)); }

// Next odd round key: SubWord without rotation, no round constant.
__m128i assist2(__m128i t1, __m128i t3) {
  return _mm_xor_si128(prefixXor(t3), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(t1, 0), 0xaa));
}

// The immediate of the key-generation instruction must be a constant.
template <int Rcon>
void expandPair(__m128i& t1, __m128i& t3, __m128i* ks, int i) {
  t1 = assist1(t1, _mm_aeskeygenassist_si128(t3, Rcon));
  ks[i] = t1;
  if (i + 1 <= kRounds) {
    t3 = assist2(t1, t3);
    ks[i + 1] = t3;
  }
}

void loadSchedule(const unsigned char* schedule, __m128i rk[kRounds + 1]) {
  for (int r = 0; r <= kRounds; ++r) rk[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(schedule) + r);
}

inline __m128i load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// m blocks on K lanes side by side, so that the rounds of independent
// chains overlap in the AES unit.
template <int K>
void encryptLanes(unsigned char* pos[], __m128i chain[], size_t m, const __m128i rk[]) {
  for (size_t b = 0; b < m; ++b) {
    __m128i x[K];
    for (int j = 0; j < K; ++j) x[j] = _mm_xor_si128(_mm_xor_si128(load(pos[j]), chain[j]), rk[0]);
    for (int r = 1; r < kRounds; ++r) {
      for (int j = 0; j < K; ++j) x[j] = _mm_aesenc_si128(x[j], rk[r]);
    }
    for (int j = 0; j < K; ++j) {
      chain[j] = _mm_aesenclast_si128(x[j], rk[kRounds]);
      store(pos[j], chain[j]);
      pos[j] += 16;
    }
  }
}

}  // namespace

void expandKey256(const unsigned char key[32], unsigned char* encSchedule, unsigned char* decSchedule) {
  auto* ks = reinterpret_cast<__m128i*>(encSchedule);
  __m128i t1 = load(key);
  __m128i t3 = load(key + 16);
  ks[0] = t1;
  ks[1] = t3;
  expandPair<0x01>(t1, t3, ks, 2);
  expandPair<0x02>(t1, t3, ks, 4);
  expandPair<0x04>(t1, t3, ks, 6);
  expandPair<0x08>(t1, t3, ks, 8);
  expandPair<0x10>(t1, t3, ks, 10);
  expandPair<0x20>(t1, t3, ks, 12);
  expandPair<0x40>(t1, t3, ks, 14);
  auto* dk = reinterpret_cast<__m128i*>(decSchedule);
  dk[0] = ks[0];
  for (int r = 1; r < kRounds; ++r) dk[r] = _mm_aesimc_si128(ks[r]);
  dk[kRounds] = ks[kRounds];
  t1 = t3 = _mm_setzero_si128();
}

void cbcDecrypt(const unsigned char* in, unsigned char* out, const unsigned char iv[16], size_t length,
                const unsigned char* decSchedule) {
  __m128i rk[kRounds + 1];
  loadSchedule(decSchedule, rk);
  __m128i prev = load(iv);
  size_t blocks = length / 16;
  // Eight blocks per step: CBC decryption is parallel, and eight keep two
  // AES units busy. All eight are read before any is written (in place).
  constexpr int kWide = 8;
  for (; blocks >= kWide; blocks -= kWide, in += 16 * kWide, out += 16 * kWide) {
    __m128i c[kWide], x[kWide];
    for (int j = 0; j < kWide; ++j) {
      c[j] = load(in + 16 * j);
      x[j] = _mm_xor_si128(c[j], rk[kRounds]);
    }
    for (int r = kRounds - 1; r > 0; --r) {
      for (int j = 0; j < kWide; ++j) x[j] = _mm_aesdec_si128(x[j], rk[r]);
    }
    for (int j = 0; j < kWide; ++j) {
      x[j] = _mm_aesdeclast_si128(x[j], rk[0]);
      store(out + 16 * j, _mm_xor_si128(x[j], j == 0 ? prev : c[j - 1]));
    }
    prev = c[kWide - 1];
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    const __m128i c = load(in);
    __m128i x = _mm_xor_si128(c, rk[kRounds]);
    for (int r = kRounds - 1; r > 0; --r) x = _mm_aesdec_si128(x, rk[r]);
    store(out, _mm_xor_si128(_mm_aesdeclast_si128(x, rk[0]), prev));
    prev = c;
  }
}

void cbcEncrypt4(unsigned char* const bufs[4], const size_t blocks[4], unsigned char ivs[4][16],
                 const unsigned char* encSchedule) {
  __m128i rk[kRounds + 1];
  loadSchedule(encSchedule, rk);
  unsigned char* pos[4];
  size_t left[4];
  __m128i chain[4];
  for (int i = 0; i < 4; ++i) {
    pos[i] = bufs[i];
    left[i] = blocks[i];
    chain[i] = load(ivs[i]);
  }
  // Every step runs the active lanes for the smallest block count among
  // them, then drops the lanes that ran out.
  for (;;) {
    int active[4];
    int k = 0;
    size_t m = 0;
    for (int i = 0; i < 4; ++i) {
      if (left[i] == 0) continue;
      active[k++] = i;
      m = m == 0 ? left[i] : std::min(m, left[i]);
    }
    if (k == 0) break;
    unsigned char* p[4];
    __m128i c[4];
    for (int j = 0; j < k; ++j) {
      p[j] = pos[active[j]];
      c[j] = chain[active[j]];
    }
    switch (k) {
      case 4: encryptLanes<4>(p, c, m, rk); break;
      case 3: encryptLanes<3>(p, c, m, rk); break;
      case 2: encryptLanes<2>(p, c, m, rk); break;
      default: encryptLanes<1>(p, c, m, rk); break;
    }
    for (int j = 0; j < k; ++j) {
      pos[active[j]] = p[j];
      chain[active[j]] = c[j];
      left[active[j]] -= m;
    }
  }
  for (int i = 0; i < 4; ++i) store(ivs[i], chain[i]);
}

}  // namespace Encryption::aesni
