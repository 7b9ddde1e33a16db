/*
 * Checks each ToString overload: scalars, the extended isotime form, enumerations including
 * numbers outside them, use as a std::transform functor, and ToLower over the classic locale.
 * Every test makes its own const ToString, since the call operators are const and keep no state.
 */
#include "vault/to_string.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

using zoze::ToString;

TEST(ToStringTest, Scalars) {
  const ToString s;
  EXPECT_EQ(s(-42), "-42");
  EXPECT_EQ(s(4294967295u), "4294967295");
  EXPECT_EQ(s(true), "true");
  EXPECT_EQ(s(false), "false");
  // The length-5 constructor keeps the embedded NUL on both sides, and the string overload hands
  // it back whole.
  EXPECT_EQ(s(std::string("a b\0c", 5)), std::string("a b\0c", 5));
  EXPECT_EQ(s("literal"), "literal");
  EXPECT_EQ(s(zoze::daytime_t{7, 5}), "07:05");
}

TEST(ToStringTest, TimeIsTheExtendedForm) {
  const ToString s;
  const std::string text = "2024-03-05T07:08:09.10+01:00";
  EXPECT_EQ(s(zoze::to_isotime(text)), text);
  // A null time writes zoze::BAD_TIME, not a date.
  EXPECT_EQ(s(NULL_ISOTIME), zoze::BAD_TIME);
}

TEST(ToStringTest, Enumerations) {
  const ToString s;
  EXPECT_EQ(s(BackupType::FULL), "FULL");
  EXPECT_EQ(s(DataSourceType::ORACLE), "ORACLE");
  // Numbers that are no member of these two types write "UNKNOWN".
  EXPECT_EQ(s(static_cast<BackupType::values>(12345)), "UNKNOWN");
  EXPECT_EQ(s(static_cast<DataSourceType::values>(-7)), "UNKNOWN");
  // Every listed type writes what its own to_str writes, members and
  // non-members alike (overload resolution picks the type's own operator).
#define CHECK_TYPE(T)                                            \
  for (int v : {0, 1, 2, 12345}) {                               \
    const auto value = static_cast<T::values>(v);                \
    EXPECT_EQ(s(value), T::to_str(value)) << #T << " " << v;     \
  }
  // One loop per type in ZOZE_TO_STRING_ENUMS, so a type added to that list is checked here with
  // no other change.
  ZOZE_TO_STRING_ENUMS(CHECK_TYPE)
#undef CHECK_TYPE
}

TEST(ToStringTest, TransformsAVector) {
  const std::vector<JobLogLevel::values> levels = {static_cast<JobLogLevel::values>(0),
                                                   static_cast<JobLogLevel::values>(999)};
  std::vector<std::string> texts;
  std::transform(levels.begin(), levels.end(), std::back_inserter(texts), ToString());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], JobLogLevel::to_str(levels[0]));
  EXPECT_EQ(texts[1], JobLogLevel::to_str(levels[1]));
}

TEST(ToLowerTest, ClassicLocaleFoldsOnlyAsciiLetters) {
  const zoze::ToLower lower(std::locale::classic());
  // All 256 byte values, those past 127 included; only 'A'..'Z' change, each moving up by 32 to
  // its lower-case letter.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char expected = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
    EXPECT_EQ(lower(c), expected) << b;
  }
}

}  // namespace
