// A catalog's pages: entries come from its browser one page-sized batch at
// a time and stay in its page cache, so a page read once is served again
// without reading the catalog.
#include "catalogs/catalog.h"

#include <cstdint>

#include "agent/agent_helpers.h"
#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "catalogs/catalog_browser.h"
#include "catalogs/jobs_search_browser.h"
#include "features/job_types.h"
#include "platform/client/catalog.h"
#include "platform/client/verror.h"
#include "platform/plugins/agent_impl.h"
#include "platform/trace/trace.h"

namespace zoze {

namespace {

[[noreturn]] void CannotOpen() { throw QVTRACE_THROW(VAZurarException(-Status::CANNOT_OPEN_CATALOG)); }

}  // namespace

Safeset::Catalog::Catalog(const std::string& jobId, const std::vector<unsigned long>& safesetIds,
                          AgentInfo* agentInfo, const agentdata__ObjectBrowseInfo* request,
                          JobTypeName::values jobType, std::shared_ptr<CfgServiceAgentImpl> cfgService,
                          NameEncodingType::values nameEncoding, RestoreBrowseType::values restoreBrowseType,
                          bool jobsSearch)
    : m_context(request),
      m_batchSize(request != nullptr ? request->pageSize : 0),
      m_jobName(agentdata__JobConfig::idToName(jobId)),
      m_jobId(jobId),
      m_safesetIds(safesetIds),
      m_cache(request != nullptr ? request->pageSize : 0),
      m_agentInfo(agentInfo),
      m_jobType(jobType),
      m_cfgService(std::move(cfgService)),
      m_restoreBrowseType(restoreBrowseType) {
  GetObjectBrowseType(JobTypeManager::convert(jobType), m_cfgService.get(), m_objectBrowseType);
  if (jobsSearch) {
    m_browser = std::make_unique<JobsSearchCatalogBrowser>(m_agentInfo, request, m_jobId, m_safesetIds, jobType,
                                                           m_cfgService, nameEncoding, restoreBrowseType);
  } else {
    m_browser = std::make_unique<CatalogBrowser>(m_agentInfo, request, m_jobId, m_safesetIds, jobType, m_cfgService,
                                                 nameEncoding, restoreBrowseType);
  }
}

Safeset::Catalog::Catalog(const std::string& jobId, unsigned int safesetNumber, AgentInfo* agentInfo)
    : m_context(nullptr),
      m_jobName(agentdata__JobConfig::idToName(jobId)),
      m_jobId(jobId),
      m_safesetIds{safesetNumber},
      m_cache(0),
      m_agentInfo(agentInfo),
      m_jobType(JobTypeName::unknown_value),
      m_restoreBrowseType(RestoreBrowseType::unknown_value) {}

Safeset::Catalog::~Catalog() = default;

int Safeset::Catalog::getPage(unsigned long page, std::vector<agentdata__SafesetEntryInfo>& entries,
                              unsigned long& pageNumber) {
  if (!m_browser) CannotOpen();
  std::vector<agentdata__SafesetEntryInfo> working;
  int status = 0;
  // Without a page size nothing can be paged (such requests are refused
  // before they get here); it reads as a catalog without entries.
  if (m_cache.PageSize() == 0 || m_batchSize == 0) {
    pageNumber = 0;
    entries.clear();
    return page == kLastPage ? Status::CATALOG_NO_MATCH : 0;
  }
  try {
    for (;;) {
      working.clear();
      if (m_cache.retrieve(page, working)) {
        pageNumber = page;
        break;
      }
      working.clear();
      // Whether a batch of count entries completes the page asked for: that
      // batch is the page.
      auto isPage = [&](unsigned long count) {
        return (m_cache.size() + count + m_cache.PageSize() - 1) / m_cache.PageSize() == page;
      };
      bool read = false;
      if (m_browser->readsRecords() && !isPage(m_batchSize)) {
        // Catalog entries are kept as read and converted when a page holding
        // them is retrieved; a batch that completes the page asked for is
        // read as entries, the page, and kept so.
        m_records.clear();
        read = m_browser->getNextRecords(m_records, m_batchSize);
        if (read && isPage(m_records.size())) {
          m_records.convert(working);
        } else {
          m_cache.addRecords(m_records);
        }
      } else {
        read = m_browser->getNextItem(working, m_batchSize);
      }
      if (!working.empty()) {
        // The cache takes the batch's entries, which leaves the batch's room
        // to the next read; the batch that is the page it copies.
        if (isPage(working.size())) {
          m_cache.addCopy(working);
        } else {
          m_cache.add(working);
        }
      }
      if (read) {
        m_cachedEntries.store(m_cache.size(), std::memory_order_relaxed);
        if (m_cache.PageCount() == page) {
          pageNumber = page;
          break;
        }
        continue;
      }
      // The browser is exhausted.
      working.clear();
      if (page == kLastPage) {
        const unsigned long last = m_cache.PageCount() & 0xFFFFFFFFul;
        pageNumber = last;
        if (last == 0) {
          status = Status::CATALOG_NO_MATCH;
        } else {
          m_cache.retrieve(last, working);
        }
      } else {
        pageNumber = 0;
      }
      break;
    }
  } catch (VError* e) {
    QVTRACE(qvtrace::tZOZE, "catalog page %lu of %s: %s", page, m_jobName.c_str(), e->what());
    delete e;
    return Status::CATALOG_NO_MORE_ENTRIES;
  }
  entries = std::move(working);
  return status;
}

int Safeset::Catalog::readPage(const agentdata__ObjectBrowseInfo& request,
                               zoze__browseSafesetCatalogResponse& response) {
  agentdata__BrowsePosition& position = response.position;
  std::vector<agentdata__SafesetEntryInfo>& entries = response.entryList.entries;
  unsigned long pageNumber = position.pageNumber;
  int status = 0;
  switch (request.loadTypeValue) {
    case BrowseLoadType::LAST:
      status = getPage(kLastPage, entries, pageNumber);
      position.more = false;
      break;
    case BrowseLoadType::GOTO:
    case BrowseLoadType::RELOAD:
      status = getPage(request.page, entries, pageNumber);
      // A last page of exactly pageSize entries reports more as well.
      position.more = request.pageSize == entries.size();
      break;
    default:
      break;
  }
  position.pageNumber = static_cast<unsigned>(pageNumber);
  return status;
}

int Safeset::Catalog::browse(const agentdata__ObjectBrowseInfo& request, const std::string& location,
                             zoze__browseSafesetCatalogResponse& response) {
  std::lock_guard<std::mutex> reading(m_reading);
  m_batchSize = request.pageSize;
  if (!m_browser) CannotOpen();
  const int status = readPage(request, response);
  CatalogBrowser::getLocationParts(location, response.position.locationParts);
  response.position.separator = CatalogBrowser::getPathSeparator();
  return status;
}

int Safeset::Catalog::search(const agentdata__ObjectBrowseInfo& request,
                             zoze__browseSafesetCatalogResponse& response) {
  std::lock_guard<std::mutex> reading(m_reading);
  m_batchSize = request.pageSize;
  if (!m_browser) CannotOpen();
  int status = readPage(request, response);
  // A search that ends on a client-library error reports no match; a
  // damaged catalog has thrown -305 from the browser by then.
  if (status != 0) status = Status::CATALOG_NO_MATCH;
  response.position.separator = CatalogBrowser::getPathSeparator();
  return status;
}

int Safeset::Catalog::systemState(std::vector<std::string>&) {
  const unsigned long number = m_safesetIds.at(0);
  if (number > UINT32_MAX) CannotOpen();
  const std::string file = catalogFile(m_jobName, static_cast<unsigned>(number), m_agentInfo);
  std::unique_ptr<VCatalogStream> stream;
  try {
    stream.reset(VCatalogStream::OpenExisting(file, false, true));
  } catch (VError* e) {
    QVTRACE(qvtrace::tZOZE, "catalog %s: %s", file.c_str(), e->what());
    delete e;
  }
  if (!stream) CannotOpen();
  stream->Close();
  return 0;
}

}  // namespace zoze
