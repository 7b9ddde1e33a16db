/*
 * Tests SchedulerSettings. Names are matched ignoring case and the defaults are 0 and 600. The
 * test checks the job-file keys, which calls throw for unknown names and with which module, and
 * how a job file's value takes precedence over the process-wide one. The cases cover a present
 * key, values above 2^31, an absent key, and missing, damaged or directory paths. It also checks
 * which digit strings count as a valid unsigned setting. JobFileValueElseProcessWide changes the
 * shared instance and puts the saved retry count back at its end.
 */
#include "records/retry_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "messages/vi18n_error.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "records/schedule_item.h"

namespace {

using csl::SchedulerSettings;

// A local object rather than instance(), so the defaults 0 and 600 hold regardless of what other
// tests did to the shared one.
TEST(RetrySettings, ProcessWideValues) {
  SchedulerSettings fresh;
  EXPECT_EQ(fresh.GetGlobalSetting("NumberOfRetries"), 0u);
  EXPECT_EQ(fresh.GetGlobalSetting("delaybeforeretry"), 600u);
  EXPECT_TRUE(fresh.SetGlobalSetting("numberofretries", 3));
  EXPECT_EQ(fresh.GetGlobalSetting("NumberOfRetries"), 3u);
  EXPECT_TRUE(fresh.SetGlobalSetting("DELAYBEFORERETRY", 30));
  EXPECT_EQ(fresh.GetGlobalSetting("DelayBeforeRetry"), 30u);
  EXPECT_FALSE(fresh.SetGlobalSetting("Retries", 9));
  EXPECT_EQ(fresh.GetGlobalSetting("NumberOfRetries"), 3u);

  int key = 0;
  EXPECT_TRUE(fresh.GetTQCToken("numberOfRetries", &key));
  EXPECT_EQ(key, 1491);
  EXPECT_TRUE(fresh.GetTQCToken("DelayBeforeRetry", &key));
  EXPECT_EQ(key, 1492);
  key = 7;
  // The trailing space makes the name unknown. The key keeps the 7 it held before the call.
  EXPECT_FALSE(fresh.GetTQCToken("NumberOfRetries ", &key));
  EXPECT_EQ(key, 7);

  EXPECT_EQ(SchedulerSettings::instance(), SchedulerSettings::instance());
}

// Each row runs one call with an unknown name and gives the expected module. The message text must
// contain the throwing operation between '>' and '<'.
TEST(RetrySettings, UnknownNamesThrow) {
  SchedulerSettings settings;
  VTaskData job;
  unsigned value = 5;
  struct Row {
    const char* name;
    std::function<void()> call;
    int module;
    const char* operation;
  };
  // With a job, RetrieveSetting throws from ReadSettingFromJobFile (module 3) before it could fall
  // back. Without a job, the name reaches GetGlobalSetting and throws with module 30.
  const Row rows[] = {
      {"GetGlobalSetting", [&] { settings.GetGlobalSetting("Retries"); }, 30, "GetGlobalSetting"},
      {"ReadSettingFromJobFile", [&] { settings.ReadSettingFromJobFile("", &job, &value); }, 3,
       "ReadSettingFromJobFile"},
      {"RetrieveSetting with a job", [&] { settings.RetrieveSetting("Retries", &job); }, 3, "ReadSettingFromJobFile"},
      {"RetrieveSetting without a job", [&] { settings.RetrieveSetting("Retries", static_cast<VTaskData*>(nullptr)); },
       30, "GetGlobalSetting"},
  };
  for (const Row& r : rows) {
    try {
      r.call();
      ADD_FAILURE() << r.name << " did not throw";
    } catch (const VI18NError& e) {
      EXPECT_EQ(e.GetModule(), r.module) << r.name;
      EXPECT_EQ(e.GetNumber(), 8821) << r.name;
      ASSERT_NE(e.GetMessage(), nullptr);
      EXPECT_NE(e.GetMessage()->GetString().find(std::string(">") + r.operation + "<"), std::string::npos)
          << e.GetMessage()->GetString();
    }
  }
  // No job: false before the name is looked at.
  EXPECT_FALSE(settings.ReadSettingFromJobFile("Retries", nullptr, &value));
  // False returns leave the output untouched.
  EXPECT_EQ(value, 5u);
}

TEST(RetrySettings, JobFileValueElseProcessWide) {
  clienttest::TempDir dir;
  SchedulerSettings* settings = SchedulerSettings::instance();
  const unsigned before = settings->GetGlobalSetting("NumberOfRetries");
  ASSERT_TRUE(settings->SetGlobalSetting("NumberOfRetries", 4));

  // with.tqc holds only 1491, the retry count, set to 2. without.tqc holds only 1492, the delay,
  // set to 30, so its retry count comes from the process-wide 4.
  VTaskData withKey(dir / "with.tqc");
  withKey.SetNumeric(1491, 2);
  ASSERT_GT(withKey.SaveToFile(), 0);
  VTaskData withoutKey(dir / "without.tqc");
  withoutKey.SetNumeric(1492, 30);
  ASSERT_GT(withoutKey.SaveToFile(), 0);
  // Not in the keyed file format, so loading it fails and the process-wide value applies.
  clienttest::WriteFile(dir / "damaged.tqc", "not a keyed file\n");
  // Unsigned values above the signed range, as the job save writes them.
  for (const char* text : {"2147483648", "4294967295"}) {
    VTaskData large(dir / (std::string(text) + ".tqc"));
    // Stored as text, so only the digit parse in ReadSettingFromJobFile gives the full value.
    large.SetString(1491, text, true);
    ASSERT_GT(large.SaveToFile(), 0);
  }

  struct Row {
    const char* name;
    std::string path;
    unsigned retries;
  };
  const Row rows[] = {
      {"key present", dir / "with.tqc", 2},
      {"2^31", dir / "2147483648.tqc", 2147483648u},
      {"2^32-1", dir / "4294967295.tqc", 4294967295u},
      {"key absent", dir / "without.tqc", 4},
      {"missing file", dir / "missing.tqc", 4},
      {"unreadable file", dir / "damaged.tqc", 4},
      {"a directory", dir.path(), 4},
  };
  isotime reference = NULL_ISOTIME;
  const csl::VScheduleItem item(&reference, "0/1/*/*/* TQ backup x", "0/1/*/*/*", "TQ backup x");
  // VScheduleItem::RetrieveInitialSetting must agree with the settings object on every row.
  for (const Row& r : rows) {
    EXPECT_EQ(settings->RetrieveSetting("numberofretries", r.path), r.retries) << r.name;
    EXPECT_EQ(item.RetrieveInitialSetting("NumberOfRetries", r.path), r.retries) << r.name;
  }
  unsigned left = 9;
  // No last-run file exists in the directory. The output is zeroed before the lookup, so 9 becomes
  // 0 even though the call returns false.
  EXPECT_FALSE(item.RetrieveSettingFromScheduleLastRunFile(dir / "Schedule.Ran", "NumberOfRetries", &left));
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(settings->RetrieveSetting("DelayBeforeRetry", dir / "without.tqc"), 30u);
  // with.tqc has no delay key, so the process-wide default of 600 applies.
  EXPECT_EQ(settings->RetrieveSetting("DelayBeforeRetry", dir / "with.tqc"), 600u);

  VTaskData loaded;
  EXPECT_TRUE(settings->OpenJobFile(dir / "with.tqc", &loaded));
  unsigned value = 0;
  EXPECT_TRUE(settings->ReadSettingFromJobFile("NUMBEROFRETRIES", &loaded, &value));
  EXPECT_EQ(value, 2u);
  // The loaded file lacks the delay key, so the read gives false.
  EXPECT_FALSE(settings->ReadSettingFromJobFile("DelayBeforeRetry", &loaded, &value));
  EXPECT_FALSE(settings->OpenJobFile(dir / "damaged.tqc", &loaded));

  settings->SetGlobalSetting("NumberOfRetries", before);
}

TEST(RetrySettings, ValidUnsignedText) {
  SchedulerSettings settings;
  struct Row {
    const char* text;
    bool valid;
  };
  // Only plain decimal digits whose value fits in 32 bits are valid. Signs, spaces, letters, hex
  // prefixes and 4294967296 are refused.
  const Row rows[] = {
      {"0", true},    {"600", true},  {"4294967295", true},  {"0004294967295", true}, {"4294967296", false},
      {"99999999999999999999", false}, {"", false},          {"+1", false},           {"-1", false},
      {" 1", false},  {"1 ", false},  {"1a", false},         {"0x10", false},
  };
  for (const Row& r : rows) EXPECT_EQ(settings.IsValidUIntSetting("NumberOfRetries", r.text), r.valid) << r.text;
}

}  // namespace
