/*
 * Two byte ciphers over four key bytes taken from the passphrase. Qwik XORs byte i with key[i % 4]
 * and then rotates it; deciphering rotates back before the XOR. VCrypt reseeds a generator from
 * the key and the length of each chunk of up to kVCryptChunk bytes. It then mirrors the chunk and
 * XORs it with the generator's bytes, in reverse order when deciphering. The VCrypt class only
 * forwards its context to the vcrypt_ functions.
 */
#include "encryption/qwik.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/safe/safe.h"

namespace Encryption {

namespace {

constexpr size_t kPassBuffer = 64;

unsigned char rotl(unsigned char b, int k) {
  return static_cast<unsigned char>((b << k) | (b >> (8 - k)));
}

// Copies at most 63 characters into a zeroed buffer and derives the key.
bool deriveKey(unsigned char key[4], const char* passphrase) {
  char buffer[kPassBuffer] = {};
  safe::StringNCopy(buffer, passphrase, kPassBuffer, kPassBuffer - 1);
  const int r = enc_qwik_key(key, buffer, kPassBuffer);
  OPENSSL_cleanse(buffer, sizeof buffer);
  return r == 1;
}

// One step of the chunk generator; 64-bit arithmetic keeps every product
// defined for any state a seed can produce.
int32_t nextState(const VCryptContext& c, int32_t state) {
  // Example: state 2 is at most q and steps to 16807 * 2 = 33614. A larger state is split by q
  // into quotient h and remainder l, and a result that is not positive gains kVCryptM.
  const int64_t s = state;
  if (s <= c.q) return static_cast<int32_t>((kVCryptA * s) % kVCryptM);
  const int64_t h = s / c.q;
  const int64_t l = s % c.q;
  const int64_t t = kVCryptA * l - static_cast<int64_t>(c.s) * h;
  return static_cast<int32_t>(t > 0 ? t : t + kVCryptM);
}

// Swaps only the even positions below n/2 with their mirrors: for n = 8, bytes 0<->7 and 2<->5.
// The pairs are disjoint, so a second call undoes the first.
void mirror(char* chunk, size_t n) {
  for (size_t i = 0; i < n / 2; i += 2) std::swap(chunk[i], chunk[n - 1 - i]);
}

void xorPass(VCryptContext& c, char* chunk, size_t n) {
  // Each state gives four bytes, most significant first. The state steps only after its lowest
  // byte is used, and it carries on through the rest of the chunk in c.state.
  int shift = 24;
  for (size_t i = 0; i < n; ++i) {
    chunk[i] = static_cast<char>(static_cast<unsigned char>(chunk[i]) ^ ((c.state >> shift) & 0xff));
    if (shift > 0) {
      shift -= 8;
    } else {
      c.state = nextState(c, c.state);
      shift = 24;
    }
  }
}

}  // namespace

int enc_qwik_key(unsigned char* key, const char* text, size_t size) {
  // Example: for "abc" the indexes are 0, 0, 0 and 1, giving 'a', 'a', 'a' and 'b' rotated left by
  // 1, 3, 5 and 7.
  const size_t len = safe::StringLength(text, size);
  if (key == nullptr || len == 0) return 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t a = i * kQwikIndexMultiplier;
    const size_t j = (a + a / len + kQwikIndexOffset) % len;
    key[i] = rotl(static_cast<unsigned char>(text[j]), kQwikKeyRotation[i]);
  }
  return 1;
}

void* vcrypt_open() { return std::calloc(1, sizeof(VCryptContext)); }

int vcrypt_close(void* context) {
  if (context != nullptr) OPENSSL_cleanse(context, sizeof(VCryptContext));
  std::free(context);
  return 1;
}

int vcrypt_setkey(void* context, bool encrypt, const char* passphrase) {
  if (context == nullptr || !usablePassphrase(passphrase)) return 0;
  auto* c = static_cast<VCryptContext*>(context);
  if (!deriveKey(c->key, passphrase)) return 0;
  c->flags.direction = encrypt ? 1 : 0;
  c->flags.keyed = 1;
  return 1;
}

int vcrypt_crypt(void* context, char* buf, size_t len) {
  if (context == nullptr) return 0;
  auto* c = static_cast<VCryptContext*>(context);
  // Tested before len, so an unkeyed context gives -1 even for zero bytes.
  if (!c->flags.keyed) return -1;
  if (len == 0) return 1;
  if (buf == nullptr) return -1;
  const uint32_t key = (uint32_t{c->key[0]} << 24) | (uint32_t{c->key[1]} << 16) | (uint32_t{c->key[2]} << 8) |
                       uint32_t{c->key[3]};
  for (size_t off = 0; off < len;) {
    const size_t n = std::min(len - off, kVCryptChunk);
    // The seed depends only on the key and the chunk length. So 2500 bytes run as chunks of 1024,
    // 1024 and 452, and the first two get the same keystream. A sum of 0 becomes 2147483647.
    int32_t seed = static_cast<int32_t>(key + static_cast<uint32_t>(n));
    if (seed <= 0) seed = static_cast<int32_t>(static_cast<uint32_t>(seed) + static_cast<uint32_t>(kVCryptM));
    c->q = kVCryptQS;
    c->s = kVCryptQS;
    c->state = nextState(*c, seed);
    char* chunk = buf + off;
    if (c->flags.direction) {
      mirror(chunk, n);
      xorPass(*c, chunk, n);
    } else {
      xorPass(*c, chunk, n);
      mirror(chunk, n);
    }
    off += n;
  }
  return 1;
}

Algorithm* Qwik::createInstance() { return new Qwik(); }

int Qwik::setKey(bool encrypt, const char* passphrase, size_t) {
  if (!usablePassphrase(passphrase)) return 0;
  if (!deriveKey(context<QwikContext>()->key, passphrase)) return 0;
  keyedFor(encrypt);
  return 1;
}

int Qwik::crypt(unsigned char* buf, unsigned int len) {
  if (int r = precheck(buf, len); r != 0) return r;
  const unsigned char* key = context<QwikContext>()->key;
  // Each call restarts at key[0]. Deciphering rotates left by 8 - kQwikRotation, which undoes the
  // enciphering rotation, and only then XORs.
  if (state()->direction) {
    for (unsigned i = 0; i < len; ++i) buf[i] = rotl(buf[i] ^ key[i % 4], kQwikRotation);
  } else {
    for (unsigned i = 0; i < len; ++i) buf[i] = rotl(buf[i], 8 - kQwikRotation) ^ key[i % 4];
  }
  return 1;
}

Algorithm* VCrypt::createInstance() { return new VCrypt(); }

int VCrypt::setKey(bool encrypt, const char* passphrase, size_t) {
  return vcrypt_setkey(context<VCryptContext>(), encrypt, passphrase);
}

int VCrypt::crypt(unsigned char* buf, unsigned int len) {
  return vcrypt_crypt(context<VCryptContext>(), reinterpret_cast<char*>(buf), len);
}

}  // namespace Encryption
