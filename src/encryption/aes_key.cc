// AES-256 key schedules for the AES-NI routines. The processor's key
// instructions when it has them, otherwise the expansion in plain code; both
// give the same bytes.
#include <cstring>

#include "encryption/aes.h"
#include "encryption/aesni.h"

namespace Encryption::aesni_detail {
namespace {

// AES-256 has 14 rounds, so 15 round keys, or 60 four-byte words.
constexpr int kRounds = 14;

// Multiplication by x in GF(2^8), reducing by the AES polynomial when the top bit shifts out.
unsigned char xtime(unsigned char x) { return static_cast<unsigned char>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Shift-and-add product: each set bit of b adds the matching doubling of a, so mul(a, 3) is
// xtime(a) ^ a.
unsigned char mul(unsigned char a, unsigned char b) {
  unsigned char r = 0;
  for (; b; b >>= 1, a = xtime(a)) {
    if (b & 1) r ^= a;
  }
  return r;
}

// The S-box from its definition: the inverse in GF(2^8), then the affine map.
struct SBox {
  unsigned char s[256];
  SBox() {
    for (int x = 0; x < 256; ++x) {
      unsigned char inv = 0;
      // Brute-force search for the multiplicative inverse; for x = 0 the loop is skipped and inv
      // stays 0, giving s[0] = 0x63.
      for (int y = 1; y < 256 && x; ++y) {
        if (mul(static_cast<unsigned char>(x), static_cast<unsigned char>(y)) == 1) {
          inv = static_cast<unsigned char>(y);
          break;
        }
      }
      unsigned char r = inv;
      // The affine map, computed as the XOR of inv with its rotations left by 1 to 4 bits.
      for (int i = 1; i <= 4; ++i) r ^= static_cast<unsigned char>((inv << i) | (inv >> (8 - i)));
      s[x] = static_cast<unsigned char>(r ^ 0x63);
    }
  }
};

const SBox& sbox() {
  static const SBox box;
  return box;
}

// InvMixColumns of one 16-byte round key, column by column.
void invMixColumns(unsigned char* k) {
  for (int c = 0; c < 4; ++c) {
    unsigned char* a = k + 4 * c;
    const unsigned char a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    a[0] = mul(a0, 14) ^ mul(a1, 11) ^ mul(a2, 13) ^ mul(a3, 9);
    a[1] = mul(a0, 9) ^ mul(a1, 14) ^ mul(a2, 11) ^ mul(a3, 13);
    a[2] = mul(a0, 13) ^ mul(a1, 9) ^ mul(a2, 14) ^ mul(a3, 11);
    a[3] = mul(a0, 11) ^ mul(a1, 13) ^ mul(a2, 9) ^ mul(a3, 14);
  }
}

}  // namespace

void expandKey256Sw(const unsigned char* key, unsigned char* roundKeys, bool inverse) {
  const unsigned char* s = sbox().s;
  unsigned char* w = roundKeys;  // 60 words of 4 bytes
  std::memcpy(w, key, 32);
  unsigned char rcon = 1;
  // Words 0 to 7 are the key itself; each later word is the word eight back XOR a transform of the
  // previous word.
  for (int i = 8; i < 4 * (kRounds + 1); ++i) {
    unsigned char t[4];
    std::memcpy(t, w + 4 * (i - 1), 4);
    // Every eighth word gets RotWord, SubWord and the round constant, which doubles each time (1,
    // 2, 4 up to 0x40 over words 8 to 56). Words with i % 8 == 4 get SubWord alone, a step that
    // only 256-bit keys have.
    if (i % 8 == 0) {
      const unsigned char t0 = t[0];
      t[0] = static_cast<unsigned char>(s[t[1]] ^ rcon);
      t[1] = s[t[2]];
      t[2] = s[t[3]];
      t[3] = s[t0];
      rcon = xtime(rcon);
    } else if (i % 8 == 4) {
      for (unsigned char& b : t) b = s[b];
    }
    for (int j = 0; j < 4; ++j) w[4 * i + j] = static_cast<unsigned char>(w[4 * (i - 8) + j] ^ t[j]);
  }
  if (inverse) {
    // Round keys 1 to 13 get InvMixColumns while keys 0 and 14 stay unchanged, the form the aesdec
    // instructions expect.
    for (int r = 1; r < kRounds; ++r) invMixColumns(roundKeys + 16 * r);
  }
}

}  // namespace Encryption::aesni_detail

namespace {

template <class Schedule>
int expand(const unsigned char* key, Schedule* schedule, bool inverse) {
  if (key == nullptr || schedule == nullptr) return -1;
  if (Encryption::AESNI256::checkAESNIHardwareSupported()) {
    Encryption::aesni_detail::expandKey256Hw(key, schedule->ks, inverse);
  } else {
    Encryption::aesni_detail::expandKey256Sw(key, schedule->ks, inverse);
  }
  // inf.l is cleared before byte 0 is set to 224, which roundsOf reads back as 14 rounds.
  schedule->inf.l = 0;
  schedule->inf.b[0] = 16 * 14;
  return 0;
}

}  // namespace

extern "C" {

int aes_encrypt_key256(const unsigned char* key, aes_encrypt_ctx* schedule) { return expand(key, schedule, false); }

int aes_decrypt_key256(const unsigned char* key, aes_decrypt_ctx* schedule) { return expand(key, schedule, true); }

}  // extern "C"
