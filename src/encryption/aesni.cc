// Built with -maes: nothing here may run before the CPU check.
#include "encryption/aesni.h"

#include <wmmintrin.h>

#include "encryption/minicrypt.h"

namespace {

// The round count for a 256-bit key; expandKey256Hw writes round keys 0 to 14.
constexpr int kRounds256 = 14;

// Each 32-bit word XORed with all the words below it.
__m128i prefixXor(__m128i t) {
  // Word j becomes w0 ^ ... ^ wj: shifting by one word and then by two covers every lower word.
  t = _mm_xor_si128(t, _mm_slli_si128(t, 4));
  return _mm_xor_si128(t, _mm_slli_si128(t, 8));
}

// Next even round key from the previous pair.
__m128i assist1(__m128i t1, __m128i t2) { return _mm_xor_si128(prefixXor(t1), _mm_shuffle_epi32(t2, 0xff)); }

// Next odd round key: SubWord without rotation, no round constant.
__m128i assist2(__m128i t1, __m128i t3) {
  // Shuffle 0xaa broadcasts word 2 of the assist result, which is SubWord of t1's last word with
  // no rotation and no round constant.
  return _mm_xor_si128(prefixXor(t3), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(t1, 0), 0xaa));
}

// The immediate of the key-generation instruction must be a constant.
template <int Rcon>
void expandPair(__m128i& t1, __m128i& t3, __m128i* ks, int i) {
  // In assist1, shuffle 0xff broadcasts word 3 of this result (RotWord and SubWord of t3's last
  // word, XOR Rcon); XORed with prefixXor of t1, it gives the next even round key.
  t1 = assist1(t1, _mm_aeskeygenassist_si128(t3, Rcon));
  ks[i] = t1;
  // The last call (i = 14) writes only ks[14], since the schedule holds 15 round keys.
  if (i + 1 <= kRounds256) {
    t3 = assist2(t1, t3);
    ks[i + 1] = t3;
  }
}

inline __m128i load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <int Rounds>
void loadSchedule(const unsigned char* ks, __m128i rk[Rounds + 1]) {
  // These are aligned loads, so ks must sit on a 16-byte boundary, which the schedule structs'
  // alignas provides.
  for (int r = 0; r <= Rounds; ++r) rk[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(ks) + r);
}

// 224 / 16 = 14 for the 256-bit schedules built here; 160 or 192 would give 10 or 12.
inline int roundsOf(const unsigned char* info) { return info[0] / 16; }

template <int Rounds>
void decryptCbc(const unsigned char* in, unsigned char* out, const unsigned char* iv, unsigned int length,
                const unsigned char* ks) {
  __m128i rk[Rounds + 1];
  loadSchedule<Rounds>(ks, rk);
  __m128i prev = load(iv);
  unsigned int blocks = length / 16;
  // Eight blocks per step: CBC decryption is parallel, and eight keep two
  // AES units busy. All eight are read before any is written (in place).
  constexpr int kWide = 8;
  // For length 200 there are 12 blocks: one eight-block step and then four single blocks. A
  // partial last block is never touched.
  for (; blocks >= kWide; blocks -= kWide, in += 16 * kWide, out += 16 * kWide) {
    __m128i c[kWide], x[kWide];
    for (int j = 0; j < kWide; ++j) {
      c[j] = load(in + 16 * j);
      // Decryption runs the round keys backwards: the last key first, aesdec on keys 13 down to 1
      // (already in InvMixColumns form), then aesdeclast with key 0.
      x[j] = _mm_xor_si128(c[j], rk[Rounds]);
    }
    for (int r = Rounds - 1; r > 0; --r) {
      for (int j = 0; j < kWide; ++j) x[j] = _mm_aesdec_si128(x[j], rk[r]);
    }
    for (int j = 0; j < kWide; ++j) {
      x[j] = _mm_aesdeclast_si128(x[j], rk[0]);
      // Block j's output is XORed with the previous cipher block, taken from c rather than from
      // memory, so the in-place stores cannot disturb it.
      store(out + 16 * j, _mm_xor_si128(x[j], j == 0 ? prev : c[j - 1]));
    }
    prev = c[kWide - 1];
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    const __m128i c = load(in);
    __m128i x = _mm_xor_si128(c, rk[Rounds]);
    for (int r = Rounds - 1; r > 0; --r) x = _mm_aesdec_si128(x, rk[r]);
    store(out, _mm_xor_si128(_mm_aesdeclast_si128(x, rk[0]), prev));
    prev = c;
  }
}

// m blocks on K lanes side by side, so that the rounds of independent
// chains overlap in the AES unit. Positions are kept in locals while the
// blocks run and written back at the end.
template <int K, int Rounds>
void encryptLanes(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs, const unsigned char* ks) {
  __m128i rk[Rounds + 1];
  loadSchedule<Rounds>(ks, rk);
  const unsigned char* src[K];
  unsigned char* dst[K];
  __m128i chain[K];
  for (int j = 0; j < K; ++j) {
    src[j] = *in[j];
    dst[j] = *out[j];
    chain[j] = load(*ivs[j]);
  }
  for (int b = 0; b < m; ++b) {
    __m128i x[K];
    // CBC: the plaintext is XORed with the lane's chain and then with the first round key.
    for (int j = 0; j < K; ++j) x[j] = _mm_xor_si128(_mm_xor_si128(load(src[j]), chain[j]), rk[0]);
    for (int r = 1; r < Rounds; ++r) {
      for (int j = 0; j < K; ++j) x[j] = _mm_aesenc_si128(x[j], rk[r]);
    }
    for (int j = 0; j < K; ++j) {
      // The cipher block just produced becomes the chain for the lane's next block.
      chain[j] = _mm_aesenclast_si128(x[j], rk[Rounds]);
      store(dst[j], chain[j]);
      src[j] += 16;
      dst[j] += 16;
    }
  }
  // Writes the advanced positions back into the caller's arrays and stores each lane's last cipher
  // block into its IV, so a later call on that lane continues the chain.
  for (int j = 0; j < K; ++j) {
    *in[j] += 16 * static_cast<long>(m);
    *out[j] += 16 * static_cast<long>(m);
    store(*ivs[j], chain[j]);
  }
}

template <int K>
void encryptLanes(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs, aes_encrypt_ctx* schedule) {
  // Any round count other than 10 or 12 runs 14 rounds.
  switch (roundsOf(schedule->inf.b)) {
    case 10: encryptLanes<K, 10>(m, in, out, ivs, schedule->ks); break;
    case 12: encryptLanes<K, 12>(m, in, out, ivs, schedule->ks); break;
    default: encryptLanes<K, 14>(m, in, out, ivs, schedule->ks); break;
  }
}

}  // namespace

namespace Encryption::aesni_detail {

void expandKey256Hw(const unsigned char* key, unsigned char* roundKeys, bool inverse) {
  auto* ks = reinterpret_cast<__m128i*>(roundKeys);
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
  if (inverse) {
    // Only the middle round keys are converted, as aes_decrypt_ctx requires; keys 0 and 14 are
    // used unchanged by decryptCbc.
    for (int r = 1; r < kRounds256; ++r) ks[r] = _mm_aesimc_si128(ks[r]);
  }
  // Clears the register copies of the key material.
  t1 = t3 = _mm_setzero_si128();
}

}  // namespace Encryption::aesni_detail

extern "C" {

void aesni_cbc_decrypt_once(const unsigned char* in, unsigned char* out, const unsigned char* iv, unsigned int length,
                            aes_decrypt_ctx* schedule) {
  switch (roundsOf(schedule->inf.b)) {
    case 10: decryptCbc<10>(in, out, iv, length, schedule->ks); break;
    case 12: decryptCbc<12>(in, out, iv, length, schedule->ks); break;
    default: decryptCbc<14>(in, out, iv, length, schedule->ks); break;
  }
}

void aesni_cbc_encrypt_once(const unsigned char* in, unsigned char* out, const unsigned char* iv, unsigned int length,
                            aes_encrypt_ctx* schedule) {
  // A local copy is needed because encryptLanes writes the last cipher block back to the IV, and
  // the caller's IV must stay as given.
  alignas(16) unsigned char chain[16];
  __builtin_memcpy(chain, iv, 16);
  unsigned char* src = const_cast<unsigned char*>(in);  // only read
  unsigned char* ivp = chain;
  unsigned char** inl[1] = {&src};
  unsigned char** outl[1] = {&out};
  unsigned char** ivl[1] = {&ivp};
  // Only length / 16 blocks are enciphered; the remaining 0 to 15 bytes of out are not written.
  aes_cbc_encrypt_x1_blocks(static_cast<int>(length / 16), inl, outl, ivl, schedule);
}

unsigned int find_minimum_aes_blocks(int lanes, unsigned int* lengths, unsigned int* blocks) {
  unsigned int m = 0;
  for (int i = 0; i < lanes; ++i) {
    blocks[i] = lengths[i] / 16;
    // Lanes with no whole block are skipped: lengths {40, 10, 100, 33} give blocks {2, 0, 6, 2}
    // and m = 2.
    if (blocks[i] != 0 && (m == 0 || blocks[i] < m)) m = blocks[i];
  }
  return m;
}

void aes_cbc_encrypt_x1_blocks(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs,
                               aes_encrypt_ctx* schedule) {
  encryptLanes<1>(m, in, out, ivs, schedule);
}

void aes_cbc_encrypt_x2_blocks(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs,
                               aes_encrypt_ctx* schedule) {
  encryptLanes<2>(m, in, out, ivs, schedule);
}

void aes_cbc_encrypt_x3_blocks(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs,
                               aes_encrypt_ctx* schedule) {
  encryptLanes<3>(m, in, out, ivs, schedule);
}

void aes_cbc_encrypt_x4_blocks(int m, unsigned char*** in, unsigned char*** out, unsigned char*** ivs,
                               aes_encrypt_ctx* schedule) {
  encryptLanes<4>(m, in, out, ivs, schedule);
}

void aesni_cbc_encrypt_4_blocks(unsigned char** in, unsigned int* lengths, unsigned char** out,
                                unsigned int* progress, unsigned char** ivs, aes_encrypt_ctx* schedule) {
  // Saved because the lane routines advance in[i] and out[i] through pointers to these entries;
  // they are restored at the end.
  unsigned char* const inStart[4] = {in[0], in[1], in[2], in[3]};
  unsigned char* const outStart[4] = {out[0], out[1], out[2], out[3]};
  for (int i = 0; i < 4; ++i) progress[i] = 0;
  // Every step runs the active lanes for the smallest whole-block count
  // among them, then drops the lanes that ran out.
  for (;;) {
    unsigned int blocks[4];
    const unsigned int m = find_minimum_aes_blocks(4, lengths, blocks);
    if (m == 0) break;
    unsigned char** inl[4];
    unsigned char** outl[4];
    unsigned char** ivl[4];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
      if (blocks[i] == 0) continue;
      // Each active lane's length shrinks by 16 m, so the next search sees only what is left. {40,
      // 10, 100, 33} becomes {8, 10, 68, 1}; then lane 2 runs alone for 4 blocks, leaving {8, 10,
      // 4, 1}.
      lengths[i] -= 16 * m;
      inl[k] = &in[i];
      outl[k] = &out[i];
      ivl[k] = &ivs[i];
      ++k;
    }
    const int steps = static_cast<int>(m);
    switch (k) {
      case 4: aes_cbc_encrypt_x4_blocks(steps, inl, outl, ivl, schedule); break;
      case 3: aes_cbc_encrypt_x3_blocks(steps, inl, outl, ivl, schedule); break;
      case 2: aes_cbc_encrypt_x2_blocks(steps, inl, outl, ivl, schedule); break;
      default: aes_cbc_encrypt_x1_blocks(steps, inl, outl, ivl, schedule); break;
    }
    for (int i = 0; i < 4; ++i) {
      if (blocks[i] != 0) progress[i] += 16 * m;
    }
  }
  for (int i = 0; i < 4; ++i) {
    const unsigned int rest = lengths[i];
    if (rest == 0) continue;
    // in[i] now points past the lane's whole blocks, so this call covers the 1 to 15 byte tail,
    // for example 8, 10, 4 and 1 bytes in the case above.
    Encryption::_enc_minicrypt(in[i], rest, Encryption::kTailRotation);
    in[i] += rest;
    out[i] += rest;
    progress[i] += rest;
    lengths[i] = 0;
  }
  for (int i = 0; i < 4; ++i) {
    in[i] = inStart[i];
    out[i] = outStart[i];
  }
}

}  // extern "C"
