// The single-DES routines are deprecated in OpenSSL 3 but still exported;
// the stored format needs them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "encryption/des.h"

#include <openssl/crypto.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>

#include "encryption/minicrypt.h"
#include "platform/safe/safe.h"

namespace Encryption {

// Sixteen bytes, so AES can use it as a whole IV; the DES and Blowfish code copies only its first
// 8.
const unsigned char kFixedIv[16] = {0x5c, 0x1e, 0x9a, 0x07, 0xd3, 0xb2, 0x8f, 0x64,
                                    0xe7, 0xa4, 0x1c, 0x92, 0xb0, 0x5f, 0x3d, 0x68};

// Both contexts start with ByteCipherState, which ByteCipher::state() reads from the front of the
// context.
struct DesContext {
  ByteCipherState state;
  DES_key_schedule schedule;
};

struct TripleDesContext {
  ByteCipherState state;
  DES_key_schedule schedule1;
  DES_key_schedule schedule2;
};

namespace {

// Default double-length key of the string-to-key procedure.
constexpr unsigned char kDefaultKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                           0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

// Passphrases are copied into a zeroed buffer of this size, at most 63
// characters counting.
constexpr size_t kPassBuffer = 64;

}  // namespace

// Folds up to 63 characters, 8 at a time with the high bit cleared, into the first half of the
// default key, enciphering with triple DES under the two default halves after each fold; a
// 20-character passphrase takes three folds (8, 8, 4), and an empty one still takes one.
void desMakeKey(const char* text, unsigned char key[8]) {
  DES_cblock half1, half2, k;
  std::memcpy(half1, kDefaultKey, 8);
  std::memcpy(half2, kDefaultKey + 8, 8);
  DES_key_schedule k1, k2;
  DES_set_key_unchecked(&half1, &k1);
  DES_set_key_unchecked(&half2, &k2);
  std::memcpy(k, kDefaultKey, 8);
  size_t pos = 0;
  const size_t n = safe::StringLength(text, kPassBuffer - 1);
  do {
    for (size_t i = 0; i < 8 && pos < n; ++i, ++pos) k[i] ^= static_cast<unsigned char>(text[pos] & 0x7f);
    DES_ecb3_encrypt(&k, &k, &k1, &k2, &k1, DES_ENCRYPT);
  } while (pos < n);
  std::memcpy(key, k, 8);
  // The working key and both schedules are wiped; only the copy in key survives.
  OPENSSL_cleanse(k, sizeof k);
  OPENSSL_cleanse(&k1, sizeof k1);
  OPENSSL_cleanse(&k2, sizeof k2);
}

DES::DES() : ByteCipher(sizeof(DesContext)) {}
DES::~DES() = default;
Algorithm* DES::createInstance() { return new DES(); }

// The length argument is ignored: the passphrase is copied into a zeroed buffer, at most 63
// characters. Returns 0 for an unusable passphrase.
int DES::setKey(bool encrypt, const char* passphrase, size_t) {
  if (!usablePassphrase(passphrase)) return 0;
  char buffer[kPassBuffer] = {};
  safe::StringNCopy(buffer, passphrase, kPassBuffer, kPassBuffer - 1);
  DES_cblock key;
  desMakeKey(buffer, key);
  DES_set_key_unchecked(&key, &context<DesContext>()->schedule);
  keyedFor(encrypt);
  OPENSSL_cleanse(buffer, sizeof buffer);
  OPENSSL_cleanse(key, sizeof key);
  return 1;
}

// Whole 8-byte blocks are each enciphered alone, with no chaining; the last len % 8 bytes go to
// _enc_minicrypt with rotation kTailRotation one way and 8 - kTailRotation the other, so
// deciphering undoes the tail.
int DES::crypt(unsigned char* buf, unsigned int len) {
  if (int r = precheck(buf, len); r != 0) return r;
  const int enc = state()->direction ? DES_ENCRYPT : DES_DECRYPT;
  const unsigned whole = len - len % 8;
  for (unsigned off = 0; off < whole; off += 8) {
    auto* block = reinterpret_cast<DES_cblock*>(buf + off);
    DES_ecb_encrypt(block, block, &context<DesContext>()->schedule, enc);
  }
  _enc_minicrypt(buf + whole, len % 8, enc == DES_ENCRYPT ? kTailRotation : 8 - kTailRotation);
  return 1;
}

TripleDES::TripleDES() : ByteCipher(sizeof(TripleDesContext)) {}
TripleDES::~TripleDES() = default;
Algorithm* TripleDES::createInstance() { return new TripleDES(); }

// Returns 0 for an unusable passphrase and -1 when MD5 fails or does not give 16 bytes; the buffer
// and digest are wiped on both paths.
int TripleDES::setKey(bool encrypt, const char* passphrase, size_t) {
  if (!usablePassphrase(passphrase)) return 0;
  // Zeroed first, so a passphrase shorter than 8 characters is hashed together with the zero bytes
  // after it.
  char buffer[kPassBuffer] = {};
  safe::StringNCopy(buffer, passphrase, kPassBuffer, kPassBuffer - 1);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLen = 0;
  int result = -1;
  // Only the first 8 characters are hashed; the digest overwrites the
  // first 16 bytes of the buffer, the rest keeps characters 17 on.
  if (EVP_Digest(buffer, 8, digest, &digestLen, EVP_md5(), nullptr) == 1 && digestLen == 16) {
    std::memcpy(buffer, digest, 16);
    DES_cblock key1, key2;
    DES_string_to_2keys(buffer, &key1, &key2);
    DES_set_key_unchecked(&key1, &context<TripleDesContext>()->schedule1);
    DES_set_key_unchecked(&key2, &context<TripleDesContext>()->schedule2);
    keyedFor(encrypt);
    OPENSSL_cleanse(key1, sizeof key1);
    OPENSSL_cleanse(key2, sizeof key2);
    result = 1;
  }
  OPENSSL_cleanse(buffer, sizeof buffer);
  OPENSSL_cleanse(digest, sizeof digest);
  return result;
}

int TripleDES::crypt(unsigned char* buf, unsigned int len) {
  if (int r = precheck(buf, len); r != 0) return r;
  const int d = state()->direction ? DES_ENCRYPT : DES_DECRYPT;
  // The middle pass runs the other way: E1 D2 E1 when enciphering, D1 E2 D1 when deciphering; k1
  // comes first and last, so both directions use the same key order.
  const int notD = d == DES_ENCRYPT ? DES_DECRYPT : DES_ENCRYPT;
  const long whole = static_cast<long>(len - len % 8);
  const long n = static_cast<long>(len % 8);
  unsigned char* tail = buf + whole;
  // Each pass is a chain of its own from the fixed IV (stored format).
  auto pass = [&](DES_key_schedule* ks, int enc) {
    DES_cblock reg;
    std::memcpy(reg, kFixedIv, 8);
    DES_cbc_encrypt(buf, buf, whole, ks, &reg, enc);
    // After CBC the register holds this pass's last cipher block, or the IV when len is below 8;
    // CFB with num at 0 XORs the tail with its encryption.
    if (n > 0) {
      int num = 0;
      DES_cfb64_encrypt(tail, tail, n, ks, &reg, &num, enc);
    }
  };
  TripleDesContext* c = context<TripleDesContext>();
  pass(&c->schedule1, d);
  pass(&c->schedule2, notD);
  pass(&c->schedule1, d);
  return 1;
}

}  // namespace Encryption
