// FeatureManager::load and make: the feature answers (feature_options.h)
// served through the manager's cache under its lock.
#include <vector>

#include "agentbase/status.h"
#include "featureoptions/feature_options.h"
#include "features/features.h"

namespace zoze {

int FeatureManager::load(FeatureType::values type, std::vector<std::string>& values) {
  // 77 and every other value without an answer, before any table is
  // touched, so that strange requests do not grow the cacheability map.
  if (type < 0 || type > kLastFeature) return -Status::AGENT_FEATURE_UNKNOWN;
  // Held through make as well (the lock is recursive), so that no other
  // thread fills the maps between the lookup and the computation.
  OS::ScopedLock<FeatureManager> guard(*this);
  if (!guard.locked()) return -Status::UNKNOWN_ERROR;
  if (m_cacheability.empty()) {
    for (const FeatureCacheRow* row = feature_cache_config; row->type != kFeatureTableEnd; ++row)
      m_cacheability[row->type] = row->cacheable != 0;
  }
  // A type without a row is entered as not cacheable.
  const bool cacheable = m_cacheability[type];
  if (cacheable) {
    auto cached = m_cache.find(type);
    if (cached != m_cache.end()) {
      values = cached->second;
      return 0;
    }
  }
  return make(type, values);
}

int FeatureManager::make(FeatureType::values type, std::vector<std::string>& values) {
  OS::ScopedLock<FeatureManager> guard(*this);
  if (!guard.locked()) return -Status::UNKNOWN_ERROR;
  if (m_agentInfo == nullptr) return -Status::UNKNOWN_ERROR;
  std::vector<std::string> list;
  const int status = feature_options::Compute(type, *m_agentInfo, list);
  if (status != 0) return status;
  auto cacheable = m_cacheability.find(type);
  if (cacheable != m_cacheability.end() && cacheable->second && !list.empty()) m_cache[type] = list;
  values = std::move(list);
  return 0;
}

}  // namespace zoze
