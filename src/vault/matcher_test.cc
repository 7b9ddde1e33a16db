/*
 * Tests Matcher over plain text cases, over each record overload, and as a predicate for
 * std::find_if.
 */
#include "vault/matcher.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

using zoze::Matcher;

TEST(MatcherTest, TextTable) {
  struct Case {
    std::string pattern;
    bool ignoreCase;
    std::string text;
    bool matches;
  };
  // Covers folding in both modes, length mismatch, empty pattern and text, bytes at 0x80 and
  // above, the neighbours of 'A'..'Z' and embedded NULs.
  const Case cases[] = {
      {"Daily", true, "DAILY", true},
      {"Daily", true, "daily", true},
      {"Daily", true, "Daily", true},
      {"Daily", false, "Daily", true},
      {"Daily", false, "DAILY", false},
      {"Daily", false, "daily", false},
      {"Daily", true, "Dail", false},
      {"Daily", true, "Daily ", false},
      {"Daily", true, "", false},
      {"", false, "anything", true},
      {"", true, "", true},
      // Only 'A'..'Z' fold; other bytes compare as they are.
      {"\xC4\xFF", true, "\xC4\xFF", true},
      {"\xC4", true, "\xE4", false},
      {"\xE4", true, "\xC4", false},
      {"A\x80", true, "a\x80", true},
      {"[@]", true, "[@]", true},
      {"@", true, "`", false},
      {std::string("a\0b", 3), true, std::string("A\0B", 3), true},
      {std::string("a\0b", 3), true, "a", false},
  };
  for (const Case& c : cases) {
    // Each failure prints the pattern, the mode and the text.
    EXPECT_EQ(Matcher(c.pattern, c.ignoreCase)(c.text), c.matches)
        << "«" << c.pattern << "» " << c.ignoreCase << " «" << c.text << "»";
  }
}

// Each record sets a second member to "daily" so that a match on the wrong member would show.
TEST(MatcherTest, ComparesTheNamingMemberOfEachType) {
  agentdata__ScheduleEntry entry;
  entry.identifier = "Nightly";
  entry.operation = "daily";
  agentdata__PluginSettings settings;
  settings.id = "Oracle";
  agentdata__Field field;
  field.name = "Port";
  field.type = "daily";
  agentdata__DeviceInfo device;
  device.name = "TAPE0";
  device.description = "daily";
  agentdata__Pair pair;
  pair.field = "Mode";
  pair.value = "daily";

  EXPECT_TRUE(Matcher("nightly", true)(entry));
  EXPECT_FALSE(Matcher("nightly", false)(entry));
  EXPECT_TRUE(Matcher("ORACLE", true)(settings));
  EXPECT_TRUE(Matcher("Port", false)(field));
  EXPECT_TRUE(Matcher("tape0", true)(device));
  EXPECT_TRUE(Matcher("mode", true)(pair));
  // Other members do not count.
  const Matcher daily("daily", false);
  EXPECT_FALSE(daily(entry));
  EXPECT_FALSE(daily(field));
  EXPECT_FALSE(daily(device));
  EXPECT_FALSE(daily(pair));
  // An empty pattern matches every argument.
  for (bool ignoreCase : {false, true}) {
    const Matcher any("", ignoreCase);
    EXPECT_TRUE(any(std::string("x")) && any(entry) && any(settings) && any(field) && any(device) && any(pair));
  }
}

TEST(MatcherTest, FindsInAList) {
  std::vector<agentdata__Pair> pairs(3);
  pairs[0].field = "PORT";
  pairs[1].field = "MailOnError";
  pairs[2].field = "mailonerror";
  // find_if returns the first match, index 1, even though index 2 also matches once folded.
  auto it = std::find_if(pairs.begin(), pairs.end(), Matcher("MAILONERROR", true));
  EXPECT_EQ(it - pairs.begin(), 1);
  // An empty pattern matches the first element.
  EXPECT_EQ(std::find_if(pairs.begin(), pairs.end(), Matcher("", true)), pairs.begin());
}

}  // namespace
