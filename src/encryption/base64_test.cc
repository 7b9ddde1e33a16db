/*
 * Unit tests for the Base64 wrapper: round trips checked against OpenSSL's EVP_EncodeBlock, the
 * exact buffer-size boundaries, the length rules for decoding, refusal of lengths an int cannot
 * hold, and the result code for each kind of BIO failure. Failures are injected by a subclass that
 * overrides the virtual BIO hooks and returns a chosen value instead of calling OpenSSL. Most
 * tests follow the same two-step pattern: a call with no output buffer reports kLengthOnly and the
 * size, then a second call fills a buffer of that size.
 */
#include "encryption/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "encryption/test_util.h"

namespace {

using base64::Results;

// EVP_EncodeBlock writes a terminating zero, hence the one extra byte; it returns the text length
// without that zero, so the string is cut back to it.
std::string evpEncode(const std::vector<unsigned char>& b) {
  std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), static_cast<int>(b.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

TEST(Base64, MatchesEvpEncodeBlockAndDecodesBack) {
  base64::Base64 b64;
  // 48 bytes make exactly 64 characters, the line length at which OpenSSL's base64 BIO breaks
  // lines by default; 47 and 49 sit on either side, and the larger lengths span many such lines.
  for (size_t len : {0, 1, 2, 3, 4, 5, 47, 48, 49, 1000, 65537}) {
    SCOPED_TRACE(len);
    const auto data = Encryption::test::pattern(len);
    Results r = base64::kSuccess;
    const size_t need = b64.Encode(data.data(), len, nullptr, 0, &r);
    EXPECT_EQ(r, base64::kLengthOnly);
    EXPECT_EQ(need, 4 * ((len + 2) / 3));
    // One spare '#' past the needed length shows whether Encode writes beyond the text.
    std::string text(need + 1, '#');
    ASSERT_EQ(b64.Encode(data.data(), len, text.data(), text.size(), &r), need);
    EXPECT_EQ(r, base64::kSuccess);
    EXPECT_EQ(text[need], '#');  // no terminating zero
    text.resize(need);
    EXPECT_EQ(text, evpEncode(data));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // An empty text is not decoded: a text shorter than 4 characters is refused as kBadTextLength.
    if (len == 0) continue;
    std::vector<unsigned char> back(b64.Decode(text.data(), need, nullptr, 0, &r));
    EXPECT_EQ(r, base64::kLengthOnly);
    ASSERT_EQ(back.size(), len);
    EXPECT_EQ(b64.Decode(text.data(), need, back.data(), back.size(), &r), len);
    EXPECT_EQ(r, base64::kSuccess);
    EXPECT_EQ(back, data);
  }
}

TEST(Base64, BufferSizes) {
  base64::Base64 b64;
  const unsigned char data[5] = {1, 2, 3, 4, 5};
  char text[8];
  Results r;
  // Five bytes make two groups, 4 * ((5 + 2) / 3) = 8 characters, so a buffer of 8 fits exactly
  // and one of 7 is refused with 0 returned.
  EXPECT_EQ(b64.Encode(data, 5, text, 8, &r), 8u);
  EXPECT_EQ(r, base64::kSuccess);
  EXPECT_EQ(b64.Encode(data, 5, text, 7, &r), 0u);
  EXPECT_EQ(r, base64::kBufferTooSmall);
  unsigned char out[5];
  // The 8 characters end in one '=', so they decode to 5 bytes, one more than this buffer holds.
  EXPECT_EQ(b64.Decode(text, 8, out, 4, &r), 0u);
  EXPECT_EQ(r, base64::kBufferTooSmall);
  EXPECT_EQ(b64.Decode(text, 8, out, 5, &r), 5u);
  EXPECT_EQ(r, base64::kSuccess);
}

TEST(Base64, DecodeLength) {
  const base64::Base64 b64;
  struct Case {
    const char* text;
    size_t result;
    Results code;
  };
  // Each '=' takes one byte off its group's 3: QUI= gives 2, QQ== gives 1, and two full groups
  // give 6.
  const Case cases[] = {{"QUJD", 3, base64::kSuccess}, {"QUI=", 2, base64::kSuccess}, {"QQ==", 1, base64::kSuccess},
                        {"", 0, base64::kBadTextLength}, {"Q", 0, base64::kBadTextLength},
                        {"QUJ", 0, base64::kBadTextLength}, {"QUJDR", 0, base64::kBadTextLength},
                        {"QUJDRE", 0, base64::kBadTextLength}, {"QUJDREVG", 6, base64::kSuccess}};
  for (const Case& c : cases) {
    Results r = base64::kSuccess;
    EXPECT_EQ(b64.CalcDecodeLength(c.text, std::string(c.text).size(), &r), c.result) << c.text;
    EXPECT_EQ(r, c.code) << c.text;
  }
  Results r;
  unsigned char out[4];
  EXPECT_EQ(base64::Base64().Decode("QUJ", 3, out, 4, &r), 0u);
  EXPECT_EQ(r, base64::kBadTextLength);
  // "!!!!" has a valid length but no valid characters, so the failure comes from the read and not
  // from the length check.
  EXPECT_EQ(base64::Base64().Decode("!!!!", 4, out, 4, &r), 0u);
  EXPECT_EQ(r, base64::kReadFailed);
}

TEST(Base64, LengthsBeyondAnIntAreRefused) {
  base64::Base64 b64;
  char small[8] = "QUJDREV";
  Results r = base64::kSuccess;
  // 2^31 is the first length an int cannot hold; the buffers are tiny, so the call has to be
  // refused before it reads any input.
  const size_t huge = size_t{1} << 31;
  EXPECT_EQ(b64.Encode(small, huge, small, sizeof small, &r), 0u);
  EXPECT_EQ(r, base64::kSetupFailed);
  r = base64::kSuccess;
  EXPECT_EQ(b64.Decode(small, huge, small, sizeof small, &r), 0u);
  EXPECT_EQ(r, base64::kSetupFailed);
}

// BIO answers that OpenSSL gives only under failure.
class FailingBase64 : public base64::Base64 {
 public:
  // An answer of 1 passes the call through to OpenSSL; any other value is returned in its place.
  int writeAnswer = 1, readAnswer = 1, retry = 0;
  long flushAnswer = 1;
  int BIOWrite(BIO* bio, const void* data, int len) override {
    return writeAnswer == 1 ? Base64::BIOWrite(bio, data, len) : writeAnswer;
  }
  int BIORead(BIO* bio, void* data, int len) override {
    return readAnswer == 1 ? Base64::BIORead(bio, data, len) : readAnswer;
  }
  long BIOFlush(BIO* bio) override { return flushAnswer == 1 ? Base64::BIOFlush(bio) : flushAnswer; }
  int BIOShouldRetry(BIO*) override { return retry; }
};

TEST(Base64, BioFailuresGiveTheirCodes) {
  const unsigned char data[3] = {1, 2, 3};
  char text[8];
  unsigned char out[8];
  struct Case {
    int write, read, retry;
    long flush;
    Results encode, decode;
  };
  // Per row: -2 gives kNotSupported; 0, or -1 with no retry, gives the write or read code; -1 with
  // a retry request that never stops still ends in failure; values below -2 give kSetupFailed; a
  // failed flush affects only Encode.
  const Case cases[] = {
      {-2, -2, 0, 1, base64::kNotSupported, base64::kNotSupported},
      {0, 0, 0, 1, base64::kWriteFailed, base64::kReadFailed},
      {-1, -1, 1, 1, base64::kWriteFailed, base64::kReadFailed},  // retries end
      {-7, -7, 0, 1, base64::kSetupFailed, base64::kSetupFailed},
      {1, 1, 0, 0, base64::kFlushFailed, base64::kSuccess},
  };
  for (const Case& c : cases) {
    // A fresh object for each row, so no injected answer carries into the next case.
    FailingBase64 b64;
    b64.writeAnswer = c.write;
    b64.readAnswer = c.read;
    b64.retry = c.retry;
    b64.flushAnswer = c.flush;
    Results r = base64::kSuccess;
    b64.Encode(data, 3, text, sizeof text, &r);
    EXPECT_EQ(r, c.encode) << c.write;
    b64.Decode("AQID", 4, out, sizeof out, &r);
    EXPECT_EQ(r, c.decode) << c.read;
  }
}

}  // namespace
