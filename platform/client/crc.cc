#include "platform/client/crc.h"

#include <openssl/evp.h>
#include <zlib.h>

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
  if (generator == nullptr || (data == nullptr && length != 0)) return initial;
  uLong crc = initial;
  const auto* p = static_cast<const Bytef*>(data);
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
