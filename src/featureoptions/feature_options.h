// What the agent offers for each feature (FeatureType): the option values of
// a setting, a "true"/"false" capability, a formatted value, or nothing; and
// which of these answers may be kept for the life of the process.
// FeatureManager::load and make serve them through the manager's cache and
// lock; the functions here compute one answer afresh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "enums/enum.h"

class agentdata__ScheduleEntry;

namespace zoze {

class AgentInfo;

struct FeatureCacheRow {
  FeatureType::values type;
  uint8_t cacheable;
};

// The row type that ends feature_cache_config (no FeatureType member names it).
inline constexpr FeatureType::values kFeatureTableEnd = static_cast<FeatureType::values>(75);
// The last FeatureType value with an answer.
inline constexpr FeatureType::values kLastFeature = FeatureType::SYSTEM_STATE;

// Features whose answers may be cached (feature_cache_config.def), ended by
// the row of type kFeatureTableEnd. Features without a row are never cached.
extern const FeatureCacheRow feature_cache_config[];

namespace feature_options {

// The answer for type, computed now (feature_options.def): 0 with values
// replaced, or a status with values untouched: -8 for a type outside 0 to 76
// or one the agent does not know, 7 for SYSTEM_STATE, the schedule file's
// status for SCHEDULE_CUSTOM_IDENTIFIERS. Lets pass what the schedule file
// (zoze::VAZurarException -758) and the agent configuration (VI18NError*,
// 45/8263, for AGENT_MODE and ALLOW_SYSTEM_STATE) throw.
int Compute(FeatureType::values type, AgentInfo& info, std::vector<std::string>& values);

// The identifiers of the CUSTOM entries, each once (exact comparison), in
// the order of their first appearance.
std::vector<std::string> CustomIdentifiers(const std::vector<agentdata__ScheduleEntry>& entries);

// The identifiers of the agent's CUSTOM schedule entries, from every line of
// the schedule file: 0, or the status of reading that file (761 missing, 762
// a line skipped) with identifiers untouched; throws -758 when the file
// cannot be opened.
int ReadCustomScheduleIdentifiers(AgentInfo& info, std::vector<std::string>& identifiers);

// "+hh:mm" or "-hh:mm" of a zone bias in minutes east of UTC.
std::string ZoneOffsetText(int biasMinutes);

namespace testing {
// How many answers Compute has computed in this process.
unsigned long Computations();
// Stands in for the client library's recovery-tool lookup (PrsGetReaRPath)
// while set; nullptr restores it.
void SetRecoveryToolLookup(int (*lookup)(std::string& path));
}  // namespace testing

}  // namespace feature_options
}  // namespace zoze
