// A job's safesets: the list the agent reports for a job, read from the
// job's synch set, the rules that turn a synch entry's flag words into a
// backup type, status, medium and expiry, and the catalog file of a safeset.
// The catalog browser (catalog_browser.h) reads those catalog files; a
// Catalog (catalog.h) pages through what it reads, and the Safeset keeps the
// catalogs of browses for later pages of the same browse.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dataH.h"
#include "platform/client/isotime.h"
#include "platform/client/lockable.h"
#include "platform/client/vault_records.h"

class CfgServiceAgentImpl;
struct soap;

namespace zoze {

class AgentInfo;
class VAZurarException;

// The cache of open catalogs is searched and changed under the object's own
// lock (lock() answers whether it was taken).
class Safeset : public OS::LockableImpl<OS::Traits::CriticalSection> {
 public:
  class Catalog;
  class CatalogBrowser;
  class JobsSearchCatalogBrowser;
  class BrowserContext;

  // Limits of the catalog cache. A catalog unused for longer than idle
  // seconds is dropped; beyond max entries (the page-cache entries of every
  // cached catalog together) the least recently used catalogs go first, all
  // but the one being handed out.
  struct CacheLimits {
    long idleSeconds = 30 * 60;
    unsigned long maxEntries = 200000;
  };
  // Settings of AgentSettings.cfg in the agent data directory:
  // "CatalogCacheIdleMinutes" and "CatalogCacheEntries" (positive numbers;
  // anything else keeps the default).
  static CacheLimits ConfiguredCacheLimits();

  // The agent environment is not owned. The cache limits are read from the
  // settings.
  explicit Safeset(AgentInfo* agentInfo);
  ~Safeset() override;

  // Backup type of a synch entry's flags (mask 0x17); 5, no member, for
  // anything but a full, incremental or differential backup.
  static BackupType::values type(unsigned int entryFlags);
  // Status and medium of a synch entry's location flags: kind in the low
  // byte, local medium in bits 8 to 15, state in bits 16 to 23.
  static SafesetStatusType::values status(unsigned int locationFlags);
  static SafesetMediaType::values media(unsigned int locationFlags);
  // The backup time plus the days that the state bits name (whatever the
  // kind), in ISO form.
  static std::string expiry(unsigned int locationFlags, const isotime& backupTime, retopt retention);

  // Appends one record per safeset of the job's synch set (bound to soap)
  // and returns 0. Throws -603 (JOB_NOT_PROVIDED) for an empty id or a job
  // name that may not be used, -100700 when the synch set cannot be opened
  // and -100701 when it cannot be closed; nothing is written.
  int loadSafesetsForJob(const std::string& jobId, std::vector<agentdata__SafesetInfo>& safesets, soap* soap);

  // A catalog for a browse or search of the job's safesets. A browse (not a
  // RELOAD) reuses the first cached catalog of the same job name, safeset
  // ids (in order), browser context, restore browse type and object browse
  // type (without regard to case); job type and name encoding are not
  // compared. Otherwise a new catalog is made (its exceptions pass on) and,
  // unless for a search, cached. The cache and the caller share the
  // catalog, so one dropped from the cache lives until the caller lets go.
  // Throws -1 (UNKNOWN_ERROR) when the cache lock cannot be taken.
  std::shared_ptr<Catalog> getCatalog(const agentdata__ObjectBrowseInfo& request, const std::string& jobId,
                                      const std::vector<unsigned long>& safesetIds, JobTypeName::values jobType,
                                      NameEncodingType::values nameEncoding,
                                      RestoreBrowseType::values restoreBrowseType,
                                      std::shared_ptr<CfgServiceAgentImpl> cfgService, bool jobsSearch);
  // A catalog of one safeset without browser (systemState); not cached.
  std::unique_ptr<Catalog> createCatalog(std::string jobId, unsigned int safesetNumber);

  void setCacheLimits(const CacheLimits& limits);
  CacheLimits cacheLimits();
  // Catalogs in the cache (after the last expiry).
  size_t cachedCatalogs();

 private:
  struct CacheItem {
    time_t lastUse;
    // Order of use, for the least recently used within a second.
    unsigned long useOrder;
    std::shared_ptr<Catalog> catalog;
  };
  // Moves to dropped the catalogs idle too long, then the least recently
  // used ones while the entries exceed the limit; keep stays. Under the
  // lock.
  void expire(time_t now, const Catalog* keep, std::vector<std::shared_ptr<Catalog>>& dropped);
  // Takes the lock or throws -1.
  void lockOrThrow();

  AgentInfo* m_agentInfo;
  CacheLimits m_limits;
  std::vector<CacheItem> m_catalogs;
  unsigned long m_useCount = 0;
};

}  // namespace zoze
