/*
 * Exercises Cron's text form and setters: accepted texts read back byte for byte, other spellings
 * come back in the written form, refused texts leave the object invalid, setter sequences rebuild
 * texts, intra-daily hours expand to hour lists, and single fields convert between text and mask.
 */
#include "platform/ccl/cron.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qvccl::Cron;
using qvccl::IntervalSet;

TEST(CronText, WrittenFormReadsBackByteExactly) {
  struct Case {
    const char* text;
    const char* days;
    bool last;
    const char* daysOfWeek;
    int hour;
    int minute;
    int daySelector;
    int weekdaySelector;
  } cases[] = {
      {"30/19/*/*/1-6", "*", false, "1-6", 19, 30, -1, 1},
      {"0/2/1,15,L/*/*", "1,15", true, "*", 2, 0, 1, -1},
      {"0/2/L/*/*", "", true, "*", 2, 0, Cron::kLastDay, -1},
      {"5/8,10,12,14,16,18/*/*/1-5", "*", false, "1-5", 8, 5, -1, 1},
      {"0/0,4,20/*/*/*", "*", false, "*", 0, 0, -1, -1},
      {"0,15,30,45/*/*/*/*", "*", false, "*", 0, 0, -1, -1},
      {"59/23/31/1,3,5,7,8,10,12/0,6", "31", false, "0,6", 23, 59, 31, 0},
      {"0/0/29/2/*", "29", false, "*", 0, 0, 29, -1},
      {"0/0/0/*/*", "0", false, "*", 0, 0, 0, -1},
      {"1,2/3,4/5,6/7,8/0,1", "5,6", false, "0,1", 3, 1, 5, 0},
      {"0-2,4-6/*/1-3,L/2-11/*", "1-3", true, "*", 0, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Cron cron(c.text);
    ASSERT_TRUE(cron.IsValid());
    EXPECT_EQ(cron.to_str(), c.text);
    EXPECT_EQ(cron.Days(), c.days);
    EXPECT_EQ(cron.LastDayOfMonth(), c.last);
    EXPECT_EQ(cron.DaysOfWeek(), c.daysOfWeek);
    EXPECT_EQ(cron.Hour(), c.hour);
    EXPECT_EQ(cron.Minute(), c.minute);
    // L alone is the only day bit set, so its selector is kLastDay; "0" gives selector 0.
    EXPECT_EQ(cron.DayOfMonthSelector(), c.daySelector);
    EXPECT_EQ(cron.DayOfWeekSelector(), c.weekdaySelector);
  }
}

TEST(CronText, OtherSpellingsComeBackInTheWrittenForm) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"30//19/*/*/1-6", "30/19/*/*/1-6"},
      {"30///19//*/*//1-6", "30/19/*/*/1-6"},
      {"30/19/*/*/1,2,3,4,5,6", "30/19/*/*/1-6"},
      {"0/24/*/*/7", "0/0/*/*/0"},
      {"0/22-24/*/*/5-7", "0/0,22,23/*/*/0,5,6"},
      {"0/0/*/*/0-7", "0/0/*/*/*"},
      {"0-59/0-23/1-31/1-12/0-6", "*/*/*/*/*"},
      {"0/0/0-31/*/*", "0/0/*/*/*"},
      {"0/0/L,1/*/*", "0/0/1,L/*/*"},
      {"0/0/L,L,2,1/*/*", "0/0/1,2,L/*/*"},
      {"05/007/0001/12/3", "5/7/1/12/3"},
      {"3,1,2/*/*/*/*", "1-3/*/*/*/*"},
      {"1-3,2-4/*/*/*/*", "1-4/*/*/*/*"},
  };
  for (const Case& c : cases) {
    const Cron cron(c.text);
    ASSERT_TRUE(cron.IsValid()) << c.text;
    EXPECT_EQ(cron.to_str(), c.written) << c.text;
  }
}

TEST(CronText, RefusedTexts) {
  const std::string refused[] = {
      "",
      "/////",
      "30/19/*/*",
      "30/19/*/*/1-6/1",
      "60/19/*/*/*",
      "0/25/*/*/*",
      "0/0/32/*/*",
      "0/0/*/0/*",
      "0/0/*/13/*",
      "0/0/*/*/8",
      "5-1/*/*/*/*",
      "/30/19/*/*/1-6",
      "30/19/*/*/1-6/",
      "30/19/*/*/1-6\n",
      "30/19/*/*/\n1-6",
      "30/19/*/*/1-6\r",
      "30 /19/*/*/1-6",
      "30/19/*/*/1-6 ",
      "30\t/19/*/*/1-6",
      std::string("30/19/*/*/1\0", 12),
      "30/19/*/*/1\x7f",
      "1,/*/*/*/*",
      ",1/*/*/*/*",
      "1,,2/*/*/*/*",
      "1-/*/*/*/*",
      "-1/*/*/*/*",
      "1-2-3/*/*/*/*",
      "*,1/*/*/*/*",
      "**/*/*/*/*",
      "+1/*/*/*/*",
      "00001/*/*/*/*",
      "L/*/*/*/*",
      "0/0/l/*/*",
      "0/0/1-L/*/*",
      "0/0/*/*/L",
      "*/5/*/*/*/*",
  };
  for (const std::string& text : refused) {
    const Cron cron(text);
    EXPECT_FALSE(cron.IsValid()) << text;
    EXPECT_EQ(cron.to_str(), "") << text;
  }
  // A default object has every mask 0, so it is invalid and writes nothing.
  EXPECT_EQ(Cron().to_str(), "");
  EXPECT_FALSE(Cron().IsValid());
  EXPECT_EQ(Cron().Hour(), -1);
}

TEST(CronText, WeeklyAndMonthlyWrittenThroughSetters) {
  // An empty text leaves every field unset, so each setter below fills one field.
  Cron weekly("");
  weekly.DayOfMonthSelector(-1);
  weekly.DaysOfWeek("1-6");
  weekly.Hour("19");
  weekly.Minute("30");
  // Months keeps bits 1-12 of the all-ones mask, which writes "*".
  weekly.Months(4294967295u);
  EXPECT_EQ(weekly.to_str(), "30/19/*/*/1-6");

  Cron monthly("");
  monthly.Days("1,15");
  monthly.DayOfWeekSelector(-1);
  monthly.LastDayOfMonth(true);
  monthly.Hour("2");
  monthly.Minute("0");
  monthly.Months(4294967295u);
  EXPECT_EQ(monthly.to_str(), "0/2/1,15,L/*/*");

  // The last day alone: the day text is empty and the flag names it.
  Cron last("0/2/L/*/*");
  Cron again("");
  // Days() of L alone is ""; Days("") keeps the field accepted with mask 0, and the flag then adds
  // L.
  again.Days(last.Days());
  again.LastDayOfMonth(last.LastDayOfMonth());
  again.DayOfWeekSelector(-1);
  again.Hour("2");
  again.Minute("0");
  again.Months(4294967295u);
  EXPECT_EQ(again.to_str(), "0/2/L/*/*");

  // No day at all, a refused field or a missing field cannot be written.
  Cron noDay("0/2/L/*/*");
  // Days("") also drops L, leaving mask 0 and IsValid false.
  noDay.Days("");
  EXPECT_EQ(noDay.to_str(), "");
  Cron bad("30/19/*/*/1-6");
  // A refused hour marks the field bad and reads as -1; the next accepted text clears that.
  bad.Hour("25");
  EXPECT_EQ(bad.to_str(), "");
  EXPECT_EQ(bad.Hour(), -1);
  bad.Hour("20");
  EXPECT_EQ(bad.to_str(), "30/20/*/*/1-6");
  Cron badDays("0/2/1/*/*");
  badDays.Days("x");
  badDays.LastDayOfMonth(true);  // does not hide the refused text
  EXPECT_EQ(badDays.to_str(), "");
  Cron partial("");
  partial.Hour("1");
  partial.Minute("1");
  partial.DayOfMonthSelector(-1);
  partial.DayOfWeekSelector(-1);
  EXPECT_EQ(partial.to_str(), "");  // months never set
  // Zero selects no month and is refused; 1u << 12 is month 12 alone.
  partial.Months(0);
  EXPECT_EQ(partial.to_str(), "");
  partial.Months(1u << 12);
  EXPECT_EQ(partial.to_str(), "1/1/*/12/*");

  Cron selectors("0/0/*/*/*");
  selectors.DayOfMonthSelector(31);
  // 7 folds to Sunday, written 0; 32 lies outside 0-31 and is refused.
  selectors.DayOfWeekSelector(7);
  EXPECT_EQ(selectors.to_str(), "0/0/31/*/0");
  selectors.DayOfMonthSelector(32);
  EXPECT_EQ(selectors.to_str(), "");
}

// {20, 4, 4} wraps midnight to 20, 0, 4; {9, 8, 6} spans 23 hours and gives 9, 15, 21, 3; {0, 23,
// 1} fills every hour and writes "*".
TEST(CronText, IntraDailyHours) {
  struct Case {
    IntervalSet hours;
    const char* text;
  } cases[] = {
      {{8, 18, 2}, "15/8,10,12,14,16,18/*/*/1-5"},
      {{20, 4, 4}, "15/0,4,20/*/*/1-5"},
      {{0, 23, 1}, "15/*/*/*/1-5"},
      {{9, 9, 6}, "15/9/*/*/1-5"},
      {{9, 8, 6}, "15/3,9,15,21/*/*/1-5"},
      {{22, 1, 3}, "15/1,22/*/*/1-5"},
  };
  for (const Case& c : cases) {
    Cron cron("");
    cron.DayOfMonthSelector(-1);
    cron.DaysOfWeek("1-5");
    ASSERT_TRUE(cron.SetIntraDailyHours("15", c.hours)) << c.text;
    cron.Months(4294967295u);
    EXPECT_EQ(cron.to_str(), c.text);
    const Cron back(cron.to_str());
    // Reading the written text back must give the same hour mask.
    EXPECT_EQ(back.Mask(Cron::kHour), cron.Mask(Cron::kHour)) << c.text;
  }

  Cron cron("0/1/*/*/*");
  const IntervalSet ok{8, 18, 2};
  // "60" is above 59, "100" has three characters, and the rest fail ReadNumber.
  for (const char* minute : {"60", "-1", "", "1 ", "x", "100"}) EXPECT_FALSE(cron.SetIntraDailyHours(minute, ok)) << minute;
  // 24 is no hour, 5 does not divide 24, and 0 and 24 lie outside the interval range 1-23.
  for (IntervalSet bad : {IntervalSet{24, 4, 2}, IntervalSet{8, 24, 2}, IntervalSet{8, 18, 5}, IntervalSet{8, 18, 0},
                          IntervalSet{8, 18, 24}}) {
    EXPECT_FALSE(cron.SetIntraDailyHours("0", bad));
  }
  EXPECT_EQ(cron.to_str(), "0/1/*/*/*");  // refusals change nothing
}

TEST(CronText, OneFieldAsMask) {
  uint64_t mask = 0;
  ASSERT_TRUE(Cron::ParseField(Cron::kDayOfWeek, "1-5", &mask));
  EXPECT_EQ(mask, 0x3Eu);
  ASSERT_TRUE(Cron::ParseField(Cron::kDayOfWeek, "5-7", &mask));
  // 5-7 folds 7 to bit 0, so bits 0, 5 and 6 give 0x61.
  EXPECT_EQ(mask, 0x61u);
  EXPECT_EQ(Cron::FormatField(Cron::kDayOfWeek, 0x61), "0,5,6");
  EXPECT_EQ(Cron::FormatField(Cron::kDayOfWeek, 0x7F), "*");
  // Bit 7 lies outside the weekday mask and is ignored, so 0xFF is still full and 0x80 alone
  // selects nothing.
  EXPECT_EQ(Cron::FormatField(Cron::kDayOfWeek, 0xFF), "*");
  EXPECT_EQ(Cron::FormatField(Cron::kDayOfWeek, 0x80), "");
  EXPECT_EQ(Cron::FormatField(Cron::kDayOfWeek, 0), "");
  mask = 7;
  EXPECT_FALSE(Cron::ParseField(Cron::kDayOfWeek, "1-8", &mask));
  // A refused text leaves the mask as it was.
  EXPECT_EQ(mask, 7u);
  ASSERT_TRUE(Cron::ParseField(Cron::kDayOfMonth, "L", &mask));
  EXPECT_EQ(mask, uint64_t{1} << Cron::kLastDay);
  EXPECT_EQ(Cron::FormatField(Cron::kDayOfMonth, (uint64_t{1} << Cron::kLastDay) | 0x6), "1,2,L");
  ASSERT_TRUE(Cron::ParseField(Cron::kMinute, "*", &mask));
  EXPECT_EQ(mask, Cron::FullMask(Cron::kMinute));
  // Bit 59 alone is a run ending at 60 and writes "59".
  EXPECT_EQ(Cron::FormatField(Cron::kMinute, uint64_t{1} << 59), "59");
  EXPECT_EQ(Cron::FormatField(Cron::kMonth, 0x1FFE), "*");
}

}  // namespace
