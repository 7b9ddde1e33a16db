// The agent helper functions.
#include "agent/agent_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/agent_settings.h"
#include "dataH.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"

namespace {

using namespace zoze;

TEST(AgentHelpers, JobNameParts) {
  EXPECT_EQ(job_name::separator(), "~");
  // The separator is a function-local static, so the same object comes back on every call.
  EXPECT_EQ(&job_name::separator(), &job_name::separator());
  EXPECT_EQ(job_name::MakeUniqueJobNameSuffix(), "");
}

TEST(AgentHelpers, AgentNameToken) {
  // Two entries carry the token so that the later one can be seen to win. The -1 entry ends the
  // scan.
  const cmd_entry twice[] = {{1, "first", kAgentNameToken}, {2, "other", 0}, {3, "second", kAgentNameToken}, {-1, "", 0}};
  const cmd_entry none[] = {{1, "first", 0}, {-1, "", 0}};
  const struct {
    const cmd_entry* table;
    const char* name;
    const char* command;
  } cases[] = {
      {twice, "agent-1", " /second=\"agent-1\""},
      {twice, "", ""},
      {none, "agent-1", ""},
      {twice, "a\"b", ""},
      {twice, "a\nb", ""},
      {cmdTable, "host name", " /agentname=\"host name\""},
  };
  // The streamed name labels the failing case.
  for (const auto& c : cases) EXPECT_EQ(getAgentNameTokenCmd(c.name, c.table), c.command) << c.name;
  // The one-argument overload uses cmdTable. A tab is a control character, so it is refused too.
  EXPECT_EQ(getAgentNameTokenCmd(std::string("a\tb")), "");
  EXPECT_EQ(getAgentNameTokenCmd("x"), " /agentname=\"x\"");
}

agentdata__JobSource Source(const std::string& name) {
  agentdata__JobSource source;
  // dataSource is the only field the assertions read.
  source.dataSource = name;
  return source;
}

TEST(AgentHelpers, JobSourcesListRestoreBeforeBackup) {
  const std::string oracle = Plugins::plugin_names[Plugins::PLUGIN_ORACLE];
  const std::string vsphere = Plugins::plugin_names[Plugins::PLUGIN_VSPHERE];
  zoze__JobStartParameters request;
  // Backup is filled first, yet its source must come out last.
  request.backup.emplace_back();
  request.backup[0].sources = {Source(oracle)};
  request.restore.resize(2);
  request.restore[0].dataSources = {Source(vsphere), Source("no such plug-in")};
  request.restore[1].dataSources = {Source(oracle)};

  // The stale entry checks that GetJobSources clears its output.
  std::vector<agentdata__JobSource> sources = {Source("earlier")};
  GetJobSources(request, &sources);
  std::vector<std::string> names;
  for (const auto& s : sources) names.push_back(s.dataSource);
  EXPECT_EQ(names, (std::vector<std::string>{vsphere, "no such plug-in", oracle, oracle}));

  std::vector<Plugins::PluginCode> codes;
  // Calling it twice shows that GetJobPlugins appends. The unknown name maps to PLUGIN_NONE.
  GetJobPlugins(request, &codes);
  GetJobPlugins(request, &codes);
  const std::vector<Plugins::PluginCode> once = {Plugins::PLUGIN_VSPHERE, Plugins::PLUGIN_NONE, Plugins::PLUGIN_ORACLE,
                                                 Plugins::PLUGIN_ORACLE};
  std::vector<Plugins::PluginCode> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(codes, twice);
}

TEST(AgentHelpers, BrowseTypeOnlyFromTheVSphereHelper) {
  for (Plugins::PluginCode code : {Plugins::PLUGIN_ORACLE, Plugins::PLUGIN_EXCH, Plugins::PLUGIN_NONE}) {
    // Each code must return with the earlier text cleared.
    std::string type = "earlier";
    GetObjectBrowseType(code, nullptr, type);
    EXPECT_EQ(type, "") << code;
  }
}

TEST(AgentHelpers, CreatePathMakesNestedFolders) {
  clienttest::TempDir dir;
  // None of the three levels exists yet, so the parents must be created as well.
  const std::string path = dir / "a/b/c";
  EXPECT_TRUE(_CreatePath(path.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // A second call on a path that already exists must still succeed.
  EXPECT_TRUE(_CreatePath(path.c_str()));
  // The call only shows that a null info is accepted.
  prepareSharedLocation(nullptr, path);
}

class RunAs : public ::testing::Test {
 protected:
  // Each test gets its key file in its own temporary directory. TearDown resets the path so that
  // later tests do not use a removed one.
  void SetUp() override { TaskDataKeyFile::SetPath(dir_ / "keys/taskdata.key"); }
  void TearDown() override { TaskDataKeyFile::SetPath(""); }
  VTaskData Job(const std::string& plugin) {
    VTaskData job(dir_ / "job.tqc", true);
    // This is the same key as kJobPluginName in the helpers.
    job.SetString(14, plugin);
    return job;
  }
  clienttest::TempDir dir_;
  // Sentinel values show whether an output was written.
  VString user = "u0", password = "p0", domain = "d0";
};

TEST_F(RunAs, OtherPluginsOpenNoFile) {
  VTaskData job = Job(Plugins::plugin_names[Plugins::PLUGIN_ORACLE]);
  EXPECT_TRUE(getPluginRunAsParameters(job, VFileName(dir_ / "job.tqc"), user, password, domain));
  // A job with no plug-in key at all is treated like any other plug-in.
  VTaskData none(dir_ / "job.tqc", true);
  EXPECT_TRUE(getPluginRunAsParameters(none, VFileName(dir_ / "job.tqc"), user, password, domain));
  EXPECT_EQ(user, "u0");
  EXPECT_EQ(password, "p0");
  EXPECT_EQ(domain, "d0");
}

TEST_F(RunAs, MapiPluginReadsItsSlot) {
  const std::string mapi = Plugins::plugin_names[Plugins::PLUGIN_EXCHMAPI];
  VTaskData job = Job(mapi);
  // No Global.tqc exists yet, so the call gives false and the outputs keep their sentinels.
  EXPECT_FALSE(getPluginRunAsParameters(job, VFileName(dir_ / "job.tqc"), user, password, domain));
  EXPECT_EQ(user, "u0");

  using namespace zoze::agent_settings;
  VTaskData global(dir_ / "Global.tqc", true);
  // Slot 1 belongs to another plug-in, so reading it would give "wrong". Slot 3 holds the account.
  global.SetString(kPluginName + 1, Plugins::plugin_names[Plugins::PLUGIN_ORACLE]);
  global.SetString(kPluginUsername + 1, "wrong");
  global.SetString(kPluginName + 3, mapi);
  global.SetString(kPluginUsername + 3, "svc");
  // The password goes in through SetPassword and comes back through GetPassword, so the round trip
  // must give the plain text.
  global.SetPassword(kPluginPassword + 3, "s3cret", true, 9);
  global.SetString(kPluginDomain + 3, "corp");
  ASSERT_GT(global.SaveToFile(""), 0);
  // Once the file is saved beside job.tqc, the same call returns true and copies slot 3.
  EXPECT_TRUE(getPluginRunAsParameters(job, VFileName(dir_ / "job.tqc"), user, password, domain));
  EXPECT_EQ(user, "svc");
  EXPECT_EQ(password, "s3cret");
  EXPECT_EQ(domain, "corp");
}

}  // namespace
