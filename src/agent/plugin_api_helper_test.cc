/*
 * Drives PluginAPIHelper against a ScriptedPlugin, whose script sets each plug-in result and whose
 * call record shows the calls the helper makes, in order. The fixture writes a global
 * configuration into a temporary directory and builds an Agent and an AgentInfo on that directory,
 * and every helper here is created with that AgentInfo. The tests check how plug-in results become
 * response status codes, how credentials and custom info reach the plug-in, and how live objects
 * are converted and released. They also check that neither password reaches a trace, a logged
 * message or a call record.
 */
#include "agent/plugin_api_helper.h"

#include <gtest/gtest.h>

#include "agent/agent_info.h"
#include "jobs/pair_list_text.h"
#include "messages/recording_logger_test.h"
#include "platform/client/agent.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/plugins/agent_impl.h"
#include "platform/plugins/scripted_plugin_test.h"
#include "platform/trace/trace.h"

namespace {

using pluginstest::ScriptedPlugin;
using zoze::PluginAPIHelper;

// Both passwords are distinctive texts so the leak test can search for them. kPassword is stored
// in the global configuration and kJobPassword only in job files.
constexpr const char* kPassword = "Pa55-w0rd-known";
constexpr const char* kJobPassword = "J0b-pa55-known";

// The pair list text of a custom object.
agentdata__CustomObject PairListObject(const jobs::Pairs& pairs) {
  std::vector<agentdata__CustomObject> objects;
  jobs::AppendPairList(objects, pairs);
  // Only the first object that AppendPairList appends is returned, and front() on an empty vector
  // is undefined, so the pairs must yield at least one object.
  return objects.front();
}

class PluginAPIHelperTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before agent and info get its path; the
  // trailing slash is the text that key 101 returns in the configuration service test.
  PluginAPIHelperTest() : agent(dir.path() + "/"), info(dir.path() + "/", &agent) {}

  void SetUp() override {
    // The task-data key file is placed in the temporary directory before the global configuration
    // is saved, and TearDown resets the path to empty.
    TaskDataKeyFile::SetPath(dir / "taskdata.key");
    VTaskData global(dir / "Global.tqc");
    // Key 15 and password key 3502 are read back in the configuration service test: 15 as text,
    // while 3502 is not handed out as text.
    global.SetString(15, "agent");
    global.SetPassword(3502, kPassword);
    ASSERT_GT(global.SaveToFile(), 0);
    // This context value reaches the volume-image plug-in as pointer 12020 and is what
    // getPointer(12020) returns after InitializeConfigService; the vSphere plug-in gets no such
    // pointer.
    agent.m_pluginContext = 0x5eed;
    // These defaults appear in the record as method=0 consumer=0 user=admin domain=CORP profile=p1
    // changed=1.
    credentials.methodValue = CredentialMethod::PASSWORD;
    credentials.consumerValue = CredentialConsumer::LOCAL_SYSTEM;
    credentials.username = "admin";
    credentials.password = kPassword;
    credentials.domain = "CORP";
    credentials.profile = "p1";
    credentials.passwordChanged = true;
  }
  void TearDown() override { TaskDataKeyFile::SetPath(""); }

  // Writes dir/<name>.tqc with the given text and password keys. A JobId names this file by its
  // part before ':', so "nightly:1234" reads nightly.tqc and "/jobs/windows:99" reads windows.tqc.
  void WriteJob(const std::string& name, const std::map<int, std::string>& texts,
                const std::map<int, std::string>& passwords) {
    VTaskData job(dir / (name + ".tqc"));
    for (const auto& [key, value] : texts) job.SetString(key, value);
    for (const auto& [key, value] : passwords) job.SetPassword(key, value);
    ASSERT_GT(job.SaveToFile(), 0);
  }

  int Verify(DataSourceType::values type) {
    agentservice__VerifyCredentialsResponse response;
    // Preset to a value that no mapping produces, so a helper that leaves statusCode unset shows
    // 12345 instead of passing as 0.
    response.statusCode = 12345;
    // A fresh helper on each call makes every Verify one complete request whose releases the
    // plug-in records; the named list passed is empty.
    PluginAPIHelper::Create(type, &info)->VerifyCredentials(credentials, agentdata__NamedList(), response);
    return response.statusCode;
  }

  clienttest::TempDir dir;
  Agent agent;
  zoze::AgentInfo info;
  agentdata__Credentials credentials;
};

TEST_F(PluginAPIHelperTest, VerifyCredentialsStatusTable) {
  ScriptedPlugin plugin("VSPHERE");
  // Maps the plug-in's VerifyCredentials result to the expected status. Several results share a
  // status (1, 5, 6 and 8 give -252), and the remaining results listed here, 2, 10 and -7, give
  // -255.
  const std::map<int, int> table = {{0, 0},     {-1, -26},   {1, -252},   {5, -252},  {6, -252},
                                    {8, -252},  {7, -253},   {9, -254},   {11, -600}, {12, -602},
                                    {13, -256}, {2, -255},   {10, -255},  {-7, -255}};
  for (const auto& [result, status] : table) {
    plugin.script.verifyResult = result;
    EXPECT_EQ(Verify(DataSourceType::VSPHERE), status) << result;
  }
  // One request from start to end, released in order: credentials, browse,
  // configuration service, log service.
  plugin.calls.clear();
  plugin.script.verifyResult = 0;
  EXPECT_EQ(Verify(DataSourceType::VSPHERE), 0);
  // The context= field is empty because this test sets no custom info, and the password is absent
  // from the VerifyCredentials line.
  EXPECT_EQ(plugin.Record(),
            "newBrowse\n"
            "initialize 1 config log\n"
            "VerifyCredentials method=0 consumer=0 user=admin domain=CORP profile=p1 changed=1 context=\n"
            "~CredentialsInfo\n"
            "terminate\n"
            "deleteBrowse\n"
            "~CfgServiceAgentImpl\n"
            "~LogServiceImpl\n");
  ASSERT_TRUE(plugin.seen.credentials);
  // The plug-in's credentials object carries the plain password even though the record line above
  // leaves it out.
  EXPECT_EQ(plugin.seen.credentials->password, kPassword);
  // No browse object is left outstanding once the request has ended.
  EXPECT_EQ(plugin.browsesOut, 0);
  // The vSphere plug-in gets no host value.
  EXPECT_EQ(plugin.seen.pointer12020, nullptr);
}

// nightly.tqc is not written in this test, so the helper answers -602 without initialising or
// calling the plug-in, yet it still deletes the browse object.
TEST_F(PluginAPIHelperTest, VolumeImageJobIdWithoutJobFile) {
  ScriptedPlugin plugin("VOLUMEIMAGE");
  // The key is matched regardless of case: "jObId" counts as JobId, which is why the status is
  // -602 and not the -600 given when there is no JobId.
  credentials.customInfo.push_back(PairListObject({{"jObId", "nightly:1234"}}));
  EXPECT_EQ(Verify(DataSourceType::VOLUMEIMAGE), -602);
  EXPECT_FALSE(plugin.Called("initialize"));
  EXPECT_FALSE(plugin.Called("VerifyCredentials"));
  EXPECT_TRUE(plugin.Called("deleteBrowse"));

  // No JobId pair, an empty one, or one naming no valid job: -600 before
  // any file is looked at.
  for (const jobs::Pairs& pairs : std::vector<jobs::Pairs>{{{"Other", "x"}},
                                                          {{"JobId", ""}},
                                                          {{"JobId", "x/..:guid"}},
                                                          {{"JobId", ".:guid"}},
                                                          {{"JobId", "a\x01b:guid"}}}) {
    // Each case replaces the whole custom info, so pairs from earlier cases do not carry over.
    credentials.customInfo = {PairListObject(pairs)};
    plugin.calls.clear();
    // Streaming the value names the failing case in the test output.
    EXPECT_EQ(Verify(DataSourceType::VOLUMEIMAGE), -600) << pairs[0].second;
    EXPECT_FALSE(plugin.Called("VerifyCredentials"));
  }
}

TEST_F(PluginAPIHelperTest, VolumeImageCredentialsFromTheJobFile) {
  ScriptedPlugin plugin("VOLUMEIMAGE");
  // nightly keeps its user under 12030 and its password under 12040, while windows keeps user,
  // password and domain under 3491, 3492 and 3493.
  WriteJob("nightly", {{12030, "svc"}}, {{12040, kJobPassword}});
  WriteJob("windows", {{3491, "winuser"}, {3493, "WINDOM"}}, {{3492, kJobPassword}});
  // nightly.tqc holds no domain, so the domain stays the caller's CORP.
  credentials.customInfo.push_back(PairListObject({{"JOBID", "nightly:1234"}}));
  EXPECT_EQ(Verify(DataSourceType::VOLUMEIMAGE), 0);
  ASSERT_TRUE(plugin.seen.credentials);
  EXPECT_EQ(plugin.seen.credentials->userName, "svc");
  EXPECT_EQ(plugin.seen.credentials->password, kJobPassword);
  EXPECT_EQ(plugin.seen.credentials->domain, "CORP");
  // The custom pairs reach the plug-in as context with lower-cased keys.
  EXPECT_EQ(plugin.seen.credentials->context, (std::map<std::string, std::string>{{"jobid", "nightly:1234"}}));
  // The host's value reaches the volume-image plug-in.
  EXPECT_EQ(plugin.seen.pointer12020, reinterpret_cast<void*>(0x5eed));

  // A leading path before the job name is accepted, and windows.tqc supplies its own domain,
  // WINDOM, in place of CORP.
  credentials.customInfo = {PairListObject({{"JobId", "/jobs/windows:99"}})};
  EXPECT_EQ(Verify(DataSourceType::VOLUMEIMAGE), 0);
  EXPECT_EQ(plugin.seen.credentials->userName, "winuser");
  EXPECT_EQ(plugin.seen.credentials->domain, "WINDOM");
  EXPECT_EQ(plugin.seen.credentials->password, kJobPassword);
  // The caller's credentials are not changed.
  EXPECT_EQ(credentials.username, "admin");
}

TEST_F(PluginAPIHelperTest, OtherSourcesTakeCustomInfoOnlyAsContext) {
  ScriptedPlugin plugin("VSPHERE");
  credentials.customInfo.push_back(
      PairListObject({{"JobId", "missing:1"}, {"Host", "h1"}, {"HOST", "h2"}, {"Port", "443"}}));
  // Only the first custom object is read, so Second never appears in the context.
  credentials.customInfo.push_back(PairListObject({{"Second", "ignored"}}));
  EXPECT_EQ(Verify(DataSourceType::VSPHERE), 0);
  ASSERT_TRUE(plugin.seen.credentials);
  EXPECT_EQ(plugin.seen.credentials->userName, "admin");
  EXPECT_EQ(plugin.seen.credentials->context,
            (std::map<std::string, std::string>{{"jobid", "missing:1"}, {"host", "h2"}, {"port", "443"}}));
}

TEST_F(PluginAPIHelperTest, NoBrowseObject) {
  ScriptedPlugin plugin("VSPHERE");
  // With no browse object, verification and live objects answer -451, the extended configuration
  // returns 1 and leaves its value unchanged, and initialize is never called.
  plugin.script.giveBrowse = false;
  EXPECT_EQ(Verify(DataSourceType::VSPHERE), -451);
  auto helper = PluginAPIHelper::Create(DataSourceType::VSPHERE, &info);
  std::string value = "before";
  EXPECT_EQ(helper->GetExtendedAgentConfiguration("prop", value, credentials), 1);
  EXPECT_EQ(value, "before");
  agentservice__GetLiveObjectsResponse response;
  helper->GetLiveObjects("hosts", {}, &credentials, response);
  EXPECT_EQ(response.statusCode, -451);
  EXPECT_EQ(plugin.Record().find("initialize"), std::string::npos);
  // A data source without a plug-in gets none either.
  EXPECT_EQ(PluginAPIHelper::Create(DataSourceType::LOCAL_FILE, &info)->pluginCode(), Plugins::PLUGIN_NONE);
  // A source with no plug-in gets the same -451 status from Verify.
  EXPECT_EQ(Verify(DataSourceType::LOCAL_FILE), -451);
}

TEST_F(PluginAPIHelperTest, ExtendedAgentConfiguration) {
  ScriptedPlugin plugin("VSPHERE");
  plugin.script.extendedValue = "42";
  auto helper = PluginAPIHelper::Create(DataSourceType::VSPHERE, &info);
  std::string value;
  // A result of 0 copies the plug-in's value into the out parameter, and any other plug-in result
  // is returned unchanged, as 7 shows below.
  EXPECT_EQ(helper->GetExtendedAgentConfiguration("MaxSessions", value, credentials), 0);
  EXPECT_EQ(value, "42");
  EXPECT_EQ(plugin.seen.property, "MaxSessions");
  EXPECT_TRUE(plugin.Called("initialize 2 config log"));
  plugin.script.extendedResult = 7;
  EXPECT_EQ(helper->GetExtendedAgentConfiguration("MaxSessions", value, credentials), 7);
}

// Only the object named "b" is marked localised. Attributes come from a std::map and so arrive
// sorted by key, while the named list values ds2 and ds1 keep their order.
Plugins::LiveObjectInfo Live(const std::string& name, std::map<std::string, std::string> attributes) {
  Plugins::LiveObjectInfo o;
  o.name = name;
  o.localised = name == "b";
  o.id = "id-" + name;
  o.type = "HOST";
  o.attributes = std::move(attributes);
  o.namedList = {"DATASTORES", {"ds2", "ds1"}};
  return o;
}

TEST_F(PluginAPIHelperTest, LiveObjectsConverted) {
  ScriptedPlugin plugin("VSPHERE");
  // The std::nullopt entry is skipped, so three entries give two response objects, while
  // ReleaseLiveObjects is still called with 3.
  plugin.script.liveObjects = {Live("a", {{"zeta", "1"}, {"alpha", "2"}}), std::nullopt, Live("b", {})};
  auto helper = PluginAPIHelper::Create(DataSourceType::VSPHERE, &info);
  agentdata__Pair option("Filter", "x");
  agentservice__GetLiveObjectsResponse response;
  // Preset so that the test sees GetLiveObjects write 0 on success.
  response.statusCode = 99;
  // Both copies of the option reach the plug-in without deduplication, and null credentials reach
  // it as none, which the record shows as no-credentials.
  helper->GetLiveObjects("hosts", {option, option}, nullptr, response);
  EXPECT_EQ(response.statusCode, 0);
  EXPECT_EQ(plugin.seen.query, "hosts");
  EXPECT_EQ(plugin.seen.options.size(), 2u);
  ASSERT_EQ(response.liveObjects.size(), 2u);
  const agentdata__DataSourceLiveObject& a = response.liveObjects[0];
  EXPECT_EQ(a.name, "a");
  EXPECT_FALSE(a.localizeName);
  EXPECT_TRUE(response.liveObjects[1].localizeName);
  EXPECT_EQ(a.id, "id-a");
  EXPECT_EQ(a.type, "HOST");
  ASSERT_EQ(a.attributes.size(), 2u);
  EXPECT_EQ(a.attributes[0].field, "alpha");
  EXPECT_EQ(a.attributes[0].value, "2");
  // Attribute fields are marked for localisation while their values are not; named-list fields and
  // values are not marked at all.
  EXPECT_TRUE(a.attributes[0].localizeField);
  EXPECT_FALSE(a.attributes[0].localizeValue);
  EXPECT_EQ(a.attributes[1].field, "zeta");
  ASSERT_EQ(a.customListFields.size(), 1u);
  EXPECT_EQ(a.customListFields[0].field, "DATASTORES");
  EXPECT_EQ(a.customListFields[0].values, (std::vector<std::string>{"ds2", "ds1"}));
  EXPECT_FALSE(a.customListFields[0].localizeField);
  EXPECT_FALSE(a.customListFields[0].localizeValues);
  // No credentials: the plug-in gets none. Released: live objects, browse,
  // configuration service, log service.
  const std::string record = plugin.Record();
  EXPECT_NE(record.find("no-credentials"), std::string::npos);
  EXPECT_NE(record.find("ReleaseLiveObjects 3\nterminate\ndeleteBrowse\n~CfgServiceAgentImpl\n~LogServiceImpl\n"),
            std::string::npos)
      << record;

  // A success without a list is an empty one.
  plugin.script.liveGivesList = false;
  plugin.calls.clear();
  agentservice__GetLiveObjectsResponse empty;
  helper->GetLiveObjects("hosts", {}, &credentials, empty);
  EXPECT_EQ(empty.statusCode, 0);
  EXPECT_TRUE(empty.liveObjects.empty());
  EXPECT_FALSE(plugin.Called("ReleaseLiveObjects"));
}

TEST_F(PluginAPIHelperTest, LiveObjectsStatusTable) {
  ScriptedPlugin plugin("VSPHERE");
  plugin.script.liveGivesList = false;
  auto helper = PluginAPIHelper::Create(DataSourceType::VSPHERE, &info);
  // Results -1, 1, 5, 6, 7, 8 and 9 map as they do for verification. However, 11, 12 and 13, which
  // verification maps to -600, -602 and -256, all give -255 here. Success is covered by the
  // conversion test above.
  const std::map<int, int> table = {{-1, -26}, {1, -252}, {5, -252}, {6, -252}, {8, -252}, {7, -253},
                                    {9, -254}, {11, -255}, {12, -255}, {13, -255}, {3, -255}};
  for (const auto& [result, status] : table) {
    plugin.script.liveResult = result;
    agentservice__GetLiveObjectsResponse response;
    helper->GetLiveObjects("q", {}, &credentials, response);
    EXPECT_EQ(response.statusCode, status) << result;
  }
  // A failure appends nothing and releases nothing, even with a list.
  plugin.script.liveGivesList = true;
  plugin.script.liveObjects = {Live("a", {})};
  plugin.script.liveResult = 7;
  plugin.calls.clear();
  agentservice__GetLiveObjectsResponse response;
  helper->GetLiveObjects("q", {}, &credentials, response);
  EXPECT_TRUE(response.liveObjects.empty());
  EXPECT_FALSE(plugin.Called("ReleaseLiveObjects"));
}

TEST_F(PluginAPIHelperTest, ConfigurationServiceOfTheGlobalConfiguration) {
  // No ScriptedPlugin is set up here; the configuration service is built from the global
  // configuration.
  auto helper = PluginAPIHelper::Create(DataSourceType::SQL_2012, &info);
  ASSERT_NE(helper, nullptr);
  std::shared_ptr<CfgServiceAgentImpl> config = helper->CreateCfgService();
  ASSERT_NE(config, nullptr);
  std::string text;
  // Key 101 gives the agent directory and key 15 is found in Global.tqc, but getString returns 0
  // for the password key 3502.
  EXPECT_EQ(config->getString(101, text), 1);
  EXPECT_EQ(text, dir.path() + "/");
  EXPECT_EQ(config->getString(15, text), 1);
  EXPECT_EQ(config->getString(3502, text), 0);
  // Pointer 12020 is available only after InitializeConfigService, and the null call after it
  // shows that a null service is accepted.
  helper->InitializeConfigService(config);
  void* pointer = nullptr;
  EXPECT_EQ(config->getPointer(12020, &pointer), 1);
  EXPECT_EQ(pointer, reinterpret_cast<void*>(0x5eed));
  helper->InitializeConfigService(nullptr);
  // Without a global configuration there is no service.
  std::remove((dir / "Global.tqc").c_str());
  EXPECT_EQ(helper->CreateCfgService(), nullptr);
}

TEST_F(PluginAPIHelperTest, PasswordsReachNoTraceNoMessageNoCallRecord) {
  std::string traced;
  csl::QVTrace::EnableAll(true);
  auto previous = csl::QVTrace::SetSink([&](csl::TraceCategory, const std::string& line) { traced += line + "\n"; });
  messagetest::RecordingLogger logger;
  ScriptedPlugin vsphere("VSPHERE");
  ScriptedPlugin volume("VOLUMEIMAGE");
  WriteJob("nightly", {{12030, "svc"}}, {{12040, kJobPassword}});
  WriteJob("windows", {{3491, "u"}}, {{3492, kJobPassword}});
  vsphere.script.liveObjects = {Live("a", {})};
  // Every helper request runs against both plug-ins for three jobs, one of which has no job file,
  // with all trace categories on and a sink that collects every line.
  for (const char* job : {"nightly:1", "windows:2", "absent:3"}) {
    // The pw pair adds a further custom value to the context beside the job id.
    credentials.customInfo = {PairListObject({{"JobId", job}, {"pw", "x"}})};
    Verify(DataSourceType::VOLUMEIMAGE);
    Verify(DataSourceType::VSPHERE);
    std::string value;
    PluginAPIHelper::Create(DataSourceType::VSPHERE, &info)->GetExtendedAgentConfiguration("p", value, credentials);
    agentservice__GetLiveObjectsResponse response;
    PluginAPIHelper::Create(DataSourceType::VSPHERE, &info)->GetLiveObjects("q", {}, &credentials, response);
    // From the second round on, vSphere verification returns 13, so the -256 failure path is
    // traced as well.
    vsphere.script.verifyResult = 13;
  }
  // The previous sink is restored before asserting, so a failed expectation does not leave this
  // lambda installed over a dead string.
  csl::QVTrace::SetSink(previous);
  csl::QVTrace::EnableAll(false);
  // A non-empty trace shows that the sink was reached, so the absence checks below have text to
  // search.
  EXPECT_FALSE(traced.empty());
  for (const std::string& secret : {std::string(kPassword), std::string(kJobPassword)}) {
    EXPECT_EQ(traced.find(secret), std::string::npos);
    EXPECT_EQ(logger.All().find(secret), std::string::npos);
    EXPECT_EQ(vsphere.Record().find(secret), std::string::npos);
    EXPECT_EQ(volume.Record().find(secret), std::string::npos);
  }
  // The global configuration's password reached the plug-in only as a
  // protected value.
  EXPECT_EQ(vsphere.seen.protected3502, kPassword);
  EXPECT_FALSE(vsphere.seen.plain3502);
}

TEST(CredentialConsumerHelper, ConsumerOfEachCode) {
  const zoze::CredentialConsumerHelper& helper = zoze::CredentialConsumerHelper::Instance();
  EXPECT_EQ(&helper, &zoze::CredentialConsumerHelper::Instance());
  for (int code = 0; code <= 32; ++code) {
    // Codes 0 and 1 give 0, 3 gives 2, 16 gives 8, and every other code up to 32 gives 11.
    const int want = code <= 1 ? 0 : code == 3 ? 2 : code == 16 ? 8 : 11;
    EXPECT_EQ(helper.code2value(static_cast<Plugins::PluginCode>(code)), want) << code;
  }
}

}  // namespace
