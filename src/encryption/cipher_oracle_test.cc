// Known answers: every cipher against a reference assembled independently
// from OpenSSL primitives, plus pinned outputs for the suite's own ciphers.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>

#include "encryption/aes.h"
#include "encryption/des.h"
#include "encryption/qwik.h"
#include "encryption/test_util.h"

namespace Encryption {
namespace {

using test::Bytes;
using test::make;
using test::pattern;

// Lengths cover empty input, tails with no whole block, exact 8- and 16-byte blocks, one past
// each, and large buffers with and without a tail.
const size_t kLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 4095, 65536};
// One short passphrase, one of ten characters and one longer than sixteen.
const char* const kPassphrases[] = {"a", "passphrase", "a passphrase longer than sixteen characters"};

// Returns only the digest's real length, 16 bytes for MD5 and 32 for SHA-256, cut from a buffer of
// the largest size.
Bytes digest(const EVP_MD* md, const char* text) {
  Bytes d(EVP_MAX_MD_SIZE);
  unsigned n = 0;
  EVP_Digest(text, std::strlen(text), d.data(), &n, md, nullptr);
  d.resize(n);
  return d;
}

// Rotates every byte after the whole blocks left by k bits; the AES and DES references use this as
// their model of the tail.
void rotateTail(Bytes& b, size_t whole, int k) {
  for (size_t i = whole; i < b.size(); ++i) b[i] = test::rotl(b[i], k);
}

// Only whole 16-byte blocks go through AES-CBC with padding off, so the output keeps the input's
// length; the tail bytes are rotated by 3 bits instead.
Bytes evpCbc(const EVP_CIPHER* cipher, const Bytes& key, const unsigned char* iv, Bytes b) {
  const size_t whole = b.size() - b.size() % 16;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0;
  // Skipped on an empty run; with padding off and whole a multiple of the block size, no final
  // call is needed.
  if (whole) EVP_EncryptUpdate(ctx, b.data(), &n, b.data(), static_cast<int>(whole));
  EVP_CIPHER_CTX_free(ctx);
  rotateTail(b, whole, 3);
  return b;
}

TEST(CipherOracle, AesMatchesEvpCbcFromTheFixedIv) {
  struct Case {
    Algorithm::Type type;
    const EVP_CIPHER* cipher;
    const EVP_MD* md;
  };
  // The key is the passphrase's digest: MD5 gives the 16 bytes AES-128 needs, SHA-256 the 32 bytes
  // of AES-256; the AESNI type must give the same bytes as the plain one.
  const Case cases[] = {{Algorithm::TYPE_AES, EVP_aes_128_cbc(), EVP_md5()},
                        {Algorithm::TYPE_AES256, EVP_aes_256_cbc(), EVP_sha256()},
                        {Algorithm::TYPE_AESNI256, EVP_aes_256_cbc(), EVP_sha256()}};
  for (const Case& c : cases) {
    for (const char* pass : kPassphrases) {
      auto a = make(c.type);
      // 1000 is longer than every passphrase here, matching the reference, which hashes the whole
      // string.
      ASSERT_EQ(a->setKey(pass, 1000), 1);
      for (size_t len : kLengths) {
        SCOPED_TRACE(testing::Message() << c.type << " " << pass << " " << len);
        const Bytes plain = pattern(len);
        Bytes b = plain;
        ASSERT_EQ(a->encrypt(b.data(), static_cast<unsigned>(len)), 1);
        // Each encrypt in this loop matches a reference started from the fixed IV, so no chaining
        // state carries from one call to the next.
        ASSERT_EQ(b, evpCbc(c.cipher, digest(c.md, pass), kFixedIv, plain));
        // The same object, call after call, also deciphers from the IV.
        ASSERT_EQ(a->decrypt(b.data(), static_cast<unsigned>(len)), 1);
        ASSERT_EQ(b, plain);
      }
    }
  }
}

// Rebuilds DES's string-to-key from single-DES calls: E(k1) D(k2) E(k1) equals the triple-DES step
// in desMakeKey, and at most 63 characters count.
Bytes desEcbReference(const char* pass, Bytes b, bool encipher) {
  // The string-to-key: 7-bit characters folded 8 at a time into the default
  // key, each fold followed by E(k1) D(k2) E(k1).
  DES_cblock k1 = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  DES_cblock k2 = {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  DES_key_schedule s1, s2;
  DES_set_key_unchecked(&k1, &s1);
  DES_set_key_unchecked(&k2, &s2);
  DES_cblock key;
  std::memcpy(key, k1, 8);
  const size_t n = std::min<size_t>(std::strlen(pass), 63);
  size_t i = 0;
  // A do-while, so even a passphrase with no characters goes through one fold.
  do {
    // Characters fold 8 at a time with the high bit cleared; a 10-character passphrase takes two
    // folds, the second touching only key bytes 0 and 1.
    for (size_t j = 0; j < 8 && i < n; ++j, ++i) key[j] ^= pass[i] & 0x7f;
    DES_ecb_encrypt(&key, &key, &s1, DES_ENCRYPT);
    DES_ecb_encrypt(&key, &key, &s2, DES_DECRYPT);
    DES_ecb_encrypt(&key, &key, &s1, DES_ENCRYPT);
  } while (i < n);
  DES_key_schedule ks;
  DES_set_key_unchecked(&key, &ks);
  const size_t whole = b.size() - b.size() % 8;
  for (size_t off = 0; off < whole; off += 8) {
    auto* blk = reinterpret_cast<DES_cblock*>(b.data() + off);
    DES_ecb_encrypt(blk, blk, &ks, encipher ? DES_ENCRYPT : DES_DECRYPT);
  }
  // The tail is rotated left by 3 bits to encipher and by 5 to decipher; since 3 + 5 = 8, the
  // second rotation returns each byte to itself.
  rotateTail(b, whole, encipher ? 3 : 5);
  return b;
}

TEST(CipherOracle, DesMatchesEcbReference) {
  for (const char* pass : kPassphrases) {
    auto a = make(Algorithm::TYPE_DES);
    ASSERT_EQ(a->setKey(pass, 1), 1);  // len is not used
    for (size_t len : kLengths) {
      SCOPED_TRACE(testing::Message() << pass << " " << len);
      Bytes b = pattern(len);
      const Bytes plain = b;
      ASSERT_EQ(a->encrypt(b.data(), static_cast<unsigned>(len)), 1);
      ASSERT_EQ(b, desEcbReference(pass, plain, true));
      ASSERT_EQ(a->decrypt(b.data(), static_cast<unsigned>(len)), 1);
      ASSERT_EQ(b, plain);
    }
  }
}

// Mirrors TripleDES::setKey: the passphrase goes into a zeroed 64-byte buffer, only its first 8
// bytes are hashed with MD5, and the 16-byte digest replaces the start of the buffer before
// DES_string_to_2keys.
Bytes tripleDesReference(const char* pass, Bytes b, bool encipher) {
  char buffer[64] = {};
  std::strncpy(buffer, pass, 63);
  unsigned char first8[8];
  std::memcpy(first8, buffer, 8);
  Bytes md(16);
  unsigned n = 0;
  EVP_Digest(first8, 8, md.data(), &n, EVP_md5(), nullptr);
  std::memcpy(buffer, md.data(), 16);
  DES_cblock key1, key2;
  DES_string_to_2keys(buffer, &key1, &key2);
  DES_key_schedule s1, s2;
  DES_set_key_unchecked(&key1, &s1);
  DES_set_key_unchecked(&key2, &s2);
  const int d1 = encipher ? DES_ENCRYPT : DES_DECRYPT;
  const int d2 = encipher ? DES_DECRYPT : DES_ENCRYPT;
  const long whole = static_cast<long>(b.size() - b.size() % 8);
  const long tail = static_cast<long>(b.size() % 8);
  // Three passes, E(k1) D(k2) E(k1) to encipher and D(k1) E(k2) D(k1) otherwise, each restarting
  // from the fixed IV with its own CBC chain and CFB tail.
  for (auto [s, dir] : {std::pair{&s1, d1}, std::pair{&s2, d2}, std::pair{&s1, d1}}) {
    DES_cblock iv;
    std::memcpy(iv, kFixedIv, 8);
    DES_cbc_encrypt(b.data(), b.data(), whole, s, &iv, dir);
    int num = 0;
    if (tail) DES_cfb64_encrypt(b.data() + whole, b.data() + whole, tail, s, &iv, &num, dir);
  }
  return b;
}

TEST(CipherOracle, TripleDesMatchesThreePassReference) {
  for (const char* pass : kPassphrases) {
    auto a = make(Algorithm::TYPE_TRIPLEDES);
    // A length of 0 still keys, because this cipher ignores len and reads up to the terminating
    // zero.
    ASSERT_EQ(a->setKey(pass, 0), 1);
    for (size_t len : kLengths) {
      SCOPED_TRACE(testing::Message() << pass << " " << len);
      const Bytes plain = pattern(len);
      Bytes b = plain;
      ASSERT_EQ(a->encrypt(b.data(), static_cast<unsigned>(len)), 1);
      ASSERT_EQ(b, tripleDesReference(pass, plain, true));
    }
  }
}

TEST(TripleDes, KeyFacts) {
  auto enc = [](const char* pass, Bytes b) {
    auto a = make(Algorithm::TYPE_TRIPLEDES);
    a->setKey(pass, 3);
    a->encrypt(b.data(), static_cast<unsigned>(b.size()));
    return b;
  };
  const Bytes p = pattern(24);
  // Characters 9 to 16 are overwritten by the digest.
  EXPECT_EQ(enc("12345678abcdefgh", p), enc("12345678ABCDEFGH", p));
  // The eighth character is among the hashed bytes, so changing it changes the key.
  EXPECT_NE(enc("12345678", p), enc("12345679", p));
  // A short buffer is changed the same way in both directions.
  auto a = make(Algorithm::TYPE_TRIPLEDES);
  a->setKey("short", 5);
  Bytes x = pattern(5), y = x;
  a->encrypt(x.data(), 5);
  a->decrypt(y.data(), 5);
  // Below 8 bytes every pass is CFB alone, which XORs the tail with the keystream of the IV in
  // either direction, so enciphering and deciphering agree.
  EXPECT_EQ(x, y);
}

// Blowfish-CBC built from single blocks; the tail's keystream is the
// encryption of the last cipher block (or of the IV).
Bytes blowfishReference(const char* pass, size_t len, int keyBytes, Bytes b) {
  // The passphrase is cut to len characters before hashing: with len 4 only its first 4 characters
  // make the key, and with 100 all of them do.
  const Bytes d = digest(EVP_md5(), std::string(pass, std::min(len, std::strlen(pass))).c_str());
  BF_KEY key;
  // Takes keyBytes of the digest: 16 for Blowfish128, 7 for Blowfish56.
  BF_set_key(&key, keyBytes, d.data());
  unsigned char chain[8];
  std::memcpy(chain, kFixedIv, 8);
  const size_t whole = b.size() - b.size() % 8;
  // CBC by hand: each block is XORed with the previous cipher block, or the IV for the first, and
  // then enciphered.
  for (size_t off = 0; off < whole; off += 8) {
    for (int i = 0; i < 8; ++i) b[off + i] ^= chain[i];
    BF_ecb_encrypt(b.data() + off, b.data() + off, &key, BF_ENCRYPT);
    std::memcpy(chain, b.data() + off, 8);
  }
  unsigned char ks[8];
  // The tail's keystream is the encryption of the final chain value, the same as one step of
  // 64-bit CFB.
  BF_ecb_encrypt(chain, ks, &key, BF_ENCRYPT);
  for (size_t i = whole; i < b.size(); ++i) b[i] ^= ks[i - whole];
  return b;
}

TEST(CipherOracle, BlowfishMatchesBlockReference) {
  for (auto [type, keyBytes] : {std::pair{Algorithm::TYPE_BLOWFISH128, 16}, std::pair{Algorithm::TYPE_BLOWFISH56, 7}}) {
    for (const char* pass : kPassphrases) {
      for (size_t passLen : {size_t{4}, size_t{100}}) {
        auto a = make(type);
        ASSERT_EQ(a->setKey(pass, passLen), 1);
        for (size_t len : kLengths) {
          SCOPED_TRACE(testing::Message() << type << " " << pass << " " << passLen << " " << len);
          const Bytes plain = pattern(len);
          Bytes b = plain;
          ASSERT_EQ(a->encrypt(b.data(), static_cast<unsigned>(len)), 1);
          ASSERT_EQ(b, blowfishReference(pass, passLen, keyBytes, plain));
        }
      }
    }
  }
}

TEST(Qwik, MatchesItsDefinition) {
  auto a = make(Algorithm::TYPE_QWIK);
  ASSERT_EQ(a->setKey("Q", 1), 1);
  // One character: every key byte is that character with its own rotation.
  const unsigned char key[4] = {test::rotl('Q', 1), test::rotl('Q', 3), test::rotl('Q', 5), test::rotl('Q', 7)};
  const Bytes plain = pattern(11);
  Bytes b = plain;
  a->encrypt(b.data(), 11);
  // Each output byte is the plain byte XORed with key byte i % 4 and then rotated left by 5 bits.
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(b[i], test::rotl(plain[i] ^ key[i % 4], 5)) << i;
  // Restarts at key byte 0: pieces whose lengths are multiples of 4 agree.
  Bytes pieces = plain;
  a->decrypt(b.data(), 11);
  EXPECT_EQ(b, plain);
  // Pieces of 8 and 3 bytes: the second restarts at key byte 0 and still matches the whole because
  // 8 is a multiple of 4.
  a->encrypt(pieces.data(), 8);
  a->encrypt(pieces.data() + 8, 3);
  // b again holds the plain bytes restored by the decrypt above, so both buffers start from the
  // same input.
  a->encrypt(b.data(), 11);
  EXPECT_EQ(pieces, b);
}

TEST(VCrypt, ChunksAreIndependent) {
  auto a = make(Algorithm::TYPE_VCRYPT);
  ASSERT_EQ(a->setKey("vcrypt", 6), 1);
  const Bytes plain = pattern(1025);
  // A 1024-byte piece followed by a 1-byte piece must give the same bytes as one 1025-byte call.
  Bytes whole = plain, split = plain;
  a->encrypt(whole.data(), 1025);
  a->encrypt(split.data(), 1024);
  a->encrypt(split.data() + 1024, 1);
  EXPECT_EQ(whole, split);
  // Free functions on their own context give the class's bytes.
  void* ctx = vcrypt_open();
  ASSERT_NE(ctx, nullptr);
  Bytes viaFree = plain;
  // A context fresh from vcrypt_open is not keyed, so the call answers -1 and leaves the buffer as
  // it was for the keyed run below.
  EXPECT_EQ(vcrypt_crypt(ctx, reinterpret_cast<char*>(viaFree.data()), 1025), -1);  // never keyed
  EXPECT_EQ(vcrypt_setkey(ctx, true, "vcrypt"), 1);
  EXPECT_EQ(vcrypt_crypt(ctx, reinterpret_cast<char*>(viaFree.data()), 1025), 1);
  EXPECT_EQ(viaFree, whole);
  // Zero length with a null buffer counts as nothing to do and answers 1.
  EXPECT_EQ(vcrypt_crypt(ctx, nullptr, 0), 1);
  EXPECT_EQ(vcrypt_close(ctx), 1);
  // A null context answers 0 from crypt and setkey, while closing a null context answers 1.
  EXPECT_EQ(vcrypt_crypt(nullptr, nullptr, 0), 0);
  EXPECT_EQ(vcrypt_setkey(nullptr, true, "x"), 0);
  EXPECT_EQ(vcrypt_close(nullptr), 1);
}

// Pinned outputs: the enciphered bytes are a stored format, and these pin
// every constant left open (tail rotation, Qwik and VCrypt1 constants).
TEST(StoredFormat, PinnedOutputs) {
  struct Pin {
    Algorithm::Type type;
    const char* hex;
  };
  const Pin pins[] = {
#include "testdata/pinned_outputs.inc"
  };
  for (const Pin& p : pins) {
    auto a = make(p.type);
    // The same passphrase and 37 pattern bytes for every cipher: 37 = 4 * 8 + 5 leaves a 5-byte
    // tail, so the tail handling is pinned too.
    ASSERT_EQ(a->setKey("pinned passphrase", 17), 1);
    Bytes b = pattern(37, 7);
    a->encrypt(b.data(), 37);
    EXPECT_EQ(test::hex(b), p.hex) << p.type;
  }
}

}  // namespace
}  // namespace Encryption
