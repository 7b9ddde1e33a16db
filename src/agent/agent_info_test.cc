// The agent environment over a temporary data directory.
#include "agent/agent_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "agentbase/code_of_test.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "messages/vi18n_error.h"
#include "platform/client/agent.h"
#include "platform/client/sysconfig.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/vault/session.h"

namespace {

using agentbasetest::CodeOf;
using zoze::AgentInfo;

class AgentInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir_ = dir_.path() + "/";
    prs_setdatadir(dir_ / "client");
  }
  void TearDown() override {
    prs_setdatadir("");
    prs_setsystemroot("");
    sys_setnodename(nullptr);
  }
  std::string global() const { return dir_ / "Global.tqc"; }
  void WriteGlobal(const std::map<int, int32_t>& numbers, const std::map<int, std::string>& texts = {}) {
    VTaskData file(global(), true);
    for (const auto& [key, value] : numbers) file.SetNumeric(key, value, true);
    for (const auto& [key, value] : texts) file.SetString(key, value, true);
    file.SetVersion(920);
    ASSERT_GT(file.SaveToFile(""), 0);
  }
  clienttest::TempDir dir_;
  std::string dataDir_;
};

TEST_F(AgentInfoTest, PathsOfTheAgentsFiles) {
  AgentInfo info(dataDir_, nullptr);
  EXPECT_EQ(info.getAgentDataDir(), dataDir_);
  EXPECT_EQ(info.globalConfigFile(), dataDir_ + "Global.tqc");
  EXPECT_EQ(info.jobConfigFile("x"), dataDir_ + "x.tqc");
  EXPECT_EQ(info.jobConfigFile("Daily.full"), dataDir_ + "Daily.full.tqc");
  EXPECT_EQ(info.scheduleConfigFile(), dataDir_ + "Schedule.Cfg");
  EXPECT_EQ(info.scheduleLastRunFile(), dataDir_ + "Schedule.Ran");
  // The event file follows the client library's data directory.
  EXPECT_EQ(info.eventFile(), dir_ / "client/EventsUnsent.rec");

  EXPECT_EQ(info.jobPath("x:guid"), dataDir_ + "x/");
  EXPECT_EQ(info.jobPath("a/b:g"), dataDir_ + "b/");
  EXPECT_EQ(info.jobPath("Daily Backup"), dataDir_ + "Daily Backup/");

  // The same without the final separator, and taken from the host.
  Agent host(dir_.path());
  AgentInfo fromHost(&host);
  EXPECT_EQ(fromHost.agent(), &host);
  EXPECT_EQ(fromHost.getAgentDataDir(), dir_.path());
  EXPECT_EQ(fromHost.globalConfigFile(), dataDir_ + "Global.tqc");
  EXPECT_EQ(fromHost.jobPath("x:guid"), dataDir_ + "x/");
}

TEST_F(AgentInfoTest, AJobPathOfAnInvalidNameIsRefused) {
  AgentInfo info(dataDir_, nullptr);
  const struct {
    const char* id;
    const char* name;
  } cases[] = {{"..:g", ".."}, {"*:g", "*"}, {"", "(EMPTY)"}, {"Global:g", "Global"}, {"x/..", ".."}};
  for (const auto& c : cases) {
    std::string argument;
    EXPECT_EQ(CodeOf([&] { info.jobPath(c.id); }, &argument), -Status::BAD_PARAMETER_VALUE) << c.id;
    EXPECT_EQ(argument, c.name) << c.id;
  }
}

TEST_F(AgentInfoTest, GlobalConfigurationLoadsOnlyFromAWholeFile) {
  AgentInfo info(dataDir_, nullptr);
  EXPECT_EQ(CodeOf([&] { info.loadConfigFromFile(global()); }), -Status::JOB_DOES_NOT_EXIST);
  EXPECT_EQ(CodeOf([&] { delete info.getGlobalConfig(); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);

  WriteGlobal({{214, 4}});
  const std::string whole = clienttest::ReadFile(global());
  for (const std::string& damaged : {whole.substr(0, whole.size() / 2), std::string("garbage\n\x01\x02")}) {
    clienttest::WriteFile(global(), damaged);
    EXPECT_EQ(info.loadConfigFromFile(global()), nullptr);
    EXPECT_EQ(CodeOf([&] { delete info.getGlobalConfig(); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);
    EXPECT_EQ(clienttest::ReadFile(global()), damaged);
  }

  clienttest::WriteFile(global(), whole);
  std::unique_ptr<VTaskData> config(info.getGlobalConfig());
  ASSERT_NE(config, nullptr);
  int32_t type = 0;
  EXPECT_GT(config->GetNumeric(214, &type), 0);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(clienttest::ReadFile(global()), whole);
}

TEST_F(AgentInfoTest, AgentTypeIsReadOnceAndAnInvalidOneLeavesOne) {
  {
    WriteGlobal({});
    AgentInfo info(dataDir_, nullptr);
    EXPECT_EQ(info.getAgentType(), 1);
  }
  {
    WriteGlobal({{214, 4}});
    AgentInfo info(dataDir_, nullptr);
    EXPECT_EQ(info.getAgentType(), 4);
    std::filesystem::remove(global());
    EXPECT_EQ(info.getAgentType(), 4);
  }
  {
    WriteGlobal({{214, 11}});
    AgentInfo info(dataDir_, nullptr);
    try {
      info.getAgentType();
      ADD_FAILURE() << "no error";
    } catch (const VI18NError& e) {
      EXPECT_EQ(e.GetModule(), 3);
      EXPECT_EQ(e.GetNumber(), 7507);
    }
    std::filesystem::remove(global());  // not read again
    EXPECT_EQ(info.getAgentType(), 1);
  }
  {
    AgentInfo info(dataDir_, nullptr);
    EXPECT_EQ(CodeOf([&] { info.getAgentType(); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);
    EXPECT_EQ(info.getAgentType(), 1);
  }
}

TEST_F(AgentInfoTest, AccessWhitelist) {
  AgentInfo info(dataDir_, nullptr);
  EXPECT_EQ(CodeOf([&] { info.getAccessWhitelist(); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);
  WriteGlobal({});
  EXPECT_EQ(info.getAccessWhitelist(), "");
  WriteGlobal({}, {{9911, "10.0.0.0/8, 192.168.1.7"}});
  EXPECT_EQ(info.getAccessWhitelist(), "10.0.0.0/8, 192.168.1.7");
}

TEST_F(AgentInfoTest, VersionsAndTheAgreedInterfaceVersions) {
  AgentInfo info(dataDir_, nullptr);
  EXPECT_EQ(info.getAgentVersion(), "9.41");
  short major = 0, minor = 0, revision = 0;
  std::string text;
  info.GetVersionInfo(&major, &minor, &revision, &text);
  EXPECT_EQ(major, 9);
  EXPECT_EQ(minor, 4);
  EXPECT_EQ(revision, 1);
  EXPECT_EQ(text, "9.41.1020");

  for (auto api : {SupportedAPITypes::ZOZE, SupportedAPITypes::DIDU}) {
    const struct {
      unsigned requested, current;
      int result;
    } steps[] = {{7, 7, 0}, {8, 8, 0}, {9, 8, 21}, {6, 6, 0}, {9, 6, 21}};  // above the maximum: unchanged
    for (const auto& s : steps) {
      unsigned current = 0;
      EXPECT_EQ(info.updateAPIVersion(api, s.requested, current), s.result) << s.requested;
      EXPECT_EQ(current, s.current) << s.requested;
      EXPECT_EQ(info.currentAPIVersions()[api], s.current);
      EXPECT_EQ(info.maximumAPIVersions()[api], 8u);
    }
  }
  unsigned current = 0;
  EXPECT_EQ(CodeOf([&] { info.updateAPIVersion(static_cast<SupportedAPITypes::values>(2), 8, current); }),
            -Status::UNSUPPORTED_API);
  EXPECT_EQ(CodeOf([&] { info.updateAPIVersion(SupportedAPITypes::UNKNOWN, 8, current); }), -Status::UNKNOWN_API);
}

TEST_F(AgentInfoTest, ComputerDescriptionIsBuiltOnceForTheVaultSession) {
  sys_setnodename("web01");
  ss session;
  session.localAddress = "127.0.0.1";
  AgentInfo info(dataDir_, nullptr);
  zoze::ComputerInfo* computer = info.getComputerInfo(&session);
  ASSERT_NE(computer, nullptr);
  EXPECT_EQ(computer->m_computerIdString, "");
  EXPECT_EQ(computer->m_customerLocationId, 0u);
  EXPECT_EQ(computer->m_computerName, "web01");
  EXPECT_EQ(computer->m_nodeName, "web01");
  EXPECT_EQ(computer->m_ipAddress, "127.0.0.1");
  EXPECT_EQ(computer->m_os, "Linux");
  EXPECT_FALSE(computer->m_osVersion.empty());
  EXPECT_EQ(computer->m_agentVersion, "9.41.1020");

  sys_setnodename("other");
  EXPECT_EQ(info.getComputerInfo(nullptr), computer);
  EXPECT_EQ(computer->m_nodeName, "web01");
}

TEST_F(AgentInfoTest, PlatformAnswers) {
  AgentInfo info(dataDir_, nullptr);
  EXPECT_FALSE(info.isVSphereApplianceAgent());
  prs_setsystemroot(dir_.path());
  std::filesystem::create_directories(dir_ / "etc");
  clienttest::WriteFile(dir_ / "etc/vsphere-appliance", "");
  EXPECT_TRUE(info.isVSphereApplianceAgent());

  std::vector<std::string> triggers{"x"};
  AgentInfo::DoesSupportWindowsBackupEventTriggers(triggers);
  EXPECT_EQ(triggers, (std::vector<std::string>{"x", "NOT_SUPPORTED"}));
  std::set<std::wstring> interfaces{L"eth0"};
  info.CollectNetworkInterfaces(interfaces);
  EXPECT_EQ(interfaces, std::set<std::wstring>{std::wstring()});
}

}  // namespace
