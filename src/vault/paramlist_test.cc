#include "vault/paramlist.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using zoze::ParamList;

// The letter Q stands for a double quote in the texts below.
std::string Q(std::string text) {
  for (char& c : text) {
    if (c == 'Q') c = '"';
  }
  return text;
}

std::vector<std::string> Q(std::vector<std::string> items) {
  for (std::string& item : items) item = Q(item);
  return items;
}

TEST(ParamListTest, ParseTable) {
  struct Case {
    const char* delimiter;
    const char* text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {",", "", {}},
      {",", "a,,b", {"a", "", "b"}},
      {",", ",a", {"", "a"}},
      {",", "a,b,", {"a", "b"}},
      {",", ",", {""}},
      {",", " a , b c ", {"a", "b c"}},
      {",", " \t\r\n", {""}},
      {",", "Qx, yQ,z", {"x, y", "z"}},
      {",", "QaQQbQ,c", {"aQb", "c"}},
      {",", "Qabc", {"abc"}},            // no closing quote
      {",", "Qab,c", {"ab,c"}},          // unclosed: the delimiter means nothing
      {",", "Q", {""}},
      {",", "QQ", {""}},
      {",", "QaQQ", {"aQ"}},
      {",", "QaQx,b", {"aQx,b"}},        // a quote before x does not close the item
      {",", " QaQ ,b", {"QaQ", "b"}},    // leading blank: unquoted, quotes kept
      {",", "Q a Q,b", {" a ", "b"}},    // quoted items are not trimmed
      {",", "QaQ,", {"a"}},
      {",", "QaQ,,QbQ", {"a", "", "b"}},
      {", ", "QaQ, QbQ, QcQ", {"a", "b", "c"}},
      {", ", "a,b, c", {"a,b", "c"}},
      {"; ", "a; b", {"a", "b"}},
      {"; ", "Qa;bQ; c", {"a;b", "c"}},
      {"; ", "a;b; ", {"a;b"}},
  };
  for (const Case& c : cases) {
    ParamList list(c.delimiter);
    list.items = {"stale"};
    EXPECT_EQ(list.parse(Q(c.text)).to_list(), Q(c.items)) << "delimiter «" << c.delimiter << "» text «" << c.text << "»";
  }
}

TEST(ParamListTest, ToStr) {
  ParamList list(",");
  EXPECT_EQ(list.to_str(true), "");
  EXPECT_EQ(list.to_str(false), "");
  list.items = {"a", "b"};
  EXPECT_EQ(list.to_str(true), Q("QaQ,QbQ"));
  EXPECT_EQ(list.to_str(false), "a,b");
  ParamList wide(", ");
  wide.items = {"a", "", "c d"};
  EXPECT_EQ(wide.to_str(true), Q("QaQ, QQ, Qc dQ"));
  EXPECT_EQ(wide.parse(wide.to_str(true)).to_list(), (std::vector<std::string>{"a", "", "c d"}));
}

// Quotes are not doubled on writing: an item with a quote directly before the
// delimiter splits when read back. Kept so the files' bytes stay as they are.
TEST(ParamListTest, QuoteBeforeDelimiterDoesNotRoundTrip) {
  ParamList list(",");
  list.items = {Q("xQ,y")};
  EXPECT_EQ(list.to_str(true), Q("QxQ,yQ"));
  EXPECT_EQ(list.parse(list.to_str(true)).to_list(), Q(std::vector<std::string>{"x", "yQ"}));
  // Any other embedded quote survives.
  list.items = {Q("aQb"), Q("cQQ"), Q("Q")};
  EXPECT_EQ(list.parse(list.to_str(true)).to_list(), Q(std::vector<std::string>{"aQb", "cQ", "Q"}));
}

TEST(ParamListTest, EmptyDelimiterIsRejected) { EXPECT_THROW(ParamList(""), std::invalid_argument); }

TEST(ParamListTest, SetWritesTheTextOfEachValue) {
  ParamList list(",");
  EXPECT_EQ(list.set(std::vector<std::string>{"x", "y"}).to_str(false), "x,y");
  EXPECT_EQ(list.set(std::vector<int>{-1, 20}).to_str(false), "-1,20");
  EXPECT_EQ(list.set(std::vector<BackupType::values>{BackupType::FULL, BackupType::INCREMENTAL}).to_str(true),
            Q("QFULLQ,QINCREMENTALQ"));
  EXPECT_THAT(list.set(std::vector<bool>{}).items, testing::IsEmpty());
  // The list keeps its own delimiter; texts go in unchanged.
  ParamList selections(";");
  selections.parse("old");
  EXPECT_EQ(selections.set(std::vector<std::string>{"/data/**", "a b"}).to_str(true), Q("Q/data/**Q;Qa bQ"));
}

}  // namespace
