/*
 * Checks tq_IsValidTaskName against a table of names. Ordinary and accented text, blanks, and
 * names that only begin with global are accepted; empty names, dot names, global in any case, path
 * or wildcard characters, 201 bytes, controls and an embedded NUL are rejected.
 */
#include "platform/client/taskname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  std::string name;
  bool valid;
};

TEST(TaskName, AcceptsOnlyNamesThatAreOneSafeFileNameComponent) {
  using namespace std::string_literals;
  const NameCase cases[] = {
      {"Daily Backup", true},
      {"Tägliche Sicherung \xe6\x97\xa5\xe6\x9c\xac", true},
      {std::string(200, 'a'), true},
      {" leading and trailing ", true},
      {"global.tqc", true},
      {"globally", true},
      {"", false},
      {".", false},
      {"..", false},
      {"global", false},
      {"Global", false},
      {"GLOBAL", false},
      {"*", false},
      {"a?b", false},
      {"a/b", false},
      {"a\\b", false},
      {"a:b", false},
      {std::string(201, 'a'), false},
      {"a\tb", false},
      {"a\nb", false},
      {"a\x7f" "b", false},
      {"a\0b"s, false},
      {"global\0x"s, false},
      {"a\xc2\x85" "b", false},  // NEXT LINE, a C1 control
      {"a\xc2\xa0" "b", true},   // NO-BREAK SPACE
  };
  for (const auto& c : cases) EXPECT_EQ(tq_IsValidTaskName(c.name), c.valid) << '"' << c.name << '"';
}

}  // namespace
