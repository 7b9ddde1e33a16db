// zoze::VaultConnection: the connection definition, connect against the
// simulated vault, features, pinning and the destructor.
#include "vaultconn/vault_connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "agentbase/exception.h"
#include "messages/recording_logger_test.h"
#include "platform/trace/trace_capture_test.h"
#include "platform/client/condef.h"
#include "platform/plugins/registry.h"
#include "platform/plugins/scripted_plugin_test.h"
#include "platform/vault/protocol.h"
#include "platform/vault/registration.h"
#include "vaultconn/vaultconn_test_support.h"

namespace {

using vaultconntest::kPassword;
using vaultconntest::kVaultId;
using vaultconntest::CodeOf;
using zoze::VaultConnection;

TEST(ConnectionDefinition, IsFilledFromTheSettings) {
  agentdata__VaultSettings s;
  s.account = "acme";
  s.username = "backup";
  s.password = "pw";
  s.vaultGuid = kVaultId;
  s.encryptionEnabled = false;  // not consulted
  // Twelve ports, 2546 to 2557; the checks below show only the first ten, 2546 to 2555, reach the
  // definition, and portCount says how many did.
  for (int p = 1; p <= 12; ++p) s.ports.push_back(2545 + p);
  s.networkAddresses = {"a", "b"};
  condef c;
  zoze::FillConnectionDefinition(s, c);
  EXPECT_EQ(condef::Get(c.nodename), "a; b");
  EXPECT_EQ(c.portCount, 10);
  EXPECT_EQ(c.ports[0], 2546);
  EXPECT_EQ(c.ports[9], 2555);
  EXPECT_EQ(condef::Get(c.protocol), "TCP");
  EXPECT_EQ(condef::Get(c.account), "acme");
  EXPECT_EQ(condef::Get(c.username), "backup");
  EXPECT_EQ(condef::Get(c.password), "pw");
  EXPECT_EQ(condef::Get(c.vmVaultIdString), kVaultId);
  // Encryption is expected on although encryptionEnabled is false, so the fill sets this flag
  // whatever the settings hold.
  EXPECT_EQ(c.useEncryption, 1);
  EXPECT_EQ(c.settings[0], 0);
  EXPECT_EQ(c.settings[1], 3);
  EXPECT_EQ(c.settings[2], 3);
  // Protocol, encryption, the three settings, session options and the retry pair are the same for
  // any input; only addresses, ports and credentials come from the settings.
  EXPECT_EQ(c.sessionOptions, 600000001);
  EXPECT_EQ(c.retryTotal, 3);
  EXPECT_EQ(c.retryWait, 3);
  EXPECT_GT(c.startTime, 0);
  // Every text field the settings have no value for is expected empty after a fill.
  for (const char* empty : {c.taskname, c.taskpath, c.protocol2, c.taskId, c.computerId, c.vaultId, c.computerId2,
                            c.computerId3}) {
    EXPECT_EQ(empty[0], '\0');
  }

  // Eighteen addresses of nine characters and one of two join to 200
  // characters: cut to 127.
  s.networkAddresses.assign(18, "10.0.0.10");
  // Eighteen addresses of nine characters make 162, eighteen separators of two make 36, and "ab"
  // makes 2: 200 in all, checked below.
  s.networkAddresses.push_back("ab");
  zoze::FillConnectionDefinition(s, c);
  std::string joined;
  for (const std::string& a : s.networkAddresses) joined += (joined.empty() ? "" : "; ") + a;
  ASSERT_EQ(joined.size(), 200u);
  // The cut falls at character 127 whatever the address boundaries, so the node name can end
  // partway through an address.
  EXPECT_EQ(condef::Get(c.nodename), joined.substr(0, 127));
  s.networkAddresses.clear();
  s.ports.clear();
  // The same condef is filled a third time, so a fill must clear what an earlier fill wrote: no
  // node name and a port count of zero.
  zoze::FillConnectionDefinition(s, c);
  EXPECT_EQ(condef::Get(c.nodename), "");
  EXPECT_EQ(c.portCount, 0);
}

// The tests below configure features, identity and faults on the fixture's vault_ and mostly call
// Serve() before connecting through agent_ and settings_.
class VaultConnect : public vaultconntest::VaultFixture {};

TEST_F(VaultConnect, OpensTheSessionAndReadsTheVault) {
  vault_->SetFeature("SupportTaskIpBinding", "1");
  vault_->SetFeature("DynamicProductList", "1");
  vault_->SetFeature("MaxTaskNameLength", "64");
  Serve();
  // Twelve ports: the session's definition holds the first ten.
  for (int p = 0; p < 11; ++p) settings_.ports.push_back(1);
  // Cleared here because connect is expected to set it once a session exists, as checked further
  // down.
  settings_.forceTls = false;
  settings_.networkAddresses.push_back("b");
  VaultConnection connection(agent_.get());
  connection.initialize(&settings_);
  // While recording is on, each definition passed to a session connect is kept, so the checks see
  // what vault selection asked for.
  vaultsession::testing::RecordConnects(true);
  connection.connect();
  auto connects = vaultsession::testing::ConnectCalls();
  vaultsession::testing::RecordConnects(false);
  // Vault selection tries the configured addresses on the first port, its
  // first attempt without retries.
  ASSERT_EQ(connects.size(), 1u);
  EXPECT_EQ(connects[0].nodename, "127.0.0.1; b");
  EXPECT_EQ(connects[0].portCount, 1);
  // Twelve ports were configured, yet selection used only the server's port.
  EXPECT_EQ(connects[0].ports, std::vector<int32_t>{server_->port()});
  EXPECT_EQ(connects[0].retryTotal, 0);
  EXPECT_EQ(connects[0].retryWait, 0);
  ASSERT_NE(connection.session(), nullptr);
  // State 4 is what a connectable vault reports; FailuresThrowWithoutASession restores it before
  // each case.
  EXPECT_EQ(connection.session()->state, 4);
  EXPECT_EQ(connection.vaultIdString(), kVaultId);
  EXPECT_EQ(connection.vaultVersion(), "9.41");
  EXPECT_TRUE(settings_.forceTls);
  EXPECT_FALSE(connection.taskBlocked());
  EXPECT_TRUE(connection.dynamicProductList());
  EXPECT_TRUE(connection.supportsTaskIpBinding());
  EXPECT_FALSE(connection.isCertificatePinningSupported());
  // After selection the session's definition is narrowed to the single address that answered, with
  // TLS and encryption on.
  const condef& c = connection.session()->connectionManager->GetVaultConnectionInfo();
  EXPECT_EQ(c.portCount, 1);
  EXPECT_EQ(c.useTls, 1);
  EXPECT_EQ(c.useEncryption, 1);
  EXPECT_EQ(condef::Get(c.nodename), "127.0.0.1");
  EXPECT_EQ(connection.vaultFeatures().at("MaxTaskNameLength"), "64");

  // The pre-existing pair must survive: features are appended after it, and in name order rather
  // than the order they were set.
  std::vector<agentdata__Pair> pairs(1, agentdata__Pair("kept", "x"));
  connection.getSupportedFeatures(pairs);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].field, "kept");
  EXPECT_EQ(pairs[1].field, "DynamicProductList");
  EXPECT_EQ(pairs[2].field, "MaxTaskNameLength");
  EXPECT_EQ(pairs[2].value, "64");
  EXPECT_EQ(pairs[3].field, "SupportTaskIpBinding");
  EXPECT_FALSE(pairs[3].localizeField);
  EXPECT_FALSE(pairs[3].localizeValue);
  // One connect costs exactly these four calls, in this order.
  EXPECT_EQ(Ops(), (std::vector<std::string>{"Login", "TimeConfig", "Assign", "Features"}));
}

// The configured vault names an alternate; once the configured vault cannot
// be reached, connect ends on the alternate that allows the task.
TEST_F(VaultConnect, UnreachablePreferredVaultGivesTheAlternate) {
  const char* alternateId = "99999999-8888-7777-6666-555555555555";
  clienttest::TempDir alternateState;
  vaultsim::Vault alternate(alternateState.path());
  alternate.SetIdentity(alternateId);
  alternate.SetLogin("acme", "backup", kPassword);
  alternate.SetCapabilities(vaultproto::kCapLvr);
  // The alternate reports itself not yet the target, so the first reconnect stays on the
  // configured vault.
  ASSERT_TRUE(alternate.ApplyLine("lvr-status 0 t", &error_));  // not yet the target
  vaultsim::VaultServer alternateServer(&alternate, vaultsim::KeyFiles::In(vaulttest::Keys()));
  ASSERT_TRUE(alternateServer.Start(0, &error_)) << error_;
  vault_->SetCapabilities(vaultproto::kCapLvr);
  ASSERT_TRUE(vault_->ApplyLine("alternate 127.0.0.1 " + std::to_string(alternateServer.port()), &error_));
  Serve();
  messagetest::RecordingLogger log;
  Reconnect();
  EXPECT_EQ(connection_->vaultIdString(), kVaultId);
  EXPECT_EQ(log.Count(7726), 1u);  // a target was chosen: the configured vault
  // Dropping the connection here lets its Logout reach the configured vault before that vault is
  // made unreachable.
  connection_.reset();

  // The configured vault refuses every connection; its server keeps the port
  // (a stopped server's port could be taken by another program meanwhile).
  vault_->AddFault({"connect", "unreachable", 0, ""});
  // Now the alternate accepts the task, so connect can end there.
  ASSERT_TRUE(alternate.ApplyLine("lvr-status 1 t", &error_));
  vaultsession::testing::RecordConnects(true);
  Reconnect();
  auto connects = vaultsession::testing::ConnectCalls();
  vaultsession::testing::RecordConnects(false);
  ASSERT_NE(connection_->session(), nullptr);
  EXPECT_EQ(connection_->session()->state, 4);
  EXPECT_EQ(connection_->vaultIdString(), alternateId);
  EXPECT_FALSE(connection_->taskBlocked());
  EXPECT_EQ(log.Count(7715), 1u);  // the configured vault could not be reached
  EXPECT_EQ(log.Count(7728), 1u);  // its alternates came from the cache
  // The configured vault once, then the alternate: processed, then connected
  // again as the target.
  ASSERT_EQ(connects.size(), 3u);
  EXPECT_EQ(connects[0].ports, std::vector<int32_t>{server_->port()});
  EXPECT_EQ(connects[1].ports, std::vector<int32_t>{alternateServer.port()});
  EXPECT_EQ(connects[2].ports, std::vector<int32_t>{alternateServer.port()});
  // The connection goes before the alternate's server stops, so its closing Logout still has a
  // server to reach.
  connection_.reset();
  alternateServer.Stop();
}

// The version word packs major, minor and patch into bytes; the text is "major.minor" with the
// patch digits appended, so 9, 4, 1 gives "9.41" and 10, 0, 0 gives "10.00".
TEST_F(VaultConnect, VersionTextOfTheVersionWord) {
  struct Case {
    uint32_t major, minor, patch;
    const char* text;
  } cases[] = {{9, 4, 1, "9.41"}, {7, 1, 2, "7.12"}, {10, 0, 0, "10.00"}};
  Serve();
  for (const Case& c : cases) {
    // For 9.4.1 this is 9<<16 | 4<<8 | 1 = 0x090401.
    vault_->SetIdentity(kVaultId, c.major << 16 | c.minor << 8 | c.patch);
    VaultConnection connection(agent_.get());
    connection.initialize(&settings_);
    connection.connect();
    EXPECT_EQ(connection.vaultVersion(), c.text);
    EXPECT_NO_THROW(connection.checkVaultVersion()) << c.text;
  }
  // Major version 5 still formats as "5.00", but checkVaultVersion refuses it with -811, the same
  // code a connection that never connected gets.
  vault_->SetIdentity(kVaultId, 5u << 16);
  VaultConnection old(agent_.get());
  old.initialize(&settings_);
  old.connect();
  EXPECT_EQ(old.vaultVersion(), "5.00");
  EXPECT_EQ(CodeOf([&] { old.checkVaultVersion(); }), -811);
  VaultConnection unconnected(agent_.get());
  EXPECT_EQ(CodeOf([&] { unconnected.checkVaultVersion(); }), -811);
}

// The feature value must be exactly "1": "true", "01" and "" neither enable pinning nor write the
// pin file.
TEST_F(VaultConnect, OnlyTheExactValueOnePinsTheKey) {
  Serve();
  const std::string pinFile = data_ / "PinnedVaultKeys";
  // "1" comes last, so no earlier iteration can find a pin file left by another.
  for (const char* value : {"true", "01", "", "1"}) {
    vault_->SetFeature("CertificatePinning", value);
    VaultConnection connection(agent_.get());
    connection.initialize(&settings_);
    connection.connect();
    EXPECT_EQ(connection.isCertificatePinningSupported(), std::string(value) == "1") << value;
    EXPECT_EQ(std::filesystem::exists(pinFile), std::string(value) == "1") << value;
  }
}

// A key is pinned under the vault id the login reports only when the
// settings confirm it (or name none, on a first contact).
TEST_F(VaultConnect, AKeyIsPinnedOnlyUnderAConfirmedVaultId) {
  vault_->SetFeature("CertificatePinning", "1");
  Serve();
  const std::string pinFile = data_ / "PinnedVaultKeys";
  const std::string falseId = "99999999-0000-0000-0000-000000000000";
  const struct {
    const char* what;
    std::string configured;
    std::string reported;  // "" : the vault's own id
    bool pinned;
  } cases[] = {
      {"the configured vault", kVaultId, "", true},
      {"another id reported", kVaultId, falseId, false},
      {"first contact", "", "", true},
      {"first contact, any id", "", falseId, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a pin file, so the check below sees only what this connect wrote.
    std::filesystem::remove(pinFile);
    vault_->ClearFaults();
    // The fault makes the login report c.reported instead of the vault's own id.
    if (!c.reported.empty()) vault_->AddFault({"Login", "vaultid", 0, c.reported});
    settings_.vaultGuid = c.configured;
    VaultConnection connection(agent_.get());
    connection.initialize(&settings_);
    connection.connect();
    EXPECT_EQ(connection.vaultIdString(), c.reported.empty() ? kVaultId : c.reported);
    EXPECT_EQ(std::filesystem::exists(pinFile), c.pinned);
  }
}

// After a failed Features query the connection falls back to one feature, a task-name limit of 8,
// and drops the vault's other features.
TEST_F(VaultConnect, FailedFeatureQueryLimitsTaskNames) {
  vault_->SetFeature("MaxTaskNameLength", "64");
  vault_->SetFeature("DynamicProductList", "1");
  Serve();
  VaultConnection connection(agent_.get());
  connection.initialize(&settings_);
  connection.connect();
  EXPECT_EQ(connection.vaultFeatures().at("MaxTaskNameLength"), "64");
  // A second connect closes the first session, then the query fails.
  vault_->AddFault({"Features", "drop", 2, ""});
  connection.connect();
  // The vault's 64 is replaced by the fallback 8 even though the first connect had read 64.
  EXPECT_EQ(connection.vaultFeatures().at("MaxTaskNameLength"), "8");
  EXPECT_EQ(Ops(), (std::vector<std::string>{"Login", "TimeConfig", "Assign", "Features", "Logout", "Login", "TimeConfig", "Assign",
                                              "Features"}));

  VaultConnection fresh(agent_.get());
  vault_->AddFault({"Features", "drop", 0, ""});
  fresh.initialize(&settings_);
  fresh.connect();
  EXPECT_FALSE(fresh.dynamicProductList());
  // Only the fallback entry is left; DynamicProductList, which the vault offers, is absent.
  EXPECT_EQ(fresh.vaultFeatures().size(), 1u);
  EXPECT_EQ(fresh.vaultFeatures().at("MaxTaskNameLength"), "8");
}

TEST_F(VaultConnect, FailuresThrowWithoutASession) {
  Serve();
  {
    // No settings: nothing reaches the vault, and destroying makes no call.
    VaultConnection connection(agent_.get());
    // Without initialize, connect throws -811 before contacting the vault, and no session is kept.
    EXPECT_EQ(CodeOf([&] { connection.connect(); }), -811);
    EXPECT_EQ(connection.session(), nullptr);
  }
  {
    VaultConnection untouched(agent_.get());
    untouched.initialize(&settings_);
  }
  // Neither the failed connect nor destroying an initialized but unconnected connection sent
  // anything to the vault.
  EXPECT_TRUE(vault_->Calls().empty());

  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> ops;
    bool forceTls;  // set once vault selection gave a session
  } cases[] = {
      // Usable for the LVR code, not for connect: the session is closed.
      {"state 16", [&] { vault_->ApplyLine("state 16", &error_); }, {"Login", "TimeConfig", "Assign", "Logout"}, true},
      // A busy vault is a failed connection: one more pass.
      {"refused login", [&] { vault_->AddFault({"Login", "refuse", 0, "-2"}); }, {"Login", "Login"}, false},
      {"wrong password", [&] { settings_.password = "wrong"; }, {"Login"}, false},
      {"nobody listening", [&] { settings_.ports = {1}; }, {}, false},
      {"client error as pointer", [&] { vaultsession::testing::ThrowOnCall(vaultproto::kFeatures, true); },
       {"Login", "TimeConfig", "Assign", "Logout"}, true},
      {"client error by value", [&] { vaultsession::testing::ThrowOnCall(vaultproto::kFeatures, false); },
       {"Login", "TimeConfig", "Assign", "Logout"}, true},
  };
  // Each case first restores state 4, clears faults and the client throw, and resets the settings,
  // so one case's arrangement cannot leak into the next.
  for (const Case& c : cases) {
    vault_->ClearFaults();
    vault_->ApplyLine("state 4", &error_);
    vaultsession::testing::ThrowOnCall(0, false);
    ResetSettings();
    c.arrange();
    // Cleared after arrange, so the check below shows only whether this connect set it.
    settings_.forceTls = false;
    // Only the calls made during this case are compared.
    size_t before = vault_->Calls().size();
    VaultConnection connection(agent_.get());
    connection.initialize(&settings_);
    // Every failure in the table leaves connect as -800, with no session and no vault id kept.
    EXPECT_EQ(CodeOf([&] { connection.connect(); }), -800) << c.what;
    EXPECT_EQ(connection.session(), nullptr) << c.what;
    EXPECT_EQ(connection.vaultIdString(), "") << c.what;
    EXPECT_EQ(settings_.forceTls, c.forceTls) << c.what;
    std::vector<std::string> ops;
    auto calls = vault_->Calls();
    for (size_t i = before; i < calls.size(); ++i) ops.push_back(calls[i].op);
    EXPECT_EQ(ops, c.ops) << c.what;
  }
}

// Destroying a connected connection logs out first; only then is the held browse terminated and
// handed back to the plug-in, leaving none outstanding.
TEST_F(VaultConnect, DestructorClosesTheSessionThenHandsTheBrowseBack) {
  Serve();
  pluginstest::ScriptedPlugin plugin("ConnTestPlugin");
  size_t before = 0;
  {
    VaultConnection connection(agent_.get());
    connection.initialize(&settings_);
    connection.connect();
    Plugins::IBrowse* browse = IPlugins::instance(false)->newBrowse("ConnTestPlugin");
    ASSERT_NE(browse, nullptr);
    // The registry finds the plug-in whatever the letter case of the name.
    connection.holdBrowseForTesting("conntestplugin", browse);
    // Earlier plug-in calls are dropped, so the record below holds only what the destructor did.
    plugin.calls.clear();
    before = vault_->Calls().size();
  }
  const std::vector<std::string> ops = Ops();
  EXPECT_EQ(std::vector<std::string>(ops.begin() + before, ops.end()), (std::vector<std::string>{"Logout"}));
  EXPECT_EQ(plugin.Record(), "terminate\ndeleteBrowse\n");
  EXPECT_EQ(plugin.browsesOut, 0);
}

TEST_F(VaultConnect, TaskBoundAddressComesFromTheVault) {
  vault_->AddTask(vaultconntest::kCid, "t2", "Weekly");
  // Only t3 carries a bound address; t2 is added without one and must give "".
  vault_->ApplyLine(std::string("task ") + vaultconntest::kCid + " t3 Bound bound=10.1.2.3", &error_);
  Serve();
  VaultConnection connection(agent_.get());
  connection.initialize(&settings_);
  connection.connect();
  EXPECT_EQ(connection.getTaskBoundAddress(vaultconntest::kCid, "t3"), "10.1.2.3");
  EXPECT_EQ(connection.getTaskBoundAddress(vaultconntest::kCid, "t2"), "");
}

// Without settings the call throws -811; with settings but no usable global configuration it
// throws -15, and the password is left as entered.
TEST_F(VaultConnect, PasswordRefreshFromTheGlobalConfiguration) {
  VaultConnection connection(agent_.get());
  // No settings, then no global configuration.
  EXPECT_EQ(CodeOf([&] { connection.getPasswordFromGlobalConfiguration(); }), -811);
  settings_.vaultComputerId = vaultconntest::kCid;
  settings_.password = "entered";
  connection.initialize(&settings_);
  EXPECT_EQ(CodeOf([&] { connection.getPasswordFromGlobalConfiguration(); }), -15);
  EXPECT_EQ(settings_.password, "entered");
  {
    // A host's environment may answer without one (null): the same answer.
    struct NullGlobalHost : zoze::AgentInfo {
      using zoze::AgentInfo::AgentInfo;
      // A host returning null for the global configuration gets the same -15 as a missing
      // configuration file.
      VTaskData* getGlobalConfig() override { return nullptr; }
    } host(agent_->getAgentDataDir(), nullptr);
    VaultConnection hosted(&host);
    hosted.initialize(&settings_);
    EXPECT_EQ(CodeOf([&] { hosted.getPasswordFromGlobalConfiguration(); }), -15);
    EXPECT_EQ(settings_.password, "entered");
  }

  VTaskData global(agent_->globalConfigFile(), true);
  // Two computer ids, each saved with its own password; the cases pick the password by
  // settings_.vaultComputerId.
  global.SetString(10312, vaultconntest::kCid, true);
  global.SetPassword(10082, "stored", true, 9);
  global.SetString(10310, "c-other", true);
  global.SetPassword(10080, "other", true, 9);
  ASSERT_GT(global.SaveToFile(), 0);
  struct Case {
    const char* computerId;
    bool changed;
    const char* password;
  } cases[] = {
      {vaultconntest::kCid, false, "stored"},
      {vaultconntest::kCid, true, "entered"},   // the caller's new password stays
      {"c-unknown", false, "entered"},
  };
  // The stored password replaces the entered one only for a known computer id whose password was
  // not changed by the caller.
  for (const Case& c : cases) {
    settings_.vaultComputerId = c.computerId;
    settings_.passwordChanged = c.changed;
    settings_.password = "entered";
    connection.getPasswordFromGlobalConfiguration();
    EXPECT_EQ(settings_.password, c.password) << c.computerId << " " << c.changed;
  }
}

TEST_F(VaultConnect, PasswordReachesNoTraceOrMessage) {
  Serve();
  VTaskData global(agent_->globalConfigFile(), true);
  global.SetString(10310, vaultconntest::kCid, true);
  global.SetPassword(10080, kPassword, true, 9);
  ASSERT_GT(global.SaveToFile(), 0);
  tracetest::TraceCapture trace;
  // All trace categories are on, so any line that carried the password would be captured and
  // caught by the loop below.
  csl::QVTrace::EnableAll(true);
  messagetest::RecordingLogger log;
  {
    VaultConnection connection(agent_.get());
    connection.initialize(&settings_);
    settings_.password.clear();
    connection.getPasswordFromGlobalConfiguration();
    ASSERT_EQ(settings_.password, kPassword);
    connection.connect();
    VTaskData global;
    EXPECT_TRUE(connection.SetVaultServerSlot(global, 0, vaultconntest::kCid, ""));
    // The fault makes registration answer -2, which registerComputer turns into -823; its path is
    // checked for leaks too.
    vault_->AddFault({"RegisterComputer", "answer", 0, "-2"});
    EXPECT_EQ(CodeOf([&] {
                connection.registerComputer(boost::none, boost::none, boost::none, std::string("text"), boost::none,
                                            boost::none);
              }),
              -823);
  }
  // A dropped Features query plus a client throw drive connect through its failure path, which
  // must not expose the password either.
  vault_->AddFault({"Features", "drop", 0, ""});
  vaultsession::testing::ThrowOnCall(vaultproto::kFeatures, true);
  {
    VaultConnection failing(agent_.get());
    failing.initialize(&settings_);
    EXPECT_EQ(CodeOf([&] { failing.connect(); }), -800);
  }
  EXPECT_FALSE(trace.lines.empty());
  // The failures above are expected to log message 10359 exactly once.
  EXPECT_EQ(log.Count(10359), 1u);
  for (const auto& [category, line] : trace.lines) {
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  }
  EXPECT_EQ(log.All().find(kPassword), std::string::npos) << log.All();
}

}  // namespace
