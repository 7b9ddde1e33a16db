#include "platform/client/planner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ccl/cron.h"
#include "platform/client/cron_due.h"

namespace {

isotime At(const char* text) {
  isotime t = {};
  EXPECT_TRUE(qvccl::parse_isotime(text, &t)) << text;
  return t;
}

std::string Text(const isotime& t) { return dat_iso2rfc(&t); }

// A fixed clock in a fixed zone one hour east of UTC.
class PlannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_clock::SetZone(60, "CET");
    agent_clock::SetNow(dat_iso2micros(&kSaturday));
  }
  void TearDown() override {
    agent_clock::SetZone(std::nullopt);
    agent_clock::SetNow(std::nullopt);
  }
  const isotime kSaturday = At("2024-03-09T19:30:00.000000+01:00");
};

TEST_F(PlannerTest, NextDueOfTheLinesCycle) {
  struct Row {
    const char* line;
    const char* reference;
    const char* due;  // null: refused, the time unchanged
  };
  const Row rows[] = {
      {"30/19/*/*/1-6 TQ backup x", "2024-03-09T19:30:00.000000+01:00", "2024-03-11T19:30:00.000000+01:00"},
      // The same instant given in UTC.
      {"30/19/*/*/1-6 TQ backup x", "2024-03-09T18:30:00.000000Z", "2024-03-11T19:30:00.000000+01:00"},
      {"30/19/*/*/1-6 TQ backup x", "2024-03-11T19:29:59.990000+01:00", "2024-03-11T19:30:00.000000+01:00"},
      {"30//19/*/*/1-6 TQ backup x", "2024-03-09T19:30:00.000000+01:00", "2024-03-11T19:30:00.000000+01:00"},
      {"  \t30/19/*/*/1-6   TQ backup x", "2024-03-09T19:30:00.000000+01:00", "2024-03-11T19:30:00.000000+01:00"},
      {"30/19/*/*/1-6 Trigger:LOGON/60 TQ backup x", "2024-03-09T19:30:00.000000+01:00",
       "2024-03-11T19:30:00.000000+01:00"},
      {"30/19/*/*/1-6", "2024-03-09T19:30:00.000000+01:00", "2024-03-11T19:30:00.000000+01:00"},
      {"Trigger:LOGON/60 TQ backup x", "2024-03-09T19:30:00.000000+01:00", nullptr},
      {"30/19/*/*/1-6/5 TQ backup x", "2024-03-09T19:30:00.000000+01:00", nullptr},
      {"30/19/*/*/ TQ backup x", "2024-03-09T19:30:00.000000+01:00", nullptr},
      {"/30/19/*/*/1-6 TQ backup x", "2024-03-09T19:30:00.000000+01:00", nullptr},
      {"60/19/*/*/* TQ backup x", "2024-03-09T19:30:00.000000+01:00", nullptr},
      {"30/19/*/*/1-6\x01 TQ backup x", "2024-03-09T19:30:00.000000+01:00", nullptr},
      // 30 February never comes.
      {"0/0/30/2/* TQ backup x", "2024-03-09T19:30:00.000000+01:00", nullptr},
      {"", "2024-03-09T19:30:00.000000+01:00", nullptr},
      {" \t ", "2024-03-09T19:30:00.000000+01:00", nullptr},
  };
  for (const Row& r : rows) {
    isotime t = At(r.reference);
    const isotime reference = t;
    const int result = pln_str2iso(&t, r.line);
    if (r.due == nullptr) {
      EXPECT_LE(result, 0) << r.line;
      EXPECT_EQ(std::memcmp(&t, &reference, sizeof t), 0) << r.line;
      continue;
    }
    ASSERT_GT(result, 0) << r.line;
    EXPECT_EQ(Text(t), r.due) << r.line;
    // Later than the reference, whichever form that was given in.
    EXPECT_EQ(dat_compare(&reference, &t), 1) << r.line;
    isotime local = {};
    ASSERT_GT(dat_adjtime(&local, &reference, 60), 0);
    EXPECT_EQ(dat_compare(&local, &t), 1) << r.line;
    // The same minute as NextDue of the cycle (every line here has it).
    isotime next = {};
    ASSERT_TRUE(qvccl::NextDue(qvccl::Cron("30/19/*/*/1-6"), reference, &next));
    EXPECT_EQ(Text(next), Text(t)) << r.line;
  }

  // The null time and a null line are refused.
  isotime null = NULL_ISOTIME;
  EXPECT_LE(pln_str2iso(&null, "30/19/*/*/1-6 TQ backup x"), 0);
  EXPECT_EQ(std::memcmp(&null, &NULL_ISOTIME, sizeof null), 0);
  isotime t = kSaturday;
  EXPECT_LE(pln_str2iso(&t, nullptr), 0);
  EXPECT_LE(pln_str2iso(nullptr, "30/19/*/*/1-6 TQ backup x"), 0);
}

// The "now" of the client library orders against planned times.
TEST_F(PlannerTest, PlannedTimeOrdersAgainstNow) {
  isotime now = {};
  ASSERT_GT(dat_lcltime(&now), 0);
  isotime t = now;
  ASSERT_GT(pln_str2iso(&t, "30/19/*/*/1-6 TQ backup x"), 0);
  EXPECT_EQ(dat_compare(&now, &t), 1);
  EXPECT_EQ(dat_seconds(&now, &t), 2u * 86400u);
  agent_clock::Advance(int64_t{2} * 86400 * 1000000);
  ASSERT_GT(dat_lcltime(&now), 0);
  EXPECT_EQ(dat_compare(&now, &t), 0);
}

// The cycle the last-run file writes for one ad hoc start ("%d/%d/%d/%d/%d "
// of the start's minute, hour, day, month and weekday) names that minute
// only: it is not due again within a month of the start.
TEST_F(PlannerTest, AdhocCycleIsNotDueAgainSoon) {
  for (const char* start : {"2024-03-09T19:30:00.000000+01:00", "2024-01-31T00:00:00.000000+01:00",
                            "2024-02-29T23:59:00.000000+01:00", "2023-12-31T12:05:00.000000+01:00"}) {
    const isotime s = At(start);
    char line[64];
    std::snprintf(line, sizeof line, "%d/%d/%d/%d/%d TQ backup adhoc /PARAM=1", s.minute, s.hour, s.day, s.month,
                  dat_dow(s.day, s.month, s.year));
    isotime just = s;
    ASSERT_GT(dat_addsecs(&just, -60), 0);
    isotime t = just;
    ASSERT_GT(pln_str2iso(&t, line), 0) << line;
    EXPECT_EQ(Text(t), Text(s)) << line;  // due in the start's minute
    t = s;
    if (pln_str2iso(&t, line) > 0) {
      EXPECT_GT(dat_deltadays(&t, &s), 366) << line << " " << Text(t);
    }
  }
}

TEST(PlannerDayMask, TextAndMaskBothWays) {
  for (int64_t mask = 0; mask < 128; ++mask) {
    const std::string text = pln_msk2ent(mask, 0, 6, 0);
    EXPECT_EQ(pln_ent2msk(text.c_str(), 0, 6, 0), mask) << mask << " " << text;
  }
  struct Row {
    const char* text;
    int64_t mask;
  };
  const Row rows[] = {{"", 0}, {"*", 0x7f}, {"1-5", 0x3e}, {"0,6", 0x41}, {"7", 0x01}, {"1,3,5", 0x2a},
                      {"x", -1}, {"1-", -1}, {"5-1", -1}, {"8", -1}, {" 1", -1}};
  for (const Row& r : rows) EXPECT_EQ(pln_ent2msk(r.text, 0, 6, 0), r.mask) << r.text;
  EXPECT_EQ(pln_msk2ent(0, 0, 6, 0), "");
  EXPECT_EQ(pln_msk2ent(0x7f, 0, 6, 0), "*");
  EXPECT_EQ(pln_msk2ent(0x3e, 0, 6, 0), "1-5");
  EXPECT_EQ(pln_msk2ent(0x80 | 0x01, 0, 6, 0), "0");
  EXPECT_EQ(pln_ent2msk(nullptr, 0, 6, 0), -1);
  EXPECT_EQ(pln_ent2msk("1", 0, 59, 0), -1);
  EXPECT_EQ(pln_msk2ent(1, 1, 31, 0), "");
}

}  // namespace
