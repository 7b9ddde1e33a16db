/*
 * Table-driven checks of the bounded string and number helpers: partial parsing and saturation of
 * integer text, truncation and termination by the copy functions, length and copy limits, decimal
 * reading under a foreign locale, and the edges of the digit and hex-digit tests.
 */
#include "platform/safe/safe.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <utility>

namespace {

TEST(SafeTest, StringToInt32) {
  struct Case { const char* text; int32_t want; } cases[] = {
      {"", 0}, {"-", 0}, {"+", 0}, {"12abc", 12}, {"  42", 42}, {"-17", -17},
      {"abc", 0}, {"2147483647", 2147483647}, {"2147483648", 2147483647},
      {"99999999999999999999", 2147483647}, {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN}, {"007", 7}, {"1.5", 1}};
  for (const auto& c : cases) EXPECT_EQ(safe::StringToInt32(c.text), c.want) << c.text;
  // The cast picks the const char* overload; a bare nullptr would also match the std::string one.
  EXPECT_EQ(safe::StringToInt32(static_cast<const char*>(nullptr)), 0);
}

TEST(SafeTest, StringNCopyAlwaysTerminates) {
  char buf[4];
  // Filling with 'x' first means the terminator checks pass only if the copy itself wrote the
  // zero.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(safe::StringNCopy(buf, "abcdef", sizeof buf, 6), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(safe::StringNCopy(buf, "abcdef", sizeof buf, 2), 2u);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(safe::StringNCopy(buf, nullptr, sizeof buf, 2), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(safe::StringCopy(buf, "hello", sizeof buf), 3u);
  EXPECT_STREQ(buf, "hel");
}

TEST(SafeTest, LengthAndMemoryCopy) {
  const char unterminated[3] = {'a', 'b', 'c'};
  // With max 3 the length stops at the array's end although no zero follows.
  EXPECT_EQ(safe::StringLength(unterminated, 3), 3u);
  EXPECT_EQ(safe::StringLength("ab", 10), 2u);
  EXPECT_EQ(safe::StringLength(nullptr, 10), 0u);
  char dst[4];
  EXPECT_TRUE(safe::MemoryCopy(dst, 4, "abcd", 4));
  EXPECT_FALSE(safe::MemoryCopy(dst, 4, "abcde", 5));
}

TEST(SafeTest, NumbersIgnoreProcessLocale) {
  // That locale writes decimals with a comma, so reading "1.25" as 1.25 shows the process locale
  // is ignored; if the locale is missing, setlocale returns null and the checks still run.
  const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_DOUBLE_EQ(safe::StringToDouble("1.25"), 1.25);
  EXPECT_DOUBLE_EQ(safe::StringToDouble("x"), 0);
  if (old) std::setlocale(LC_ALL, "C");
  EXPECT_EQ(safe::IntToString(-1234567890123), "-1234567890123");
  EXPECT_TRUE(safe::IsDigit('0'));
  EXPECT_TRUE(safe::IsDigit('9'));
  EXPECT_FALSE(safe::IsDigit('/'));
  EXPECT_FALSE(safe::IsDigit(':'));
  // Each pair sits at a range edge: the neighbours of '0'-'9', 'a'-'f' and 'A'-'F', plus a byte
  // above 0x7F, which is negative where char is signed.
  const std::pair<char, int> hex[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15}, {'g', -1}, {'/', -1},
                                      {':', -1}, {'@', -1}, {'G', -1}, {'`', -1}, {'\xC1', -1}};
  for (const auto& [c, value] : hex) EXPECT_EQ(safe::HexDigitValue(c), value) << c;
}

}  // namespace
