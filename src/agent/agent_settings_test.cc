// The agent-wide settings over global configurations written through the
// keyed file in a temporary data directory.
#include "agent/agent_settings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "agent/agent_info.h"
#include "agent/global_config_test.h"
#include "agent/vault_slots.h"
#include "agentbase/code_of_test.h"
#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/client/filefaults.h"
#include "platform/client/isotime.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/plugins/codes.h"
#include "schema/data_stream.h"

namespace {

using namespace zoze::agent_settings;
using Config = agentdata__AgentConfiguration;
using agentbasetest::CodeOf;

// The slot names written into the plug-in name keys come from the plug-in name table, so the
// loaded ids, such as "ORACLE" for the first and "VSPHERE" for the second, must come from that
// table.
const std::string kOracle = Plugins::plugin_names[Plugins::PLUGIN_ORACLE];
const std::string kVSphere = Plugins::plugin_names[Plugins::PLUGIN_VSPHERE];

// Parses the object's XML text back into a pair list, starting from the list's soap defaults, and
// returns its field/value pairs in stored order. When asked, it also reports the list's foolDotNet
// flag, so tests can check how the settings code marks the lists it builds.
std::vector<agentdata__Pair> Pairs(const agentdata__CustomObject& object, bool* foolDotNet = nullptr) {
  vazurar_notificationProxy ctx;
  agentdata__PairList list;
  list.soap_default(&ctx);
  std::istringstream in(object.xmlObject);
  in >> list;
  if (foolDotNet != nullptr) *foolDotNet = list.foolDotNet;
  std::vector<agentdata__Pair> pairs;
  for (const agentdata__Pair& p : list.entries) pairs.emplace_back(p.field, p.value);
  return pairs;
}

// Does the reverse of Pairs: it serializes the given pairs as a pair list and wraps the text as a
// custom object of the PairList type. It lets a test hand save the same shape of object that load
// produces.
agentdata__CustomObject PairObject(const std::vector<agentdata__Pair>& pairs) {
  vazurar_notificationProxy ctx;
  agentdata__PairList list;
  list.soap_default(&ctx);
  for (const agentdata__Pair& p : pairs) list.entries.emplace_back(p.field, p.value);
  std::ostringstream out;
  out << list;
  return agentdata__CustomObject(CustomObjectTypes::PairList, out.str());
}

// Each test gets its own temporary data directory. SetUp points the keyed file there so stored
// passwords stay inside it. TearDown clears that path and the clock override so neither leaks into
// the next test.
class AgentSettings : public ::testing::Test {
 protected:
  void SetUp() override { TaskDataKeyFile::SetPath(dir_ / "keys/taskdata.key"); }
  void TearDown() override {
    TaskDataKeyFile::SetPath("");
    agent_clock::SetNow(std::nullopt);
  }

  // bytes returns the raw file content. Tests compare it before and after a refused or failed save
  // to show that nothing was written.
  std::string global() const { return dir_ / "Global.tqc"; }
  std::string bytes() const { return clienttest::ReadFile(global()); }

  // A global configuration with one setting outside every block, then what
  // fill adds.
  template <class F>
  void Write(F fill) {
    // Key 100 sits outside every settings block. The round-trip test checks that a save leaves it
    // as it was.
    VTaskData file(global(), true);
    file.SetString(100, "other setting");
    fill(file);
    // SaveToFile reports success as a positive value; zero or less fails the test at once.
    ASSERT_GT(file.SaveToFile(""), 0);
  }
  void Write() {
    Write([](VTaskData&) {});
  }
  // Changes the file as another writer would.
  template <class F>
  void Change(F change) {
    // Reloads, edits and saves between a Loaded and a save to act as a concurrent writer. This is
    // what the signature tests rely on.
    VTaskData file = Reload();
    change(file);
    ASSERT_GT(file.SaveToFile(""), 0);
  }
  VTaskData Reload() const { return agenttest::Reload(global()); }
  std::string Stored(int key) const { return agenttest::Stored(global(), key); }
  // The -99 start value stays when the key is missing or not numeric, so an absent key never
  // passes for a real stored number.
  int32_t StoredNumber(int key) const {
    int32_t value = -99;
    Reload().GetNumeric(key, &value);
    return value;
  }
  // Binds the configuration to host_, so load reads the temporary directory's global file. With
  // withPasswords false, stored passwords load as empty strings.
  Config Loaded(bool withPasswords = false) {
    Config c;
    c.AgentInfo(&host_);
    c.load(withPasswords);
    return c;
  }

  clienttest::TempDir dir_;
  // Must stay declared after dir_, because members initialize in declaration order and this one
  // reads dir_.path().
  zoze::AgentInfo host_{dir_.path() + "/", nullptr};
};

// Even with no mail keys, the notification gets one pair list holding the default port "25" and
// MAILONERROR "False".
TEST_F(AgentSettings, EmptyConfigurationLoadsTheDefaults) {
  Write();
  Config c = Loaded();
  EXPECT_TRUE(c.retentions.empty());
  EXPECT_TRUE(c.plugins.empty());
  EXPECT_FALSE(c.notification.mailOnSuccess);
  EXPECT_FALSE(c.notification.mailOnFailure);
  ASSERT_EQ(c.notification.customInfo.size(), 1u);
  const std::vector<agentdata__Pair> mail = Pairs(c.notification.customInfo[0]);
  EXPECT_EQ(mail, (std::vector<agentdata__Pair>{{"PORT", "25"}, {"MAILONERROR", "False"}}));
  EXPECT_TRUE(c.bandwidthThrottling.disabled);
  EXPECT_EQ(c.bandwidthThrottling.daysOfWeek, "0000000");
  EXPECT_TRUE(c.autoUpgradeSettings.autoUpgrade);
  EXPECT_FALSE(c.verifyBackupEnabled);
  EXPECT_TRUE(c.customInfo.empty());
  EXPECT_FALSE(c.Signature().empty());
}

// Every member of the key table saves and loads back equal, and the saved
// file carries the header of the save's time.
TEST_F(AgentSettings, TableMembersRoundTripAndTheHeaderIsWritten) {
  Write();
  // The multiplication is done in int64_t so the fixed instant cannot overflow; zoze::now() then
  // returns it for both the save and the expected header.
  agent_clock::SetNow(int64_t{1700000000} * 1000000);
  Config c = Loaded();
  // A non-empty name matters: MailAndLockManagerRules shows that an empty name removes the lock
  // manager key instead of storing it.
  c.fileLockManager.name = "manager";
  // Values no default has: the key's number, or the flag it is not absent.
  for (int n = 0; n < kKeyCount; ++n) {
    // For each table entry, Visit hands the lambda the member it maps. A string member of key 500
    // would get "text 500", a numeric one 501, and a bool the opposite of its absent flag.
    Visit(kKeys[n], c, [&](auto& member) {
      using T = std::decay_t<decltype(member)>;
      if constexpr (std::is_same_v<T, std::string>)
        member = "text " + std::to_string(kKeys[n].key);
      else if constexpr (std::is_same_v<T, bool>)
        member = !kKeys[n].absentFlag;
      else
        member = static_cast<T>(kKeys[n].key + 1);
    });
  }
  // These members are set after the table loop and checked one by one after reload.
  c.notification.recipients = {"a@example.com", "b@example.com"};
  c.fileLockManager.cacheFileLocationValue = FileLockManagerCacheLocation::DEFAULT_DIRECTORY;
  c.fileLockManager.abortOptionsValue = FileLockManagerAbortAction::LOG_AND_ABORT;
  c.bandwidthThrottling.daysOfWeek = "0110010";
  ASSERT_EQ(c.save(), 0);

  Config back = Loaded();
  for (int n = 0; n < kKeyCount; ++n) {
    // The generic lambdas are instantiated for every member type pair, so the if constexpr guard
    // keeps mismatched types from being compared; for a single entry both visits reach the same
    // member type.
    Visit(kKeys[n], c, [&](auto& want) {
      Visit(kKeys[n], back, [&](auto& got) {
        if constexpr (std::is_same_v<decltype(want), decltype(got)>) {
          EXPECT_EQ(got, want) << kKeys[n].key;
        }
      });
    });
  }
  EXPECT_EQ(back.notification.recipients, c.notification.recipients);
  EXPECT_EQ(back.fileLockManager.name, "manager");
  EXPECT_EQ(back.fileLockManager.cacheFileLocationValue, FileLockManagerCacheLocation::DEFAULT_DIRECTORY);
  EXPECT_EQ(back.fileLockManager.abortOptionsValue, FileLockManagerAbortAction::LOG_AND_ABORT);
  // The abort action is stored as text, and LOG_AND_ABORT is written as "Log And Halt".
  EXPECT_EQ(Stored(kLockManagerAbortOptions), "Log And Halt");
  EXPECT_EQ(back.bandwidthThrottling.daysOfWeek, "0110010");
  EXPECT_EQ(Stored(100), "other setting");

  VTaskData file = Reload();
  EXPECT_EQ(file.GetVersion(), 920);
  EXPECT_EQ(file.GetVersionText(), "9.41.1020");
  EXPECT_EQ(back.local.buildVersion, "9.41.1020");
  // The header's modified time uses the overridden clock, so it matches the time of the save
  // exactly.
  const std::string time = zoze::to_str(zoze::now(), false);
  EXPECT_EQ(file.GetComment(), "// Global.tqc generated by VAZurar 9.41.1020\r\n// Last modified: " + time +
                                   "\r\n// Global configuration.\r\n// ** Do NOT manually edit this file. ***\r\n\r\n");
}

TEST_F(AgentSettings, RetentionSlots) {
  // Slot 3 has a name but no id key, so it loads with its slot number "3" as id; once key
  // kRetentionId+3 is set, the stored 42 wins.
  Write([](VTaskData& f) { f.SetString(kRetentionName + 3, "weekly"); });
  {
    Config c = Loaded();
    ASSERT_EQ(c.retentions.size(), 1u);
    EXPECT_EQ(c.retentions[0].id, "3");
    EXPECT_EQ(c.retentions[0].name, "weekly");
  }
  Change([](VTaskData& f) { f.SetNumeric(kRetentionId + 3, 42); });
  Config c = Loaded();
  ASSERT_EQ(c.retentions.size(), 1u);
  EXPECT_EQ(c.retentions[0].id, "42");
  c.retentions[0].onlineDays = 7;
  // An empty name keeps its slot number unused; "-1" takes a free id.
  agentdata__RetentionSettings unnamed;
  unnamed.id = "9";
  agentdata__RetentionSettings fresh;
  fresh.name = "daily";
  fresh.id = "-1";
  c.retentions.push_back(unnamed);
  c.retentions.push_back(fresh);
  ASSERT_EQ(c.save(), 0);

  // Save packs retentions from slot 0: weekly goes to slot 0 with id 42, the unnamed entry writes
  // nothing in slot 1, and daily takes slot 2 with stored id 0. Slot 3's old keys are removed.
  VTaskData file = Reload();
  EXPECT_EQ(Stored(kRetentionName + 0), "weekly");
  EXPECT_EQ(StoredNumber(kRetentionOnlineDays + 0), 7);
  EXPECT_EQ(StoredNumber(kRetentionId + 0), 42);
  EXPECT_FALSE(file.HasKey(kRetentionName + 1));
  EXPECT_FALSE(file.HasKey(kRetentionId + 1));
  EXPECT_FALSE(file.HasKey(kRetentionName + 3));
  EXPECT_FALSE(file.HasKey(kRetentionId + 3));
  EXPECT_EQ(Stored(kRetentionName + 2), "daily");
  EXPECT_EQ(StoredNumber(kRetentionId + 2), 0);

  Config back = Loaded();
  // Matching ignores case but needs the whole name, and a default configuration with no retentions
  // accepts no name.
  EXPECT_TRUE(back.validRetention("DAILY"));
  EXPECT_TRUE(back.validRetention("Weekly"));
  EXPECT_FALSE(back.validRetention("week"));
  EXPECT_FALSE(Config().validRetention("daily"));
}

// Eleven retentions exceed the limit. Save throws BAD_PARAMETER_VALUE with the count "11" as
// argument before touching the file.
TEST_F(AgentSettings, MoreThanTenRetentionsAreRefusedBeforeAnyWrite) {
  Write();
  Config c = Loaded();
  for (int k = 0; k < 11; ++k) {
    c.retentions.emplace_back();
    c.retentions.back().name = "r" + std::to_string(k);
    c.retentions.back().id = std::to_string(k);
  }
  const std::string before = bytes();
  std::string argument;
  EXPECT_EQ(CodeOf([&] { c.save(); }, &argument), -Status::BAD_PARAMETER_VALUE);
  EXPECT_EQ(argument, "11");
  EXPECT_EQ(bytes(), before);
}

TEST_F(AgentSettings, PluginSlots) {
  Write([](VTaskData& f) {
    f.SetString(kPluginName + 2, kOracle);
    f.SetString(kPluginUsername + 2, "stays");
    f.SetString(kPluginName + 5, kVSphere);
    f.SetString(kPluginUsername + 5, "vuser");
    f.SetPassword(kPluginPassword + 5, "vsecret", true, 9);
    f.SetString(kVSphereAuthServer, "auth.example");
    f.SetBool(kVSphereEnableCbt, true);
    f.SetString(kVSphereVerifyHost, "host-1");
  });
  // The Oracle slot's username is not loaded into credentials. The vSphere slot gets its password,
  // because passwords are requested here.
  Config c = Loaded(true);
  ASSERT_EQ(c.plugins.size(), 2u);
  const agentdata__PluginSettings& oracle = c.plugins[0];
  EXPECT_EQ(oracle.id, "ORACLE");
  EXPECT_EQ(oracle.credentials.username, "");
  EXPECT_TRUE(oracle.customInfo.empty());
  agentdata__PluginSettings& vsphere = c.plugins[1];
  EXPECT_EQ(vsphere.id, "VSPHERE");
  EXPECT_EQ(vsphere.credentials.username, "vuser");
  EXPECT_EQ(vsphere.credentials.password, "vsecret");
  EXPECT_EQ(vsphere.credentials.consumerValue, CredentialConsumer::VSPHERE);
  ASSERT_EQ(vsphere.customInfo.size(), 1u);
  // The vSphere pair list comes from the vSphere keys. IsvCenterConnection is "true" with no key
  // behind it, and the missing datastore key loads as an empty value.
  EXPECT_EQ(Pairs(vsphere.customInfo[0]), (std::vector<agentdata__Pair>{{"AUTHENTICATION_SERVER_ADDRESS", "auth.example"},
                                                                        {"ENABLE_CBT", "true"},
                                                                        {"IsvCenterConnection", "true"},
                                                                        {"DatastoreForBackupVerification", ""},
                                                                        {"HostForBackupVerification", "host-1"}}));
  EXPECT_TRUE(Loaded(false).plugins[1].credentials.password.empty());

  // Retry timeout reaches slot 2, but the changed Oracle username does not: the stored "stays" is
  // kept.
  c.plugins[0].retryTimeout = 30;
  c.plugins[0].credentials.username = "ignored";
  c.verifyBackupEnabled = true;
  // A plug-in without a slot is skipped, never written into another's.
  agentdata__PluginSettings orphan;
  orphan.id = "EXCH";
  orphan.credentials.username = "elsewhere";
  c.plugins.push_back(orphan);
  ASSERT_EQ(c.save(), 0);

  VTaskData file = Reload();
  EXPECT_EQ(StoredNumber(kPluginRetryTimeout + 2), 30);
  EXPECT_EQ(Stored(kPluginUsername + 2), "stays");
  EXPECT_EQ(Stored(kPluginDescriptor + 2), kOracle);
  EXPECT_EQ(Stored(kVSphereAuthServer), "auth.example");
  EXPECT_TRUE(file.HasKey(kVSphereEnableCbt));
  EXPECT_TRUE(file.HasKey(kVSphereVerifyDatastore));
  EXPECT_EQ(Stored(kVSphereVerifyHost), "host-1");
  EXPECT_TRUE(file.HasKey(kVerifyBackupEnabled));
  EXPECT_TRUE(Loaded().verifyBackupEnabled);
  for (int i = 0; i < kSlots; ++i) {
    EXPECT_NE(Stored(kPluginUsername + i), "elsewhere") << i;
  }
  EXPECT_FALSE(file.HasKey(kPluginName + 0));

  // Availability follows the loaded plug-ins; BMR counts as available even for a default
  // configuration with none.
  EXPECT_TRUE(c.dataSourceAvailable(DataSourceType::VSPHERE));
  EXPECT_TRUE(c.dataSourceAvailable(DataSourceType::ORACLE));
  EXPECT_FALSE(c.dataSourceAvailable(DataSourceType::EVENT_LOGS));
  EXPECT_FALSE(c.dataSourceAvailable(DataSourceType::SQL_SERVER));
  EXPECT_TRUE(Config().dataSourceAvailable(DataSourceType::BMR));
  EXPECT_FALSE(Config().dataSourceAvailable(DataSourceType::VSPHERE));
}

// A short day set is padded with leading zeros, so "11" becomes "0000011" and "" becomes
// "0000000". A non-binary character or more than seven days throws invalid_argument before
// anything is written.
TEST_F(AgentSettings, DaysOfWeek) {
  Write();
  const struct {
    const char* days;
    const char* loaded;  // null: invalid argument
  } cases[] = {
      {"1010101", "1010101"}, {"11", "0000011"}, {"", "0000000"}, {"1111111", "1111111"},
      {"12", nullptr},        {"10101010", nullptr},
  };
  for (const auto& row : cases) {
    Config c = Loaded();
    c.bandwidthThrottling.daysOfWeek = row.days;
    const std::string before = bytes();
    if (row.loaded == nullptr) {
      EXPECT_THROW(c.save(), std::invalid_argument) << row.days;
      EXPECT_EQ(bytes(), before);
      continue;
    }
    ASSERT_EQ(c.save(), 0) << row.days;
    EXPECT_EQ(Loaded().bandwidthThrottling.daysOfWeek, row.loaded) << row.days;
  }
  // A day set the planner refuses takes no day.
  Change([](VTaskData& f) { f.SetString(kDaysOfWeek, "not a day set"); });
  // The whole file content is replaced with an unparsable day set, and loading falls back to no
  // day.
  EXPECT_EQ(Loaded().bandwidthThrottling.daysOfWeek, "0000000");
}

TEST_F(AgentSettings, MailAndLockManagerRules) {
  // Keys 703, 705 and 706 are set by number here and checked by number after the save.
  Write([](VTaskData& f) {
    f.SetString(kLockManagerName, "old");
    f.SetNumeric(703, 5);
    f.SetString(kLockManagerCacheLocation, "x");
    f.SetNumeric(705, 6);
    f.SetNumeric(706, 7);
    f.SetString(kLockManagerAbortOptions, "Log And Continue");
    f.SetPassword(kMailPassword, "mail secret", true, 9);
  });
  Config c = Loaded();
  EXPECT_TRUE(c.notification.credentials.password.empty());
  // An empty PORT is saved as "25", and MAILONERROR "yes" loads back as "True".
  c.notification.customInfo = {PairObject({{"PORT", ""}, {"MAILONERROR", "yes"}})};
  c.fileLockManager.name.clear();
  c.fileLockManager.cacheSize = 99;
  ASSERT_EQ(c.save(), 0);
  VTaskData file = Reload();
  EXPECT_EQ(Stored(kMailPort), "25");
  EXPECT_EQ(Loaded().notification.customInfo.size(), 1u);
  EXPECT_EQ(Pairs(Loaded().notification.customInfo[0])[1].value, "True");
  // Clearing the name removes only the name key. Keys 703 to 706 and the abort options keep their
  // values, and cacheSize 99 is not written over any of them.
  EXPECT_FALSE(file.HasKey(kLockManagerName));
  EXPECT_EQ(StoredNumber(703), 5);
  EXPECT_EQ(Stored(kLockManagerCacheLocation), "x");
  EXPECT_EQ(StoredNumber(705), 6);
  EXPECT_EQ(StoredNumber(706), 7);
  EXPECT_EQ(Stored(kLockManagerAbortOptions), "Log And Continue");
  // The password stays as it was unless changed.
  EXPECT_EQ(Loaded(true).notification.credentials.password, "mail secret");
}

// The pair lists the settings make for custom objects are marked as every
// such list is.
TEST_F(AgentSettings, PairListsAreMadeForCustomObjects) {
  // A console URL and a vSphere slot make sure that each of the three pair lists exists after
  // load.
  Write([](VTaskData& f) {
    f.SetString(kPluginName + 5, kVSphere);
    f.SetString(kConsoleUrl, "https://console.example");
  });
  const Config c = Loaded();
  ASSERT_EQ(c.plugins.size(), 1u);
  const struct {
    const char* what;
    const std::vector<agentdata__CustomObject>& objects;
  } lists[] = {
      {"notification", c.notification.customInfo},
      {"console URL", c.customInfo},
      {"vSphere plug-in", c.plugins[0].customInfo},
  };
  // Each list must hold exactly one object with at least one pair, and its foolDotNet flag must be
  // set.
  for (const auto& l : lists) {
    SCOPED_TRACE(l.what);
    ASSERT_EQ(l.objects.size(), 1u);
    bool foolDotNet = false;
    EXPECT_FALSE(Pairs(l.objects[0], &foolDotNet).empty());
    EXPECT_TRUE(foolDotNet) << l.objects[0].xmlObject;
  }
}

TEST_F(AgentSettings, ConsoleUrlWithEscapedBytesRoundTrips) {
  Write();
  // The stored text must contain no quote, comma, CR or LF, yet the URL must load back byte for
  // byte.
  const std::string url = "https://h/a^b\"c,d\r\ne";
  Config c = Loaded();
  c.customInfo.push_back(PairObject({{"ApplianceManagementConsoleURL", url}}));
  ASSERT_EQ(c.save(), 0);
  EXPECT_EQ(Stored(kConsoleUrl).find_first_of("\",\r\n"), std::string::npos);
  Config back = Loaded();
  ASSERT_EQ(back.customInfo.size(), 1u);
  EXPECT_EQ(Pairs(back.customInfo[0]), (std::vector<agentdata__Pair>{{"ApplianceManagementConsoleURL", url}}));
}

TEST_F(AgentSettings, SignatureGuardsEverythingButTheVaultBlock) {
  Write();
  Config c = Loaded();
  // Another writer changing the vault block does not block the save. The second save also passes,
  // and the vault value survives both.
  Change([](VTaskData& f) { f.SetString(zoze::vault_slots::kVaultComputerId + 4, "V4"); });
  ASSERT_EQ(c.save(), 0);
  ASSERT_EQ(c.save(), 0);
  EXPECT_EQ(Stored(zoze::vault_slots::kVaultComputerId + 4), "V4");

  // Key 601 lies outside the vault block, so the changed file no longer matches the loaded
  // signature. Save then throws SIGNATURE_MISMATCH and leaves the bytes as they were.
  Change([](VTaskData& f) { f.SetString(601, "mail.example"); });
  c.servicePriority = 3;
  const std::string before = bytes();
  EXPECT_EQ(CodeOf([&] { c.save(); }), -Status::SIGNATURE_MISMATCH);
  EXPECT_EQ(bytes(), before);
}

TEST_F(AgentSettings, FailedWriteLeavesFileAndSignature) {
  Write([](VTaskData& f) {
    f.SetString(kPluginName + 0, kOracle);
    f.SetString(zoze::vault_slots::kVaultComputerId + 0, "V0");
  });
  Config c = Loaded();
  const std::string signature = c.Signature();
  const std::string before = bytes();
  c.servicePriority = 5;
  {
    // The disk-full fault lasts only within this scope. The failed save must keep both the file
    // and the stored signature, which is why the next save still passes the signature check.
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "Global.tqc");
    EXPECT_EQ(CodeOf([&] { c.save(); }), -Status::CANNOT_SAVE_AGENT_CONFIGURATION);
  }
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(c.Signature(), signature);
  // The registration tool's plug-in slots and the vaults survive a save.
  ASSERT_EQ(c.save(), 0);
  EXPECT_EQ(Stored(kPluginName + 0), kOracle);
  EXPECT_EQ(Stored(zoze::vault_slots::kVaultComputerId + 0), "V0");
}

TEST_F(AgentSettings, RegisteredPluginSlotsSurviveLoadAndSave) {
  // As the plug-in registration tool leaves it.
  clienttest::WriteFile(global(), clienttest::ReadFile(std::string(TESTDATA_DIR) + "/global_addonset.tqc"));
  const VTaskData before = Reload();
  Config c = Loaded(true);
  ASSERT_FALSE(c.plugins.empty());
  EXPECT_EQ(c.plugins[0].id, "EXCH");
  ASSERT_EQ(c.save(), 0);
  const VTaskData after = Reload();
  // Every key the tool wrote stays (descriptor and library names are
  // rewritten from the plug-in table); the slot names are never written.
  for (const auto& [key, item] : before.Items()) {
    // Only keys in the hundred after kPluginName are checked. key/10 compares groups of ten, so
    // every key sharing the tens group of the descriptor or library key is skipped.
    if (key < kPluginName || key >= kPluginName + 100) continue;
    if (key / 10 == kPluginDescriptor / 10 || key / 10 == kPluginLibrary / 10) continue;
    const auto is = after.Items().find(key);
    ASSERT_NE(is, after.Items().end()) << key;
    EXPECT_EQ(is->second.value, item.value) << key;
  }
  // A save must neither add nor remove any slot name key.
  for (int i = 0; i < kSlots; ++i) {
    EXPECT_EQ(after.HasKey(kPluginName + i), before.HasKey(kPluginName + i)) << i;
  }
}

// clear empties the build version and custom info but keeps the agent type.
TEST(AgentConfigurationLocal, ClearKeepsTheAgentType) {
  agentdata__AgentConfigurationLocal local;
  local.agentType = 4;
  local.buildVersion = "9.41.1020";
  local.customInfo.emplace_back(CustomObjectTypes::PairList, "<x/>");
  local.clear();
  EXPECT_EQ(local.agentType, 4);
  EXPECT_TRUE(local.buildVersion.empty());
  EXPECT_TRUE(local.customInfo.empty());
}

}  // namespace
