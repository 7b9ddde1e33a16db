/*
 * Unit tests for the conversions. They cover writing times in both forms, including every field
 * that makes a time invalid, and reading times with their length, separator and zone quirks. A
 * seeded random round trip checks that written times read back unchanged. Further tests cover
 * times of day and the error they throw, number and flag texts, hexadecimal encoding and decoding,
 * retention names and compression levels. The last test reads now() with the client clock and zone
 * fixed.
 */
#include "agentbase/convert.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "platform/client/testutil_test.h"

namespace {

// The two finer sub-second fields are always 0 here; tests that need them set them directly.
isotime Time(int year, int month, int day, int hour, int minute, int second, int hundredths, unsigned type,
             int zone) {
  return clienttest::MakeIsotime(year, month, day, hour, minute, second, hundredths, 0, 0, type, zone);
}

// Every field, for comparing and for failure messages.
std::string Fields(const isotime& t) {
  // Comparing this text instead of the structs checks the type and zone too, and shows every field
  // when a case fails.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%d-%d-%d %d:%d:%d.%d.%d.%d type %u zone %d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.centiseconds, t.hundredsOfMicroseconds, t.microseconds, iso_type(t),
                iso_zone(t));
  return buffer;
}

TEST(Convert, TimeToText) {
  const isotime base = Time(2024, 3, 5, 7, 8, 9, 10, ISO_TYPE_LOCAL, -330);
  // Copies the base and applies one change, so each invalid case differs from a valid time in a
  // single field.
  auto with = [&base](auto change) {
    isotime t = base;
    change(t);
    return t;
  };
  const struct {
    const char* what;
    isotime time;
    const char* iso;
    const char* fileName;
  } cases[] = {
      {"west of UTC", base, "2024-03-05T07:08:09.10-05:30", "2024030507080910-0530"},
      {"east of UTC", Time(2024, 3, 5, 7, 8, 9, 10, ISO_TYPE_LOCAL, 60), "2024-03-05T07:08:09.10+01:00",
       "2024030507080910+0100"},
      {"no zone", Time(2024, 3, 5, 7, 8, 9, 10, ISO_TYPE_UTC, 0), "2024-03-05T07:08:09.10+00:00",
       "2024030507080910+0000"},
      {"zone of offset 0", Time(1, 1, 1, 0, 0, 0, 0, ISO_TYPE_LOCAL, 0), "0001-01-01T00:00:00.00+00:00",
       "0001010100000000+0000"},
      {"widest zone", Time(9999, 12, 31, 23, 59, 59, 99, ISO_TYPE_LOCAL, -2048), "9999-12-31T23:59:59.99-34:08",
       "9999123123595999-3408"},
      {"February 31", Time(2023, 2, 31, 0, 0, 0, 0, ISO_TYPE_UTC, 0), "2023-02-31T00:00:00.00+00:00",
       "2023023100000000+0000"},
      {"finer fields not written", with([](isotime& t) { t.hundredsOfMicroseconds = t.microseconds = 99; }),
       "2024-03-05T07:08:09.10-05:30", "2024030507080910-0530"},
      {"month 13", with([](isotime& t) { t.month = 13; }), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"month 0", with([](isotime& t) { t.month = 0; }), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"day 32", with([](isotime& t) { t.day = 32; }), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"year 0", with([](isotime& t) { t.year = 0; }), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"year 10000", with([](isotime& t) { t.year = 10000; }), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"hour 24", with([](isotime& t) { t.hour = 24; }), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"second 60", with([](isotime& t) { t.second = 60; }), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"hundredths 100", with([](isotime& t) { t.centiseconds = 100; }), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"finer field 100", with([](isotime& t) { t.hundredsOfMicroseconds = 100; }), zoze::BAD_TIME,
       zoze::BAD_TIME_FILENAME},
      {"last field 100", with([](isotime& t) { t.microseconds = 100; }), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"flag 0 with an offset", Time(2024, 3, 5, 7, 8, 9, 10, ISO_TYPE_UTC, 60), zoze::BAD_TIME,
       zoze::BAD_TIME_FILENAME},
      {"flag 2", Time(2024, 3, 5, 7, 8, 9, 10, 2, 0), zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
      {"all zero", NULL_ISOTIME, zoze::BAD_TIME, zoze::BAD_TIME_FILENAME},
  };
  // Each case checks both forms, since the zone sign is the only separator the file-name form
  // keeps.
  for (const auto& c : cases) {
    EXPECT_EQ(zoze::to_str(c.time, false), c.iso) << c.what;
    EXPECT_EQ(zoze::to_str(c.time, true), c.fileName) << c.what;
  }
  // These pin the placeholder lengths that the fuzz check and the length tests rely on.
  EXPECT_EQ(std::string(zoze::BAD_TIME).size(), 28u);
  EXPECT_EQ(std::string(zoze::BAD_TIME_SHORT).size(), 25u);
  EXPECT_EQ(std::string(zoze::BAD_TIME_FILENAME).size(), 20u);
}

TEST(Convert, TextToTime) {
  const struct {
    const char* text;
    isotime time;
  } cases[] = {
      {"2024-03-05T07:08:09.10-05:30", Time(2024, 3, 5, 7, 8, 9, 10, ISO_TYPE_LOCAL, -330)},
      {"2024-03-05T07:08:09+01:00", Time(2024, 3, 5, 7, 8, 9, 0, ISO_TYPE_LOCAL, 60)},
      {"2024-03-05T07:08:09+00:00", Time(2024, 3, 5, 7, 8, 9, 0, ISO_TYPE_UTC, 0)},
      {"2024-03-05T07:08:09.10-00:00", Time(2024, 3, 5, 7, 8, 9, 10, ISO_TYPE_UTC, 0)},
      // Separators are not checked; any sign but '-' counts as '+'.
      {"2024/03/05 07.08.09,10*01h00", Time(2024, 3, 5, 7, 8, 9, 10, ISO_TYPE_LOCAL, 60)},
      // No range check.
      {"2024-13-05T25:08:09.10+01:00", Time(2024, 13, 5, 25, 8, 9, 10, ISO_TYPE_LOCAL, 60)},
      // An offset whose low 12 bits are 0 leaves the time without zone.
      {"2024-03-05T07:08:09+68:16", Time(2024, 3, 5, 7, 8, 9, 0, ISO_TYPE_UTC, 0)},
      {"abcd-03-05T07:08:09+01:00", Time(0, 3, 5, 7, 8, 9, 0, ISO_TYPE_LOCAL, 60)},
      {"2024-03-05T07:08:09.1+01:00", NULL_ISOTIME},   // 27 characters
      {"2024-03-05T07:08:09.1+01:00x", Time(2024, 3, 5, 7, 8, 9, 1, ISO_TYPE_LOCAL, 60)},
      {"2024-03-05T07:08:09.+01:00", NULL_ISOTIME},    // 26 characters
      {"2024-03-05T07:08:09.100+01:00", NULL_ISOTIME}, // 29 characters
      {"", NULL_ISOTIME},
      {zoze::BAD_TIME, NULL_ISOTIME},
      {zoze::BAD_TIME_SHORT, NULL_ISOTIME},
  };
  // "…09.1+01:00x" shows the fixed positions: hundredths come from "1+" (1), text[22] is '0' and
  // not '-', and the zone is read from "1:" and "00" as 60.
  for (const auto& c : cases) EXPECT_EQ(Fields(zoze::to_isotime(c.text)), Fields(c.time)) << c.text;
  // The invalid placeholder reads as the all-zero time, which writes back as the same placeholder.
  EXPECT_EQ(zoze::to_str(zoze::to_isotime(zoze::BAD_TIME), false), zoze::BAD_TIME);
}

TEST(Convert, TimesReadBackAsWritten) {
  // The fixed seed keeps the 4000 cases the same from run to run.
  std::mt19937 random(20);
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int i = 0; i < 4000; ++i) {
    const unsigned type = pick(0, 2) == 0 ? ISO_TYPE_UTC : ISO_TYPE_LOCAL;
    // About a third of the times are UTC; of the zoned ones, one in ten gets offset 0 to exercise
    // the read-back-as-UTC rule.
    const int zone = type == ISO_TYPE_UTC ? 0 : (pick(0, 9) == 0 ? 0 : pick(-2048, 2047));
    // Days run to 31 in every month, because validity does not check month lengths (see "February
    // 31" above).
    const isotime t = Time(pick(1, 9999), pick(1, 12), pick(1, 31), pick(0, 23), pick(0, 59), pick(0, 59),
                           pick(0, 99), type, zone);
    const std::string iso = zoze::to_str(t, false);
    ASSERT_EQ(iso.size(), 28u) << Fields(t);
    // Every valid time must write as 28 and 21 characters, or the reader's length test would
    // reject it.
    ASSERT_EQ(zoze::to_str(t, true).size(), 21u) << Fields(t);
    // A zone of offset 0 reads back as no zone.
    const isotime expected = zone == 0 ? Time(t.year, t.month, t.day, t.hour, t.minute, t.second, t.centiseconds,
                                              ISO_TYPE_UTC, 0)
                                       : t;
    ASSERT_EQ(Fields(zoze::to_isotime(iso)), Fields(expected)) << iso;
  }
}

TEST(Convert, TimesOfDay) {
  EXPECT_EQ(zoze::to_daytime_t(""), (zoze::daytime_t{0, 0}));
  EXPECT_EQ(zoze::to_daytime_t("7:5"), (zoze::daytime_t{7, 5}));
  EXPECT_EQ(zoze::to_str(zoze::to_daytime_t("7:5")), "07:05");
  EXPECT_EQ(zoze::to_daytime_t("23:59:30"), (zoze::daytime_t{23, 59}));
  // An empty hour or minute reads as 0, and so does a field with no leading digits, as in " 9:x".
  EXPECT_EQ(zoze::to_daytime_t(":"), (zoze::daytime_t{0, 0}));
  EXPECT_EQ(zoze::to_daytime_t(" 9:x"), (zoze::daytime_t{9, 0}));
  // Writing does no range check either.
  EXPECT_EQ(zoze::to_str(zoze::daytime_t{-1, 123}), "-1:123");
  try {
    zoze::to_daytime_t("0705");
    ADD_FAILURE() << "no exception";
  } catch (const zoze::VAZurarException& e) {
    EXPECT_EQ(e.code, -1);
    // The error carries no arguments, only the code.
    EXPECT_TRUE(e.arguments.empty());
  }
}

TEST(Convert, ScalarsAndFlags) {
  EXPECT_EQ(zoze::to_str(INT_MIN), "-2147483648");
  EXPECT_EQ(zoze::to_str(42), "42");
  EXPECT_EQ(zoze::to_str(UINT_MAX), "4294967295");
  EXPECT_EQ(zoze::to_str(0.5), "0.5");
  // With %g, large values switch to exponent form.
  EXPECT_EQ(zoze::to_str(1e20), "1e+20");
  EXPECT_EQ(zoze::to_str(true), "true");
  EXPECT_EQ(zoze::to_str(false), "false");
  EXPECT_EQ(zoze::to_str(std::string("text")), "text");
  EXPECT_EQ(zoze::to_str("literal"), "literal");

  const struct {
    const char* text;
    bool value;
  } flags[] = {{"true", true}, {"True", true}, {"TRUE", true}, {"yes", true}, {"YES", true},
               {"yEs", true},  {"1", false},   {"on", false},  {"", false},   {" true", false},
               {"true ", false}, {"no", false}, {"false", false}};
  for (const auto& f : flags) EXPECT_EQ(zoze::to_bool(f.text), f.value) << '"' << f.text << '"';
}

TEST(Convert, HexadecimalText) {
  EXPECT_EQ(zoze::hexify(""), "");
  EXPECT_EQ(zoze::hexify(std::string("\x00\xff\x10" "A", 4)), "00ff1041");
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"a", ""},
      {"abc", "\xab"},
      {"ABcd", "\xab\xcd"},
      {"0a0B0", "\x0a\x0b"},
      {"zz12", std::string(2, '\0')},
      {"12zz34", std::string("\x12\0\0", 3)},
      {"1 2", std::string("\0", 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(zoze::dehexify(c.text), c.bytes) << c.text;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // All 256 byte values survive a round trip, with upper digits read as well as written lower
  // ones.
  EXPECT_EQ(zoze::dehexify(zoze::hexify(all)), all);
}

TEST(Convert, RetentionNamesAndCompressionLevels) {
  const struct {
    std::string name;
    bool valid;
  } names[] = {{"", true},         {"Daily_2-A", true},   {"daily 2", false},         {"a.b", false},
               {"T\xc3\xa4gl", false}, {"x/y", false},    {std::string("a\0b", 3), false}};
  for (const auto& n : names) EXPECT_EQ(zoze::isValidRetentionName(n.name), n.valid) << n.name;

  using Level = CompressionLevelType::values;
  EXPECT_FALSE(zoze::isValidCompressionLevel(CompressionLevelType::UNKNOWN));
  // The cast value 2 is accepted too: the check rejects only UNKNOWN, not values outside the named
  // ones.
  for (const Level level : {CompressionLevelType::FASTER, CompressionLevelType::DEFAULT, static_cast<Level>(2)}) {
    EXPECT_TRUE(zoze::isValidCompressionLevel(level)) << level;
    Level kept = level;
    EXPECT_TRUE(zoze::updateCompressionLevelToValid(&kept));
    EXPECT_EQ(kept, level);
  }
  Level unset = CompressionLevelType::UNKNOWN;
  EXPECT_FALSE(zoze::updateCompressionLevelToValid(&unset));
  EXPECT_EQ(unset, CompressionLevelType::FASTER);
}

TEST(Convert, NowComesFromTheClientClock) {
  // 2024-03-05 06:08:09.10 UTC, one hour east.
  agent_clock::SetNow(int64_t{1709618889} * 1000000 + 100000);
  agent_clock::SetZone(60);
  const isotime t = zoze::now();
  // The clock and zone are set back right after the read and before the check, so a failing
  // expectation does not skip the reset.
  agent_clock::SetNow(std::nullopt);
  agent_clock::SetZone(std::nullopt);
  EXPECT_EQ(zoze::to_str(t, false), "2024-03-05T07:08:09.10+01:00");
}

}  // namespace
