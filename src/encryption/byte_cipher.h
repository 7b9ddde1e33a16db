// Shared behaviour of the byte-oriented ciphers (DES, TripleDES, Blowfish,
// Qwik, VCrypt1): the direction lives in the context and is set by
// encrypt/decrypt; a cipher that was never keyed refuses to run.
#pragma once

#include "encryption/algorithm.h"

namespace Encryption {

// First member of every byte cipher's context.
struct ByteCipherState {
  unsigned char direction;  // 1 = encipher
  unsigned char keyed;
};

class ByteCipher : public Algorithm {
 public:
  using Algorithm::setKey;
  int encrypt(unsigned char* buf, unsigned int len) override {
    state()->direction = 1;
    return crypt(buf, len);
  }
  int decrypt(unsigned char* buf, unsigned int len) override {
    state()->direction = 0;
    return crypt(buf, len);
  }
  int setKey(const char* passphrase, size_t len) override { return setKey(true, passphrase, len); }
  int setEncKey(const unsigned char*, int, bool) override { return -1; }
  void setCbcKey(unsigned char*) override {}
  int getAPIVersion() const override { return 2; }

 protected:
  explicit ByteCipher(size_t contextSize) : Algorithm(contextSize) {}
  ByteCipherState* state() const { return context<ByteCipherState>(); }
  void keyedFor(bool encrypt) const {
    state()->direction = encrypt ? 1 : 0;
    state()->keyed = 1;
  }
  // -1 when the cipher cannot run on these arguments, 1 when there is
  // nothing to do, 0 to go on.
  int precheck(const unsigned char* buf, unsigned int len) const {
    if (!state()->keyed) return -1;
    if (len == 0) return 1;
    return buf == nullptr ? -1 : 0;
  }
};

}  // namespace Encryption
