/*
 * Tests NextDue against tables of cycle text, reference instant and expected due time. Each test
 * runs under a POSIX TZ rule string set by crontest::ScopedZone, so no zone database is needed.
 * Due turns each answer into one comparable text and checks what every answer must satisfy. The
 * tables cover field rollover, month ends and leap years, day-of-week ranges, days that never
 * come, the year 9999 limit, references written in other zones, a zone fixed on the agent clock,
 * and daylight-saving gaps and repeats in northern, southern and half-hour zones.
 */
#include "platform/client/cron_due.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/client/cron_scan_test.h"

namespace {

using qvccl::Cron;

// A text that does not parse fails the current test but still yields the zero-filled isotime, so
// the case runs on with it.
isotime At(const std::string& text) {
  isotime t = {};
  EXPECT_TRUE(qvccl::parse_isotime(text, &t)) << text;
  return t;
}

// "2024-03-31 03:00+02:00", or "none".
std::string Due(const std::string& cycle, const std::string& after) {
  // Answers are compared as text: "none" when NextDue reports false, otherwise date, minute and
  // zone.
  isotime next = {};
  if (!qvccl::NextDue(Cron(cycle), At(after), &next)) return "none";
  // A due time is a whole minute: the second and all three sub-second parts must be zero.
  EXPECT_EQ(next.second, 0);
  EXPECT_EQ(next.centiseconds + next.hundredsOfMicroseconds + next.microseconds, 0);
  EXPECT_EQ(iso_type(next), ISO_TYPE_LOCAL);
  // The first 16 characters of dat_iso2asc hold the date and minute, e.g. "2024-03-31 03:00", and
  // dat_tz2asc appends the zone, e.g. "+02:00". The expected zone is therefore part of every
  // comparison.
  return dat_iso2asc(&next, true).substr(0, 16) + dat_tz2asc(iso_zone(next));
}

// One row of a table: the cycle, the reference it is asked after, and the expected Due text.
struct DueCase {
  const char* cycle;
  const char* after;
  const char* due;
};

// Every row is checked even after a failure, and each failure names its cycle and reference.
void CheckTable(const DueCase* begin, const DueCase* end) {
  for (const DueCase* c = begin; c != end; ++c) {
    EXPECT_EQ(Due(c->cycle, c->after), c->due) << c->cycle << " after " << c->after;
  }
}

// Under UTC0 the wall clock equals UTC, so every answer carries +00:00.
TEST(NextDue, Table) {
  const crontest::ScopedZone zone("UTC0");
  // The fields read minute/hour/day/month/weekday: "5/14/3/7/3" is 14:05 on 3 July when that day
  // is a Wednesday (weekday 3). That first holds in 2024, and next in 2030.
  const DueCase cases[] = {
      // Strictly after the reference; seconds and sub-seconds do not count.
      {"*/*/*/*/*", "2024-01-01T10:00:00+00:00", "2024-01-01 10:01+00:00"},
      {"*/*/*/*/*", "2024-01-01T10:00:59.999999+00:00", "2024-01-01 10:01+00:00"},
      {"*/*/*/*/*", "2024-01-01T09:59:59.99+00:00", "2024-01-01 10:00+00:00"},
      // Rollover of minute, hour, day, month and year.
      {"30/*/*/*/*", "2024-01-01T10:45:00+00:00", "2024-01-01 11:30+00:00"},
      {"0/9/*/*/*", "2024-01-01T10:00:00+00:00", "2024-01-02 09:00+00:00"},
      {"0/0/1/*/*", "2024-01-15T00:00:00+00:00", "2024-02-01 00:00+00:00"},
      {"59/23/31/12/*", "2024-12-31T23:59:00+00:00", "2025-12-31 23:59+00:00"},
      {"0/0/1/1/*", "2024-06-01T00:00:00+00:00", "2025-01-01 00:00+00:00"},
      // Day 31 skips the months without one.
      {"0/12/31/*/*", "2024-03-31T13:00:00+00:00", "2024-05-31 12:00+00:00"},
      {"0/12/31/*/*", "2024-01-31T12:00:00+00:00", "2024-03-31 12:00+00:00"},
      // The last day of February.
      {"0/0/L/*/*", "2023-02-01T00:00:00+00:00", "2023-02-28 00:00+00:00"},
      {"0/0/L/*/*", "2024-02-01T00:00:00+00:00", "2024-02-29 00:00+00:00"},
      {"0/0/L/2/*", "2100-01-01T00:00:00+00:00", "2100-02-28 00:00+00:00"},
      {"0/0/L/2/*", "2000-01-01T00:00:00+00:00", "2000-02-29 00:00+00:00"},
      {"0/0/28,L/2/*", "2023-02-28T00:00:00+00:00", "2024-02-28 00:00+00:00"},
      // 29 February: eight years between 2096 and 2104.
      {"0/0/29/2/*", "2097-01-01T00:00:00+00:00", "2104-02-29 00:00+00:00"},
      {"0/0/29/2/*", "2096-02-29T00:00:00+00:00", "2104-02-29 00:00+00:00"},
      // Days of the week: ranges and 7 as Sunday. 2024-01-06 is a Saturday.
      {"30/19/*/*/1-6", "2024-01-06T20:00:00+00:00", "2024-01-08 19:30+00:00"},
      {"30/19/*/*/1-6", "2024-01-06T19:00:00+00:00", "2024-01-06 19:30+00:00"},
      {"0/8/*/*/5-7", "2024-01-05T09:00:00+00:00", "2024-01-06 08:00+00:00"},
      {"0/8/*/*/5-7", "2024-01-07T09:00:00+00:00", "2024-01-12 08:00+00:00"},
      // Both day fields restricted: due only where both match.
      {"0/0/13/*/5", "2024-01-01T00:00:00+00:00", "2024-09-13 00:00+00:00"},
      {"5/14/3/7/3", "2024-01-01T00:00:00+00:00", "2024-07-03 14:05+00:00"},
      {"5/14/3/7/3", "2024-07-03T14:05:00+00:00", "2030-07-03 14:05+00:00"},
      // Day 0 is never due; a day that never comes gives no due time.
      {"0/0/0,1/*/*", "2024-01-15T00:00:00+00:00", "2024-02-01 00:00+00:00"},
      {"0/0/0/*/*", "2024-01-01T00:00:00+00:00", "none"},
      {"0/0/30/2/*", "2024-01-01T00:00:00+00:00", "none"},
      {"0/0/31/4,6,9,11/*", "2024-01-01T00:00:00+00:00", "none"},
      // 24 reads as hour 0.
      {"0/24/*/*/*", "2024-01-01T10:00:00+00:00", "2024-01-02 00:00+00:00"},
      // Nothing after the year 9999.
      {"0/0/1/1/*", "9999-06-01T00:00:00+00:00", "none"},
      {"0/0/31/12/*", "9999-06-01T00:00:00+00:00", "9999-12-31 00:00+00:00"},
      // A reference in another zone names the same instant.
      {"0/12/*/*/*", "2024-01-01T11:00:00+01:00", "2024-01-01 12:00+00:00"},
      {"0/12/*/*/*", "2024-01-01T13:30:00+01:30", "2024-01-02 12:00+00:00"},
  };
  CheckTable(std::begin(cases), std::end(cases));

  isotime next = {};
  // NextDue fails for a cycle of four fields, for NULL_ISOTIME as the reference, and when there is
  // nowhere to write the answer.
  EXPECT_FALSE(qvccl::NextDue(Cron("30/19/*/*"), At("2024-01-01T00:00:00+00:00"), &next));
  EXPECT_FALSE(qvccl::NextDue(Cron("30/19/*/*/*"), NULL_ISOTIME, &next));
  EXPECT_FALSE(qvccl::NextDue(Cron("30/19/*/*/*"), At("2024-01-01T00:00:00+00:00"), nullptr));
}

// The same instant, written in UTC or in the local CET/CEST offset, must give the same answer. The
// pairs include the minute before the spring gap and both passes through 02:xx on the autumn day:
// 00:45Z is 02:45 CEST, and 01:15Z is 02:15 CET.
TEST(NextDue, UtcAndLocalReferencesAgree) {
  const crontest::ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const char* cycles[] = {"0/12/*/*/*", "30/2/*/*/*", "*/*/*/*/*", "0/0/L/*/*"};
  for (const char* cycle : cycles) {
    for (auto [utc, local] : {std::pair{"2024-01-01T10:00:00Z", "2024-01-01T11:00:00+01:00"},
                              std::pair{"2024-03-31T00:59:00Z", "2024-03-31T01:59:00+01:00"},
                              std::pair{"2024-10-27T00:45:00Z", "2024-10-27T02:45:00+02:00"},
                              std::pair{"2024-10-27T01:15:00Z", "2024-10-27T02:15:00+01:00"}}) {
      EXPECT_EQ(Due(cycle, utc), Due(cycle, local)) << cycle << " " << utc;
    }
  }
  // A UTC reference still gets its answer in the local zone: 10:00Z is 11:00 CET, so the next noon
  // is 12:00+01:00.
  EXPECT_EQ(Due("0/12/*/*/*", "2024-01-01T10:00:00Z"), "2024-01-01 12:00+01:00");
}

TEST(NextDue, ZoneFixedOnTheAgentClock) {
  const crontest::ScopedZone zone("UTC0");
  // SetZone fixes the agent clock at +05:30 while TZ stays UTC0. 06:00Z is 11:30 local, so noon is
  // the same day. 06:30Z is exactly 12:00 local, and because due times are strictly after the
  // reference, the answer moves to the next day.
  agent_clock::SetZone(330, "IST");
  EXPECT_EQ(Due("0/12/*/*/*", "2024-01-01T06:00:00Z"), "2024-01-01 12:00+05:30");
  EXPECT_EQ(Due("0/12/*/*/*", "2024-01-01T06:30:00Z"), "2024-01-02 12:00+05:30");
  // ScopedZone's constructor also clears the fixed zone, but clearing it here keeps +05:30 from
  // reaching code that runs after this test without a ScopedZone.
  agent_clock::SetZone(std::nullopt);
}

// Daylight saving: a skipped wall time is due at the end of the gap, a
// repeated one at its first pass only.
TEST(NextDue, DaylightSavingCentralEurope) {
  const crontest::ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const DueCase cases[] = {
      // Spring, 2024-03-31: 02:00 CET jumps to 03:00 CEST.
      {"30/2/*/*/*", "2024-03-30T02:00:00+01:00", "2024-03-30 02:30+01:00"},
      {"30/2/*/*/*", "2024-03-30T02:30:00+01:00", "2024-03-31 03:00+02:00"},
      {"30/2/*/*/*", "2024-03-31T03:00:00+02:00", "2024-04-01 02:30+02:00"},
      {"15,45/2/*/*/*", "2024-03-31T01:00:00+01:00", "2024-03-31 03:00+02:00"},
      {"15,45/2/*/*/*", "2024-03-31T03:00:00+02:00", "2024-04-01 02:15+02:00"},
      {"0/*/*/*/*", "2024-03-31T01:30:00+01:00", "2024-03-31 03:00+02:00"},
      {"0/*/*/*/*", "2024-03-31T03:00:00+02:00", "2024-03-31 04:00+02:00"},
      {"*/*/*/*/*", "2024-03-31T01:59:00+01:00", "2024-03-31 03:00+02:00"},
      // Autumn, 2024-10-27: 03:00 CEST goes back to 02:00 CET.
      {"30/2/*/*/*", "2024-10-26T03:00:00+02:00", "2024-10-27 02:30+02:00"},
      {"30/2/*/*/*", "2024-10-27T02:30:00+02:00", "2024-10-28 02:30+01:00"},
      {"30/2/*/*/*", "2024-10-27T02:10:00+01:00", "2024-10-28 02:30+01:00"},
      {"*/*/*/*/*", "2024-10-27T02:59:00+02:00", "2024-10-27 03:00+01:00"},
      {"*/*/*/*/*", "2024-10-27T02:20:00+01:00", "2024-10-27 03:00+01:00"},
      {"0/3/*/*/*", "2024-10-27T02:59:00+02:00", "2024-10-27 03:00+01:00"},
  };
  CheckTable(std::begin(cases), std::end(cases));
}

// Cases for a southern zone and a zone that changes by half an hour.
TEST(NextDue, DaylightSavingSouthernAndHalfHour) {
  {
    // Starts on the first Sunday of October (02:00 -> 03:00), ends on the
    // first Sunday of April (03:00 -> 02:00).
    const crontest::ScopedZone zone("AEST-10AEDT,M10.1.0,M4.1.0/3");
    // On 2024-10-06 the wall time 02:30 is skipped and becomes due at 03:00+11:00. On 2024-04-07
    // it is due at its first pass (+11:00) only.
    const DueCase cases[] = {
        {"30/2/*/*/*", "2024-10-05T12:00:00+10:00", "2024-10-06 03:00+11:00"},
        {"30/2/*/*/*", "2024-10-06T03:00:00+11:00", "2024-10-07 02:30+11:00"},
        {"30/2/*/*/*", "2024-04-06T12:00:00+11:00", "2024-04-07 02:30+11:00"},
        {"30/2/*/*/*", "2024-04-07T02:30:00+11:00", "2024-04-08 02:30+10:00"},
        {"0/0/1/1/*", "2024-06-01T00:00:00+10:00", "2025-01-01 00:00+11:00"},
    };
    CheckTable(std::begin(cases), std::end(cases));
  }
  {
    // A 30-minute change: 02:00 -> 02:30 in October, 02:00 -> 01:30 in April.
    const crontest::ScopedZone zone("LHST-10:30LHDT-11,M10.1.0,M4.1.0");
    // In October 02:15 lies in the 02:00–02:30 gap and is due at 02:30+11:00, while 02:45 exists
    // and is due as is. In April, 01:45 comes round twice; after its first pass (+11:00) the
    // second one (+10:30) is skipped, and so is 01:15 when the reference already lies in the
    // repeat.
    const DueCase cases[] = {
        {"15/2/*/*/*", "2024-10-05T12:00:00+10:30", "2024-10-06 02:30+11:00"},
        {"45/2/*/*/*", "2024-10-05T12:00:00+10:30", "2024-10-06 02:45+11:00"},
        {"45/1/*/*/*", "2024-04-06T12:00:00+11:00", "2024-04-07 01:45+11:00"},
        {"45/1/*/*/*", "2024-04-07T01:45:00+11:00", "2024-04-08 01:45+10:30"},
        {"15/1/*/*/*", "2024-04-07T01:20:00+10:30", "2024-04-08 01:15+10:30"},
    };
    CheckTable(std::begin(cases), std::end(cases));
  }
}

}  // namespace
