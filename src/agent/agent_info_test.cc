// The agent environment over a temporary data directory.
#include "agent/agent_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "agent/plugin_api_helper.h"
#include "agent/vault_slots.h"
#include "agentbase/code_of_test.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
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

// Path derivation: every configuration file is the data directory plus a fixed name, and a job
// path keeps only the part of the id before ':' and after the last '/', plus one separator. For
// example, "a/b:g" becomes "b/".
TEST_F(AgentInfoTest, PathsOfTheAgentsFiles) {
  // A null host is accepted when the data directory is given directly.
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
  // "a/b:g" loses ":g" first, and then only the last component "b" remains.
  EXPECT_EQ(info.jobPath("a/b:g"), dataDir_ + "b/");
  EXPECT_EQ(info.jobPath("Daily Backup"), dataDir_ + "Daily Backup/");

  // The same without the final separator, and taken from the host.
  Agent host(dir_.path());
  // Built from the host alone, the data directory is the host's path without a trailing separator.
  // The derived paths below still match those built over dataDir_, so a missing separator is
  // supplied.
  AgentInfo fromHost(&host);
  // The host pointer is kept and handed back unchanged.
  EXPECT_EQ(fromHost.agent(), &host);
  EXPECT_EQ(fromHost.getAgentDataDir(), dir_.path());
  EXPECT_EQ(fromHost.globalConfigFile(), dataDir_ + "Global.tqc");
  EXPECT_EQ(fromHost.jobPath("x:guid"), dataDir_ + "x/");
}

// Each case pairs a job id with the name the refusal reports as its argument. The checked name is
// the same part jobPath keeps, and an empty id reports "(EMPTY)".
TEST_F(AgentInfoTest, AJobPathOfAnInvalidNameIsRefused) {
  AgentInfo info(dataDir_, nullptr);
  const struct {
    const char* id;
    const char* name;
  } cases[] = {{"..:g", ".."}, {"*:g", "*"}, {"", "(EMPTY)"}, {"Global:g", "Global"}, {"x/..", ".."}};
  for (const auto& c : cases) {
    std::string argument;
    // CodeOf returns the thrown status and fills argument from the exception. Streaming the id
    // names the failing case.
    EXPECT_EQ(CodeOf([&] { info.jobPath(c.id); }, &argument), -Status::BAD_PARAMETER_VALUE) << c.id;
    EXPECT_EQ(argument, c.name) << c.id;
  }
}

// Only a complete, readable file loads. A damaged one gives null from loadConfigFromFile and an
// error from getGlobalConfig, and neither call alters the bytes on disk.
TEST_F(AgentInfoTest, GlobalConfigurationLoadsOnlyFromAWholeFile) {
  AgentInfo info(dataDir_, nullptr);
  // With no file, loadConfigFromFile throws JOB_DOES_NOT_EXIST, while getGlobalConfig turns the
  // same absence into CANNOT_LOAD_AGENT_CONFIGURATION.
  EXPECT_EQ(CodeOf([&] { info.loadConfigFromFile(global()); }), -Status::JOB_DOES_NOT_EXIST);
  // The delete releases whatever getGlobalConfig would have returned, because the caller owns it.
  EXPECT_EQ(CodeOf([&] { delete info.getGlobalConfig(); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);

  WriteGlobal({{214, 4}});
  const std::string whole = clienttest::ReadFile(global());
  // There are two damaged forms: the first half of a valid file, and bytes that are not a
  // configuration at all.
  for (const std::string& damaged : {whole.substr(0, whole.size() / 2), std::string("garbage\n\x01\x02")}) {
    clienttest::WriteFile(global(), damaged);
    // An existing file that does not parse gives null rather than an exception.
    EXPECT_EQ(info.loadConfigFromFile(global()), nullptr);
    EXPECT_EQ(CodeOf([&] { delete info.getGlobalConfig(); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);
    EXPECT_EQ(clienttest::ReadFile(global()), damaged);
  }

  clienttest::WriteFile(global(), whole);
  // getGlobalConfig hands ownership to the caller, hence the unique_ptr.
  std::unique_ptr<VTaskData> config(info.getGlobalConfig());
  ASSERT_NE(config, nullptr);
  int32_t type = 0;
  // GetNumeric answers above 0 when the key is found and fills type.
  EXPECT_GT(config->GetNumeric(214, &type), 0);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(clienttest::ReadFile(global()), whole);
}

// getAgentType reads the file at most once. The first outcome is kept, and after a rejected value
// or a missing file the kept answer is 1.
TEST_F(AgentInfoTest, AgentTypeIsReadOnceAndAnInvalidOneLeavesOne) {
  {
    WriteGlobal({});
    AgentInfo info(dataDir_, nullptr);
    // A file without the type key yields 1.
    EXPECT_EQ(info.getAgentType(), 1);
  }
  {
    WriteGlobal({{214, 4}});
    AgentInfo info(dataDir_, nullptr);
    EXPECT_EQ(info.getAgentType(), 4);
    // Removing the file after the first call changes nothing, because the value is not read again.
    std::filesystem::remove(global());
    EXPECT_EQ(info.getAgentType(), 4);
  }
  {
    WriteGlobal({{214, 11}});
    AgentInfo info(dataDir_, nullptr);
    // An unacceptable stored type is reported as a VI18NError rather than as a status code.
    try {
      info.getAgentType();
      // Reached only when getAgentType threw nothing.
      ADD_FAILURE() << "no error";
    } catch (const VI18NError& e) {
      EXPECT_EQ(e.GetModule(), 3);
      EXPECT_EQ(e.GetNumber(), 7507);
    }
    std::filesystem::remove(global());  // not read again
    // The failed read still counts as the single read, so with the file gone the answer is 1, not
    // a second error.
    EXPECT_EQ(info.getAgentType(), 1);
  }
  {
    AgentInfo info(dataDir_, nullptr);
    // With no file, the first call throws and the second returns 1 without trying again.
    EXPECT_EQ(CodeOf([&] { info.getAgentType(); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);
    EXPECT_EQ(info.getAgentType(), 1);
  }
}

// Unlike the agent type, the whitelist is read on every call. With no file it throws, with no key
// it is empty, and otherwise it is the stored text unchanged, separators included.
TEST_F(AgentInfoTest, AccessWhitelist) {
  AgentInfo info(dataDir_, nullptr);
  EXPECT_EQ(CodeOf([&] { info.getAccessWhitelist(); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);
  WriteGlobal({});
  EXPECT_EQ(info.getAccessWhitelist(), "");
  WriteGlobal({}, {{9911, "10.0.0.0/8, 192.168.1.7"}});
  EXPECT_EQ(info.getAccessWhitelist(), "10.0.0.0/8, 192.168.1.7");
}

// The version texts are fixed. updateAPIVersion agrees any requested version up to the maximum of
// 8; a request above it returns 21 and keeps the current version.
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
      // current is reset before each call, so after a refusal its value still comes from
      // updateAPIVersion.
      unsigned current = 0;
      EXPECT_EQ(info.updateAPIVersion(api, s.requested, current), s.result) << s.requested;
      EXPECT_EQ(current, s.current) << s.requested;
      EXPECT_EQ(info.currentAPIVersions()[api], s.current);
      // The maximum stays 8 whatever was requested.
      EXPECT_EQ(info.maximumAPIVersions()[api], 8u);
    }
  }
  unsigned current = 0;
  // An enum value that is neither supported API gives UNSUPPORTED_API, while UNKNOWN has its own
  // UNKNOWN_API code.
  EXPECT_EQ(CodeOf([&] { info.updateAPIVersion(static_cast<SupportedAPITypes::values>(2), 8, current); }),
            -Status::UNSUPPORTED_API);
  EXPECT_EQ(CodeOf([&] { info.updateAPIVersion(SupportedAPITypes::UNKNOWN, 8, current); }), -Status::UNKNOWN_API);
}

// The first getComputerInfo call builds the description from the node name and the session's local
// address. Later calls return the same object without rebuilding it.
TEST_F(AgentInfoTest, ComputerDescriptionIsBuiltOnceForTheVaultSession) {
  // TearDown clears this node name again.
  sys_setnodename("web01");
  ss session;
  session.localAddress = "127.0.0.1";
  AgentInfo info(dataDir_, nullptr);
  zoze::ComputerInfo* computer = info.getComputerInfo(&session);
  ASSERT_NE(computer, nullptr);
  // No computer id or location is known here, so they stay empty and 0.
  EXPECT_EQ(computer->m_computerIdString, "");
  EXPECT_EQ(computer->m_customerLocationId, 0u);
  EXPECT_EQ(computer->m_computerName, "web01");
  EXPECT_EQ(computer->m_nodeName, "web01");
  EXPECT_EQ(computer->m_ipAddress, "127.0.0.1");
  EXPECT_EQ(computer->m_os, "Linux");
  EXPECT_FALSE(computer->m_osVersion.empty());
  EXPECT_EQ(computer->m_agentVersion, "9.41.1020");

  sys_setnodename("other");
  // A null session is accepted because the cached object is returned.
  EXPECT_EQ(info.getComputerInfo(nullptr), computer);
  // The cached object keeps the node name it was built with.
  EXPECT_EQ(computer->m_nodeName, "web01");
}

TEST_F(AgentInfoTest, PlatformAnswers) {
  AgentInfo info(dataDir_, nullptr);
  EXPECT_FALSE(info.isVSphereApplianceAgent());
  // Moving the system root into the temp dir makes the appliance check look for a marker file
  // under its etc folder. Only the file's existence matters, since it is written empty.
  prs_setsystemroot(dir_.path());
  std::filesystem::create_directories(dir_ / "etc");
  clienttest::WriteFile(dir_ / "etc/vsphere-appliance", "");
  EXPECT_TRUE(info.isVSphereApplianceAgent());

  std::vector<std::string> triggers{"x"};
  // A static call: it appends "NOT_SUPPORTED" after the entries already present.
  AgentInfo::DoesSupportWindowsBackupEventTriggers(triggers);
  EXPECT_EQ(triggers, (std::vector<std::string>{"x", "NOT_SUPPORTED"}));
  std::set<std::wstring> interfaces{L"eth0"};
  info.CollectNetworkInterfaces(interfaces);
  // The earlier content of the set is gone; it holds a single empty name.
  EXPECT_EQ(interfaces, std::set<std::wstring>{std::wstring()});
}

}  // namespace

// A host's environment may answer without a global configuration (null)
// where AgentInfo throws: every operation that reads it answers as for a
// missing file, and none dereferences the null.
class NullGlobalHost : public AgentInfo {
 public:
  using AgentInfo::AgentInfo;
  // Returns null where AgentInfo would throw, to check that callers treat a null configuration as
  // a missing file.
  VTaskData* getGlobalConfig() override { return nullptr; }
};

// Each operation runs against a plain AgentInfo with no file and against NullGlobalHost over the
// same host, and both must give the same code or value.
TEST_F(AgentInfoTest, AnEnvironmentWithoutGlobalConfigurationAnswersAsForAMissingFile) {
  Agent host(dataDir_);
  using Operation = std::function<std::string(AgentInfo&)>;
  // What an operation answered: its code, or what it gave.
  const auto answer = [](const std::function<std::string()>& f) {
    // The value given by f, used only when no code is thrown.
    std::string given;
    const int code = CodeOf([&] { given = f(); });
    // A nonzero code wins over any value, so a throw and a normal answer never compare equal.
    return code != 0 ? "code " + std::to_string(code) : given;
  };
  const std::pair<const char*, Operation> operations[] = {
      {"GlobalConfigOf", [](AgentInfo& i) { return zoze::GlobalConfigOf(&i) ? "loaded" : "null"; }},
      {"getAccessWhitelist", [](AgentInfo& i) { return i.getAccessWhitelist(); }},
      {"AgentTypeOrDefault", [](AgentInfo& i) { return std::to_string(zoze::AgentTypeOrDefault(i)); }},
      {"getJobList",
       [](AgentInfo& i) {
         std::vector<agentdata__JobInfo> jobs;
         // Both getJobList's result and the number of jobs filled are answered, so a difference in
         // either shows.
         return std::to_string(i.getJobList("", jobs, nullptr)) + "/" + std::to_string(jobs.size());
       }},
      {"freeSlot", [](AgentInfo& i) { return std::to_string(agentdata__VaultSettings::freeSlot(&i)); }},
      {"exist", [](AgentInfo& i) { return std::to_string(agentdata__VaultSettings::exist(0, &i)); }},
      {"find", [](AgentInfo& i) { return std::to_string(agentdata__VaultSettings::find("c1", &i)); }},
      {"findServer", [](AgentInfo& i) { return agentdata__VaultSettings::findServer("c1", &i); }},
      {"destination", [](AgentInfo& i) { return agentdata__VaultSettings::destination("Server0:", &i); }},
      {"ComputerNameOf", [](AgentInfo& i) { return zoze::vault_slots::ComputerNameOf("c1", &i); }},
      {"vault load",
       [](AgentInfo& i) {
         agentdata__VaultSettings vault;
         vault.AgentInfo(&i);
         return std::to_string(vault.load(0, true));
       }},
      {"vault save",
       [](AgentInfo& i) {
         agentdata__VaultSettings vault;
         vault.AgentInfo(&i);
         // The save needs a computer id to store under.
         vault.vaultComputerId = "c1";
         return std::to_string(vault.save(true));
       }},
      {"updatvEzedos",
       [](AgentInfo& i) {
         std::vector<agentdata__VaultSettings> vaults(1);
         vaults[0].vaultComputerId = "c1";
         return std::to_string(agentdata__VaultSettings::updatvEzedos(vaults, &i, true));
       }},
      {"settings load",
       [](AgentInfo& i) {
         agentdata__AgentConfiguration settings;
         settings.AgentInfo(&i);
         return std::to_string(settings.load(true));
       }},
      {"settings save",
       [](AgentInfo& i) {
         agentdata__AgentConfiguration settings;
         settings.AgentInfo(&i);
         return std::to_string(settings.save());
       }},
      {"configuration service",
       [](AgentInfo& i) {
         auto helper = zoze::PluginAPIHelper::Create(DataSourceType::SQL_2012, &i);
         // Either a failed Create or a failed CreateCfgService answers "none".
         return helper && helper->CreateCfgService() ? "service" : "none";
       }},
  };
  for (const auto& entry : operations) {
    // Every failure message below names the operation.
    SCOPED_TRACE(entry.first);
    const Operation& operation = entry.second;
    // Fresh objects for each entry keep cached state, such as the agent type, from passing between
    // operations.
    AgentInfo missing(dataDir_, &host);
    NullGlobalHost null(dataDir_, &host);
    const std::string expected = answer([&] { return operation(missing); });
    EXPECT_EQ(answer([&] { return operation(null); }), expected);
  }
  // getAgentType, as without the file: -15 once, then the 1 it kept.
  NullGlobalHost null(dataDir_, &host);
  // Like an AgentInfo without the file, the first call throws and the second answers the kept 1.
  EXPECT_EQ(CodeOf([&] { null.getAgentType(); }), -15);
  EXPECT_EQ(null.getAgentType(), 1);
  // Neither environment creates the file while answering.
  EXPECT_FALSE(std::filesystem::exists(global()));
}
