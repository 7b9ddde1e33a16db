// agentdata__AgentConfiguration: the agent-wide settings kept under numbered
// keys of the global configuration. Both directions work on a copy of the
// file; the vault block is left out of the signature, so a vault change by
// another writer between load and save does not refuse the save. Passwords
// are never traced.
#include "agent/agent_settings.h"

#include <algorithm>
#include <cstdio>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "agent/agent_info.h"
#include "agent/plugin_api_helper.h"
#include "agent/vault_slots.h"
#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/ccl/signature.h"
#include "platform/client/planner.h"
#include "platform/client/prs_escape.h"
#include "platform/client/retention_ids.h"
#include "platform/client/taskdata.h"
#include "platform/plugins/codes.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "schema/data_stream.h"
#include "vault/data_sources.h"
#include "vault/paramlist.h"

using namespace zoze::agent_settings;
using Config = agentdata__AgentConfiguration;

namespace zoze::agent_settings {

// Makes a captureless lambda that returns the address of the named member of a Config at any
// depth, so one table reaches them all.
#define MEMBER(expr) [](Config& c) -> void* { return &c.expr; }
// The table drives the generic part of load and save. Each entry ties a file key to a member with
// its kind and write rule. Entries ruled kWithLockManager are read by every load but written only
// when the lock manager has a name.
const Key kKeys[] = {
    {601, Key::kText, Key::kAlways, false, MEMBER(notification.mailServerAddress)},
    {603, Key::kBool, Key::kAlways, false, MEMBER(notification.mailOnSuccess)},
    {604, Key::kBool, Key::kAlways, false, MEMBER(notification.mailOnFailure)},
    {605, Key::kText, Key::kAlways, false, MEMBER(notification.fromAddress)},
    {606, Key::kText, Key::kAlways, false, MEMBER(notification.credentials.username)},
    {608, Key::kText, Key::kAlways, false, MEMBER(notification.credentials.domain)},
    {703, Key::kNumber, Key::kWithLockManager, false, MEMBER(fileLockManager.cacheSize)},
    {705, Key::kNumber, Key::kWithLockManager, false, MEMBER(fileLockManager.quiescentWaitPeriod)},
    {706, Key::kNumber, Key::kWithLockManager, false, MEMBER(fileLockManager.activityTimeout)},
    {802, Key::kBool, Key::kAlways, false, MEMBER(agentBehavior.restartMissedJobs)},
    {901, Key::kUnsigned, Key::kAlways, false, MEMBER(agentBehavior.networkDetectionInterval)},
    {902, Key::kBool, Key::kAlways, false, MEMBER(agentBehavior.useBackupController)},
    {903, Key::kBool, Key::kAlways, false, MEMBER(agentBehavior.promptRestartMissedJobs)},
    {904, Key::kBool, Key::kAlways, false, MEMBER(agentBehavior.promptRestartFailedJobs)},
    {905, Key::kBool, Key::kAlways, false, MEMBER(agentBehavior.preventSleep)},
    {906, Key::kBool, Key::kAlways, false, MEMBER(agentBehavior.preventShutdown)},
    {907, Key::kBool, Key::kAlways, false, MEMBER(agentBehavior.promptPreventShutdown)},
    {908, Key::kBool, Key::kAlways, false, MEMBER(agentBehavior.promptForBackupOnShutdown)},
    {231, Key::kBool, Key::kAlways, true, MEMBER(bandwidthThrottling.disabled)},
    {232, Key::kNumber, Key::kAlways, false, MEMBER(bandwidthThrottling.maxBandwidth)},
    {233, Key::kText, Key::kAlways, false, MEMBER(bandwidthThrottling.startTime)},
    {234, Key::kText, Key::kAlways, false, MEMBER(bandwidthThrottling.endTime)},
    {9801, Key::kBool, Key::kAlways, true, MEMBER(autoUpgradeSettings.autoUpgrade)},
    {107, Key::kNumber, Key::kAlways, false, MEMBER(servicePriority)},
};
#undef MEMBER
// Derived from the array, so the count follows edits to the table.
const int kKeyCount = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);

}  // namespace zoze::agent_settings

namespace {

[[noreturn]] void Throw(int code) { throw QVTRACE_THROW(zoze::VAZurarException(code)); }

// Overwrites a secret before its memory goes back.
void Wipe(std::string& secret) {
  // Zeroes the characters before clear, because clear alone leaves them in the buffer.
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

// The read's result is not checked, and value starts empty.
std::string Text(const VTaskData& file, int key) {
  std::string value;
  file.GetString(key, &value);
  return value;
}

// The read's result is not checked, and value starts at 0.
int32_t Number(const VTaskData& file, int key) {
  int32_t value = 0;
  file.GetNumeric(key, &value);
  return value;
}

// absent is both the starting value and the default passed to GetBool.
bool Flag(const VTaskData& file, int key, bool absent) {
  bool value = absent;
  file.GetBool(key, &value, absent);
  return value;
}

// Plug-ins whose slots carry username, domain, profile and password keys.
bool HasCredentials(Plugins::PluginCode code) {
  return code == Plugins::PLUGIN_EXCH || code == Plugins::PLUGIN_EXCHMAPI || code == Plugins::PLUGIN_VSPHERE;
}

// A pair list as the text of a custom object: such a list is marked
// foolDotNet, as every pair list made for a custom object.
std::string PairListText(struct soap* ctx, const std::vector<agentdata__Pair>& pairs) {
  agentdata__PairList list;
  // soap_default binds the list to ctx before it is filled.
  list.soap_default(ctx);
  list.foolDotNet = true;
  for (const agentdata__Pair& pair : pairs) list.entries.emplace_back(pair.field, pair.value);
  std::ostringstream out;
  out << list;
  return out.str();
}

// The pairs of a custom object read as a pair list (none when it does not
// read); the context carries the reader bounds.
std::vector<agentdata__Pair> PairsOf(struct soap* ctx, const agentdata__CustomObject& object) {
  agentdata__PairList list;
  list.soap_default(ctx);
  std::istringstream in(object.xmlObject);
  in >> list;
  std::vector<agentdata__Pair> pairs;
  for (const agentdata__Pair& pair : list.entries) pairs.emplace_back(pair.field, pair.value);
  return pairs;
}

// The day mask of seven "0"/"1" characters, character j giving bit j; a
// shorter text reads as if led by "0" characters. Any other character is an
// invalid argument.
int64_t DayMask(const std::string& days) {
  // Worked example: "101" pads to "0000101", which sets bits 4 and 6, so the mask is 16 + 64 = 80.
  if (days.size() > 7) throw std::invalid_argument("days of week: more than seven days");
  const std::string padded = std::string(7 - days.size(), '0') + days;
  int64_t mask = 0;
  for (int j = 0; j < 7; ++j) {
    const char c = padded[j];
    if (c != '0' && c != '1') throw std::invalid_argument("days of week: not a 0/1 text");
    if (c == '1') mask |= int64_t{1} << j;
  }
  return mask;
}

// The reverse of DayMask: the stored text is read over days 0 to 6, and bit j gives character j,
// so a mask of 80 gives "0000101". A negative result means unreadable text and is taken as no
// days.
std::string DaysOfWeek(const std::string& stored) {
  int64_t mask = pln_ent2msk(stored.c_str(), 0, 6, 0);
  if (mask < 0) {
    QVTRACE(csl::tZOZE, "days of week: day set not read, no day taken");
    mask = 0;
  }
  std::string days(7, '0');
  for (int j = 0; j < 7; ++j)
    if (mask & (int64_t{1} << j)) days[j] = '1';
  return days;
}

// The stored texts of the abort action. Any other value is stored as "Unknown".
std::string AbortText(FileLockManagerAbortAction::values value) {
  switch (value) {
    case FileLockManagerAbortAction::LOG_AND_CONTINUE:
      return "Log And Continue";
    case FileLockManagerAbortAction::LOG_AND_ABORT:
      return "Log And Halt";
    default:
      return "Unknown";
  }
}

// A result below 1 counts as failure.
void Checked(int result) {
  if (result < 1) Throw(-Status::CANNOT_SAVE_AGENT_CONFIGURATION);
}

// What the plug-in makes of the vCenter connection flag; value stays as it
// is when there is no plug-in or it fails.
void AskVCenterConnection(zoze::AgentInfo* info, const VTaskData& file, int slot, std::string& value) {
  // Without a plug-in, value keeps what the caller put in.
  std::shared_ptr<zoze::PluginAPIHelper> helper = zoze::PluginAPIHelper::Create(DataSourceType::VSPHERE, info);
  if (!helper) return;
  agentdata__Credentials credentials;
  credentials.username = Text(file, kPluginUsername + slot);
  credentials.domain = Text(file, kPluginDomain + slot);
  // The guard wipes the password on every exit, including a throw from the query.
  struct Guard {
    std::string& secret;
    ~Guard() { Wipe(secret); }
  } guard{credentials.password};
  file.GetPassword(kPluginPassword + slot, &credentials.password);
  // The plug-in may overwrite value. A nonzero result is only traced, and value is kept as the
  // plug-in left it.
  const int result = helper->GetExtendedAgentConfiguration("IsvCenterConnection", value, credentials);
  if (result != 0) QVTRACE(csl::tZOZE, "IsvCenterConnection query result[%d]", result);
}

}  // namespace

// Only these two members are cleared.
void agentdata__AgentConfigurationLocal::clear() {
  buildVersion.clear();
  customInfo.clear();
}

// Appends to retentions, plugins and the customInfo lists, and overwrites the other members from
// one copy of the global configuration.
int agentdata__AgentConfiguration::load(bool withPasswords) {
  QVTRACE(csl::tZOZE, "load withPasswords[%d]", withPasswords ? 1 : 0);
  std::unique_ptr<VTaskData> config = zoze::GlobalConfigOf(agentInfo);
  VTaskData& file = *config;
  // Removing the vault sections from this copy before signing leaves the vault block out of the
  // signature. save repeats the same step after writing, so both signatures cover the same keys.
  file.DeleteSection(zoze::vault_slots::kFirstSection, zoze::vault_slots::kLastSection);
  // save compares this value with the signature of a fresh load.
  storedSignature = qvccl::Signature::of(file);
  local.buildVersion = file.GetVersionText();

  // Each slot that has a name key gives one retention, and empty slots are skipped. With no id key
  // the slot number is used, so slot 3 gives "3".
  for (int k = 0; k < kSlots; ++k) {
    if (!file.HasKey(kRetentionName + k)) continue;
    agentdata__RetentionSettings retention;
    retention.soap = soap;
    retention.name = Text(file, kRetentionName + k);
    retention.onlineDays = Number(file, kRetentionOnlineDays + k);
    retention.onlineCopies = Number(file, kRetentionOnlineCopies + k);
    retention.archiveDays = Number(file, kRetentionArchiveDays + k);
    retention.id = std::to_string(file.HasKey(kRetentionId + k) ? Number(file, kRetentionId + k) : k);
    retentions.push_back(retention);
  }

  verifyBackupEnabled = Flag(file, kVerifyBackupEnabled, false);

  // Carries the temporary pair lists; the reader bounds come with it.
  vazurar_notificationProxy scratch;

  for (int i = 0; i < kSlots; ++i) {
    if (!file.HasKey(kPluginName + i)) continue;
    agentdata__PluginSettings plugin;
    plugin.soap = soap;
    const Plugins::PluginCode code = string2code(Text(file, kPluginName + i));
    plugin.id = DataSourceType::to_str(zoze::DataSources::code2value(code));
    if (HasCredentials(code)) {
      agentdata__Credentials& credentials = plugin.credentials;
      credentials.consumerValue = zoze::CredentialConsumerHelper::Instance().code2value(code);
      credentials.consumer = CredentialConsumer::to_str(credentials.consumerValue);
      credentials.methodValue = CredentialMethod::PASSWORD;
      credentials.method = CredentialMethod::to_str(credentials.methodValue);
      credentials.username = Text(file, kPluginUsername + i);
      credentials.domain = Text(file, kPluginDomain + i);
      credentials.profile = Text(file, kPluginProfile + i);
      credentials.passwordChanged = false;
      // The password is read only when asked for.
      if (withPasswords) file.GetPassword(kPluginPassword + i, &credentials.password);
    }
    if (code == Plugins::PLUGIN_VSPHERE) {
      // "true" is kept when the plug-in cannot be asked.
      std::string vCenter = "true";
      AskVCenterConnection(agentInfo, file, i, vCenter);
      const std::vector<agentdata__Pair> pairs = {
          {"AUTHENTICATION_SERVER_ADDRESS", Text(file, kVSphereAuthServer)},
          {"ENABLE_CBT", zoze::to_str(Flag(file, kVSphereEnableCbt, false))},
          {"IsvCenterConnection", vCenter},
          {"DatastoreForBackupVerification", Text(file, kVSphereVerifyDatastore)},
          {"HostForBackupVerification", Text(file, kVSphereVerifyHost)},
      };
      // The pair list is written through scratch's context but stored under this document's
      // context.
      plugin.customInfo.emplace_back(soap, CustomObjectTypes::PairList, PairListText(&scratch, pairs));
    }
    plugin.retryTimeout = Number(file, kPluginRetryTimeout + i);
    plugins.push_back(plugin);
  }

  for (int n = 0; n < kKeyCount; ++n) {
    const Key& key = kKeys[n];
    // Each member gets Text, Flag with the entry's absent default, or Number cast to the member's
    // type, according to its type.
    Visit(key, *this, [&](auto& member) {
      using T = std::decay_t<decltype(member)>;
      if constexpr (std::is_same_v<T, std::string>)
        member = Text(file, key.key);
      else if constexpr (std::is_same_v<T, bool>)
        member = Flag(file, key.key, key.absentFlag);
      else
        member = static_cast<T>(Number(file, key.key));
    });
  }

  notification.recipients = zoze::ParamList(",").parse(Text(file, kMailRecipients)).to_list();
  notification.credentials.methodValue = CredentialMethod::PASSWORD;
  notification.credentials.method = CredentialMethod::to_str(CredentialMethod::PASSWORD);
  notification.credentials.consumerValue = CredentialConsumer::SMTP;
  notification.credentials.consumer = CredentialConsumer::to_str(CredentialConsumer::SMTP);
  notification.credentials.passwordChanged = false;
  // Without passwords, the member is zeroed and cleared, so no earlier password stays in the
  // document.
  if (withPasswords)
    file.GetPassword(kMailPassword, &notification.credentials.password);
  else
    Wipe(notification.credentials.password);
  const std::vector<agentdata__Pair> mail = {
      {"PORT", file.HasKey(kMailPort) ? Text(file, kMailPort) : std::string("25")},
      {"MAILONERROR", Flag(file, kMailOnError, false) ? "True" : "False"},
  };
  notification.customInfo.emplace_back(soap, CustomObjectTypes::PairList, PairListText(&scratch, mail));

  fileLockManager.name = Text(file, kLockManagerName);
  // Both texts go through the enum and back, so what is kept is the text to_str makes of the value
  // read.
  fileLockManager.cacheFileLocationValue = FileLockManagerCacheLocation::to_value(Text(file, kLockManagerCacheLocation));
  fileLockManager.cacheFileLocation = FileLockManagerCacheLocation::to_str(fileLockManager.cacheFileLocationValue);
  fileLockManager.abortOptionsValue = FileLockManagerAbortAction::to_value(Text(file, kLockManagerAbortOptions));
  fileLockManager.abortOptions = FileLockManagerAbortAction::to_str(fileLockManager.abortOptionsValue);

  bandwidthThrottling.daysOfWeek = DaysOfWeek(Text(file, kDaysOfWeek));

  const std::string url = Text(file, kConsoleUrl);
  // The console URL pair is added only when the stored text is non-empty. The text is kept
  // '^'-escaped, which save reverses.
  if (!url.empty()) {
    const std::vector<agentdata__Pair> pairs = {{"ApplianceManagementConsoleURL", prs_decode_string(url, '^')}};
    customInfo.emplace_back(CustomObjectTypes::PairList, PairListText(&scratch, pairs));
  }
  QVTRACE(csl::tZOZE, "load done");
  return 0;
}

// First checks that the file outside the vault block is unchanged since load, then validates the
// input, rewrites the copy and saves it.
int agentdata__AgentConfiguration::save() {
  QVTRACE(csl::tZOZE, "save");
  {
    // A second document loaded without passwords, used only for its signature. It is gone before
    // anything is written.
    agentdata__AgentConfiguration stored;
    stored.AgentInfo(agentInfo);
    stored.load(false);
    // A change by another writer since this object's load is refused. A successful save resets
    // storedSignature, so repeated saves by the same object pass.
    if (stored.Signature() != storedSignature) Throw(-Status::SIGNATURE_MISMATCH);
  }
  // Refused before anything is written: slot k + 10 would be another
  // retention key's slot.
  if (retentions.size() > static_cast<size_t>(kSlots))
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, std::to_string(retentions.size())));
  // A bad daysOfWeek throws invalid_argument here, before the file is read or written.
  const int64_t days = DayMask(bandwidthThrottling.daysOfWeek);

  std::unique_ptr<VTaskData> config = zoze::GlobalConfigOf(agentInfo);
  VTaskData& file = *config;
  const std::string now = zoze::to_str(zoze::now(), false);
  std::vector<char> header(std::string(GLOBAL_TQC_HEADER).size() + 64 + now.size());
  // snprintf truncates the header if the texts do not fit the buffer.
  std::snprintf(header.data(), header.size(), GLOBAL_TQC_HEADER, kFileVersionText, now.c_str());
  file.SetComment(header.data());
  file.SetVersionText(kFileVersionText);
  file.SetVersion(kFileVersion);

  // The id manager is made over the file before the retention section is deleted.
  csl::RetentionIdManager ids(&file, kRetentionIdBound);
  // The whole section is rewritten, so slots not written below disappear.
  file.DeleteSection(kRetentionFirst, kRetentionLast);
  for (size_t k = 0; k < retentions.size(); ++k) {
    const agentdata__RetentionSettings& retention = retentions[k];
    // An unnamed entry still uses up its index, because the slot is the list index. For example,
    // [A, "", B] writes slots 0 and 2.
    if (retention.name.empty()) continue;
    int32_t id = safe::StringToInt32(retention.id);
    // A result of -1 takes the next unused id. Every id, parsed or assigned, is then validated.
    if (id == -1) id = ids.nextUnused();
    ids.validateId(id);
    const int slot = static_cast<int>(k);
    file.SetString(kRetentionName + slot, retention.name, true);
    file.SetNumeric(kRetentionOnlineDays + slot, retention.onlineDays, true);
    file.SetNumeric(kRetentionOnlineCopies + slot, retention.onlineCopies, true);
    file.SetNumeric(kRetentionArchiveDays + slot, retention.archiveDays, true);
    file.SetNumeric(kRetentionId + slot, id, true);
  }

  vazurar_notificationProxy scratch;
  for (const agentdata__PluginSettings& plugin : plugins) {
    const Plugins::PluginCode code = zoze::DataSources::value2code(DataSourceType::to_value(plugin.id));
    const Plugins::Descriptor* info = Plugins::Info(code);
    int slot = -1;
    // Finds the slot already registered with this plug-in's code. With no descriptor there is no
    // search.
    for (int i = 0; info != nullptr && i < kSlots && slot < 0; ++i) {
      if (file.HasKey(kPluginName + i) && string2code(Text(file, kPluginName + i)) == code) slot = i;
    }
    if (slot < 0) {
      // The registration tool makes the slots; another plug-in's is never taken.
      QVTRACE(csl::tZOZE, "plug-in %s: no slot, not saved", plugin.id.c_str());
      continue;
    }
    // The descriptor and library names are refreshed from the plug-in table.
    file.SetString(kPluginDescriptor + slot, info->name, true);
    file.SetString(kPluginLibrary + slot, info->dll_name(), true);
    file.SetNumeric(kPluginRetryTimeout + slot, plugin.retryTimeout, true);
    if (HasCredentials(code)) {
      file.SetString(kPluginUsername + slot, plugin.credentials.username, true);
      file.SetString(kPluginDomain + slot, plugin.credentials.domain, true);
      file.SetString(kPluginProfile + slot, plugin.credentials.profile, true);
      // A password that cannot be protected is not dropped in silence.
      if (plugin.credentials.passwordChanged)
        Checked(file.SetPassword(kPluginPassword + slot, plugin.credentials.password, true, 9));
    }
    if (code == Plugins::PLUGIN_VSPHERE && !plugin.customInfo.empty()) {
      // verifyBackupEnabled is written only here, so it is saved only along with that plug-in's
      // custom info.
      file.SetBool(kVerifyBackupEnabled, verifyBackupEnabled, true);
      for (const agentdata__CustomObject& object : plugin.customInfo) {
        // A field that reads as the configurable server address is stored and skips the switch.
        // Other fields are matched against the plug-in's own items, and the rest,
        // IsvCenterConnection included, are not stored.
        for (const agentdata__Pair& pair : PairsOf(&scratch, object)) {
          if (PluginSettingsPairListItems::to_value(pair.field) ==
              PluginSettingsPairListItems::AUTHENTICATION_SERVER_ADDRESS_CONFIGURABLE) {
            file.SetString(kVSphereAuthServer, pair.value, true);
            continue;
          }
          switch (VSpherePluginSettingsPairListItems::to_value(pair.field)) {
            case VSpherePluginSettingsPairListItems::ENABLE_CBT:
              file.SetBool(kVSphereEnableCbt, zoze::to_bool(pair.value), true);
              break;
            case VSpherePluginSettingsPairListItems::DatastoreForBackupVerification:
              file.SetString(kVSphereVerifyDatastore, pair.value, true);
              break;
            case VSpherePluginSettingsPairListItems::HostForBackupVerification:
              file.SetString(kVSphereVerifyHost, pair.value, true);
              break;
            default:
              break;
          }
        }
      }
    }
  }

  // A named lock manager decides both whether its table members are written and whether its name
  // key is kept.
  const bool withLockManager = !fileLockManager.name.empty();
  for (int n = 0; n < kKeyCount; ++n) {
    const Key& key = kKeys[n];
    if (key.rule == Key::kWithLockManager && !withLockManager) continue;
    Visit(key, *this, [&](auto& member) {
      using T = std::decay_t<decltype(member)>;
      if constexpr (std::is_same_v<T, std::string>)
        file.SetString(key.key, member, true);
      else if constexpr (std::is_same_v<T, bool>)
        file.SetBool(key.key, member, true);
      else
        file.SetNumeric(key.key, static_cast<int32_t>(member), true);
    });
  }

  file.SetString(kMailRecipients, zoze::ParamList(",").set(notification.recipients).to_str(false), true);
  if (notification.credentials.passwordChanged)
    Checked(file.SetPassword(kMailPassword, notification.credentials.password, true, 9));
  if (!notification.customInfo.empty()) {
    // Only the last custom object of the notification is read, and an empty PORT is stored as
    // "25".
    for (const agentdata__Pair& pair : PairsOf(&scratch, notification.customInfo.back())) {
      if (pair.field == "PORT")
        file.SetString(kMailPort, pair.value.empty() ? std::string("25") : pair.value, true);
      else if (pair.field == "MAILONERROR")
        file.SetBool(kMailOnError, zoze::to_bool(pair.value), true);
    }
  }

  if (withLockManager) {
    file.SetString(kLockManagerName, fileLockManager.name, true);
    file.SetString(kLockManagerCacheLocation,
                   FileLockManagerCacheLocation::to_str(fileLockManager.cacheFileLocationValue), true);
  } else {
    // Without a name the name key is removed, and the cache location key is left as the file has
    // it.
    file.DeleteKey(kLockManagerName);
  }
  // The abort option is written whether or not there is a lock manager.
  file.SetString(kLockManagerAbortOptions, AbortText(fileLockManager.abortOptionsValue), true);

  // The mask DayMask checked is turned back into planner text over days 0 to 6.
  file.SetString(kDaysOfWeek, pln_msk2ent(days, 0, 6, 0), true);

  for (const agentdata__CustomObject& object : customInfo) {
    // Only pair-list objects are read, and of their pairs only the console URL is stored.
    if (object.objectIdValue != CustomObjectTypes::PairList) continue;
    for (const agentdata__Pair& pair : PairsOf(&scratch, object)) {
      if (SystemInfoProperties::to_value(pair.field) == SystemInfoProperties::ApplianceManagementConsoleURL)
        file.SetString(kConsoleUrl, prs_encode_string(pair.value, '^'), true);
    }
  }

  // A failed save throws before storedSignature changes, so a retry compares against the same
  // signature.
  if (file.SaveToFile("") < 1) {
    QVTRACE(csl::tZOZE, "saving the global configuration failed");
    Throw(-Status::CANNOT_SAVE_AGENT_CONFIGURATION);
  }
  // Stripping the vault block from the saved copy makes the new signature match what the next load
  // computes.
  file.DeleteSection(zoze::vault_slots::kFirstSection, zoze::vault_slots::kLastSection);
  storedSignature = qvccl::Signature::of(file);
  QVTRACE(csl::tZOZE, "save done");
  return 0;
}

bool agentdata__AgentConfiguration::validRetention(const std::string& name) {
  // Names match case-insensitively, character by character, with toupper of the global locale.
  // Only names of equal length are compared.
  const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(std::locale());
  for (const agentdata__RetentionSettings& retention : retentions) {
    if (retention.name.size() != name.size()) continue;
    bool same = true;
    for (size_t n = 0; n < name.size() && same; ++n)
      same = ctype.toupper(retention.name[n]) == ctype.toupper(name[n]);
    if (same) return true;
  }
  return false;
}

// Four built-in types are always available and four never are. Any other type is available only
// when a loaded plug-in has that id.
bool agentdata__AgentConfiguration::dataSourceAvailable(const DataSourceType::values& type) {
  switch (type) {
    case DataSourceType::LOCAL_FILE:
    case DataSourceType::NFS_FILE:
    case DataSourceType::BMR:
    case DataSourceType::ALTERNATE_SAFESET_LOCATION:
      return true;
    case DataSourceType::SYSTEM_STATE:
    case DataSourceType::RSM:
    case DataSourceType::EVENT_LOGS:
    case DataSourceType::TERMINAL_SERVICES:
      return false;
    default:
      break;
  }
  return std::any_of(plugins.begin(), plugins.end(), [&](const agentdata__PluginSettings& plugin) {
    return DataSourceType::to_value(plugin.id) == type;
  });
}
