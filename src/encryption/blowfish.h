// Blowfish with an MD5-derived key: CBC from the fixed IV over the whole
// blocks, 64-bit CFB over the tail.
#pragma once

#include "encryption/algorithm.h"
#include "encryption/byte_cipher.h"

namespace Encryption {

struct BlowfishContext;

class BlowfishBase : public ByteCipher {
 public:
  using ByteCipher::setKey;
  // Hashes the characters before the terminating zero, at most len.
  int setKey(bool encrypt, const char* passphrase, size_t len) override;
  int crypt(unsigned char* buf, unsigned int len) override;

 protected:
  explicit BlowfishBase(int keyBytes);
  ~BlowfishBase() override;

 private:
  int keyBytes_;
};

class Blowfish128 : public BlowfishBase {
 public:
  Blowfish128() : BlowfishBase(16) {}
  static Algorithm* createInstance();
  int getBitStrength() const override { return 128; }
  std::string getDescription() const override { return "Blowfish (128-bit)"; }
  std::string getName() const override { return "Blowfish128"; }
  int getRelativeSpeed() const override { return 300; }
  Type getType() const override { return TYPE_BLOWFISH128; }
};

class Blowfish56 : public BlowfishBase {
 public:
  Blowfish56() : BlowfishBase(7) {}
  static Algorithm* createInstance();
  int getBitStrength() const override { return 56; }
  std::string getDescription() const override { return "Blowfish (56-bit)"; }
  std::string getName() const override { return "Blowfish56"; }
  int getRelativeSpeed() const override { return 500; }
  Type getType() const override { return TYPE_BLOWFISH56; }
};

}  // namespace Encryption
