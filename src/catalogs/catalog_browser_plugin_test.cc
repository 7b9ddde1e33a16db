// The plug-in source of the catalog browser, through a scripted plug-in
// registered in process under the vSphere plug-in's name.
#include <gtest/gtest.h>

#include <filesystem>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "catalogs/catalog_browser.h"
#include "messages/vi18n_error.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/plugins/scripted_plugin_test.h"
#include "platform/trace/trace_capture_test.h"
#include "vault/plugin_helper.h"

namespace zoze {
namespace {

using Browser = Safeset::CatalogBrowser;
using Names = std::vector<std::string>;

// The request's password and the global configuration's password are different texts, so each test
// can search for either one in what the plug-in, the configuration service and the trace output
// expose.
constexpr char kRequestPassword[] = "Req-Pa55word";
constexpr char kGlobalPassword[] = "Gl0bal-secret";
// SetUp stores the global password in the global task data under this token. The configuration
// test then reads it back and expects it still in the key file's protected form.
constexpr int kGlobalPasswordToken = 12040;

// Takes what it is named "keep:..." and reads the rest as not required.
class PickyHelper : public PluginHelper {
 public:
  // A prefix test with rfind at position 0: "keep:a" is required and "b" is not. The second
  // argument is ignored.
  bool IsEntryRequired(const Plugins::BROWSE_INFO& info, bool) override { return info.getName().rfind("keep:", 0) == 0; }
  // Fills only the safeset id and the name, so a test can tell which object an entry came from and
  // which safeset it was tagged with.
  void ConvertToSafesetEntry(const Plugins::BROWSE_INFO& info, unsigned int safesetId, DataSourceType::values,
                             NameEncodingType::values, agentdata__SafesetEntryInfo& entry) override {
    entry.safesetId = safesetId;
    entry.spec.name = info.getName();
  }
};

// Lets a test give the browser its browse helper.
class Probe : public Browser {
 public:
  using Browser::Browser;
  using Browser::m_pluginHelper;
};

// Builds a one-part object that can be both browsed and selected. Its type defaults to a vSphere
// VM; BrowseGoesBackOnEveryPath passes DIRECTORY to get an object that the vSphere helper refuses.
Plugins::BROWSE_INFO Item(const std::string& name, ObjectType::values type = ObjectType::VSPHERE_VM) {
  Plugins::BROWSE_INFO info;
  info.nameParts.push_back({0, name});
  info.browseable = info.selectable = true;
  info.objectType = type;
  return info;
}

// Each test gets a temporary agent data directory, a keyed global configuration and the scripted
// plug-in. The plug-in records the calls it receives in order, and tests compare Record() with the
// sequence they expect.
class PluginSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key path must be set before the global configuration is saved, so that the password
    // below is stored protected with this key. The configuration test undoes that protection
    // through TaskDataKeyFile::Unprotect.
    TaskDataKeyFile::SetPath(dir_ / "keys/taskdata.key");
    agent_ = std::make_unique<AgentInfo>(dir_.path() + "/", nullptr);
    VTaskData global(agent_->globalConfigFile());
    // Token 101 holds the data directory. The configuration test expects the plug-in's service to
    // report this same path under 101.
    global.SetString(101, dir_.path());
    global.SetPassword(kGlobalPasswordToken, kGlobalPassword);
    // SaveToFile gives a positive count on success; if it fails, the assertion ends SetUp before
    // any test runs.
    ASSERT_GT(global.SaveToFile(), 0);
    // By default the plug-in returns two VMs, which LowestSafesetThroughTheVSphereHelper expects
    // to see under "/$VSPHERE$/".
    plugin_.script.items = {Item("vm01"), Item("vm02")};
  }
  // Clears the key path so that no later test inherits this test's key file.
  void TearDown() override { TaskDataKeyFile::SetPath(""); }

  // The catalog file of job "Job" for a given safeset number. It serves both to write catalogs and
  // to match the path the plug-in receives in its initialize call.
  std::string CatalogPath(unsigned number) { return Safeset::Catalog::catalogFile("Job", number, agent_.get()); }
  // Writes a two-entry catalog: the directory /data and the file /data/file.txt. A catalog-file
  // browse of /data therefore lists exactly "/data/file.txt".
  void WriteCatalog(unsigned number) {
    std::filesystem::create_directories(dir_ / "Job");
    VCatalogStreamV5 out;
    ASSERT_EQ(out.OpenNew(CatalogPath(number)), 1);
    const isotime date = clienttest::MakeIsotime(2024, 6, 1, 8, 0, 0);
    ASSERT_EQ(out.WriteEntry("/", "data", CATALOG_DIRECTORY, date, 7), 1);
    ASSERT_EQ(out.WriteEntry("/data", "file.txt", CATALOG_FILE, date, 7), 1);
    ASSERT_EQ(out.Close(), 1);
  }

  // A non-search browse of /data with credentials. The consumer defaults to LOCAL_SYSTEM, the only
  // consumer for which CredentialsOnlyForTheLocalSystem expects tokens 3501 to 3503 to be passed
  // on.
  static agentdata__ObjectBrowseInfo Request(CredentialConsumer::values consumer = CredentialConsumer::LOCAL_SYSTEM) {
    agentdata__ObjectBrowseInfo r;
    r.search = false;
    r.pageSize = 50;
    r.filters.emplace_back();
    r.filters.back().startLocation = "/data";
    r.credentials.consumerValue = consumer;
    r.credentials.username = "backup";
    r.credentials.domain = "CORP";
    r.credentials.password = kRequestPassword;
    return r;
  }
  std::unique_ptr<Probe> Open(const agentdata__ObjectBrowseInfo& request, std::vector<unsigned long> ids,
                              RestoreBrowseType::values type = RestoreBrowseType::OBJECTBASED,
                              JobTypeName::values job = JobTypeName::VSPHERE,
                              std::shared_ptr<CfgServiceAgentImpl> config = nullptr) {
    // The job string "Job:guid" reaches the plug-in as the job name "Job". The defaults
    // OBJECTBASED and VSPHERE select the plug-in path. A null config lets the browser build its
    // own service.
    return std::make_unique<Probe>(agent_.get(), &request, "Job:guid", ids, job, std::move(config),
                                   NameEncodingType::UTF8, type);
  }
  // "name@safeset" of every entry.
  static Names All(Browser& browser) {
    std::vector<agentdata__SafesetEntryInfo> items;
    // One read of up to 100 entries, which is more than any test here produces.
    browser.getNextItem(items, 100);
    Names out;
    for (const auto& e : items) out.push_back(e.spec.name + "@" + std::to_string(e.safesetId));
    return out;
  }
  // The status code the constructor throws (0: none).
  int OpenFailure(const agentdata__ObjectBrowseInfo& request) {
    // Only VAZurarException is caught, so any other exception still fails the test. The browser is
    // destroyed as soon as it is built.
    try {
      Open(request, {3});
    } catch (const VAZurarException& e) {
      return e.code;
    }
    return 0;
  }

  // Members are destroyed in reverse order: the plug-in first, then the agent, then dir_.
  clienttest::TempDir dir_;
  std::unique_ptr<AgentInfo> agent_;
  // Built with the vSphere plug-in's name, so browses of VSPHERE jobs reach this script. Tests set
  // its script member and read calls, seen and browsesOut.
  pluginstest::ScriptedPlugin plugin_{Plugins::plugin_names[Plugins::PLUGIN_VSPHERE]};
};

// A DEFAULT or UNKNOWN browse of a vSphere job, and an object-based browse of a LOCAL_FILE job,
// all read the catalog file. None of them calls the plug-in, which leaves Record() empty.
TEST_F(PluginSourceTest, DefaultAndFileJobsReadTheCatalogFile) {
  WriteCatalog(3);
  const auto request = Request();
  for (auto [type, job] : {std::pair{RestoreBrowseType::DEFAULT, JobTypeName::VSPHERE},
                           std::pair{RestoreBrowseType::UNKNOWN, JobTypeName::VSPHERE},
                           std::pair{RestoreBrowseType::OBJECTBASED, JobTypeName::LOCAL_FILE}}) {
    auto browser = Open(request, {3}, type, job);
    // The streamed type and job name the failing case.
    EXPECT_EQ(All(*browser), Names{"/data/file.txt@3"}) << type << " " << job;
  }
  EXPECT_EQ(plugin_.Record(), "");
}

TEST_F(PluginSourceTest, LowestSafesetThroughTheVSphereHelper) {
  WriteCatalog(3);
  WriteCatalog(7);
  const auto request = Request();
  // Safeset 7 appears twice and 3 once. The plug-in is initialized with the catalog of the lowest
  // id, 3, and every entry is tagged with 3.
  auto browser = Open(request, {7, 3, 7});
  EXPECT_EQ(All(*browser), (Names{"/$VSPHERE$/vm01@3", "/$VSPHERE$/vm02@3"}));
  // The plug-in ended: safeset 7 is not browsed, by the plug-in or the file.
  std::vector<agentdata__SafesetEntryInfo> more;
  // Once the plug-in has no more objects, getNextItem returns false.
  EXPECT_FALSE(browser->getNextItem(more, 10));
  // newBrowse comes first, then initialize with safeset 3's catalog path, then setRequest, and
  // only then getNextObject. The first getNextObject carries the first flag. The trailing number
  // of initialize is 2 here and 3 in the application-aware Oracle browse.
  EXPECT_EQ(plugin_.Record(), "newBrowse\ninitialize restore " + CatalogPath(3) +
                                  " 2\nsetRequest\ngetNextObject first\ngetNextObject\ngetNextObject\n"
                                  "getNextObject\n");
  // The plug-in's request carries the agent data directory as its work directory and "Job" from
  // "Job:guid" as its job.
  EXPECT_EQ(plugin_.seen.requestWorkdir, agent_->getAgentDataDir());
  EXPECT_EQ(plugin_.seen.requestJob, "Job");
  ASSERT_NE(plugin_.seen.log, nullptr);
  EXPECT_EQ(plugin_.seen.log->getPluginCode(), Plugins::PLUGIN_VSPHERE);
  // Clearing the calls leaves only what destruction records.
  plugin_.calls.clear();
  browser.reset();
  // The plug-in lets go of the services before they go.
  EXPECT_EQ(plugin_.Record(), "deleteBrowse\n~LogServiceImpl\n~CfgServiceAgentImpl\n");
  // browsesOut counts browses handed out and not yet given back; zero means every newBrowse was
  // matched by a deleteBrowse.
  EXPECT_EQ(plugin_.browsesOut, 0);
}

TEST_F(PluginSourceTest, ConfigurationHandedToThePlugin) {
  WriteCatalog(3);
  // The capture collects trace lines while it lives, and EnableAll turns on every category. This
  // gives the password check at the end the most output to search.
  tracetest::TraceCapture trace;
  csl::QVTrace::EnableAll(true);
  const auto request = Request();
  auto browser = Open(request, {3});
  Plugins::ICfgService* config = plugin_.seen.config;
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(dynamic_cast<CfgServiceAgentImpl*>(config)->mode, 3);
  std::string text;
  // Each token is paired with the value it should carry: the name encoding, the job type, the
  // request's user name and domain, and the data directory taken from the global configuration.
  for (auto [token, value] : {std::pair{1080, "UTF8"}, std::pair{14, "VSPHERE"}, std::pair{3501, "backup"},
                              std::pair{3503, "CORP"}, std::pair{101, dir_.path().c_str()}}) {
    EXPECT_EQ(config->getString(token, text), 1) << token;
    EXPECT_EQ(text, value) << token;
  }
  char buffer[512];
  // The length is passed by address and the read may change it, so it is reset to the buffer size
  // before every protected read.
  int length = sizeof buffer;
  // The request's password only as a protected value.
  EXPECT_EQ(config->getProtectedText(3502, buffer, &length), 1);
  EXPECT_STREQ(buffer, kRequestPassword);
  // The global configuration's password as the keyed file stores it.
  length = sizeof buffer;
  ASSERT_EQ(config->getProtectedText(kGlobalPasswordToken, buffer, &length), 1);
  std::string clear;
  EXPECT_TRUE(TaskDataKeyFile::Unprotect(kGlobalPasswordToken, buffer, &clear));
  EXPECT_EQ(clear, kGlobalPassword);
  // No plain read of any token gives a password, and no protected read but
  // token 3502 gives one in clear.
  for (int token = 0; token < 20000; ++token) {
    if (config->getTextList(token, text) > 0) {
      EXPECT_EQ(text.find(kRequestPassword), std::string::npos) << token;
      EXPECT_EQ(text.find(kGlobalPassword), std::string::npos) << token;
    }
    length = sizeof buffer;
    // Token 3502 is skipped because it is expected to give the request's password in clear.
    if (token != 3502 && config->getProtectedText(token, buffer, &length) > 0) {
      EXPECT_EQ(std::string(buffer).find(kRequestPassword), std::string::npos) << token;
      EXPECT_EQ(std::string(buffer).find(kGlobalPassword), std::string::npos) << token;
    }
  }
  // Draining and then destroying the browser puts its whole lifetime into the trace before the
  // lines are searched.
  All(*browser);
  browser.reset();
  // A non-empty trace keeps the password search below from passing with nothing to check.
  EXPECT_FALSE(trace.lines.empty());
  for (const auto& [category, line] : trace.lines) {
    EXPECT_EQ(line.find(kRequestPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(kGlobalPassword), std::string::npos) << line;
  }
}

TEST_F(PluginSourceTest, CredentialsOnlyForTheLocalSystem) {
  WriteCatalog(3);
  // A service supplied by the caller is used as it is: the plug-in receives this very object.
  auto shared = std::make_shared<CfgServiceAgentImpl>();
  const auto local = Request();
  auto first = Open(local, {3}, RestoreBrowseType::OBJECTBASED, JobTypeName::VSPHERE, shared);
  EXPECT_EQ(plugin_.seen.config, shared.get());
  // What the plug-in read under token 3502 while the browse was open.
  EXPECT_EQ(plugin_.seen.protected3502, kRequestPassword);
  first.reset();
  // Filled again for a request of another consumer, the caller's service
  // keeps none of the earlier credentials.
  for (auto consumer : {CredentialConsumer::SQL_SERVER, CredentialConsumer::unknown_value}) {
    const auto other = Request(consumer);
    auto browser = Open(other, {3}, RestoreBrowseType::OBJECTBASED, JobTypeName::VSPHERE, shared);
    Plugins::ICfgService* config = plugin_.seen.config;
    ASSERT_EQ(config, shared.get());
    std::string text;
    // A result of 0 means the token holds nothing.
    for (int token : {3501, 3502, 3503}) EXPECT_EQ(config->getString(token, text), 0) << token;
    char buffer[64];
    int length = sizeof buffer;
    EXPECT_EQ(config->getProtectedText(3502, buffer, &length), 0);
    // Token 14 is still filled, so the service was filled again rather than left empty.
    EXPECT_EQ(config->getString(14, text), 1);
  }
}

TEST_F(PluginSourceTest, ObjectsNotRequiredAreSkipped) {
  WriteCatalog(3);
  plugin_.script.items = {Item("keep:a"), Item("b"), Item("c"), Item("keep:d")};
  const auto request = Request();
  auto browser = Open(request, {3});
  // Probe exposes the helper, which is replaced after construction but before the first read, so
  // every object passes through PickyHelper.
  browser->m_pluginHelper = std::make_shared<PickyHelper>();
  agentdata__SafesetEntryInfo entry;
  EXPECT_TRUE(browser->GetNextObject(entry));
  EXPECT_EQ(entry.spec.name, "keep:a");
  // Not required: read, but left empty.
  EXPECT_TRUE(browser->GetNextObject(entry));
  // The read still returns true, and the entry comes back empty.
  EXPECT_TRUE(Browser::IsNullEntry(entry));
  // The batch reader goes on past empty entries.
  EXPECT_EQ(All(*browser), Names{"keep:d@3"});
}

TEST_F(PluginSourceTest, APluginWithoutHelperYieldsNothing) {
  // A second scripted plug-in under the Oracle name; it lives longer than the browser opened
  // below.
  pluginstest::ScriptedPlugin oracle(Plugins::plugin_names[Plugins::PLUGIN_ORACLE]);
  oracle.script.items = {Item("x")};
  WriteCatalog(3);
  const auto request = Request();
  // The plug-in offers "x", yet no entry comes out. The plug-in was still initialized, with a
  // trailing 3, and its browse is given back.
  auto browser = Open(request, {3}, RestoreBrowseType::APPLICATIONAWAREOBJECTS, JobTypeName::ORACLE);
  EXPECT_EQ(All(*browser), Names{});
  EXPECT_TRUE(oracle.Called("initialize restore " + CatalogPath(3) + " 3"));
  browser.reset();
  EXPECT_EQ(oracle.browsesOut, 0);
}

TEST_F(PluginSourceTest, BrowseGoesBackOnEveryPath) {
  WriteCatalog(3);
  const auto request = Request();
  // No restore browse from the plug-in.
  plugin_.script.giveBrowse = false;
  // With no browse from the plug-in, the constructor throws -451.
  EXPECT_EQ(OpenFailure(request), -451);
  plugin_.script.giveBrowse = true;
  // The plug-in's initialize fails: its exception passes.
  plugin_.script.failInitialize = true;
  plugin_.calls.clear();
  // The initialize failure passes through unchanged. The record shows no setRequest: the browse is
  // deleted, and then the log and configuration services are destroyed.
  EXPECT_THROW(Open(request, {3}), std::runtime_error);
  EXPECT_EQ(plugin_.Record(), "newBrowse\ninitialize restore " + CatalogPath(3) +
                                  " 2\ndeleteBrowse\n~LogServiceImpl\n~CfgServiceAgentImpl\n");
  EXPECT_EQ(plugin_.browsesOut, 0);
  plugin_.script.failInitialize = false;
  // The helper refuses an object: the error leaves the read, and the
  // browser gives the browse back when it goes.
  plugin_.script.items = {Item("vm01"), Item("folder", ObjectType::DIRECTORY)};
  {
    auto browser = Open(request, {3});
    std::vector<agentdata__SafesetEntryInfo> items;
    EXPECT_THROW(browser->getNextItem(items, 10), VI18NError);
    EXPECT_EQ(plugin_.browsesOut, 1);
  }
  EXPECT_EQ(plugin_.browsesOut, 0);
  // The global configuration cannot be read.
  std::filesystem::remove(agent_->globalConfigFile());
  plugin_.calls.clear();
  // Without a readable global configuration the constructor throws -15 before initialize. Unlike
  // the initialize failure, the configuration service is destroyed before deleteBrowse.
  EXPECT_EQ(OpenFailure(request), -15);
  EXPECT_EQ(plugin_.Record(), "newBrowse\n~CfgServiceAgentImpl\ndeleteBrowse\n");
  EXPECT_EQ(plugin_.browsesOut, 0);
  // A host's environment that answers without one (null): the same.
  struct NullGlobalHost : AgentInfo {
    using AgentInfo::AgentInfo;
    // The host returns null instead of a global configuration.
    VTaskData* getGlobalConfig() override { return nullptr; }
  };
  // Open passes agent_.get(), so the next browser is built on the null-answering host.
  agent_ = std::make_unique<NullGlobalHost>(dir_.path() + "/", nullptr);
  plugin_.calls.clear();
  EXPECT_EQ(OpenFailure(request), -15);
  EXPECT_EQ(plugin_.Record(), "newBrowse\n~CfgServiceAgentImpl\ndeleteBrowse\n");
  EXPECT_EQ(plugin_.browsesOut, 0);
}

}  // namespace
}  // namespace zoze
