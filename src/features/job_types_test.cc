// The job types offered over global configurations in a temporary data
// directory, and the two plug-in code conversions over every value.
#include "features/job_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/agent_settings.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"

namespace {

using zoze::JobTypeManager;
using zoze::agent_settings::kPluginName;
using zoze::agent_settings::kPluginProfile;

// "JOBTYPE[SOURCE,...]{FEATURE,...}" per job type, joined by "; ".
std::string Summary(const std::vector<agentdata__JobType>& types) {
  std::string out;
  for (const agentdata__JobType& t : types) {
    if (!out.empty()) out += "; ";
    out += JobTypeName::to_str(t.nameValue) + "[";
    for (size_t i = 0; i < t.dataSources.size(); ++i)
      out += (i ? "," : "") + DataSourceType::to_str(t.dataSources[i].nameValue);
    out += "]{";
    for (size_t i = 0; i < t.features.size(); ++i) out += (i ? "," : "") + t.features[i];
    out += "}";
  }
  return out;
}

// Expected result with no plug-ins. LOCAL_FILE keeps only LOCAL_FILE and BMR because its other
// optional sources are expected to be unavailable in the test environment.
const std::string kFileTypes =
    "LOCAL_FILE[LOCAL_FILE,BMR]{DEFERRABLE,MULTIPLE_SAFESET_RESTORE}; "
    "NFS_FILE[NFS_FILE]{DEFERRABLE,MULTIPLE_SAFESET_RESTORE}";

class JobTypes : public ::testing::Test {
 protected:
  // Points the task-data key file into the temporary directory. TearDown resets it and the system
  // root, so later tests do not inherit them.
  void SetUp() override { TaskDataKeyFile::SetPath(dir_ / "keys/taskdata.key"); }
  void TearDown() override {
    TaskDataKeyFile::SetPath("");
    prs_setsystemroot("");
  }

  // A global configuration with the plug-in slots given (name, profile).
  void Write(const std::vector<std::pair<std::string, std::string>>& plugins) {
    VTaskData file(dir_ / "Global.tqc", true);
    file.SetString(100, "other setting");
    for (size_t i = 0; i < plugins.size(); ++i) {
      // Plug-in slot i is stored at the name key plus i; a profile is written only when one is
      // given.
      file.SetString(kPluginName + static_cast<int>(i), plugins[i].first);
      if (!plugins[i].second.empty()) file.SetString(kPluginProfile + static_cast<int>(i), plugins[i].second);
    }
    // SaveToFile must return a positive result for the file to count as written.
    ASSERT_GT(file.SaveToFile(""), 0);
  }
  void Appliance() {
    // Creates the appliance marker under a separate root and points the system root there, so the
    // agent sees itself as an appliance.
    std::filesystem::create_directories(root_ / "etc");
    clienttest::WriteFile(root_ / "etc/vsphere-appliance", "");
    prs_setsystemroot(root_.path());
  }
  std::vector<agentdata__JobType> Load(bool withFields = true) {
    // Starts with one element so the tests show that load replaces the list rather than appending.
    std::vector<agentdata__JobType> types(1);  // replaced, not appended to
    EXPECT_EQ(JobTypeManager(&host_).load(types, withFields), 0);
    return types;
  }

  clienttest::TempDir dir_;
  clienttest::TempDir root_;
  zoze::AgentInfo host_{dir_.path() + "/", nullptr};
};

TEST_F(JobTypes, WithoutPluginsTheFileJobsWithTheirAvailableSources) {
  Write({});
  const std::vector<agentdata__JobType> types = Load();
  EXPECT_EQ(Summary(types), kFileTypes);
  EXPECT_EQ(types[0].name, "LOCAL_FILE");
  ASSERT_EQ(types[0].dataSources.size(), 2u);
  // With fields requested, the first source keeps the fields from its details record.
  EXPECT_FALSE(types[0].dataSources[0].fields.empty());
  // A second load gives the same list, not a longer one.
  EXPECT_EQ(Summary(Load()), kFileTypes);
}

TEST_F(JobTypes, WithoutFieldsTheSourcesCarryNone) {
  Write({});
  for (const agentdata__JobType& t : Load(false))
    for (const agentdata__DataSource& s : t.dataSources) EXPECT_TRUE(s.fields.empty()) << s.nameValue;
}

TEST_F(JobTypes, ConfiguredPlugins) {
  const struct {
    std::vector<std::pair<std::string, std::string>> plugins;
    bool appliance;
    std::string expected;
  } cases[] = {
      {{{"ORACLE", ""}}, false, kFileTypes + "; ORACLE[ORACLE]{}"},
      // No relation row names EXCHMAPI: with or without a profile nothing changes.
      {{{"EXCHMAPI", ""}}, false, kFileTypes},
      {{{"EXCHMAPI", "Outlook"}}, false, kFileTypes},
      // No row names EXCH or an Exchange VSS source: the Exchange removal never applies.
      {{{"EXCH", ""}, {"EXCHANGE_VSS", ""}, {"EXCHANGE_2010", ""}}, false, kFileTypes},
      {{{"VSPHERE", ""}, {"ORACLE", ""}}, false, kFileTypes + "; ORACLE[ORACLE]{}; VSPHERE[VSPHERE]{}"},
      {{{"VSPHERE", ""}, {"ORACLE", ""}}, true, "VSPHERE[VSPHERE]{}"},
      {{{"ORACLE", ""}}, true, ""},
      {{}, true, ""},
  };
  // Each case rewrites the global configuration, and the root is reset after it, so an appliance
  // case does not leak into the next.
  for (const auto& c : cases) {
    Write(c.plugins);
    if (c.appliance) Appliance();
    EXPECT_EQ(Summary(Load()), c.expected) << c.plugins.size() << " plug-ins, appliance " << c.appliance;
    prs_setsystemroot("");
  }
}

TEST(JobTypeRelation, InitGathersSourcesAndFeaturesPerType) {
  zoze::JTmap map;
  map.init();
  // Eleven table rows fold into five job types.
  ASSERT_EQ(map.size(), 5u);
  const zoze::JTmap::JTinfo& local = map.at(JobTypeName::LOCAL_FILE);
  std::vector<std::string> sources;
  for (const zoze::JTmap::DSinfo& s : local.dataSources)
    sources.push_back(DataSourceType::to_str(s.type) + (s.required ? "!" : ""));
  EXPECT_EQ(sources, (std::vector<std::string>{"LOCAL_FILE!", "SYSTEM_STATE", "RSM", "EVENT_LOGS",
                                               "TERMINAL_SERVICES", "BMR"}));
  EXPECT_EQ(local.features, (std::vector<std::string>{"DEFERRABLE", "MULTIPLE_SAFESET_RESTORE"}));
  EXPECT_TRUE(map.at(JobTypeName::VMWARE).features.empty());
  // The map orders by job-type value, so LOCAL_FILE comes first and VSPHERE last.
  EXPECT_EQ(map.begin()->first, JobTypeName::LOCAL_FILE);
  EXPECT_EQ(map.rbegin()->first, JobTypeName::VSPHERE);
}

TEST(JobTypeConversions, EveryValueBothWays) {
  const std::map<int, int> toCode = {{3, 0}, {4, 1}, {6, 3}, {8, 6}, {11, 13}, {13, 15},
                                     {14, 16}, {15, 18}, {16, 19}, {19, 12}};
  // Covers values beyond the last job type; every type missing from toCode must give PLUGIN_NONE.
  for (int type = 0; type <= 24; ++type) {
    const auto found = toCode.find(type);
    EXPECT_EQ(JobTypeManager::convert(static_cast<JobTypeName::values>(type)),
              found == toCode.end() ? Plugins::PLUGIN_NONE : found->second)
        << type;
  }
  // Code 12 (from SYSTEM_VOLUME) does not lead back.
  const std::map<int, int> toType = {{0, 3}, {1, 4}, {3, 6}, {6, 8}, {13, 11}, {15, 13}, {16, 14}, {18, 15}, {19, 16}};
  // Includes PLUGIN_NONE itself; every code missing from toType, 12 among them, must give 23.
  for (int code = 0; code <= Plugins::PLUGIN_NONE; ++code) {
    const auto found = toType.find(code);
    EXPECT_EQ(JobTypeManager::convert(static_cast<Plugins::PluginCode>(code)), found == toType.end() ? 23 : found->second)
        << code;
  }
}

}  // namespace
