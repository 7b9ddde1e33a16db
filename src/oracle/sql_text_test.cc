/*
 * Tests the SQL text helpers with ordinary names and with names that hold quotes, NUL bytes,
 * statement separators, signs and path parts.
 */
#include "oracle/sql_text.h"

#include <gtest/gtest.h>

using namespace OraclePlugin;

TEST(SqlTextTest, Literals) {
  EXPECT_EQ(SqlLiteral("USERS"), "USERS");
  EXPECT_EQ(SqlLiteral("A'B"), "A''B");
  // Each quote doubles independently: two quotes give four.
  EXPECT_EQ(SqlLiteral("''"), "''''");
}

TEST(SqlTextTest, Identifiers) {
  struct Case {
    std::string name;
    bool ok;
    std::string sent;
  } cases[] = {
      {"USERS", true, "USERS"},
      {"SYS$AUX_2#", true, "SYS$AUX_2#"},
      {"MixedCase", true, "\"MixedCase\""},
      {"A'B", true, "\"A'B\""},
      {"1ST", true, "\"1ST\""},
      {"X; DROP", true, "\"X; DROP\""},
      {"A\"B", false, ""},
      {std::string("A\0B", 3), false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(SqlIdentifier(c.name, out), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(out, c.sent);
    }
  }
}

TEST(SqlTextTest, NumbersObjectsAndFileNames) {
  EXPECT_TRUE(IsAllDigits("120"));
  // A sign or blank makes text non-numeric, so "-1" and "1 OR 1=1" fail.
  for (const char* bad : {"", "12a", "1 OR 1=1", "-1"}) EXPECT_FALSE(IsAllDigits(bad)) << bad;
  EXPECT_TRUE(IsObjectName("v$instance"));
  EXPECT_TRUE(IsObjectName("SYS.V$DATABASE"));
  for (const char* bad : {"", "dual; drop", "a.b.c", "x'"}) EXPECT_FALSE(IsObjectName(bad)) << bad;

  std::string out;
  EXPECT_TRUE(SafeFileComponent("../../x'y", out));
  // The dots stay while '/' and the quote become '_'.
  EXPECT_EQ(out, ".._.._x_y");
  EXPECT_TRUE(SafeFileComponent("Set-1.a_b", out));
  EXPECT_EQ(out, "Set-1.a_b");
  EXPECT_FALSE(SafeFileComponent(".", out));
  EXPECT_FALSE(SafeFileComponent("..", out));
}
