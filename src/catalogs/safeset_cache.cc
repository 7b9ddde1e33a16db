// The cache of open catalogs: a later browse request of the same context
// gets the catalog of an earlier one, so paging forward and backward does
// not read the catalog again.
#include <algorithm>
#include <cstdint>

#include "agent/agent_helpers.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "catalogs/catalog.h"
#include "catalogs/safeset.h"
#include "features/job_types.h"
#include "platform/ccl/ccl_string.h"
#include "platform/client/isotime.h"
#include "platform/client/sysconfig.h"
#include "platform/plugins/agent_impl.h"
#include "platform/trace/trace.h"

namespace zoze {

namespace {

// Whole seconds of the agent clock, truncated; lastUse and the idle test both use these units.
time_t Now() { return static_cast<time_t>(agent_clock::NowMicros() / 1000000); }

// Releases the cache lock at the end of a scope.
class Unlocker {
 public:
  // Build one only after lockOrThrow has succeeded, because the destructor unlocks
  // unconditionally.
  explicit Unlocker(Safeset& safeset) : m_safeset(safeset) {}
  ~Unlocker() { m_safeset.unlock(); }
  // Not copyable, so the lock is released exactly once.
  Unlocker(const Unlocker&) = delete;
  Unlocker& operator=(const Unlocker&) = delete;

 private:
  Safeset& m_safeset;
};

}  // namespace

Safeset::CacheLimits Safeset::ConfiguredCacheLimits() {
  CacheLimits limits;
  int32_t value = 0;
  // Minutes become seconds in a long, so 45 gives 2700. A missing setting, or a value of zero or
  // below, keeps the default.
  if (sys_getconfignum("CatalogCacheIdleMinutes", &value, 0) > 0 && value > 0) limits.idleSeconds = value * 60L;
  if (sys_getconfignum("CatalogCacheEntries", &value, 0) > 0 && value > 0) {
    limits.maxEntries = static_cast<unsigned long>(value);
  }
  return limits;
}

Safeset::Safeset(AgentInfo* agentInfo) : m_agentInfo(agentInfo), m_limits(ConfiguredCacheLimits()) {}

Safeset::~Safeset() = default;

void Safeset::lockOrThrow() {
  // Going on unlocked could corrupt the list another thread is changing.
  if (!lock()) throw QVTRACE_THROW(VAZurarException(-Status::UNKNOWN_ERROR));
}

// Each accessor takes the lock and releases it through Unlocker on return, so the value is read or
// written under the lock.
void Safeset::setCacheLimits(const CacheLimits& limits) {
  lockOrThrow();
  Unlocker unlocker(*this);
  m_limits = limits;
}

Safeset::CacheLimits Safeset::cacheLimits() {
  lockOrThrow();
  Unlocker unlocker(*this);
  return m_limits;
}

size_t Safeset::cachedCatalogs() {
  lockOrThrow();
  Unlocker unlocker(*this);
  return m_catalogs.size();
}

void Safeset::expire(time_t now, const Catalog* keep, std::vector<std::shared_ptr<Catalog>>& dropped) {
  // Moves the shared pointer into dropped instead of destroying it here, so the catalog closes
  // only after the caller has released the lock. erase returns the next item, and the idle loop
  // goes on from it.
  auto drop = [&](std::vector<CacheItem>::iterator it) {
    dropped.push_back(std::move(it->catalog));
    return m_catalogs.erase(it);
  };
  for (auto it = m_catalogs.begin(); it != m_catalogs.end();) {
    // Strictly longer than the limit: with 1800 seconds, an item last used at 1000 stays at now
    // 2800 and goes at 2801.
    const bool idle = now - it->lastUse > m_limits.idleSeconds;
    it = idle && it->catalog.get() != keep ? drop(it) : it + 1;
  }
  unsigned long entries = 0;
  // Summed after the idle pass, with keep included.
  for (const CacheItem& item : m_catalogs) entries += item.catalog->cachedEntries();
  // Each round drops the lowest useOrder other than keep. useOrder, not lastUse, separates
  // catalogs used within the same second.
  while (entries > m_limits.maxEntries) {
    auto oldest = m_catalogs.end();
    for (auto it = m_catalogs.begin(); it != m_catalogs.end(); ++it) {
      if (it->catalog.get() == keep) continue;
      if (oldest == m_catalogs.end() || it->useOrder < oldest->useOrder) oldest = it;
    }
    // Only keep remains, so the total may stay above the limit.
    if (oldest == m_catalogs.end()) break;
    entries -= oldest->catalog->cachedEntries();
    drop(oldest);
  }
}

std::shared_ptr<Safeset::Catalog> Safeset::getCatalog(const agentdata__ObjectBrowseInfo& request,
                                                      const std::string& jobId,
                                                      const std::vector<unsigned long>& safesetIds,
                                                      JobTypeName::values jobType,
                                                      NameEncodingType::values nameEncoding,
                                                      RestoreBrowseType::values restoreBrowseType,
                                                      std::shared_ptr<CfgServiceAgentImpl> cfgService,
                                                      bool jobsSearch) {
  const std::string name = agentdata__JobConfig::idToName(jobId);
  // Catalogs dropped here are destroyed after the lock is released (they
  // close files and may give a plug-in browse back), unless a browse still
  // holds them.
  std::vector<std::shared_ptr<Catalog>> dropped;
  // Searches and reloads skip the lookup and always build a new catalog.
  if (!request.search && request.loadTypeValue != BrowseLoadType::RELOAD) {
    std::string objectBrowseType;
    // The object browse type is worked out before the lock is taken.
    GetObjectBrowseType(JobTypeManager::convert(jobType), cfgService.get(), objectBrowseType);
    const BrowserContext context(&request);
    std::shared_ptr<Catalog> found;
    {
      lockOrThrow();
      Unlocker unlocker(*this);
      const time_t now = Now();
      for (CacheItem& item : m_catalogs) {
        const Catalog& c = *item.catalog;
        // One idle too long is not used again; expire drops it below.
        if (now - item.lastUse > m_limits.idleSeconds) continue;
        // The first match in insertion order wins; the object browse type is compared without
        // regard to case.
        if (c.jobName() == name && c.safesetIds() == safesetIds && c.context() == context &&
            c.restoreBrowseType() == restoreBrowseType &&
            qvccl::string::icompare(c.objectBrowseType(), objectBrowseType) == 0) {
          // A hit refreshes both the time and the order, making this catalog the most recently
          // used.
          item.lastUse = now;
          item.useOrder = ++m_useCount;
          found = item.catalog;
          break;
        }
      }
      // Expiry runs here only on a hit; on a miss it runs after the new catalog is added.
      if (found) expire(now, found.get(), dropped);
    }
    // The lock is already released, but dropped still holds the expired catalogs until the
    // function returns.
    if (found) return found;
  }

  // Built without the lock. If construction throws, the exception reaches the caller and nothing
  // is cached.
  auto catalog = std::make_shared<Catalog>(jobId, safesetIds, m_agentInfo, &request, jobType, cfgService,
                                           nameEncoding, restoreBrowseType, jobsSearch);
  // Only non-search requests are cached. The new catalog is spared by expiry this round, even if
  // it alone exceeds the entry limit.
  if (!request.search) {
    lockOrThrow();
    Unlocker unlocker(*this);
    const time_t now = Now();
    m_catalogs.push_back(CacheItem{now, ++m_useCount, catalog});
    expire(now, catalog.get(), dropped);
  }
  return catalog;
}

// Neither cached nor shared with the cache.
std::unique_ptr<Safeset::Catalog> Safeset::createCatalog(std::string jobId, unsigned int safesetNumber) {
  return std::make_unique<Catalog>(jobId, safesetNumber, m_agentInfo);
}

}  // namespace zoze
