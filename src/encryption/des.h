// DES (ECB over whole blocks, tail rotated) and TripleDES (three separate
// DES-CBC passes under two keys, tail through 64-bit CFB).
#pragma once

#include "encryption/algorithm.h"
#include "encryption/byte_cipher.h"

namespace Encryption {

// First 8 bytes of every fixed IV of the suite (TripleDES, Blowfish, AES).
extern const unsigned char kFixedIv[16];

struct DesContext;
struct TripleDesContext;

class DES : public ByteCipher {
 public:
  using ByteCipher::setKey;
  DES();
  ~DES() override;
  static Algorithm* createInstance();
  // Uses at most the first 63 characters; len is not used.
  int setKey(bool encrypt, const char* passphrase, size_t len) override;
  int crypt(unsigned char* buf, unsigned int len) override;
  int getBitStrength() const override { return 56; }
  std::string getDescription() const override { return "DES (56-bit)"; }
  std::string getName() const override { return "DES"; }
  int getRelativeSpeed() const override { return 400; }
  Type getType() const override { return TYPE_DES; }
};

class TripleDES : public ByteCipher {
 public:
  using ByteCipher::setKey;
  TripleDES();
  ~TripleDES() override;
  static Algorithm* createInstance();
  // MD5 of the first 8 characters feeds the two-key derivation; len is not
  // used.
  int setKey(bool encrypt, const char* passphrase, size_t len) override;
  int crypt(unsigned char* buf, unsigned int len) override;
  int getBitStrength() const override { return 112; }
  std::string getDescription() const override { return "TripleDES (112-bit)"; }
  std::string getName() const override { return "TRIPLEDES"; }
  int getRelativeSpeed() const override { return 200; }
  Type getType() const override { return TYPE_TRIPLEDES; }
};

// The classic string-to-key of the DES cipher: folds the text (at most 63
// characters, 7 bits each) into a key through two-key triple DES under a
// fixed default key. Exposed for its known-answer test.
void desMakeKey(const char* text, unsigned char key[8]);

}  // namespace Encryption
