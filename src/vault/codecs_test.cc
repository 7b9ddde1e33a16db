/*
 * Checks both codec pairs for byte-exact round trips over a fixed sample set, plus a few literal
 * encodings and decodings.
 */
#include "vault/codecs.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Every single byte, then 300 random strings, each ending in a NUL and the escape bytes of both
// codecs; the fixed seed keeps failures reproducible.
std::vector<std::string> Samples() {
  std::vector<std::string> samples;
  for (int b = 0; b < 256; ++b) samples.emplace_back(1, static_cast<char>(b));
  std::mt19937 random(32);
  for (int n = 0; n < 300; ++n) {
    std::string text(random() % 64, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    text += '\0';
    text += "tail^%";
    samples.push_back(text);
  }
  return samples;
}

TEST(CodecsTest, JobFileCodecRoundTripsAndStaysOnOneListItem) {
  for (const std::string& text : Samples()) {
    const std::string encoded = zoze::TQCEncodeString()(text);
    // An encoded job-file value must hold no quote, comma, CR or LF.
    EXPECT_EQ(encoded.find_first_of(std::string("\",\r\n", 4)), std::string::npos);
    EXPECT_EQ(zoze::TQCDecodeString()(encoded), text);
  }
  // Comma, quote and '^' each become '^' plus two hex digits here.
  EXPECT_EQ(zoze::TQCEncodeString()("/u01/a,b \"c\"^"), "/u01/a^2Cb ^22c^22^5E");
  // A trailing '^' without digits decodes to itself.
  EXPECT_EQ(zoze::TQCDecodeString()("/u01/plain^"), "/u01/plain^");
}

TEST(CodecsTest, DefaultCharacterCodecRoundTrips) {
  for (const std::string& text : Samples()) {
    EXPECT_EQ(zoze::DecodeString()(zoze::EncodeString()(text)), text);
  }
  EXPECT_EQ(zoze::EncodeString()("C:/x%"), "C%3A%2Fx%25");
  // Lowercase hex decodes, and a lone trailing '%' is kept.
  EXPECT_EQ(zoze::DecodeString()("a%2fb%"), "a/b%");
}

}  // namespace
