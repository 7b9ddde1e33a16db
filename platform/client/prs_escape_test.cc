/*
 * Tests the escape form on fixed cases, then round-trips every single byte and seeded random
 * strings.
 */
#include "platform/client/prs_escape.h"

#include <random>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(PrsEscapeTest, EscapedForm) {
  EXPECT_EQ(prs_encode_string("a,\"b\"^c\r\n", '^'), "a^2C^22b^22^5Ec^0D^0A");
  EXPECT_EQ(prs_encode_string(std::string("x\0y", 3), '^'), "x^00y");
  EXPECT_EQ(prs_encode_string("C:/dir with space/*.dbf", '^'), "C:/dir with space/*.dbf");
  // A lower-case pair still decodes, and a final lone '^' is kept.
  EXPECT_EQ(prs_decode_string("^2c^", '^'), ",^");
  // The first '^' has no two hex digits after it and stays; "^41" becomes 'A'.
  EXPECT_EQ(prs_decode_string("^^41", '^'), "^A");
}

TEST(PrsEscapeTest, RoundTripsAndLeavesNoListSeparators) {
  auto check = [](const std::string& text) {
    const std::string encoded = prs_encode_string(text, '^');
    EXPECT_EQ(encoded.find_first_of(std::string("\",\r\n\0", 5)), std::string::npos);
    EXPECT_EQ(prs_decode_string(encoded, '^'), text);
  };
  for (int b = 0; b < 256; ++b) check(std::string(1, static_cast<char>(b)));
  // The fixed seed gives the same strings on every run.
  std::mt19937 random(11);
  for (int n = 0; n < 200; ++n) {
    std::string text(random() % 40, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    check(text);
  }
}

}  // namespace
