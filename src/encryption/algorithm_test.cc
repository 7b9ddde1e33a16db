/*
 * Exercises the Algorithm factory and the whole cipher suite through the base interface. One group
 * of tests covers each type number's reported figures and the fixed type sets. Another covers the
 * byte rotation used for tails and the fixed text thrown by unsupported operations. The remaining
 * tests run every cipher from test::cipherTypes through round trips, direction control, refused
 * keys and bad buffers, isolation between objects, and the per-object IV copy of the AES classes.
 */
#include "encryption/algorithm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "encryption/aes.h"
#include "encryption/test_util.h"

namespace Encryption {
namespace {

using test::Bytes;
using test::make;
using test::pattern;

TEST(AlgorithmCatalogue, EveryNumberAndItsFigures) {
  struct Row {
    int number;
    int type;
    const char* name;
    const char* description;
    int bits, speed, api;
  };
  // Type 10 builds an AESNI256 object that reports type 9, the name "AES256" and the AES256
  // figures. Only the dynamic_cast below tells it apart.
  const Row rows[] = {
      {1, 1, "DES", "DES (56-bit)", 56, 400, 2},
      {2, 2, "Qwik", "Qwik (8-bit)", 8, 1000, 2},
      {3, 3, "VCrypt1", "VCrypt1 (32-bit)", 32, 750, 2},
      {4, 4, "Blowfish128", "Blowfish (128-bit)", 128, 300, 2},
      {5, 5, "TRIPLEDES", "TripleDES (112-bit)", 112, 200, 2},
      {6, 6, "Blowfish56", "Blowfish (56-bit)", 56, 500, 2},
      {8, 8, "AES", "AES (128-bit)", 128, 350, 2},
      {9, 9, "AES256", "AES (256-bit)", 256, 350, 2},
      {10, 9, "AES256", "AES (256-bit)", 256, 350, 2},  // the AES-NI variant reports AES256
      {11, 11, "SystemProtection", "System Protection", 8, 1000, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    auto a = make(static_cast<Algorithm::Type>(r.number));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getType(), r.type);
    EXPECT_EQ(a->getName(), r.name);
    EXPECT_EQ(a->getDescription(), r.description);
    EXPECT_EQ(a->getBitStrength(), r.bits);
    EXPECT_EQ(a->getRelativeSpeed(), r.speed);
    EXPECT_EQ(a->getAPIVersion(), r.api);
  }
  EXPECT_NE(dynamic_cast<AESNI256*>(make(Algorithm::TYPE_AESNI256).get()), nullptr);
  // The numbers 0, 7, 12 and -1 are outside the registry, so create must return null for each.
  for (int n : {0, 7, 12, -1}) EXPECT_EQ(Algorithm::create(static_cast<Algorithm::Type>(n)), nullptr) << n;
}

TEST(AlgorithmCatalogue, FixedSets) {
  using T = Algorithm;
  const std::set<T::Type> available = {T::TYPE_DES,       T::TYPE_QWIK,       T::TYPE_VCRYPT, T::TYPE_BLOWFISH128,
                                       T::TYPE_TRIPLEDES, T::TYPE_BLOWFISH56, T::TYPE_AES,    T::TYPE_AES256};
  EXPECT_EQ(Algorithm::enumerateAvailable(), available);
  EXPECT_EQ(Algorithm::enumerateAllowed(), std::set<T::Type>{T::TYPE_AES256});
}

TEST(MiniCrypt, RotationAndItsInverse) {
  // Rotating by k and then by 8 - k is a full 8-bit turn and restores every byte, for every k from
  // 0 to 8.
  for (int k = 0; k <= 8; ++k) {
    Bytes b = pattern(256, k);
    const Bytes orig = b;
    EXPECT_EQ(_enc_minicrypt(b.data(), b.size(), k), 1);
    for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], test::rotl(orig[i], k)) << k;
    _enc_minicrypt(b.data(), b.size(), 8 - k);
    EXPECT_EQ(b, orig) << k;
  }
  unsigned char one = 0x81;
  // A zero length still returns 1. It touches nothing, not even a null pointer.
  EXPECT_EQ(_enc_minicrypt(&one, 0, 3), 1);
  EXPECT_EQ(one, 0x81);
  EXPECT_EQ(_enc_minicrypt(nullptr, 0, 3), 1);
  // The tail rotation is a stored format.
  EXPECT_EQ(kTailRotation, 3);
}

// Probing an unsupported operation throws the class's constant text.
std::string thrown(const std::function<void()>& f) {
  // Returns "" if f throws nothing. An exception of any type other than const char* passes through
  // uncaught.
  try {
    f();
  } catch (const char* text) {
    return text;
  }
  return "";
}

TEST(AlgorithmInterface, UnsupportedOperationsThrowConstantText) {
  Bytes b(32);  // a whole AES-256 key
  std::vector<size_t> lens;
  std::vector<unsigned char*> bufs;
  for (auto t : test::cipherTypes()) {
    SCOPED_TRACE(t);
    auto a = make(t);
    // Only AESNI256 answers canEncryptMultipleBlocks. AES256 and AESNI256 answer encrypt_buffers,
    // so they are exempt from the respective checks.
    if (t != Algorithm::TYPE_AESNI256) {
      EXPECT_EQ(thrown([&] { a->canEncryptMultipleBlocks(); }), "canEncryptMultipleBlocks not implemented.");
    }
    if (t != Algorithm::TYPE_AES256 && t != Algorithm::TYPE_AESNI256) {
      EXPECT_EQ(thrown([&] { a->encrypt_buffers(lens, bufs, bufs); }), "encrypt_buffers not implemented.");
    }
    EXPECT_EQ(thrown([&] { a->encrypt_string("x"); }), "encrypt_string not implemented.");
    EXPECT_EQ(thrown([&] { a->decrypt_string({1}); }), "decrypt_string not implemented.");
    // setEncKey is given 16 of the 32 bytes. It must succeed for types numbered from TYPE_AES up
    // and return -1 for the older ciphers.
    EXPECT_EQ(a->setEncKey(b.data(), 16, true), (t >= Algorithm::TYPE_AES) ? 1 : -1);
  }
}

TEST(SystemProtection, EnciphersNothingOnThisPlatform) {
  auto a = make(Algorithm::TYPE_SYSTEM_PROTECTION);
  unsigned char b[4] = {};
  // SystemProtection refuses both passphrase forms with 0 and a raw key with -1, where the other
  // ciphers accept them.
  EXPECT_EQ(a->setKey("secret", 6), 0);
  EXPECT_EQ(a->setKey(true, "secret", 6), 0);
  EXPECT_EQ(a->setEncKey(b, 4, true), -1);
  a->setCbcKey(b);
  EXPECT_EQ(thrown([&] { a->encrypt(b, 4); }), "encrypt not implemented.");
  EXPECT_EQ(thrown([&] { a->decrypt(b, 4); }), "decrypt not implemented.");
  EXPECT_EQ(thrown([&] { a->crypt(b, 4); }), "crypt not implemented.");
  EXPECT_TRUE(a->encrypt_string("text").empty());
  EXPECT_TRUE(a->decrypt_string({1, 2, 3}).empty());
  EXPECT_EQ(thrown([&] { a->canEncryptMultipleBlocks(); }), "canEncryptMultipleBlocks not implemented.");
}

TEST(EveryCipher, RoundTripsEveryLength) {
  for (auto t : test::cipherTypes()) {
    // The lengths sit on each side of the 8- and 16-byte boundaries, around 1024 and 4096, and
    // include one large buffer.
    for (size_t len : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 1023u, 1024u, 1025u, 4095u, 65536u}) {
      SCOPED_TRACE(testing::Message() << "type " << t << " length " << len);
      auto a = make(t);
      ASSERT_EQ(a->setKey("correct horse battery", 21), 1);
      const Bytes plain = pattern(len, static_cast<unsigned>(len + t));
      Bytes b = plain;
      ASSERT_EQ(a->encrypt(b.data(), static_cast<unsigned>(len)), 1);
      // Ciphertext is only required to differ from the plaintext from 16 bytes up.
      if (len >= 16) {
        EXPECT_NE(b, plain);
      }
      Bytes again = plain;
      a->encrypt(again.data(), static_cast<unsigned>(len));
      // A second encrypt on fresh plaintext must give identical bytes. No chaining state carries
      // over between calls.
      EXPECT_EQ(again, b) << "every call restarts";
      ASSERT_EQ(a->decrypt(b.data(), static_cast<unsigned>(len)), 1);
      EXPECT_EQ(b, plain);
    }
  }
}

TEST(EveryCipher, DirectionFollowsSetKeyAndCrypt) {
  for (auto t : test::cipherTypes()) {
    SCOPED_TRACE(t);
    auto enc = make(t);
    auto dec = make(t);
    ASSERT_EQ(enc->setKey(true, "direction", 9), 1);
    ASSERT_EQ(dec->setKey(false, "direction", 9), 1);
    const Bytes plain = pattern(100);
    Bytes b = plain;
    ASSERT_EQ(enc->crypt(b.data(), 100), 1);
    EXPECT_NE(b, plain);
    ASSERT_EQ(dec->crypt(b.data(), 100), 1);
    EXPECT_EQ(b, plain);
    // A refused passphrase keeps key and direction.
    EXPECT_EQ(dec->setKey(true, "", 0), 0);
    EXPECT_EQ(dec->setKey(true, nullptr, 5), 0);
    EXPECT_EQ(dec->setKey(nullptr, 5), 0);
    ASSERT_EQ(enc->crypt(b.data(), 100), 1);
    ASSERT_EQ(dec->crypt(b.data(), 100), 1);
    EXPECT_EQ(b, plain);
  }
}

TEST(EveryCipher, BadInputHasDefinedResults) {
  for (auto t : test::cipherTypes()) {
    SCOPED_TRACE(t);
    auto a = make(t);
    Bytes b = pattern(40);
    const Bytes orig = b;
    // Never keyed: refused, data untouched.
    EXPECT_EQ(a->encrypt(b.data(), 40), -1);
    EXPECT_EQ(a->decrypt(b.data(), 40), -1);
    EXPECT_EQ(a->crypt(b.data(), 40), -1);
    EXPECT_EQ(b, orig);
    EXPECT_EQ(a->setKey(nullptr, 0), 0);
    EXPECT_EQ(a->setKey("", 0), 0);
    EXPECT_EQ(a->encrypt(b.data(), 40), -1);
    ASSERT_EQ(a->setKey("k", 1), 1);
    // A null buffer with a nonzero length is refused. With length 0, both null and real buffers
    // succeed unchanged.
    EXPECT_EQ(a->encrypt(nullptr, 40), -1);
    EXPECT_EQ(a->decrypt(nullptr, 40), -1);
    EXPECT_EQ(a->encrypt(nullptr, 0), 1);
    EXPECT_EQ(a->encrypt(b.data(), 0), 1);
    EXPECT_EQ(b, orig);
    if (t >= Algorithm::TYPE_AES) {
      // A null raw key is refused with 0, and a null IV is ignored.
      EXPECT_EQ(a->setEncKey(nullptr, 32, true), 0);
      a->setCbcKey(nullptr);  // ignored
    }
  }
}

TEST(EveryCipher, ObjectsDoNotShareKeys) {
  for (auto t : test::cipherTypes()) {
    SCOPED_TRACE(t);
    auto a = make(t);
    auto b = make(t);
    ASSERT_EQ(a->setKey("first key", 9), 1);
    const Bytes plain = pattern(64);
    Bytes alone = plain;
    a->encrypt(alone.data(), 64);
    // Keying b must not alter a's output, so x has to match the ciphertext a produced before b
    // existed.
    ASSERT_EQ(b->setKey("second key", 10), 1);
    Bytes x = plain, y = plain;
    a->encrypt(x.data(), 64);
    b->encrypt(y.data(), 64);
    EXPECT_EQ(x, alone);
    EXPECT_NE(y, alone);
  }
}

TEST(AesIv, SetCbcKeyCopiesPerObject) {
  unsigned char iv1[16], iv2[16];
  std::memset(iv1, 0x11, 16);
  std::memset(iv2, 0x22, 16);
  for (auto t : {Algorithm::TYPE_AES, Algorithm::TYPE_AES256, Algorithm::TYPE_AESNI256}) {
    SCOPED_TRACE(t);
    auto a = make(t), b = make(t), c = make(t);
    for (auto* x : {a.get(), b.get(), c.get()}) ASSERT_EQ(x->setKey("iv", 2), 1);
    const Bytes plain = pattern(48);
    Bytes fixed = plain;
    c->encrypt(fixed.data(), 48);
    // setCbcKey must copy the IV into the object. Overwriting iv1 afterwards, and giving b a
    // different IV, must leave a's output as before.
    a->setCbcKey(iv1);
    Bytes ra = plain;
    a->encrypt(ra.data(), 48);
    b->setCbcKey(iv2);  // must not change a's IV
    std::memset(iv1, 0x33, 16);
    Bytes ra2 = plain, rb = plain;
    a->encrypt(ra2.data(), 48);
    b->encrypt(rb.data(), 48);
    EXPECT_EQ(ra, ra2);
    EXPECT_NE(ra, fixed);
    EXPECT_NE(rb, ra);
    b->decrypt(rb.data(), 48);
    EXPECT_EQ(rb, plain);
    // iv1 is restored because the loop reuses it for the next type.
    std::memset(iv1, 0x11, 16);
  }
}

}  // namespace
}  // namespace Encryption
