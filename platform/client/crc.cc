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
#define CRC_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

CRC_CLMUL_TARGET inline __m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// a times the power of x in k, added to the block b that follows it.
CRC_CLMUL_TARGET inline __m128i Fold(__m128i a, __m128i k, __m128i b) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), b);
}

// Large buffers (filter digests, synch sets) are checksummed on every save
// and load; carry-less multiplication folds 64 bytes a step where zlib's
// table walk does a few bytes, with the same result. The constants are the
// powers of x modulo the reflected CRC-32 polynomial that fold 512 and 128
// bits, the 64-to-32-bit fold and the Barrett pair. crc is the running
// register (zlib's value, complemented) and is returned the same way;
// length is a multiple of 16 and at least 64.
CRC_CLMUL_TARGET uint32_t FoldClmul(const unsigned char* p, size_t length, uint32_t crc) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x1 = Fold(x1, k1k2, Load(p));
    x2 = Fold(x2, k1k2, Load(p + 16));
    x3 = Fold(x3, k1k2, Load(p + 32));
    x4 = Fold(x4, k1k2, Load(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; length >= 16; p += 16, length -= 16) x1 = Fold(x1, k3k4, Load(p));

  // 128 bits to 64, then to 32 by Barrett reduction.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool HaveClmul() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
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
    crc = ~FoldClmul(p, bulk, ~initial);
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
