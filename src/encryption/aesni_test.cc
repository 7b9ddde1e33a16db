#include <gtest/gtest.h>

#include <cstring>

#include "encryption/aes.h"
#include "encryption/test_util.h"

namespace Encryption {
namespace {

using test::Bytes;
using test::pattern;

// Runs each test with the AES instructions in use and switched off.
class AesNi : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam() && !AESNI256::checkAESNIHardwareSupported()) GTEST_SKIP() << "no AES instructions here";
    AESNI256::forceSoftware(GetParam());
  }
  void TearDown() override { AESNI256::forceSoftware(false); }
};

INSTANTIATE_TEST_SUITE_P(Path, AesNi, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Software" : "Hardware"; });

TEST_P(AesNi, ReportsThePathInUse) {
  AESNI256 a;
  EXPECT_EQ(a.canEncryptMultipleBlocks(), !GetParam());
}

const size_t kLengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 127, 128, 129, 4095, 65536};

TEST_P(AesNi, SingleBuffersEqualAes256) {
  unsigned char iv[16];
  for (int i = 0; i < 16; ++i) iv[i] = static_cast<unsigned char>(i * 7);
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
      ASSERT_EQ(ni.decrypt(a.data(), static_cast<unsigned>(len)), 1);  // enciphered by the other
      ASSERT_EQ(a, plain);
    }
  }
}

struct Batch {
  std::vector<Bytes> data;
  std::vector<size_t> lengths;
  std::vector<unsigned char*> ptrs;
  explicit Batch(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const size_t len = kLengths[(i * 5 + n) % std::size(kLengths)];
      data.push_back(pattern(len, static_cast<unsigned>(i + 100 * n)));
    }
    for (auto& d : data) {
      lengths.push_back(d.size());
      ptrs.push_back(d.data());
    }
  }
};

TEST_P(AesNi, BuffersEqualAes256InBothDirections) {
  for (size_t n = 0; n <= 9; ++n) {
    SCOPED_TRACE(n);
    AES256 ref;
    AESNI256 enc, dec;
    ASSERT_EQ(ref.setKey(true, "lanes", 5), 1);
    ASSERT_EQ(enc.setKey(true, "lanes", 5), 1);
    ASSERT_EQ(dec.setKey(false, "lanes", 5), 1);
    Batch expected(n), got(n);
    const Batch plain(n);
    ASSERT_EQ(ref.encrypt_buffers(expected.lengths, expected.ptrs, expected.ptrs), 1);
    ASSERT_EQ(enc.encrypt_buffers(got.lengths, got.ptrs, got.ptrs), 1);
    EXPECT_EQ(got.data, expected.data);
    // The decipher direction deciphers every buffer.
    ASSERT_EQ(dec.encrypt_buffers(got.lengths, got.ptrs, got.ptrs), 1);
    EXPECT_EQ(got.data, plain.data);
  }
}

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
  EXPECT_EQ(plain.encrypt_buffers(b.lengths, b.ptrs, other), -1);
  EXPECT_EQ(b.data, orig.data);
}

}  // namespace
}  // namespace Encryption
