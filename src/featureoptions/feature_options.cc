/*
 * Builds the answer to each feature question: the option values a setting accepts, a
 * "true"/"false" capability, a formatted value, or no value at all. Compute checks the type's
 * range, creates a Facts for that single call, and runs the Answer function that the X-macro table
 * kAnswers holds at the type's own index. Each answer fills a local list, which replaces the
 * caller's list only when the status is 0. Host facts are read only when an answer asks for them.
 * The agent configuration is parsed at most once per call, and the recovery-tool lookup can be
 * swapped through the testing hooks.
 */
#include "featureoptions/feature_options.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <set>

#include "agent/agent_configuration_file.h"
#include "agent/agent_info.h"
#include "agentbase/convert.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/accesscontrol.h"
#include "platform/client/isotime.h"
#include "platform/client/sysconfig.h"

namespace zoze {

// Filled from feature_cache_config.def by the FEATURE_CACHE X-macro. Readers walk it until the
// kFeatureTableEnd row, whose cacheable is 0.
const FeatureCacheRow feature_cache_config[] = {
#define FEATURE_CACHE(feature, cacheable) {FeatureType::feature, cacheable},
#include "featureoptions/feature_cache_config.def"
#undef FEATURE_CACHE
    {kFeatureTableEnd, 0},
};

namespace feature_options {

namespace {

// Counts every Compute call, including those rejected for range. It is atomic so that concurrent
// callers can count without a lock.
std::atomic<unsigned long> computations{0};
// When non-null, LinuxBmr calls this instead of PrsGetReaRPath. It is set only through
// testing::SetRecoveryToolLookup.
std::atomic<int (*)(std::string&)> recoveryToolLookup{nullptr};

// What the answers are computed from; the agent configuration is read only
// when an answer asks for it.
class Facts {
 public:
  // Holds a reference to info, so a Facts must not outlive the AgentInfo it was given. Compute
  // keeps each one on its own stack.
  explicit Facts(AgentInfo& info) : info_(info) {}

  AgentInfo& info() { return info_; }
  bool appliance() { return prs_IsVSphereAppliance(); }
  agentdata__VAZurarConfiguration& configuration() {
    // The configuration is parsed on first use and reused by later calls on the same Facts.
    // Answers that never ask for it never touch the file, so a missing file only raises an error
    // for them.
    if (!holder_) holder_ = std::make_unique<VAZurarConfiguration>(info_.getAgentDataDir());
    return *holder_->get();
  }
  // Reads the configuration, so any error from loading it passes through to the caller.
  bool managedNormally() { return configuration().management.modeValue == AgentManagementModes::NORMAL; }
  // The ZOZE interface version agreed with the management server (0 when
  // none was).
  uint32_t zozeVersion() {
    const AgentInfo::APIVersions versions = info_.currentAPIVersions();
    auto found = versions.find(SupportedAPITypes::ZOZE);
    // An interface with no agreed version yields 0, which counts as at most
    // kLastModelessZozeVersion.
    return found == versions.end() ? 0 : found->second;
  }
  // Parses the whitelist with ',' as separator on each call. The tests show that a whitelist made
  // only of separators and spaces does not count as enabled.
  bool accessControlled() { return csl::AccessControl(info_.getAccessWhitelist(), ',').m_enabled; }

 private:
  AgentInfo& info_;
  std::unique_ptr<VAZurarConfiguration> holder_;
};

using Answer = int (*)(Facts&, std::vector<std::string>&);

// ZOZE interfaces up to this version know nothing of management modes in
// these answers.
constexpr uint32_t kLastModelessZozeVersion = 4;

// Every capability answer goes through this, so "true"/"false" are spelled one way everywhere.
std::string Text(bool value) { return zoze::to_str(value); }

int True(Facts&, std::vector<std::string>& out) {
  out = {Text(true)};
  return 0;
}
int False(Facts&, std::vector<std::string>& out) {
  out = {Text(false)};
  return 0;
}
// Status 0 with an empty list: the caller's list is replaced by an empty one, which is not the
// same as a failure.
int NoValue(Facts&, std::vector<std::string>&) { return 0; }
// Negated so the status matches the -8 that Compute returns for types outside the table.
int UnknownFeature(Facts&, std::vector<std::string>&) { return -Status::AGENT_FEATURE_UNKNOWN; }
int NotImplemented(Facts&, std::vector<std::string>&) { return Status::AGENT_FEATURE_NOT_IMPLEMENTED; }

int Appliance(Facts& f, std::vector<std::string>& out) {
  out = {Text(f.appliance())};
  return 0;
}
int NotAppliance(Facts& f, std::vector<std::string>& out) {
  out = {Text(!f.appliance())};
  return 0;
}
int TrueOnApplianceOnly(Facts& f, std::vector<std::string>& out) {
  if (f.appliance()) out = {Text(true)};
  return 0;
}
int FalseOnApplianceOnly(Facts& f, std::vector<std::string>& out) {
  if (f.appliance()) out = {Text(false)};
  return 0;
}

int Compression(Facts&, std::vector<std::string>& out) {
  out = {CompressionLevelType::to_str(CompressionLevelType::BETTER)};
  return 0;
}
int EncryptionMethods(Facts&, std::vector<std::string>& out) {
  out = EncryptionType::value_list();
  return 0;
}
int LogLevels(Facts&, std::vector<std::string>& out) {
  out = JobLogLevel::value_list();
  return 0;
}
int ScheduleCommands(Facts&, std::vector<std::string>& out) {
  out = ScheduleOperationType::value_list();
  return 0;
}
int ScheduleCycles(Facts&, std::vector<std::string>& out) {
  out = ScheduleCycleType::value_list();
  return 0;
}
int CustomScheduleIdentifiers(Facts& f, std::vector<std::string>& out) {
  // Passes the schedule file's status straight through, so a non-zero read leaves the caller's
  // list untouched, because Compute discards the local list.
  return ReadCustomScheduleIdentifiers(f.info(), out);
}
int SqlServerBackupTypes(Facts&, std::vector<std::string>& out) {
  out = BackupType::to_string_vector({BackupType::FULL, BackupType::TRANSACTION_LOG, BackupType::DIFFERENTIAL});
  return 0;
}
int ExchangeBackupTypes(Facts&, std::vector<std::string>& out) {
  out = BackupType::to_string_vector({BackupType::FULL, BackupType::INCREMENTAL});
  return 0;
}
int VaultBackupTypes(Facts&, std::vector<std::string>& out) {
  out = BackupType::to_string_vector({BackupType::FULL, BackupType::INCREMENTAL, BackupType::DIFFERENTIAL});
  return 0;
}
int TimeZoneOffset(Facts&, std::vector<std::string>& out) {
  out = {ZoneOffsetText(dat_get_tzbias())};
  return 0;
}

// Before version 5 the answer is the mode as that interface knew it: any
// mode but NORMAL reads READONLY (DESKTOP_RESTRICTED too).
int ManagementMode(Facts& f, std::vector<std::string>& out) {
  // From version 5 on, this feature has no value. The configuration is not read, so a missing
  // configuration file does not throw here.
  if (f.zozeVersion() > kLastModelessZozeVersion) return 0;
  out = {AgentManagementModes::to_str(f.managedNormally() ? AgentManagementModes::NORMAL
                                                          : AgentManagementModes::READONLY)};
  return 0;
}

int SystemStateAllowed(Facts& f, std::vector<std::string>& out) {
  // Versions up to 4 always answer "true" without reading the configuration.
  if (f.zozeVersion() <= kLastModelessZozeVersion) {
    out = {Text(true)};
    return 0;
  }
  const std::string name = AgentManagementProperties::to_str(AgentManagementProperties::ALLOW_SYSTEM_STATE);
  // The first property with the matching name wins, and its values are copied as they stand. An
  // empty value list gives no value; for example, {"false","maybe"} gives "false,maybe".
  for (const agentdata__NamedList& property : f.configuration().management.properties) {
    if (property.field == name) {
      out = property.values;
      return 0;
    }
  }
  // With no property present, the answer follows the mode: "true" for NORMAL, "false" for READONLY
  // or DESKTOP_RESTRICTED.
  out = {Text(f.managedNormally())};
  return 0;
}

int WindowsBmr(Facts& f, std::vector<std::string>& out) {
  // The answer is either "true" or no value, never "false".
  if (f.info().isQuiloSupportBMR() && !f.appliance() && f.info().isWindowsSupportBMR()) out = {Text(true)};
  return 0;
}

int LinuxBmr(Facts& f, std::vector<std::string>& out) {
  bool supported = false;
  // When access control is in force the answer is "false" and no lookup runs.
  if (!f.accessControlled()) {
    std::string path;
    int (*lookup)(std::string&) = recoveryToolLookup.load();
    int found = lookup != nullptr ? lookup(path) : PrsGetReaRPath(path);
    // All three must hold. A positive result with an empty path fails, and so does a path that
    // does not exist.
    supported = found > 0 && !path.empty() && qvccl::File::exists(path);
  }
  out = {Text(supported)};
  return 0;
}

int UpdateTypes(Facts&, std::vector<std::string>& out) {
  out = {SupportedUpdateTypes::to_str(SupportedUpdateTypes::NOTIFICATION)};
  return 0;
}

int VCenterSupport(Facts&, std::vector<std::string>& out) {
  if (qvccl::File::exists(prs_VMwareReleaseFile())) out = {Text(true)};
  return 0;
}

int AccessControlInForce(Facts& f, std::vector<std::string>& out) {
  out = {Text(f.accessControlled())};
  return 0;
}

int BackupEventTriggers(Facts&, std::vector<std::string>& out) {
  AgentInfo::DoesSupportWindowsBackupEventTriggers(out);
  return 0;
}

// One answer per value 0 to kLastFeature, at its value's index.
struct AnswerRow {
  int value;
  Answer answer;
};
// Row i must hold value i, because Compute indexes kAnswers by the type itself.
// FEATURE_OPTION_NONMEMBER fills values that no FeatureType member names.
constexpr AnswerRow kAnswers[] = {
#define FEATURE_OPTION(feature, answer) {FeatureType::feature, &answer},
#define FEATURE_OPTION_NONMEMBER(value, answer) {value, &answer},
#include "featureoptions/feature_options.def"
#undef FEATURE_OPTION
#undef FEATURE_OPTION_NONMEMBER
};

// Checked at compile time. A row that is missing, extra or out of order in the .def stops the
// build instead of giving a wrong answer.
constexpr bool EveryValueInPlace() {
  if (std::size(kAnswers) != static_cast<size_t>(kLastFeature) + 1) return false;
  for (size_t i = 0; i < std::size(kAnswers); ++i)
    if (kAnswers[i].value != static_cast<int>(i)) return false;
  return true;
}
static_assert(EveryValueInPlace(), "feature_options.def: one row per FeatureType value 0..76, in value order");

}  // namespace

int Compute(FeatureType::values type, AgentInfo& info, std::vector<std::string>& values) {
  ++computations;
  // The range is checked before indexing, so values such as -1 or 77 never read past kAnswers.
  if (type < 0 || type > kLastFeature) return -Status::AGENT_FEATURE_UNKNOWN;
  Facts facts(info);
  std::vector<std::string> list;
  // The answer writes to a fresh list. On a non-zero status or a throw, the caller's values stay
  // as they were.
  int status = kAnswers[type].answer(facts, list);
  if (status != 0) return status;
  values = std::move(list);
  return 0;
}

std::string ZoneOffsetText(int biasMinutes) {
  // The sign comes from the bias before abs, so -59 gives '-' with 0 hours: "-00:59".
  const char sign = biasMinutes < 0 ? '-' : '+';
  const int minutes = std::abs(biasMinutes);
  char text[16];
  // Hours and minutes come from the absolute value. For example, 765 gives 12 and 45, so "+12:45";
  // -330 gives "-05:30". Sixteen bytes hold any int bias.
  std::snprintf(text, sizeof text, "%c%02d:%02d", sign, minutes / 60, minutes % 60);
  return text;
}

std::vector<std::string> CustomIdentifiers(const std::vector<agentdata__ScheduleEntry>& entries) {
  std::vector<std::string> identifiers;
  std::set<std::string> seen;
  for (const agentdata__ScheduleEntry& entry : entries) {
    // insert reports true only the first time an identifier is seen, so repeats are dropped while
    // first-appearance order is kept. The comparison is case-sensitive.
    if (entry.operationValue == ScheduleOperationType::CUSTOM && seen.insert(entry.identifier).second)
      identifiers.push_back(entry.identifier);
  }
  return identifiers;
}

namespace testing {
unsigned long Computations() { return computations.load(); }
// Passing nullptr restores PrsGetReaRPath. The store is atomic, so it does not race with
// concurrent lookups.
void SetRecoveryToolLookup(int (*lookup)(std::string& path)) { recoveryToolLookup = lookup; }
}  // namespace testing

}  // namespace feature_options
}  // namespace zoze
