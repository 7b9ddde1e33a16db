// The feature manager: for every feature type the option values this agent
// offers (load and make, with the feature option tables, which are built
// above the job model because they read the schedule file), the live values
// read from disk at each call (live), and the answers for named live
// features (GetLiveFeatures). The agent process makes one and hands it out
// through its agent object.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "enums/enum.h"
#include "platform/client/lockable.h"
#include "platform/service/live_features.h"

namespace zoze {

class AgentInfo;

class FeatureManager : public OS::LockableImpl<OS::Traits::CriticalSection> {
 public:
  // info (not owned): the agent whose data directory, interface versions
  // and access whitelist the answers use.
  explicit FeatureManager(AgentInfo* info) : m_agentInfo(info) {}

  // The option values of type, from the cache when the type may be cached,
  // else computed by make. 0 with values replaced, or a status code with
  // values untouched. Defined with the feature option tables.
  int load(FeatureType::values type, std::vector<std::string>& values);
  // Computes the list under the lock and caches it when allowed and not
  // empty; 0 with values replaced, or a status code with values untouched.
  // Defined with the feature option tables.
  int make(FeatureType::values type, std::vector<std::string>& values);

  // Appends the live values of type to values (what it held stays), in the
  // order the directory search gives them, neither sorted nor de-duplicated:
  // SCHEDULE_SCRIPTS the file names (with extension) of the executable files
  // of the schedule-scripts folder; COMMON_FILTERS the base names of the
  // data directory's "*.flt" files. 0; SYSTEM_STATE 7, any other type -8
  // and a lock that cannot be taken -1, all three with values untouched.
  int live(LiveFeatureType::values type, std::vector<std::string>& values);

  // Appends one entry per distinct requested name (exact text) to the
  // response's named properties: LIVE_FEATURE_VRA_MOUNT (any letter case)
  // with no value, every other name "LIVE_FEATURE_STATUS_NOT_SUPPORTED".
  // Always 0; takes no lock.
  int GetLiveFeatures(zoze__LiveFeaturesRequest request, zoze__LiveFeaturesResponse& response);

  AgentInfo* agentInfo() const { return m_agentInfo; }

 private:
  // Guarded by the object's lock.
  std::map<FeatureType::values, bool> m_cacheability;  // filled by the first load
  std::map<FeatureType::values, std::vector<std::string>> m_cache;
  AgentInfo* m_agentInfo;
};

}  // namespace zoze
