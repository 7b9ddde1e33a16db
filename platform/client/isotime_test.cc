/*
 * Tests the isotime helpers: text written by dat_iso2rfc and read back by qvccl::to_isotime,
 * qvccl::parse_isotime and dat_asc2iso, validity checks, second and day arithmetic, comparison,
 * weekdays, the current time from the settable agent_clock, and the record text of qvccl::to_str
 * and fromStr. Results are compared as whole structs byte for byte, so every field, type and zone
 * included, must match. The FixedClock fixture resets clock and zone after its test so that a
 * fixed instant does not reach later tests.
 */
#include "platform/client/isotime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/client/testutil_test.h"

namespace {

using clienttest::MakeIsotime;

// Compares raw bytes, so a round trip must restore every field, type and zone included, not just
// the instant: two values for the same instant in different zones differ here even though
// dat_compare calls them equal.
bool Same(const isotime& a, const isotime& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Fixes clock and zone for one test and restores them afterwards.
class FixedClock : public ::testing::Test {
 protected:
  // Runs after each FixedClock test, even one stopped by a failed ASSERT, so later tests read the
  // real clock and zone again.
  void TearDown() override {
    agent_clock::SetNow(std::nullopt);
    agent_clock::SetZone(std::nullopt);
  }
};

TEST(IsotimeText, RoundTripThroughRecordText) {
  // Each value is written as text and read back by both readers; the list holds edge values the
  // text form must keep: fractions of 99, zones of -720, 840, 2047 and -2048 minutes, out-of-range
  // fields, type 2, a UTC time carrying a zone, a negative year and NULL_ISOTIME.
  const isotime cases[] = {
      MakeIsotime(2024, 3, 5, 7, 8, 9, 10, 11, 12, ISO_TYPE_LOCAL, -720),
      MakeIsotime(2024, 3, 5, 7, 8, 9, 99, 99, 99, ISO_TYPE_LOCAL, 0),
      MakeIsotime(2024, 3, 5, 7, 8, 9, 0, 0, 1, ISO_TYPE_LOCAL, 840),
      MakeIsotime(2024, 3, 5, 7, 8, 9, 1, 2, 3, ISO_TYPE_UTC, 0),
      MakeIsotime(1, 1, 1, 0, 0, 0),                                  // the message default
      MakeIsotime(9999, 12, 31, 23, 59, 59, 99, 99, 99, ISO_TYPE_LOCAL, -330),
      MakeIsotime(2024, 13, 0, 24, 60, 61),                           // out of range, still read back
      MakeIsotime(2024, 2, 31, 0, 0, 0, 0, 0, 0, ISO_TYPE_LOCAL, 2047),
      MakeIsotime(2024, 2, 3, 0, 0, 0, 0, 0, 0, ISO_TYPE_LOCAL, -2048),
      MakeIsotime(2024, 200, 3, 0, 0, 0, 100, 0, 0),                  // not writable as fields
      MakeIsotime(2024, 1, 1, 0, 0, 0, 0, 0, 0, 2, 15),               // unknown type
      MakeIsotime(2024, 1, 1, 0, 0, 0, 0, 0, 0, ISO_TYPE_UTC, 60),    // UTC with a zone
      MakeIsotime(-44, 3, 15, 12, 0, 0),
      NULL_ISOTIME,
  };
  // dat_iso2rfc must produce text that both readers accept: to_isotime returns the same value, and
  // dat_asc2iso answers 1 and fills back.
  for (const isotime& t : cases) {
    const std::string text = dat_iso2rfc(&t);
    EXPECT_TRUE(Same(qvccl::to_isotime(text), t)) << text;
    // back starts zeroed, so a field the reader leaves unset shows up as a mismatch instead of
    // passing by chance.
    isotime back = {};
    EXPECT_EQ(dat_asc2iso(text.c_str(), &back), 1) << text;
    EXPECT_TRUE(Same(back, t)) << text;
  }
}

TEST(IsotimeText, WrittenForms) {
  // The three fraction fields print as two digits each, so 10, 11, 12 give .101112, and a local
  // zone of -330 minutes prints as -05:30.
  isotime t = MakeIsotime(2024, 3, 5, 7, 8, 9, 10, 11, 12, ISO_TYPE_LOCAL, -330);
  EXPECT_EQ(dat_iso2rfc(&t), "2024-03-05T07:08:09.101112-05:30");
  // With only the first fraction given and no type the time is UTC: it prints Z and .100000, while
  // dat_iso2asc with true leaves out the fraction and the zone.
  t = MakeIsotime(2024, 3, 5, 7, 8, 9, 10);
  EXPECT_EQ(dat_iso2rfc(&t), "2024-03-05T07:08:09.100000Z");
  EXPECT_EQ(dat_iso2asc(&t, true), "2024-03-05 07:08:09");
  // Eight bytes cannot hold the 27 characters of the text, so the call answers 0 and leaves an
  // empty string, not a cut-off one.
  char small[8];
  EXPECT_EQ(dat_iso2rfc(&t, small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  // dat_tz2asc always writes a sign with two-digit hours and minutes, so zero becomes +00:00.
  EXPECT_EQ(dat_tz2asc(-60), "-01:00");
  EXPECT_EQ(dat_tz2asc(840), "+14:00");
  EXPECT_EQ(dat_tz2asc(0), "+00:00");
}

TEST(IsotimeText, ReadsOtherFormsAndRejectsJunk) {
  // A short fraction fills from the left (.5 gives 50, .10 gives 10, 0, 0), and a missing fraction
  // or a space for T is read. Rejected are empty text, a date alone, a dot without digits, a zone
  // without its colon, trailing text, two texts starting with # and an oversized year.
  struct Case { const char* text; bool ok; isotime want; } cases[] = {
      {"2024-03-05T07:08:09.10+01:00", true, MakeIsotime(2024, 3, 5, 7, 8, 9, 10, 0, 0, ISO_TYPE_LOCAL, 60)},
      {"2024-03-05T07:08:09+01:00", true, MakeIsotime(2024, 3, 5, 7, 8, 9, 0, 0, 0, ISO_TYPE_LOCAL, 60)},
      {"2024-03-05 07:08:09", true, MakeIsotime(2024, 3, 5, 7, 8, 9)},
      {"2024-03-05T07:08:09.5Z", true, MakeIsotime(2024, 3, 5, 7, 8, 9, 50)},
      {"", false, {}},
      {"2024-03-05", false, {}},
      {"2024-03-05T07:08:09.Z", false, {}},
      {"2024-03-05T07:08:09+0100", false, {}},
      {"2024-03-05T07:08:09Zjunk", false, {}},
      {"#00", false, {}},
      {"#zz000000000000000000000000", false, {}},
      {"9999999999-03-05T07:08:09Z", false, {}},
  };
  for (const auto& c : cases) {
    // got starts as a distinct non-zero time, so a failed parse can be seen to leave it untouched.
    isotime got = MakeIsotime(1, 2, 3, 4, 5, 6);
    const isotime before = got;
    EXPECT_EQ(qvccl::parse_isotime(c.text, &got), c.ok) << c.text;
    EXPECT_TRUE(Same(got, c.ok ? c.want : before)) << c.text;
    if (!c.ok) {
      // On failure to_isotime gives the all-zero isotime, not a partial result.
      EXPECT_TRUE(Same(qvccl::to_isotime(c.text), isotime{})) << c.text;
    }
  }
  // A null pointer fails, and so does the 22-byte std::string: its length runs past the NUL, so
  // the bytes after Z count as trailing text.
  EXPECT_TRUE(Same(qvccl::to_isotime(static_cast<const char*>(nullptr)), isotime{}));
  EXPECT_TRUE(Same(qvccl::to_isotime(std::string("2024-03-05T07:08:09Z\0x", 22)), isotime{}));
}

TEST(IsotimeCalc, ValidityZoneAndArithmetic) {
  // NULL_ISOTIME is invalid, yet 31 February passes because days are not checked against the
  // month; a UTC time with a zone of 5 and the unknown type 2 are rejected.
  EXPECT_TRUE(dat_isvalid(&NULL_ISOTIME) == false);
  isotime t = MakeIsotime(2024, 2, 31, 0, 0, 0);
  EXPECT_TRUE(dat_isvalid(&t));
  t = MakeIsotime(2024, 1, 1, 0, 0, 0, 0, 0, 0, ISO_TYPE_UTC, 5);
  EXPECT_FALSE(dat_isvalid(&t));
  t = MakeIsotime(2024, 1, 1, 0, 0, 0, 0, 0, 0, 2, 0);
  EXPECT_FALSE(dat_isvalid(&t));
  t = MakeIsotime(2024, 1, 1, 0, 0, 0, 0, 0, 0, ISO_TYPE_LOCAL, -60);
  EXPECT_EQ(iso_zone(t), -60);
  EXPECT_EQ(iso_type(t), 1u);

  // 45 seconds from 23:59:30 on 31 December carry minute, hour, day, month and year over to
  // 2024-01-01 00:00:15; -120 then borrows back across the year. The fraction 5 stays as it is.
  t = MakeIsotime(2023, 12, 31, 23, 59, 30, 5);
  ASSERT_EQ(dat_addsecs(&t, 45), 1);
  EXPECT_TRUE(Same(t, MakeIsotime(2024, 1, 1, 0, 0, 15, 5)));
  ASSERT_EQ(dat_addsecs(&t, -120), 1);
  EXPECT_TRUE(Same(t, MakeIsotime(2023, 12, 31, 23, 58, 15, 5)));
  t = MakeIsotime(2024, 2, 28, 12, 0, 0);
  // 86400 seconds is one day, and 2024 is a leap year, so 28 February becomes the 29th, not 1
  // March.
  ASSERT_EQ(dat_addsecs(&t, 86400), 1);
  EXPECT_EQ(t.day, 29);  // leap year

  // Seconds far beyond any year leave the time as it was.
  for (long far : {LONG_MAX, LONG_MIN, LONG_MAX / 2}) {
    // Each call answers 0 and t keeps its fields instead of wrapping.
    isotime before = t;
    EXPECT_EQ(dat_addsecs(&t, far), 0) << far;
    EXPECT_TRUE(Same(t, before));
  }

  // Month 13 makes the time unusable, so both the addition and the zone shift answer 0.
  isotime bad = MakeIsotime(2024, 13, 1, 0, 0, 0);
  EXPECT_EQ(dat_addsecs(&bad, 1), 0);
  EXPECT_EQ(dat_adjtime(&bad, &bad, 60), 0);
  for (int zone : {60, -60}) {
    isotime zoned = MakeIsotime(2024, 1, 1, 0, 0, 0, 0, 0, 0, ISO_TYPE_LOCAL, zone);
    // A shift of INT_MAX or INT_MIN minutes on a valid zoned time must answer 0 instead of
    // overflowing.
    EXPECT_EQ(dat_adjtime(&bad, &zoned, zone > 0 ? INT_MAX : INT_MIN), 0);
  }
}

TEST(IsotimeCalc, CompareSecondsDays) {
  const isotime utc = MakeIsotime(2024, 3, 5, 10, 0, 0);
  // 11:00 at +60 minutes is 10:00 UTC, so dat_compare gives 0; it answers 1 when the first time is
  // earlier and -1 when it is later.
  const isotime sameInstant = MakeIsotime(2024, 3, 5, 11, 0, 0, 0, 0, 0, ISO_TYPE_LOCAL, 60);
  const isotime later = MakeIsotime(2024, 3, 5, 10, 0, 1);
  EXPECT_EQ(dat_compare(&utc, &sameInstant), 0);
  EXPECT_EQ(dat_compare(&utc, &later), 1);
  EXPECT_EQ(dat_compare(&later, &utc), -1);
  // dat_seconds counts from the first time to the second and gives 0 when the second is earlier,
  // not a negative or wrapped count.
  EXPECT_EQ(dat_seconds(&utc, &later), 1u);
  EXPECT_EQ(dat_seconds(&later, &utc), 0u);
  const isotime weekAgo = MakeIsotime(2024, 2, 27, 10, 0, 1);
  // 27 February 10:00:01 to 5 March 10:00:00 is one second short of seven days (2024 has a 29
  // February), so whole days come to 6, or -6 with the order swapped.
  EXPECT_EQ(dat_deltadays(&utc, &weekAgo), 6);
  EXPECT_EQ(dat_deltadays(&weekAgo, &utc), -6);

  // Day, month, year and expected weekday: 1 January 1970, a Thursday, gives 4, so 0 is Sunday;
  // month 13 answers -1.
  struct Dow { int d, m, y, want; } dows[] = {
      {1, 1, 1970, 4}, {5, 3, 2024, 2}, {29, 2, 2000, 2}, {14, 12, 2026, 1}, {1, 13, 2024, -1}};
  for (const auto& c : dows) EXPECT_EQ(dat_dow(c.d, c.m, c.y), c.want) << c.d << "." << c.m << "." << c.y;
}

TEST_F(FixedClock, NowComesFromTheSettableClock) {
  // 2024-03-05 07:08:09.101112 UTC
  agent_clock::SetNow(int64_t(1709622489) * 1000000 + 101112);
  // The zone is -330 minutes named TEST; dat_lcltime still yields UTC, and only dat_adjtime
  // applies the bias.
  agent_clock::SetZone(-330, "TEST");
  isotime now = {};
  ASSERT_EQ(dat_lcltime(&now), 1);
  EXPECT_EQ(dat_iso2rfc(&now), "2024-03-05T07:08:09.101112Z");
  EXPECT_EQ(dat_get_tzbias(), -330);

  isotime local = {};
  // Shifting by -330 minutes moves 07:08:09 back 5 h 30 min to 01:38:09 and marks the result local
  // at -05:30; the instant is unchanged, as dat_compare confirms.
  ASSERT_EQ(dat_adjtime(&local, &now, dat_get_tzbias()), 1);
  EXPECT_EQ(dat_iso2rfc(&local), "2024-03-05T01:38:09.101112-05:30");
  EXPECT_EQ(dat_compare(&now, &local), 0);

  isotime fromSys = {};
  // With null, sys_sys2iso reads the fixed clock and gives the local form, equal field by field to
  // local; sys_iso2sys turns it back into the seconds and microseconds set above.
  ASSERT_EQ(sys_sys2iso(nullptr, &fromSys), 1);
  EXPECT_TRUE(Same(fromSys, local));
  sysdate sd = {};
  ASSERT_EQ(sys_iso2sys(&local, &sd), 1);
  EXPECT_EQ(sd.seconds, 1709622489u);
  EXPECT_EQ(sd.microseconds, 101112u);

  std::string zone;
  bool dst = true;
  // zone gets the name given to SetZone, and dst is overwritten with false, replacing the true it
  // started with.
  ASSERT_EQ(sys_get_isotime_ex(&fromSys, &zone, &dst), 1);
  EXPECT_EQ(zone, "TEST");
  EXPECT_FALSE(dst);

  // The clock counts microseconds, so advancing 2,000,000 shows up as 2 seconds in dat_seconds.
  agent_clock::Advance(2000000);
  isotime later = {};
  dat_lcltime(&later);
  EXPECT_EQ(dat_seconds(&now, &later), 2u);
}

TEST(IsotimeRecord, ToStrFromStr) {
  const isotime t = MakeIsotime(2024, 3, 5, 7, 8, 9, 1, 2, 3, ISO_TYPE_LOCAL, 90);
  isotime back = {};
  // to_str and fromStr round-trip a local time with a 90-minute zone, while text that is not a
  // time makes fromStr answer false.
  EXPECT_TRUE(qvccl::fromStr(qvccl::to_str(t), back));
  EXPECT_TRUE(Same(back, t));
  EXPECT_FALSE(qvccl::fromStr("yesterday", back));
}

}  // namespace
