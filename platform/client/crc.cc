#include "platform/client/crc.h"

#include <openssl/evp.h>
#include <zlib.h>

#include "platform/client/sysfile.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CRC_HAVE_CLMUL_PATH 1
#endif

struct crc_generator {
  int kind;
};

namespace {

#ifdef CRC_HAVE_CLMUL_PATH
// Large buffers (filter digests, synch sets) are checksummed on every save
// and load; carry-less multiplication folds 64 or 256 bytes a step where
// zlib's table walk does a few bytes, with the same result. A fold by D
// bits multiplies the two halves of a 128-bit block by x^(D+32) and
// x^(D-32) modulo the reflected CRC-32 polynomial (both reflected and
// shifted left by one); the last steps fold 64 bits to 32 and reduce by
// the Barrett pair. The running register (zlib's value, complemented) goes
// in and comes out.
#define CRC_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
#define CRC_VCLMUL_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

CRC_CLMUL_TARGET inline __m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The block a carried a distance whose constants are k, added to b.
CRC_CLMUL_TARGET inline __m128i Fold(__m128i a, __m128i k, __m128i b) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), b);
}

CRC_CLMUL_TARGET inline __m128i Fold128() { return _mm_set_epi64x(0x0ccaa009e, 0x1751997d0); }

// Folds the 16-byte blocks left (length a multiple of 16) into x, then
// reduces x to the 32-bit register.
CRC_CLMUL_TARGET inline uint32_t Finish(__m128i x, const unsigned char* p, size_t length) {
  const __m128i k128 = Fold128();
  for (; length >= 16; p += 16, length -= 16) x = Fold(x, k128, Load(p));
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k128, 0x10));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// Four 16-byte lanes a step; length a multiple of 16, at least 64.
CRC_CLMUL_TARGET uint32_t FoldClmul(const unsigned char* p, size_t length, uint32_t crc) {
  const __m128i k512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4), k128 = Fold128();
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x1 = Fold(x1, k512, Load(p));
    x2 = Fold(x2, k512, Load(p + 16));
    x3 = Fold(x3, k512, Load(p + 32));
    x4 = Fold(x4, k512, Load(p + 48));
  }
  x1 = Fold(x1, k128, x2);
  x1 = Fold(x1, k128, x3);
  x1 = Fold(x1, k128, x4);
  return Finish(x1, p, length);
}

CRC_VCLMUL_TARGET inline __m512i Broadcast(long long high, long long low) {
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

CRC_VCLMUL_TARGET inline __m512i Load512(const unsigned char* at) { return _mm512_loadu_si512(at); }

CRC_VCLMUL_TARGET inline __m512i Fold(__m512i a, __m512i k, __m512i b) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, k, 0x00), _mm512_clmulepi64_epi128(a, k, 0x11), b, 0x96);
}

// Sixteen 16-byte lanes (four 64-byte registers) a step; length a multiple
// of 16, at least 256.
CRC_VCLMUL_TARGET uint32_t FoldVclmul(const unsigned char* p, size_t length, uint32_t crc) {
  const __m512i k2048 = Broadcast(0x1322d1430, 0x11542778a);
  const __m512i k512 = Broadcast(0x1c6e41596, 0x154442bd4);
  __m512i x0 = _mm512_xor_si512(Load512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
  __m512i x1 = Load512(p + 64), x2 = Load512(p + 128), x3 = Load512(p + 192);
  p += 256;
  length -= 256;
  for (; length >= 256; p += 256, length -= 256) {
    x0 = Fold(x0, k2048, Load512(p));
    x1 = Fold(x1, k2048, Load512(p + 64));
    x2 = Fold(x2, k2048, Load512(p + 128));
    x3 = Fold(x3, k2048, Load512(p + 192));
  }
  x1 = Fold(x0, k512, x1);
  x2 = Fold(x1, k512, x2);
  x3 = Fold(x2, k512, x3);
  for (; length >= 64; p += 64, length -= 64) x3 = Fold(x3, k512, Load512(p));
  // The four lanes of x3, each carried to the last (the zero-masked
  // extraction: the plain one trips g++'s uninitialised-use warning).
  const __mmask8 all = 0xFF;
  __m128i x = _mm512_maskz_extracti32x4_epi32(all, x3, 3);
  x = Fold(_mm512_maskz_extracti32x4_epi32(all, x3, 2), Fold128(), x);
  x = Fold(_mm512_maskz_extracti32x4_epi32(all, x3, 1), _mm_set_epi64x(0x15a546366, 0x0f1da05aa), x);
  x = Fold(_mm512_maskz_extracti32x4_epi32(all, x3, 0), _mm_set_epi64x(0x174359406, 0x03db1ecdc), x);
  return Finish(x, p, length);
}

bool HaveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

bool HaveVclmul() {
  static const bool have = HaveClmul() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
  return have;
}
#endif

}  // namespace

crc_generator* crc_create(int kind) {
  if (kind != 1 && kind != 3) return nullptr;
  return new crc_generator{kind};
}

void crc_destroy(crc_generator* generator) { delete generator; }

uint32_t crc_calculate(crc_generator* generator, const void* data, size_t length, uint32_t initial) {
  if (generator == nullptr || (data == nullptr && length != 0)) return initial;
  uLong crc = initial;
  const auto* p = static_cast<const Bytef*>(data);
#ifdef CRC_HAVE_CLMUL_PATH
  if (length >= 64 && HaveClmul()) {
    const size_t bulk = length & ~size_t{15};
    crc = ~(bulk >= 256 && HaveVclmul() ? FoldVclmul(p, bulk, ~initial) : FoldClmul(p, bulk, ~initial));
    p += bulk;
    length -= bulk;
  }
#endif
  while (length > 0) {
    uInt chunk = length > 0x40000000 ? 0x40000000 : static_cast<uInt>(length);
    crc = crc32(crc, p, chunk);
    p += chunk;
    length -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

uint32_t crc_calculate(crc_generator* generator, const std::string& text, uint32_t initial) {
  return crc_calculate(generator, text.data(), text.size(), initial);
}

uint32_t crc_byte_calculate(crc_generator* generator, const void* data, size_t length, uint32_t initial) {
  return crc_calculate(generator, data, length, initial);
}

std::string GetSyncObjectNameFromFile(const std::string& path) {
  std::string canonical = csl::CanonicalPath(path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(canonical.data(), canonical.size(), digest, &size, EVP_sha256(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string name = "/";
  for (unsigned i = 0; i < 20 && i < size; ++i) {
    name.push_back(hex[digest[i] >> 4]);
    name.push_back(hex[digest[i] & 15]);
  }
  return name;
}
