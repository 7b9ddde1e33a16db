/*
 * Implements the checksum generators with libdeflate's CRC-32, and derives names for per-file
 * synchronisation objects by hashing a canonical path with OpenSSL's SHA-256. A generator records
 * only its kind, and both accepted kinds compute the same checksum. The string and byte overloads
 * forward to the pointer overload.
 */
#include "platform/client/crc.h"

#include <openssl/evp.h>
#include <libdeflate.h>

#include "platform/client/sysfile.h"

struct crc_generator {
  int kind;
};

crc_generator* crc_create(int kind) {
  if (kind != 1 && kind != 3) return nullptr;
  return new crc_generator{kind};
}

void crc_destroy(crc_generator* generator) { delete generator; }

uint32_t crc_calculate(crc_generator* generator, const void* data, size_t length, uint32_t initial) {
  // A null generator, or a null pointer with a nonzero length, returns initial unchanged, so a
  // chained checksum stops advancing.
  if (generator == nullptr || (data == nullptr && length != 0)) return initial;
  // zlib's CRC-32, computed by libdeflate, which folds large buffers
  // (filter digests, synch sets) with carry-less multiplication where the
  // processor has it.
  return libdeflate_crc32(initial, data, length);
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
  // Twenty digest bytes give forty hex digits, high nibble first; a byte 0xa7 becomes "a7". The
  // bound on size keeps the loop inside the bytes EVP_Digest wrote.
  for (unsigned i = 0; i < 20 && i < size; ++i) {
    name.push_back(hex[digest[i] >> 4]);
    name.push_back(hex[digest[i] & 15]);
  }
  return name;
}
