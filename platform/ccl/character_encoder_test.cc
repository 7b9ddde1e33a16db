/*
 * Checks what encode writes for both built-in sets and for another escape character, what decode
 * keeps when the text is no escape, and that decode undoes encode for every single byte, every run
 * of three equal bytes and random byte strings.
 */
#include "platform/ccl/character_encoder.h"

#include <random>
#include <string>

#include "gtest/gtest.h"

namespace {

using qvccl::CharacterEncoder;

TEST(CharacterEncoderTest, EncodesTheSetAndTheEscapeCharacter) {
  const CharacterEncoder encoder(CharacterEncoder::DEFAULT_CHARS_TO_ENCODE);
  EXPECT_EQ(encoder.encode("C:/a b%c"), "C%3A%2Fa b%25c");
  EXPECT_EQ(encoder.encode("plain"), "plain");
  const CharacterEncoder vmName(CharacterEncoder::VMNAME_CHARS_TO_ENCODE);
  EXPECT_EQ(vmName.encode("vm:1/2"), "vm%3A1%2F2");
  // The length 10 keeps the embedded NUL, which the VMNAME set writes as %00.
  EXPECT_EQ(vmName.encode(std::string("a;b\\c\0\x1f\x7f*?", 10)), "a%3Bb%5Cc%00%1F%7F*?");
  // Another escape character: '%' is then ordinary unless it is in the set.
  EXPECT_EQ(CharacterEncoder("/").encode("a/b^%", '^'), "a^2Fb^5E%");
}

TEST(CharacterEncoderTest, DecodeKeepsWhatIsNoEscape) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%2Fb", "a/b"}, {"%2f", "/"}, {"%", "%"}, {"%2", "%2"}, {"a%", "a%"},
      {"%zz", "%zz"},   {"%z", "%z"},   {"a%zz", "a%zz"},   {"%%41", "%A"}, {"%4", "%4"}, {"100%", "100%"},
  };
  // In "%%41" the first '%' is followed by "%4", which is not two hex digits, so it is kept and
  // the next three characters decode to 'A'.
  for (const Case& c : cases) EXPECT_EQ(CharacterEncoder::decode(c.in), c.out) << c.in;
}

TEST(CharacterEncoderTest, RoundTripsEveryByteString) {
  for (std::string_view set : {CharacterEncoder::DEFAULT_CHARS_TO_ENCODE, CharacterEncoder::VMNAME_CHARS_TO_ENCODE}) {
    const CharacterEncoder encoder(set);
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      EXPECT_EQ(CharacterEncoder::decode(encoder.encode(one)), one) << b;
      const std::string run(3, static_cast<char>(b));
      EXPECT_EQ(CharacterEncoder::decode(encoder.encode(run)), run) << b;
    }
    // A fixed seed gives the same texts on every run.
    std::mt19937 random(7);
    for (int n = 0; n < 200; ++n) {
      std::string text(random() % 40, '\0');
      for (char& c : text) c = static_cast<char>(random() % 256);
      EXPECT_EQ(CharacterEncoder::decode(encoder.encode(text)), text);
      EXPECT_EQ(CharacterEncoder::decode(encoder.encode(text, '^'), '^'), text);
    }
  }
}

}  // namespace
