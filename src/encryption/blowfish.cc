// The Blowfish routines are deprecated in OpenSSL 3 but still exported; the
// stored format needs them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "encryption/blowfish.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

#include "encryption/des.h"
#include "platform/safe/safe.h"

namespace Encryption {

// Begins with ByteCipherState, so the direction and keyed flags that ByteCipher::state() reads sit
// at the front of this context.
struct BlowfishContext {
  ByteCipherState state;
  BF_KEY schedule;
};

BlowfishBase::BlowfishBase(int keyBytes) : ByteCipher(sizeof(BlowfishContext)), keyBytes_(keyBytes) {}
BlowfishBase::~BlowfishBase() = default;

Algorithm* Blowfish128::createInstance() { return new Blowfish128(); }
Algorithm* Blowfish56::createInstance() { return new Blowfish56(); }

// Returns 0 for an unusable passphrase and -1 if hashing fails, leaving the cipher unkeyed;
// BF_set_key takes only the first keyBytes_ of the MD5 digest, 16 or 7.
int BlowfishBase::setKey(bool encrypt, const char* passphrase, size_t len) {
  if (!usablePassphrase(passphrase)) return 0;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLen = 0;
  if (EVP_Digest(passphrase, safe::StringLength(passphrase, len), digest, &digestLen, EVP_md5(), nullptr) != 1) {
    return -1;
  }
  BF_set_key(&context<BlowfishContext>()->schedule, keyBytes_, digest);
  keyedFor(encrypt);
  OPENSSL_cleanse(digest, sizeof digest);
  return 1;
}

int BlowfishBase::crypt(unsigned char* buf, unsigned int len) {
  if (int r = precheck(buf, len); r != 0) return r;
  const int enc = state()->direction ? BF_ENCRYPT : BF_DECRYPT;
  // Rounds down to a multiple of 8: for len 13, CBC covers 8 bytes and CFB the last 5.
  const long whole = static_cast<long>(len - len % 8);
  unsigned char reg[8];
  // A copy, so the shared IV is never changed and every call restarts its chain from it.
  std::memcpy(reg, kFixedIv, 8);
  BF_cbc_encrypt(buf, buf, whole, &context<BlowfishContext>()->schedule, reg, enc);
  // The register now holds the last cipher block: the tail's keystream.
  if (len % 8 != 0) {
    // With num at 0, CFB first enciphers the register, so the tail is XORed with the encryption of
    // the last cipher block, or of the IV when len is below 8.
    int num = 0;
    BF_cfb64_encrypt(buf + whole, buf + whole, static_cast<long>(len % 8), &context<BlowfishContext>()->schedule, reg, &num, enc);
  }
  return 1;
}

}  // namespace Encryption
