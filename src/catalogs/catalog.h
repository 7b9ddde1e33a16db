// One browse or search session over the catalogs of a job's safesets: the
// catalog browser that reads them and the page cache of every entry read so
// far. A page read once is served from memory; a later page is read on
// demand, one page-sized batch at a time. zoze::Safeset::getCatalog keeps
// the catalogs of browses for reuse (safeset.h).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalogs/catalog_cache.h"
#include "catalogs/catalog_pages.h"
#include "catalogs/safeset.h"
#include "dataH.h"
#include "platform/service/responses.h"

class CfgServiceAgentImpl;

namespace zoze {

class VAZurarException;

class Safeset::Catalog {
 public:
  // Page number that stands for the last page.
  static constexpr unsigned long kLastPage = 0xFFFFFFFFul;

  // A catalog with a browser over the safesets (a JobsSearchCatalogBrowser
  // for a search across jobs). The browser opens the first catalog file
  // and may throw (-307, -701; catalog_browser.h).
  Catalog(const std::string& jobId, const std::vector<unsigned long>& safesetIds, AgentInfo* agentInfo,
          const agentdata__ObjectBrowseInfo* request, JobTypeName::values jobType,
          std::shared_ptr<CfgServiceAgentImpl> cfgService, NameEncodingType::values nameEncoding,
          RestoreBrowseType::values restoreBrowseType, bool jobsSearch);
  // A catalog of one safeset without browser, for systemState; never paged.
  Catalog(const std::string& jobId, unsigned int safesetNumber, AgentInfo* agentInfo);
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;
  ~Catalog();

  // The entries of page (from 1; kLastPage the last) into entries and its
  // number into pageNumber: 0, or 306 (CATALOG_NO_MATCH) when the last page
  // is asked of a catalog without entries. A page beyond the end gives 0,
  // page number 0 and no entries. A client-library error while reading
  // gives 304 (CATALOG_NO_MORE_ENTRIES) with entries and pageNumber
  // untouched; the browser's own exceptions pass to the caller, the entries
  // already read staying in the page cache.
  int getPage(unsigned long page, std::vector<agentdata__SafesetEntryInfo>& entries, unsigned long& pageNumber);
  // A page of a browse by the request's load type (LAST, GOTO, RELOAD; any
  // other reads nothing), with the location parts of location and the path
  // separator. -307 (CANNOT_OPEN_CATALOG) without a browser.
  int browse(const agentdata__ObjectBrowseInfo& request, const std::string& location,
             zoze__browseSafesetCatalogResponse& response);
  // A page of a search: 0, or 306 for any other status. A damaged catalog
  // throws -305 from the browser, so 306 means only that nothing matched.
  int search(const agentdata__ObjectBrowseInfo& request, zoze__browseSafesetCatalogResponse& response);
  // 0 when the first safeset's catalog file opens; -307 when it does not.
  // No system-state component is listed on this platform.
  int systemState(std::vector<std::string>& components);

  const std::string& jobName() const { return m_jobName; }
  const std::string& jobId() const { return m_jobId; }
  const std::vector<unsigned long>& safesetIds() const { return m_safesetIds; }
  const BrowserContext& context() const { return m_context; }
  RestoreBrowseType::values restoreBrowseType() const { return m_restoreBrowseType; }
  const std::string& objectBrowseType() const { return m_objectBrowseType; }
  // Entries held by the page cache; safe to read while a read runs.
  unsigned long cachedEntries() const { return m_cachedEntries.load(std::memory_order_relaxed); }

  // "<job folder>/%08u.CAT" of the job's name (the job given by id or by
  // name). jobPath refuses a name that may not be used (-6).
  static std::string catalogFile(const std::string& job, unsigned int safesetNumber, AgentInfo* agentInfo);
  // Object type of a catalog entry's type code; 69 (no member) for codes
  // other than 1 to 4.
  static ObjectType::values filetype(unsigned char code);
  // One exception per missing safeset, in order: -701 (asError) or 701,
  // with the job id and the number.
  static std::vector<VAZurarException> convertMissing(const std::string& jobId, const std::vector<unsigned int>& missing,
                                                      bool asError);

  // Decodes the ObjectSpec's displayName in place (the escapes of the default
  // encoder) and returns a copy of the ObjectSpec.
  struct DecodeObjectSpec {
    agentdata__ObjectSpec operator()(agentdata__ObjectSpec& spec) const;
  };
  // Whether the ObjectSpec's displayName is exactly the drive separator ":".
  struct IsDisplayNameColon {
    bool operator()(const agentdata__ObjectSpec& spec) const;
  };

 private:
  // A page by the request's load type into the response; status as getPage.
  int readPage(const agentdata__ObjectBrowseInfo& request, zoze__browseSafesetCatalogResponse& response);

  BrowserContext m_context;
  // Page size of the browse or search in progress: the size of a batch.
  unsigned long m_batchSize = 0;
  std::string m_jobName;
  std::string m_jobId;
  std::vector<unsigned long> m_safesetIds;
  CatalogCache m_cache;
  // Scratch of getPage: a batch of catalog entries as read.
  CatalogCache::Records m_records;
  std::unique_ptr<CatalogBrowser> m_browser;
  AgentInfo* m_agentInfo;
  JobTypeName::values m_jobType;
  std::shared_ptr<CfgServiceAgentImpl> m_cfgService;
  RestoreBrowseType::values m_restoreBrowseType;
  std::string m_objectBrowseType;
  std::atomic<unsigned long> m_cachedEntries{0};
  // Reads of one catalog run one at a time: two requests of the same
  // context may get it at once from the cache.
  std::mutex m_reading;
};

}  // namespace zoze
