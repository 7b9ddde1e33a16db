/*
 * Checks the AESNI256 cipher against the portable AES256 class and against OpenSSL's AES-256-CBC,
 * on single buffers, on lists of buffers, on the key schedule and on the low-level block routines.
 * The parameterised AesNi fixture runs each of its tests twice, once on the hardware path and once
 * with the static forceSoftware switch on, and resets the switch afterwards. Batch builds buffer
 * lists from the shared length table, so the tests can compare two Batch objects of the same size.
 * The AesNiRoutines fixture expands the standard's example key into both schedule forms and is
 * skipped on a CPU without AES instructions.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <openssl/evp.h>

#include "encryption/aes.h"
#include "encryption/aesni.h"
#include "encryption/test_util.h"

namespace Encryption {
namespace {

using test::Bytes;
using test::hex;
using test::pattern;

// Runs each test with the AES instructions in use and switched off.
class AesNi : public testing::TestWithParam<bool> {
 protected:
  // The parameter is true for the software run. Only the hardware run (false) needs the CPU check.
  // The software run is forced through forceSoftware(true) and works on any CPU.
  void SetUp() override {
    if (!GetParam() && !AESNI256::checkAESNIHardwareSupported()) GTEST_SKIP() << "no AES instructions here";
    AESNI256::forceSoftware(GetParam());
  }
  // forceSoftware is a static switch that every object shares. Turning it off here keeps a
  // software run from leaking into later tests, including the plain TEST cases below.
  void TearDown() override { AESNI256::forceSoftware(false); }
};

// The lambda names each instance by path: false gives "Hardware" and true gives "Software".
INSTANTIATE_TEST_SUITE_P(Path, AesNi, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Software" : "Hardware"; });

TEST_P(AesNi, ReportsThePathInUse) {
  AESNI256 a;
  // canEncryptMultipleBlocks must be true on the hardware path and false once software is forced.
  EXPECT_EQ(a.canEncryptMultipleBlocks(), !GetParam());
}

// The lengths cover the empty buffer, one byte, each side of the 16-, 32- and 128-byte boundaries,
// one byte short of 4096, and a large 65536-byte buffer.
const size_t kLengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 127, 128, 129, 4095, 65536};

TEST_P(AesNi, SingleBuffersEqualAes256) {
  unsigned char iv[16];
  for (int i = 0; i < 16; ++i) iv[i] = static_cast<unsigned char>(i * 7);
  // Each key is tried twice: with the built-in IV, and with the same custom IV given to both
  // objects through setCbcKey.
  for (bool customIv : {false, true}) {
    AES256 ref;
    AESNI256 ni;
    ASSERT_EQ(ref.setKey("lanes", 5), 1);
    ASSERT_EQ(ni.setKey("lanes", 5), 1);
    if (customIv) {
      ref.setCbcKey(iv);
      ni.setCbcKey(iv);
    }
    for (size_t len : kLengths) {
      SCOPED_TRACE(testing::Message() << customIv << " " << len);
      const Bytes plain = pattern(len);
      Bytes a = plain, b = plain;
      ASSERT_EQ(ref.encrypt(a.data(), static_cast<unsigned>(len)), 1);
      ASSERT_EQ(ni.encrypt(b.data(), static_cast<unsigned>(len)), 1);
      ASSERT_EQ(a, b);
      // a holds AES256's ciphertext, which equals b. Deciphering it with the AESNI256 object shows
      // that the two classes can exchange data in both directions.
      ASSERT_EQ(ni.decrypt(a.data(), static_cast<unsigned>(len)), 1);  // enciphered by the other
      ASSERT_EQ(a, plain);
    }
  }
}

// Three parallel lists for encrypt_buffers: the owned buffers, their lengths and raw pointers into
// them. The tests compare two Batch objects built with the same n, so they rely on pattern giving
// the same bytes for the same length and seed.
struct Batch {
  std::vector<Bytes> data;
  std::vector<size_t> lengths;
  std::vector<unsigned char*> ptrs;
  explicit Batch(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // The length index cycles through kLengths. For example, n = 3 and i = 1 give (5 + 3) % 13 =
      // 8, which is 127 bytes. The seed i + 100 * n differs for each buffer in a batch.
      const size_t len = kLengths[(i * 5 + n) % std::size(kLengths)];
      data.push_back(pattern(len, static_cast<unsigned>(i + 100 * n)));
    }
    // Lengths and pointers are gathered in a second pass, after every buffer exists, so they line
    // up index for index with data.
    for (auto& d : data) {
      lengths.push_back(d.size());
      ptrs.push_back(d.data());
    }
  }
};

TEST_P(AesNi, BuffersEqualAes256InBothDirections) {
  // The batch sizes run from the empty list (n = 0) up to nine buffers.
  for (size_t n = 0; n <= 9; ++n) {
    SCOPED_TRACE(n);
    AES256 ref;
    AESNI256 enc, dec;
    ASSERT_EQ(ref.setKey(true, "lanes", 5), 1);
    ASSERT_EQ(enc.setKey(true, "lanes", 5), 1);
    // The direction comes from setKey's first argument. A dec object keyed with false deciphers
    // through the same encrypt_buffers call.
    ASSERT_EQ(dec.setKey(false, "lanes", 5), 1);
    Batch expected(n), got(n);
    const Batch plain(n);
    // The same pointer list is passed as input and output, so each buffer is processed in place.
    ASSERT_EQ(ref.encrypt_buffers(expected.lengths, expected.ptrs, expected.ptrs), 1);
    ASSERT_EQ(enc.encrypt_buffers(got.lengths, got.ptrs, got.ptrs), 1);
    EXPECT_EQ(got.data, expected.data);
    // The decipher direction deciphers every buffer.
    ASSERT_EQ(dec.encrypt_buffers(got.lengths, got.ptrs, got.ptrs), 1);
    EXPECT_EQ(got.data, plain.data);
  }
}

// Every refused call must return -1 and leave all five buffers as they were. The refused cases
// are: no key yet, a null output pointer, a length list one entry short, and all-null pointer
// lists.
TEST_P(AesNi, BadBufferListsAreRefusedUntouched) {
  AESNI256 a;
  Batch b(5);
  const Batch orig(5);
  EXPECT_EQ(a.encrypt_buffers(b.lengths, b.ptrs, b.ptrs), -1);  // no key yet
  ASSERT_EQ(a.setKey("k", 1), 1);
  std::vector<unsigned char*> other = b.ptrs;
  other[4] = nullptr;
  EXPECT_EQ(a.encrypt_buffers(b.lengths, b.ptrs, other), -1);
  std::vector<size_t> shortLengths(b.lengths.begin(), b.lengths.end() - 1);
  EXPECT_EQ(a.encrypt_buffers(shortLengths, b.ptrs, b.ptrs), -1);
  std::vector<unsigned char*> nulls(5, nullptr);
  EXPECT_EQ(a.encrypt_buffers(b.lengths, nulls, nulls), -1);
  EXPECT_EQ(b.data, orig.data);
  AES256 plain;
  ASSERT_EQ(plain.setKey("k", 1), 1);
  // AES256 must refuse the list containing a null output pointer in the same way.
  EXPECT_EQ(plain.encrypt_buffers(b.lengths, b.ptrs, other), -1);
  EXPECT_EQ(b.data, orig.data);
}

// Reads two characters per byte and drops an odd trailing character: "0a1" gives one byte, 0x0a.
// std::stoi throws on a pair that is not hex.
Bytes fromHex(const std::string& h) {
  Bytes b;
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

// The published AES-256 key of the standard's examples.
const Bytes kKey256 = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

// AES-256-CBC by OpenSSL, whole blocks only.
Bytes evpCbc(const Bytes& key, const unsigned char* iv, Bytes data, bool encipher) {
  // Padding is off and only the whole-block prefix goes through EVP_CipherUpdate. A 4105-byte
  // input therefore has its first 4096 bytes processed and its last 9 returned unchanged. Because
  // data is taken by value, the caller's copy is never altered.
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv, encipher ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0;
  EVP_CipherUpdate(ctx, data.data(), &n, data.data(), static_cast<int>(data.size() - data.size() % 16));
  EVP_CIPHER_CTX_free(ctx);
  return data;
}

TEST(AesKeySchedule, ExpansionMatchesTheStandardInBothForms) {
  aes_encrypt_ctx enc;
  aes_decrypt_ctx dec;
  // Both expansion functions return 0 on success.
  ASSERT_EQ(aes_encrypt_key256(kKey256.data(), &enc), 0);
  ASSERT_EQ(aes_decrypt_key256(kKey256.data(), &dec), 0);
  EXPECT_EQ(enc.inf.b[0], 224);
  EXPECT_EQ(dec.inf.b[0], 224);
  // Round keys 1 and 14 of the standard's key expansion example.
  EXPECT_EQ(hex(Bytes(enc.ks + 16, enc.ks + 32)), "1f352c073b6108d72d9810a30914dff4");
  EXPECT_EQ(hex(Bytes(enc.ks + 224, enc.ks + 240)), "fe4890d1e6188d0b046df344706c631e");
  // Same round keys at both ends; the middle ones differ (InvMixColumns).
  EXPECT_EQ(Bytes(dec.ks, dec.ks + 16), Bytes(enc.ks, enc.ks + 16));
  EXPECT_EQ(Bytes(dec.ks + 224, dec.ks + 240), Bytes(enc.ks + 224, enc.ks + 240));
  EXPECT_NE(Bytes(dec.ks + 16, dec.ks + 32), Bytes(enc.ks + 16, enc.ks + 32));
  // A null key or a null context is refused with -1.
  EXPECT_EQ(aes_encrypt_key256(nullptr, &enc), -1);
  EXPECT_EQ(aes_decrypt_key256(kKey256.data(), nullptr), -1);

  // The expansion without the AES instructions gives the same bytes.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const Bytes key = pattern(32, seed);
    for (bool inverse : {false, true}) {
      alignas(16) unsigned char sw[240];
      aesni_detail::expandKey256Sw(key.data(), sw, inverse);
      if (AESNI256::checkAESNIHardwareSupported()) {
        alignas(16) unsigned char hw[240];
        aesni_detail::expandKey256Hw(key.data(), hw, inverse);
        ASSERT_EQ(Bytes(sw, sw + 240), Bytes(hw, hw + 240)) << seed << inverse;
      } else if (seed == 1 && !inverse) {
        aesni_detail::expandKey256Sw(kKey256.data(), sw, false);
        EXPECT_EQ(hex(Bytes(sw + 224, sw + 240)), "fe4890d1e6188d0b046df344706c631e");
      }
    }
  }
}

// The routine writes each lane's whole-block count and returns the smallest count among lanes that
// have at least one block. For {64, 16, 47, 0}, the counts are 4, 1, 2, 0 and the result is 1,
// because the empty lane is ignored. It returns 0 when no lane has a whole block. The 9s show
// which entries were written.
TEST(AesNiLanes, MinimumBlocks) {
  struct Case {
    unsigned int lengths[4];
    unsigned int want;
    unsigned int blocks[4];
  } cases[] = {
      {{0, 0, 0, 0}, 0, {0, 0, 0, 0}},
      {{15, 1, 0, 14}, 0, {0, 0, 0, 0}},
      {{64, 16, 47, 0}, 1, {4, 1, 2, 0}},
      {{160, 0, 4096, 33}, 2, {10, 0, 256, 2}},
  };
  for (const Case& c : cases) {
    unsigned int lengths[4] = {c.lengths[0], c.lengths[1], c.lengths[2], c.lengths[3]};
    unsigned int blocks[4] = {9, 9, 9, 9};
    EXPECT_EQ(find_minimum_aes_blocks(4, lengths, blocks), c.want);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(blocks[i], c.blocks[i]) << i;
  }
  unsigned int lengths[4] = {32, 16, 0, 0};
  unsigned int blocks[4] = {9, 9, 9, 9};
  // With a lane count of 1, only lengths[0] is read: 32 bytes gives 2, and blocks[1] keeps its 9.
  EXPECT_EQ(find_minimum_aes_blocks(1, lengths, blocks), 2u);  // only the lanes asked for
  EXPECT_EQ(blocks[1], 9u);
}

class AesNiRoutines : public testing::Test {
 protected:
  void SetUp() override {
    if (!AESNI256::checkAESNIHardwareSupported()) GTEST_SKIP() << "no AES instructions here";
    ASSERT_EQ(aes_encrypt_key256(kKey256.data(), &enc), 0);
    ASSERT_EQ(aes_decrypt_key256(kKey256.data(), &dec), 0);
  }
  aes_encrypt_ctx enc;
  aes_decrypt_ctx dec;
};

TEST_F(AesNiRoutines, SingleBufferCbcEqualsOpenSsl) {
  // The standard's CBC-AES256 example, first block.
  const Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
  Bytes block = fromHex("6bc1bee22e409f96e93d7e117393172a");
  // One block of the standard's CBC example, ciphered in place.
  aesni_cbc_encrypt_once(block.data(), block.data(), iv.data(), 16, &enc);
  EXPECT_EQ(hex(block), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
  // The lengths include 0, several whole-block sizes, and 4096 + 9, which leaves a 9-byte partial
  // tail.
  for (size_t len : {0, 16, 48, 128, 144, 4096 + 16, 4096 + 9}) {
    SCOPED_TRACE(len);
    const Bytes plain = pattern(len, static_cast<unsigned>(len));
    Bytes out(len, 0);
    aesni_cbc_encrypt_once(plain.data(), out.data(), iv.data(), static_cast<unsigned>(len), &enc);
    const Bytes want = evpCbc(kKey256, iv.data(), plain, true);
    // Only the whole-block prefix is compared. The tail of out is not checked.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(len - len % 16)),
              Bytes(want.begin(), want.begin() + static_cast<long>(len - len % 16)));
    Bytes back = want;
    aesni_cbc_decrypt_once(back.data(), back.data(), iv.data(), static_cast<unsigned>(len), &dec);  // in place
    // evpCbc left want's tail as plaintext. The in-place decipher also leaves it alone, so back
    // must equal plain in full.
    EXPECT_EQ(back, plain);  // the partial tail is left alone
  }
  EXPECT_EQ(hex(iv), "000102030405060708090a0b0c0d0e0f");  // only read
}

// The lane engine on separate input and output buffers: whole blocks go to
// the output, the tail is rotated at the input, and every count and
// position ends as documented.
TEST_F(AesNiRoutines, LaneEngine) {
  // The lane sizes are: over 4096 with a 7-byte tail, empty, shorter than one block, and two
  // blocks plus one byte.
  const unsigned int sizes[4] = {4096 + 7, 0, 15, 33};
  std::vector<Bytes> plain, input, output;
  unsigned char ivBlocks[4][16];
  unsigned char* in[4];
  unsigned char* out[4];
  unsigned char* ivs[4];
  unsigned int lengths[4];
  // Every entry starts at 7. The checks below need each one to end equal to its lane's size, so
  // the starting value must not carry over.
  unsigned int progress[4] = {7, 7, 7, 7};
  for (int i = 0; i < 4; ++i) {
    plain.push_back(pattern(sizes[i], static_cast<unsigned>(i + 1)));
    input.push_back(plain.back());
    output.push_back(Bytes(sizes[i], 0));
    for (int j = 0; j < 16; ++j) ivBlocks[i][j] = static_cast<unsigned char>(i * 16 + j);
  }
  for (int i = 0; i < 4; ++i) {
    in[i] = input[i].data();
    out[i] = output[i].data();
    ivs[i] = ivBlocks[i];
    lengths[i] = sizes[i];
  }
  // After the call, the in and out pointers must be back where they started and every length must
  // be 0.
  aesni_cbc_encrypt_4_blocks(in, lengths, out, progress, ivs, &enc);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(in[i], input[i].data());
    EXPECT_EQ(out[i], output[i].data());
    EXPECT_EQ(lengths[i], 0u);
    EXPECT_EQ(progress[i], sizes[i]);
    unsigned char iv[16];
    for (int j = 0; j < 16; ++j) iv[j] = static_cast<unsigned char>(i * 16 + j);
    const Bytes want = evpCbc(kKey256, iv, plain[i], true);
    const size_t whole = sizes[i] - sizes[i] % 16;
    EXPECT_EQ(Bytes(output[i].begin(), output[i].begin() + static_cast<long>(whole)),
              Bytes(want.begin(), want.begin() + static_cast<long>(whole)));
    // The expected tail is the plaintext tail rotated by kTailRotation, the same rotation the
    // routine applies at the input.
    Bytes tail(plain[i].begin() + static_cast<long>(whole), plain[i].end());
    _enc_minicrypt(tail.data(), tail.size(), kTailRotation);
    EXPECT_EQ(Bytes(input[i].begin() + static_cast<long>(whole), input[i].end()), tail);
    // For CBC chaining, a lane's IV slot must end holding its last whole ciphertext block. A lane
    // with no whole block keeps its starting IV.
    if (whole != 0) {
      EXPECT_EQ(Bytes(ivBlocks[i], ivBlocks[i] + 16), Bytes(want.begin() + static_cast<long>(whole - 16), want.begin() + static_cast<long>(whole)));
    } else {
      EXPECT_EQ(Bytes(ivBlocks[i], ivBlocks[i] + 16), Bytes(iv, iv + 16));
    }
  }
}

}  // namespace
}  // namespace Encryption
