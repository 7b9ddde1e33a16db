#include "featureoptions/feature_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agentbase/code_of_test.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "featureoptions/feature_options_test.h"
#include "features/features.h"
#include "messages/vi18n_error.h"
#include "platform/client/isotime.h"
#include "platform/client/testutil_test.h"

namespace {

using featureoptionstest::AgentHost;
using featureoptionstest::Answer;
using featureoptionstest::Socket;
using zoze::feature_options::Compute;

// Casts any int, including values no member names, so out-of-range types can be passed on purpose.
FeatureType::values Feature(int value) { return static_cast<FeatureType::values>(value); }

// Expected answers: the texts joined by ",", "" for no value, "#N" for
// status N (the caller's list untouched).
struct Row {
  // Must equal the row's index in kRows; the main test checks this.
  int feature;
  // Expected text for the host without appliance files.
  const char* ordinary;
  // Expected text once MakeAppliance has added the appliance marker, the VMware release file and
  // the recovery tool.
  const char* appliance;
};

// Ordinary host: no schedule file, no whitelist, no recovery tool, no VMware host, zone +00:00,
// ZOZE interface 8 and an agent configuration in NORMAL mode without
// properties. The appliance host has the recovery tool and "/etc/vmware-release"
// as well.
const Row kRows[] = {
    {0, "BETTER", "BETTER"},
    {1, "NONE,AES256", "NONE,AES256"},
    {2, "NONE,FILES,DIRECTORIES,SUMMARY", "NONE,FILES,DIRECTORIES,SUMMARY"},
    {3, "BACKUP,CUSTOM", "BACKUP,CUSTOM"},
    {4, "WEEKLY,MONTHLY,CUSTOM,INTRADAILY,UNKNOWN", "WEEKLY,MONTHLY,CUSTOM,INTRADAILY,UNKNOWN"},
    {5, "#761", "#761"},
    {6, "FULL,TRANSACTION_LOG,DIFFERENTIAL", "FULL,TRANSACTION_LOG,DIFFERENTIAL"},
    {7, "FULL,INCREMENTAL", "FULL,INCREMENTAL"},
    {8, "FULL,INCREMENTAL,DIFFERENTIAL", "FULL,INCREMENTAL,DIFFERENTIAL"},
    {9, "+00:00", "+00:00"},
    {10, "false", "false"},
    {11, "#-8", "#-8"},
    {12, "true", "true"},
    {13, "true", "true"},
    {14, "#-8", "#-8"},
    {15, "true", "true"},
    {16, "true", "true"},
    {17, "true", "true"},
    {18, "true", "true"},
    {19, "", ""},
    {20, "#-8", "#-8"},
    {21, "#-8", "#-8"},
    {22, "true", "true"},
    {23, "true", "true"},
    {24, "", ""},
    {25, "false", "true"},
    {26, "#-8", "#-8"},
    {27, "NOTIFICATION", "NOTIFICATION"},
    {28, "", ""},
    {29, "", "true"},
    {30, "true", "true"},
    {31, "", ""},
    {32, "true", "true"},
    {33, "true", "true"},
    {34, "true", "true"},
    {35, "", ""},
    {36, "", "true"},
    {37, "", "false"},
    {38, "true", "true"},
    {39, "", "false"},
    {40, "", ""},
    {41, "", ""},
    {42, "", ""},
    {43, "true", "true"},
    {44, "", ""},
    {45, "true", "true"},
    {46, "", ""},
    {47, "#-8", "#-8"},
    {48, "true", "true"},
    {49, "true", "true"},
    {50, "false", "false"},
    {51, "", ""},
    {52, "true", "true"},
    {53, "true", "true"},
    {54, "true", "false"},
    {55, "false", "false"},
    {56, "false", "false"},
    {57, "false", "false"},
    {58, "false", "false"},
    {59, "false", "false"},
    {60, "true", "true"},
    {61, "true", "true"},
    {62, "false", "true"},
    {63, "#-8", "#-8"},
    {64, "#-8", "#-8"},
    {65, "#-8", "#-8"},
    {66, "#-8", "#-8"},
    {67, "", ""},
    {68, "false", "false"},
    {69, "false", "true"},
    {70, "false", "true"},
    {71, "NOT_SUPPORTED", "NOT_SUPPORTED"},
    {72, "false", "true"},
    {73, "false", "false"},
    {74, "", ""},
    {75, "#-8", "#-8"},
    {76, "#7", "#7"},
    {77, "#-8", "#-8"},
};

TEST(FeatureOptions, EveryFeatureOnAnOrdinaryHostAndOnTheAppliance) {
  // 78 rows cover 0 to kLastFeature (76) plus 77, the first value past the table.
  ASSERT_EQ(std::size(kRows), 78u);
  for (bool appliance : {false, true}) {
    AgentHost host;
    host.WriteAgentConfiguration(AgentManagementModes::NORMAL);
    // An empty whitelist leaves access control off, so LINUX_BMR_SUPPORTED depends only on the
    // recovery tool.
    host.WriteGlobal("");
    if (appliance) host.MakeAppliance();
    // What the agent's manager answers, twice (the second time from its
    // cache where allowed), and what is computed afresh.
    zoze::FeatureManager manager(&host.info);
    for (int pass = 0; pass < 2; ++pass) {
      for (const Row& row : kRows) {
        SCOPED_TRACE(std::to_string(row.feature) + (appliance ? " on the appliance" : " on an ordinary host"));
        // Guards the table itself: a row out of place would compare a feature against another
        // feature's expectation.
        EXPECT_EQ(row.feature, &row - kRows);
        const std::string expected = appliance ? row.appliance : row.ordinary;
        EXPECT_EQ(Answer([&](std::vector<std::string>& v) { return manager.load(Feature(row.feature), v); }),
                  expected);
        // Compute never uses the manager's cache, so on both passes it shows what a fresh
        // computation gives.
        EXPECT_EQ(Answer([&](std::vector<std::string>& v) { return Compute(Feature(row.feature), host.info, v); }),
                  expected);
      }
    }
  }
}

TEST(FeatureOptions, TypesOutsideTheMembersAreUnknown) {
  AgentHost host;
  // -1 lies below the range; 77, 78 and 1000 lie above kLastFeature. All must give -8 without
  // touching the list.
  for (int value : {-1, 77, 78, 1000}) {
    EXPECT_EQ(Answer([&](std::vector<std::string>& v) { return Compute(Feature(value), host.info, v); }), "#-8")
        << value;
  }
}

TEST(FeatureOptions, TimeZoneOffsets) {
  AgentHost host;
  for (auto [bias, text] : std::vector<std::pair<int, std::string>>{
           {-330, "-05:30"}, {0, "+00:00"}, {60, "+01:00"}, {-59, "-00:59"}, {765, "+12:45"}}) {
    // The zone is set for the whole process; AgentHost's destructor clears it.
    agent_clock::SetZone(bias);
    EXPECT_EQ(Answer([&](std::vector<std::string>& v) { return Compute(FeatureType::AGENT_TIME_ZONE, host.info, v); }),
              text);
  }
}

TEST(FeatureOptions, ManagementModeAndSystemStateByInterfaceVersion) {
  namespace Modes = AgentManagementModes;
  struct Case {
    unsigned zoze;
    Modes::values mode;
    std::optional<std::vector<std::string>> property;
    const char* agentMode;
    const char* allowSystemState;
  };
  // "maybe" is not a boolean, which shows that the property's values are copied without
  // interpretation.
  const std::vector<std::string> stated = {"false", "maybe"};
  // At version 4 the property is ignored and any non-NORMAL mode reads READONLY. At version 5
  // AGENT_MODE has no value, the property wins over the mode, and an empty property gives no
  // value.
  const Case cases[] = {
      {4, Modes::NORMAL, std::nullopt, "NORMAL", "true"},
      {4, Modes::READONLY, std::nullopt, "READONLY", "true"},
      {4, Modes::DESKTOP_RESTRICTED, std::nullopt, "READONLY", "true"},
      {4, Modes::READONLY, stated, "READONLY", "true"},
      {4, Modes::NORMAL, stated, "NORMAL", "true"},
      {5, Modes::NORMAL, std::nullopt, "", "true"},
      {5, Modes::READONLY, std::nullopt, "", "false"},
      {5, Modes::DESKTOP_RESTRICTED, std::nullopt, "", "false"},
      {5, Modes::NORMAL, stated, "", "false,maybe"},
      {5, Modes::READONLY, std::vector<std::string>{"true"}, "", "true"},
      {5, Modes::DESKTOP_RESTRICTED, std::vector<std::string>{}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ZOZE " + std::to_string(c.zoze) + " " + Modes::to_str(c.mode) +
                 (c.property ? " with the property" : ""));
    AgentHost host;
    // The ASSERT inside fails the case if the agreed version does not come back as set.
    host.SetZozeVersion(c.zoze);
    host.WriteAgentConfiguration(c.mode, c.property);
    EXPECT_EQ(Answer([&](std::vector<std::string>& v) { return Compute(FeatureType::AGENT_MODE, host.info, v); }),
              c.agentMode);
    EXPECT_EQ(
        Answer([&](std::vector<std::string>& v) { return Compute(FeatureType::ALLOW_SYSTEM_STATE, host.info, v); }),
        c.allowSystemState);
  }
}

TEST(FeatureOptions, AMissingAgentConfigurationPassesItsError) {
  struct Case {
    unsigned zoze;
    FeatureType::values feature;
    bool reads;
  };
  // reads marks the pairs whose answer opens the configuration: AGENT_MODE at version 4 and
  // ALLOW_SYSTEM_STATE at version 5. The other two answer without it, so they do not throw even
  // though the file is missing.
  for (Case c : {Case{4, FeatureType::AGENT_MODE, true}, Case{5, FeatureType::ALLOW_SYSTEM_STATE, true},
                 Case{5, FeatureType::AGENT_MODE, false}, Case{4, FeatureType::ALLOW_SYSTEM_STATE, false}}) {
    SCOPED_TRACE(FeatureType::to_str(c.feature) + " ZOZE " + std::to_string(c.zoze));
    AgentHost host;
    host.SetZozeVersion(c.zoze);
    std::vector<std::string> values = {"kept"};
    try {
      Compute(c.feature, host.info, values);
      // Reached only when nothing was thrown, which is right only for the pairs that do not read
      // the configuration.
      EXPECT_FALSE(c.reads);
    } catch (VI18NError* e) {
      // The error is thrown as a pointer, so the test takes ownership to delete it.
      std::unique_ptr<VI18NError> error(e);
      EXPECT_TRUE(c.reads);
      EXPECT_EQ(e->GetModule(), 45);
      EXPECT_EQ(e->GetNumber(), 8263);
      // The answer failed before Compute could replace the list, so the caller's value survives.
      EXPECT_EQ(values, std::vector<std::string>{"kept"});
    }
  }
}

// Reports success with a path that does not exist: only the existence check fails.
int FoundAt(std::string& path) {
  path = "/nonexistent/rear";
  return 1;
}
// Reports success with an empty path: only the emptiness check fails.
int FoundEmpty(std::string& path) {
  path.clear();
  return 1;
}
// Gives a path that exists, with a result of 0: only the status check fails.
int NotFound(std::string& path) {
  path = "/bin/sh";
  return 0;
}

TEST(FeatureOptions, LinuxBmrAndAccessControls) {
  struct Case {
    const char* whitelist;
    const char* tool;  // "installed", "absent", or a lookup stand-in's name
    int (*lookup)(std::string&);
    const char* linuxBmr;
    const char* accessControls;
  };
  // A whitelist of " , " still leaves access control off. Any real entry turns it on and forces
  // LINUX_BMR_SUPPORTED to "false" even with the tool installed.
  const Case cases[] = {
      {"", "installed", nullptr, "true", "false"},
      {" , ", "installed", nullptr, "true", "false"},
      {"/data", "installed", nullptr, "false", "true"},
      {"/data, /home", "absent", nullptr, "false", "true"},
      {"", "absent", nullptr, "false", "false"},
      {"", "a path that does not exist", &FoundAt, "false", "false"},
      {"", "an empty path", &FoundEmpty, "false", "false"},
      {"", "an existing path without success", &NotFound, "false", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("whitelist [") + c.whitelist + "], recovery tool " + c.tool);
    AgentHost host;
    host.WriteGlobal(c.whitelist);
    if (std::string(c.tool) == "installed") host.InstallRecoveryTool();
    zoze::feature_options::testing::SetRecoveryToolLookup(c.lookup);
    EXPECT_EQ(
        Answer([&](std::vector<std::string>& v) { return Compute(FeatureType::LINUX_BMR_SUPPORTED, host.info, v); }),
        c.linuxBmr);
    EXPECT_EQ(Answer([&](std::vector<std::string>& v) { return Compute(FeatureType::ACCESS_CONTROLS, host.info, v); }),
              c.accessControls);
    // Reset after each case so the next one, and later tests, use the library lookup again.
    zoze::feature_options::testing::SetRecoveryToolLookup(nullptr);
  }
}

TEST(FeatureOptions, CustomIdentifiersOnceInOrderOfFirstAppearance) {
  // Seven entries, one per element of lines, filled in the loop below.
  std::vector<agentdata__ScheduleEntry> entries(7);
  const std::pair<ScheduleOperationType::values, const char*> lines[] = {
      {ScheduleOperationType::BACKUP, "zeta"},  {ScheduleOperationType::CUSTOM, "nightly.sh"},
      {ScheduleOperationType::CUSTOM, "alpha"}, {ScheduleOperationType::CUSTOM, "nightly.sh"},
      {ScheduleOperationType::CUSTOM, "Alpha"}, {ScheduleOperationType::BACKUP, "alpha"},
      {ScheduleOperationType::CUSTOM, "alpha"},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].operationValue = lines[i].first;
    entries[i].identifier = lines[i].second;
  }
  // BACKUP entries are ignored even when their identifier matches a custom one, "alpha" and
  // "Alpha" stay distinct, and repeats of "nightly.sh" and "alpha" are dropped.
  EXPECT_EQ(zoze::feature_options::CustomIdentifiers(entries),
            (std::vector<std::string>{"nightly.sh", "alpha", "Alpha"}));
  // An empty input gives an empty result.
  EXPECT_TRUE(zoze::feature_options::CustomIdentifiers({}).empty());
}

TEST(FeatureOptions, CustomScheduleIdentifiersFromTheScheduleFile) {
  AgentHost host;
  host.WriteGlobal("");
  const std::string schedule = host.info.scheduleConfigFile();
  const std::string scripts = host.dataDir() + "ScheduleScripts/";
  std::filesystem::create_directories(scripts);
  clienttest::WriteFile(host.info.jobConfigFile("Daily"), "");
  auto identifiers = [&] {
    return Answer(
        [&](std::vector<std::string>& v) { return Compute(FeatureType::SCHEDULE_CUSTOM_IDENTIFIERS, host.info, v); });
  };

  // No schedule file exists yet, which gives status 761.
  EXPECT_EQ(identifiers(), "#761");
  clienttest::WriteFile(schedule,
                        "0/3/*/*/* /opt/x/run.sh -a\n"
                        "0/4/*/*/* TQ backup Daily /deferafter=0 /delta=false /quickscan=false /retention= "
                        "/compression=NORMAL /type=FULL\n"
                        "0/5/*/*/* /opt/x/run.sh -a\n"
                        "0/6/*/*/* " + scripts + "nightly.sh\n"
                        "0/7/*/*/* TQ synch Daily x\n");
  // The repeated run.sh line appears once, the script under ScheduleScripts/ is reduced to its
  // file name, the TQ backup line is not custom, and the TQ synch line is kept whole.
  EXPECT_EQ(identifiers(), "/opt/x/run.sh -a,nightly.sh,TQ synch Daily x");
  clienttest::WriteFile(schedule, "# nothing scheduled\n0/9/*/*/* TQ backup Daily /type=FULL\n");
  // A comment line and a backup line give status 0 with no identifiers.
  EXPECT_EQ(identifiers(), "");
  // A line that cannot be read: its status, the caller's list untouched.
  clienttest::WriteFile(schedule, "0/3/*/*/* /opt/x/run.sh\n99/99/*/*/* /opt/y/run.sh\n");
  // One unreadable line fails the whole read with 762, even though the line before it is fine.
  EXPECT_EQ(identifiers(), "#762");

  std::filesystem::remove(schedule);
  // A socket at the schedule path exists but cannot be opened as a file, which drives the throwing
  // branch.
  Socket unreadable(schedule);
  // Binding fails, for example, when the path does not fit in sun_path; the case is then skipped.
  if (!unreadable.bound()) GTEST_SKIP() << "no socket at " << schedule;
  std::vector<std::string> values = {"kept"};
  // The open failure is thrown rather than returned, and CodeOf captures its code.
  EXPECT_EQ(agentbasetest::CodeOf([&] { Compute(FeatureType::SCHEDULE_CUSTOM_IDENTIFIERS, host.info, values); }),
            -Status::CANNOT_OPEN_SCHEDULE);
  EXPECT_EQ(values, std::vector<std::string>{"kept"});
}

TEST(FeatureCacheConfig, SixtyTwoRowsThenTheEndRow) {
  std::map<int, bool> rows;
  size_t count = 0;
  const zoze::FeatureCacheRow* row = zoze::feature_cache_config;
  // Stops at the end row, so a table without one would run past its end.
  for (; row->type != zoze::kFeatureTableEnd; ++row, ++count) {
    EXPECT_TRUE(FeatureType::is_known_value(FeatureType::to_str(row->type))) << row->type;
    // emplace fails on a second row for the same type, which reports the duplicate.
    EXPECT_TRUE(rows.emplace(row->type, row->cacheable != 0).second) << "twice: " << row->type;
  }
  EXPECT_EQ(count, 62u);
  // The end row itself carries 0 for cacheable.
  EXPECT_EQ(row->cacheable, 0);
  std::set<int> notCacheable, absent;
  // Every answerable value is classed as cached, not cacheable or absent. 75 has no member and is
  // therefore absent.
  for (int value = 0; value <= zoze::kLastFeature; ++value) {
    auto found = rows.find(value);
    if (found == rows.end())
      absent.insert(value);
    else if (!found->second)
      notCacheable.insert(value);
  }
  // SCHEDULE_CUSTOM_IDENTIFIERS, AGENT_TIME_ZONE, AUTOMATIC_UPGRADE,
  // DEFAULT_ENCRYPTION_PASSWORD, BACKUP_ENTIRE_MACHINE,
  // IBM_I_AGENT_STATUS_ONLY, WINDOWS_IMAGE_RANSOMWARE_DETECTION, SYSTEM_STATE
  EXPECT_EQ(notCacheable, (std::set<int>{5, 9, 51, 58, 59, 73, 74, 76}));
  // JOB_STATUS_ATTRIBUTES, THREADED_PERFORMANCE_OPTIONS, AGENT_MODE,
  // FILE_SELECTION_WITH_DATASETS, ENHANCED_FOLDER_WILDCARDS,
  // ALLOW_SYSTEM_STATE, EXTRA_SCHEDULE_OPTIONS, BACKUP_ONLINE_ARCHIVE_MAILBOX,
  // AUTO_UPGRADE, HYPERV_*, FULLY_DELETE_JOB, EXPOSE_VERIFICATION_LOGS, and 75
  EXPECT_EQ(absent, (std::set<int>{14, 17, 19, 20, 21, 22, 26, 31, 47, 63, 64, 65, 66, 72, 75}));
}

}  // namespace
