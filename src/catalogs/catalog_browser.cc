// The catalog browser over the safesets' catalog files.
#include "catalogs/catalog_browser.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "features/job_types.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/sysfile.h"
#include "platform/client/verror.h"
#include "platform/plugins/registry.h"
#include "platform/trace/trace.h"

namespace zoze {

namespace {

// Device markers of data that a browse or search never shows.
// Views, not C texts: every entry read is compared with them.
constexpr std::string_view kHiddenMarkers[] = {"$RSM$", "$EVTL$", "$TS$", "$SYSST$", "$SS$", "$CAT$"};
constexpr std::string_view kCatalogMarker = "$CAT$";
// The virtual machine files at the root of a VMware job's catalog.
constexpr char kVirtualMachineFiles[] = "/./*.$VM30$*";

// Read options of the catalog stream.
constexpr unsigned kReadSearch = 1;
constexpr unsigned kReadBrowse = 2;
constexpr unsigned kReadEverything = 9;

bool IsContainer(uint8_t code) {
  return code == CATALOG_DEVICE || code == CATALOG_DIRECTORY || code == CATALOG_CONTAINER;
}

}  // namespace

void Safeset::CatalogBrowser::CannotOpen() { throw QVTRACE_THROW(VAZurarException(-Status::CANNOT_OPEN_CATALOG)); }

VCatalogStream* Safeset::CatalogBrowser::OpenStream(const std::string& file) {
  VCatalogStream* stream = nullptr;
  try {
    stream = VCatalogStream::OpenExisting(file, false, true);
  } catch (VError* e) {
    QVTRACE(qvtrace::tZOZE, "catalog %s: %s", file.c_str(), e->what());
    delete e;
  }
  if (stream == nullptr) CannotOpen();
  return stream;
}

Safeset::CatalogBrowser::CatalogBrowser(AgentInfo* agentInfo, const agentdata__ObjectBrowseInfo* request,
                                        const std::string& jobId, const std::vector<unsigned long>& safesetIds,
                                        JobTypeName::values jobType, std::shared_ptr<CfgServiceAgentImpl> cfgService,
                                        NameEncodingType::values nameEncoding,
                                        RestoreBrowseType::values restoreBrowseType)
    : m_agentInfo(agentInfo),
      m_browseInfo(request),
      m_jobName(agentdata__JobConfig::idToName(jobId)),
      m_jobId(jobId),
      m_isVMwareJob(jobType == JobTypeName::VMWARE),
      m_jobType(jobType),
      m_cfgService(std::move(cfgService)),
      m_nameEncoding(nameEncoding),
      m_restoreBrowseType(restoreBrowseType),
      m_pluginCode(JobTypeManager::convert(jobType)) {
  if (safesetIds.empty()) CannotOpen();
  // The job name becomes a folder and the numbers file names: refuse what
  // would name another file before touching any.
  if (!agentdata__JobConfig::validJobName(m_jobName)) CannotOpen();
  std::vector<unsigned long> numbers(safesetIds);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  if (numbers.back() > UINT32_MAX) CannotOpen();

  std::vector<unsigned int> missing;
  for (unsigned long number : numbers) {
    if (qvccl::File::exists(Catalog::catalogFile(m_jobName, static_cast<unsigned>(number), m_agentInfo))) {
      m_safesetsToOpen.push_back(number);
    } else {
      missing.push_back(static_cast<unsigned>(number));
    }
  }
  // Repeated numbers count each time here, so a repeated missing number
  // leaves nothing to open and fails with -307 below instead.
  if (missing.size() == safesetIds.size()) {
    std::vector<VAZurarException> errors = Catalog::convertMissing(jobId, missing, true);
    VAZurarException first = errors.front();
    first.nested.assign(errors.begin() + 1, errors.end());
    throw QVTRACE_THROW(first);
  }
  openCatalogFile();
  try {
    initFilter(request);
  } catch (...) {
    release();
    throw;
  }
  // The request is the caller's: a cached catalog's browser outlives it.
  m_browseInfo = nullptr;
}

Safeset::CatalogBrowser::~CatalogBrowser() { release(); }

void Safeset::CatalogBrowser::release() {
  if (m_catalogStream) {
    m_catalogStream->Close();
    m_catalogStream.reset();
  }
  if (m_browse != nullptr) {
    try {
      IPlugins::instance(false)->deleteBrowse(Plugins::plugin_names[m_pluginCode], m_browse);
    } catch (...) {
      QVTRACE(qvtrace::tZOZE, "restore browse of %s not taken back", Plugins::plugin_names[m_pluginCode]);
    }
    m_browse = nullptr;
  }
}

bool Safeset::CatalogBrowser::usesPluginSource() const {
  return m_restoreBrowseType != RestoreBrowseType::DEFAULT && m_restoreBrowseType != RestoreBrowseType::UNKNOWN &&
         m_pluginCode != Plugins::PLUGIN_NONE;
}

void Safeset::CatalogBrowser::openCatalogFile() {
  if (m_safesetsToOpen.empty()) CannotOpen();
  m_currentSafeset = static_cast<unsigned>(m_safesetsToOpen.front());
  const std::string file = Catalog::catalogFile(m_jobName, m_currentSafeset, m_agentInfo);
  if (usesPluginSource()) {
    openPluginSource(file);
  } else {
    m_catalogStream.reset(OpenStream(file));
  }
  m_safesetsToOpen.erase(m_safesetsToOpen.begin());
}

void Safeset::CatalogBrowser::reopenCatalogFile() {
  if (m_catalogStream) m_catalogStream->Close();
  m_catalogStream.reset();
  m_catalogStream.reset(OpenStream(Catalog::catalogFile(m_jobName, m_currentSafeset, m_agentInfo)));
}

void Safeset::CatalogBrowser::initFilter(const agentdata__ObjectBrowseInfo* request) {
  using qvccl::FilenameHelper;
  m_filters = request->filters;
  m_searchPatterns.clear();
  m_searchPatternNames.clear();
  if (!request->search) {
    if (!m_filters.empty() && !m_filters.front().startLocation.empty()) {
      m_startLocation =
          FilenameHelper::squeeze(m_filters.front().startLocation + FilenameHelper::POSIX_PATH_SEPARATOR, "");
      if (m_nameEncoding == NameEncodingType::ANSI) {
        try {
          m_startLocation = FilenameHelper::UTF8_CodePage(m_startLocation);
        } catch (const std::exception& e) {
          QVTRACE(qvtrace::tZOZE, "browse location not in the local code page: %s", e.what());
          throw QVTRACE_THROW(VAZurarException(-Status::UNKNOWN_ERROR));
        }
      }
    }
    m_browseMode = true;
    m_universal = false;
    m_readOption = kReadBrowse;
    m_pass = 2;
  } else {
    m_universal = buildSearchPatterns(request, m_searchPatterns, m_startLocation);
    m_browseMode = false;
    m_readOption = m_universal ? kReadEverything : kReadSearch;
    m_pass = 1;
  }
  m_dataSource = DataSourceForPath(m_startLocation);
  // Below an Exchange store only its containers are listed.
  if (m_browseMode && m_dataSource == DataSourceType::EXCH) m_pass = 0;
  m_firstEntry = true;
  m_containersPass = m_pass != 1;
}

bool Safeset::CatalogBrowser::buildSearchPatterns(const agentdata__ObjectBrowseInfo* request,
                                                  std::vector<std::string>& patterns, std::string& startLocation) {
  using qvccl::FilenameHelper;
  for (const agentdata__ObjectSelector& filter : request->filters) {
    std::string base = filter.startLocation;
    if (filter.recursive) base = FilenameHelper::join(base, FilenameHelper::POSIX_RECURSE_MARKER, "");
    if (filter.specs.empty()) {
      patterns.push_back(FilenameHelper::join(base, FilenameHelper::POSIX_ALL_FILES, ""));
    } else {
      for (const agentdata__ObjectSpec& spec : filter.specs) patterns.push_back(FilenameHelper::join(base, spec.name, ""));
    }
  }
  if (request->filters.size() >= 2) {
    startLocation = "*";
    return true;
  }
  startLocation = patterns.empty() ? std::string() : patterns.front();
  if (patterns.size() >= 2) {
    // Read the whole directory; the patterns select.
    VFileName location(startLocation, sidf_get_ns(), false);
    location.SetPart(VFileName::FILENAME, FilenameHelper::POSIX_ALL_FILES);
    startLocation = location.GetFullName();
  }
  return false;
}

bool Safeset::CatalogBrowser::readSafesetEntry(unsigned int nameSpace, unsigned int readOption, bool first,
                                               VCatalogEntry& entry) const {
  // Files are passed over in a pass that lists no file (readNext): their
  // names are not built.
  const int nameless = m_pass == 0 || m_containersPass ? CATALOG_FILE : -1;
  return m_catalogStream && m_catalogStream->Read(m_startLocation, nameSpace, readOption, first, entry, nameless);
}

bool Safeset::CatalogBrowser::returnNonFileSafesetEntry() const { return true; }

bool Safeset::CatalogBrowser::getNextItem(agentdata__SafesetEntryInfo& entry) {
  if (!readCatalog()) return false;
  convert(m_entry, m_fullName, m_currentSafeset, m_dataSource, m_browseMode, m_nameEncoding, entry);
  return true;
}

bool Safeset::CatalogBrowser::readsRecords() const {
  return !usesPluginSource() && m_nameEncoding != NameEncodingType::ANSI;
}

bool Safeset::CatalogBrowser::getNextRecords(CatalogCache::Records& records, unsigned long count) {
  while (records.size() < count && readCatalog()) {
    records.add(m_fullName, m_entry.m_type, m_entry.m_date, m_entry.m_size.Value(),
                {m_currentSafeset, m_dataSource, m_browseMode, m_nameEncoding});
  }
  return !records.empty();
}

bool Safeset::CatalogBrowser::readCatalog() {
  try {
    return readNext();
  } catch (VError* e) {
    QVTRACE(qvtrace::tZOZE, "catalog of safeset %u: %s", m_currentSafeset, e->what());
    delete e;
  } catch (const VError& e) {
    QVTRACE(qvtrace::tZOZE, "catalog of safeset %u: %s", m_currentSafeset, e.what());
  }
  // A search ends on a damaged catalog as a browse does, rather than
  // reporting it as holding no match.
  if (m_browseMode && m_firstEntry) throw QVTRACE_THROW(VAZurarException(Status::CATALOG_NO_MORE_ENTRIES));
  throw QVTRACE_THROW(VAZurarException(-Status::CATALOG_CORRUPT));
}

bool Safeset::CatalogBrowser::readNext() {
  // One catalog entry and one name buffer serve every read: the stream
  // parses each name into the storage the last one left.
  VCatalogEntry& entry = m_entry;
  for (;;) {
    if (!readSafesetEntry(sidf_get_ns(), m_readOption, m_firstEntry, entry)) {
      if (m_browseMode && m_containersPass && m_pass == 2) {
        // The files pass over the same catalog.
        m_containersPass = false;
        reopenCatalogFile();
        m_firstEntry = true;
        continue;
      }
      if (m_safesetsToOpen.empty()) return false;
      openCatalogFile();
      m_firstEntry = true;
      continue;
    }
    if (m_firstEntry) {
      if (m_isVMwareJob && m_containersPass) {
        // Below the root a VMware catalog holds nothing to browse; at the
        // root only its virtual machine files are listed.
        if (!m_startLocation.empty()) return false;
        bool found = m_catalogStream->Read(kVirtualMachineFiles, sidf_get_ns(), kReadSearch, true, entry);
        m_pass = 1;
        m_containersPass = false;
        m_startLocation = kVirtualMachineFiles;
        // Later reads go on with that pattern, in this and later catalogs.
        m_readOption = kReadSearch;
        m_dataSource = DataSourceType::VMWARE;
        m_firstEntry = false;
        if (!found) continue;
      }
      m_firstEntry = false;
    }
    const ObjectType::values type = Catalog::filetype(entry.m_type);
    if (m_pass == 0) {
      if (type == ObjectType::FILE || !m_containersPass) continue;
    } else {
      if (m_pass == 1 && type == ObjectType::DIRECTORY) continue;
      if (m_containersPass ? type == ObjectType::FILE : type != ObjectType::FILE) continue;
    }
    // The whole name is built once, for the match and the conversion.
    entry.m_name.GetFullName(m_fullName);
    if (matches(entry, m_fullName)) return true;
  }
}

bool Safeset::CatalogBrowser::matches(VCatalogEntry& entry) { return matches(entry, entry.m_name.GetFullName()); }

bool Safeset::CatalogBrowser::matches(VCatalogEntry& entry, const std::string& name) {
  const std::string device = entry.m_name.GetPart(VFileName::DEVICE);
  for (std::string_view marker : kHiddenMarkers) {
    if (device == marker) return false;
  }
  if (name == kCatalogMarker) return false;
  if (IsContainer(entry.m_type) && !m_containersSeen.insert(name).second) return false;

  const int nameSpace = sidf_get_ns();
  if (!m_universal && m_searchPatterns.empty()) {
    if (m_filters.empty() || m_filters.front().specs.empty() || entry.m_type != CATALOG_FILE) {
      return returnNonFileSafesetEntry();
    }
    for (const agentdata__ObjectSpec& spec : m_filters.front().specs) {
      if (entry.m_name.Matches(VFileName(spec.name, nameSpace, false), 6)) return true;
    }
    return false;
  }
  // The patterns are parsed once for the browser, not once an entry.
  if (m_searchPatternNames.size() != m_searchPatterns.size()) {
    m_searchPatternNames.clear();
    for (const std::string& pattern : m_searchPatterns) m_searchPatternNames.emplace_back(pattern, nameSpace, false);
  }
  for (const VFileName& pattern : m_searchPatternNames) {
    if (entry.m_name.Matches(pattern, nameSpace)) return true;
  }
  return false;
}

bool Safeset::CatalogBrowser::getNextItem(std::vector<agentdata__SafesetEntryInfo>& items, unsigned long count) {
  // Room for a page at once; a page size past the bound grows as it reads,
  // so that a huge page size asked of a small catalog reserves nothing huge.
  constexpr unsigned long kReserveBound = 4096;
  if (items.size() < count) items.reserve(items.size() + std::min(count - items.size(), kReserveBound));
  while (items.size() < count) {
    // Each entry is read in its place: the entry type has no move, so
    // appending a finished entry would copy it.
    agentdata__SafesetEntryInfo& entry = items.emplace_back();
    bool read = false;
    try {
      read = m_browse != nullptr && m_restoreBrowseType != RestoreBrowseType::UNKNOWN ? GetNextObject(entry)
                                                                                     : getNextItem(entry);
    } catch (...) {
      items.pop_back();
      throw;
    }
    if (!read || IsNullEntry(entry)) {
      items.pop_back();
      if (!read) break;
    }
  }
  return !items.empty();
}

}  // namespace zoze
