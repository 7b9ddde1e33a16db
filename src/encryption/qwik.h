// Qwik and VCrypt1: the suite's own byte ciphers. Both take four key bytes
// from the passphrase; every call restarts at key byte 0 or reseeds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encryption/algorithm.h"
#include "encryption/byte_cipher.h"

namespace Encryption {

struct QwikContext {
  ByteCipherState state;
  unsigned char key[4];
};

struct VCryptContext {
  ByteCipherState flags;
  unsigned char key[4];
  int32_t state;
  int32_t q;
  int32_t s;
};

// Constants of the two ciphers. Stored format: never change.
constexpr int kQwikRotation = 5;
constexpr size_t kQwikIndexMultiplier = 7;
constexpr size_t kQwikIndexOffset = 3;
constexpr int kQwikKeyRotation[4] = {1, 3, 5, 7};
constexpr int32_t kVCryptA = 16807;
constexpr int32_t kVCryptM = 2147483647;
constexpr int32_t kVCryptQS = 127773;  // Q and S alike
constexpr size_t kVCryptChunk = 1024;

// Four key bytes from the zero-terminated text in a buffer of size bytes;
// 1, or 0 when the text is null or empty.
int enc_qwik_key(unsigned char* key, const char* text, size_t size);

void* vcrypt_open();
int vcrypt_close(void* context);
// 1, or 0 for a null context or a null or empty passphrase.
int vcrypt_setkey(void* context, bool encrypt, const char* passphrase);
// 1; 0 for a null context; -1 for a context never keyed or a null buffer.
int vcrypt_crypt(void* context, char* buf, size_t len);

class Qwik : public ByteCipher {
 public:
  using ByteCipher::setKey;
  Qwik() : ByteCipher(sizeof(QwikContext)) {}
  static Algorithm* createInstance();
  int setKey(bool encrypt, const char* passphrase, size_t len) override;
  int crypt(unsigned char* buf, unsigned int len) override;
  int getBitStrength() const override { return 8; }
  std::string getDescription() const override { return "Qwik (8-bit)"; }
  std::string getName() const override { return "Qwik"; }
  int getRelativeSpeed() const override { return 1000; }
  Type getType() const override { return TYPE_QWIK; }
};

class VCrypt : public ByteCipher {
 public:
  using ByteCipher::setKey;
  VCrypt() : ByteCipher(sizeof(VCryptContext)) {}
  static Algorithm* createInstance();
  int setKey(bool encrypt, const char* passphrase, size_t len) override;
  int crypt(unsigned char* buf, unsigned int len) override;
  int getBitStrength() const override { return 32; }
  std::string getDescription() const override { return "VCrypt1 (32-bit)"; }
  std::string getName() const override { return "VCrypt1"; }
  int getRelativeSpeed() const override { return 750; }
  Type getType() const override { return TYPE_VCRYPT; }
};

}  // namespace Encryption
