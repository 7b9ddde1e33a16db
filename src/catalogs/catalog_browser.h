// The catalog browser: the entries of one browse or search over the catalogs
// of a job's safesets, one agentdata__SafesetEntryInfo at a time, for the
// page cache of a catalog. Entries come from the safesets' catalog files
// (read through VCatalogStream) or, for jobs whose restore is browsed by
// objects, from the job's plug-in (catalog_browser_plugin.cc).
//
// A browse lists the entries directly below its start location in two
// passes over the first catalog: its containers, then (the catalog opened
// again) its files; later catalogs add what the pass then running takes,
// which is files. A search reads files matching the patterns built from the
// request's filters. Containers are returned once for the browser's life.
// Catalog paths of application data carry a marker ("$EXCH$" as the device,
// "$VM30$" as the first level) that names their data source; the markers of
// internal data are never returned.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "catalogs/catalog.h"
#include "dataH.h"
#include "platform/client/catalog.h"
#include "platform/client/records.h"
#include "platform/plugins/codes.h"

class CfgServiceAgentImpl;
class LogServiceImpl;
namespace Plugins {
class IBrowse;
}

namespace zoze {

class PluginHelper;

class Safeset::CatalogBrowser {
 public:
  // Keeps the safesets that have a catalog file (each number once, in
  // ascending order), opens the first and prepares the filter. Throws -307
  // (CANNOT_OPEN_CATALOG) for no safesets, a job name that may not be used,
  // a number above 32 bits or a catalog that cannot be opened, and -701
  // (CATALOG_NOT_FOUND, one nested -701 per further number) when none of the
  // numbers given has a catalog file.
  CatalogBrowser(AgentInfo* agentInfo, const agentdata__ObjectBrowseInfo* request, const std::string& jobId,
                 const std::vector<unsigned long>& safesetIds, JobTypeName::values jobType,
                 std::shared_ptr<CfgServiceAgentImpl> cfgService, NameEncodingType::values nameEncoding,
                 RestoreBrowseType::values restoreBrowseType);
  CatalogBrowser(const CatalogBrowser&) = delete;
  CatalogBrowser& operator=(const CatalogBrowser&) = delete;
  virtual ~CatalogBrowser();

  // Appends entries until items holds count or the source is exhausted;
  // whether items is not empty. Throws 304 (CATALOG_NO_MORE_ENTRIES) when the
  // first read of a catalog fails and -305 (CATALOG_CORRUPT) when a later one
  // does.
  bool getNextItem(std::vector<agentdata__SafesetEntryInfo>& items, unsigned long count);
  // The next entry of the catalog files; false when they are exhausted.
  bool getNextItem(agentdata__SafesetEntryInfo& entry);
  // Whether the entries come from catalog files whose names need no code
  // page conversion: those getNextRecords reads.
  bool readsRecords() const;
  // Appends entries of the catalog files as read until records holds count
  // or the files are exhausted; whether records is not empty. Throws as
  // getNextItem does.
  bool getNextRecords(CatalogCache::Records& records, unsigned long count);
  // Whether a catalog entry belongs in the result.
  bool matches(VCatalogEntry& entry);
  // The same with the entry's whole name already built.
  bool matches(VCatalogEntry& entry, const std::string& name);
  // Opens the source of the next safeset; -307 when none is left or it
  // cannot be opened.
  void openCatalogFile();
  void initFilter(const agentdata__ObjectBrowseInfo* request);
  // The patterns of a search and the location the stream reads from;
  // whether the search is universal (two filters or more: everything is read
  // and matched against every pattern).
  bool buildSearchPatterns(const agentdata__ObjectBrowseInfo* request, std::vector<std::string>& patterns,
                           std::string& startLocation);

  // Data source that a catalog path's marker names; 32 for an empty path.
  static DataSourceType::values DataSourceForPath(const std::string& path);
  static bool isVMwareCatalogEntry(VCatalogEntry& entry);
  // The location parts of a path: its root (displayed with a trailing "/"),
  // then each directory level (localised under the Exchange markers).
  static void getLocationParts(const std::string& path, std::vector<agentdata__ObjectSpec>& parts);
  // Fills out from a catalog entry; members it does not write keep their
  // values. The start location is not used.
  void convert(const std::string& startLocation, VCatalogEntry& entry, unsigned int safesetNumber,
               agentdata__SafesetEntryInfo& out);
  // The same with the browser's state given: its data source (32: the
  // entry's own), whether it browses, and the name encoding of its catalogs.
  static void convert(VCatalogEntry& entry, unsigned int safesetNumber, DataSourceType::values browserDataSource,
                      bool browseMode, NameEncodingType::values nameEncoding, agentdata__SafesetEntryInfo& out);
  // The same with the entry's whole name (GetFullName, which Convert leaves
  // as it is) already built.
  static void convert(VCatalogEntry& entry, const std::string& name, unsigned int safesetNumber,
                      DataSourceType::values browserDataSource, bool browseMode, NameEncodingType::values nameEncoding,
                      agentdata__SafesetEntryInfo& out);
  // The same from the parts of a catalog entry.
  static void convert(const std::string& name, uint8_t type, const isotime& date, uint64_t size,
                      const CatalogConversion& conversion, agentdata__SafesetEntryInfo& out);
  // The empty entry, which the batch reader skips.
  static void InitSafesetEntryInfo(agentdata__SafesetEntryInfo& entry);
  static bool IsNullEntry(agentdata__SafesetEntryInfo& entry);
  static std::string getPathSeparator();

  // Plug-in source (catalog_browser_plugin.cc). Fills a configuration
  // service for the plug-in: the global configuration (passwords as the
  // keyed file stores them) and, for LOCAL_SYSTEM credentials only, the
  // request's user, domain and password (a protected value); -451
  // (BROWSE_ERROR) when the service refuses the configuration.
  void InitializeConfigService(std::shared_ptr<CfgServiceAgentImpl> cfgService);
  std::shared_ptr<CfgServiceAgentImpl> CreateInitializedConfigService();
  // The plug-in's next object through its browse helper; an object the
  // helper does not require leaves entry empty. False at the end, and always
  // for a plug-in without helper.
  bool GetNextObject(agentdata__SafesetEntryInfo& entry);

 protected:
  // The next entry of the current catalog stream for the start location.
  virtual bool readSafesetEntry(unsigned int nameSpace, unsigned int readOption, bool first,
                                VCatalogEntry& entry) const;
  // The match result of entries that the filter does not test by name.
  virtual bool returnNonFileSafesetEntry() const;

  // Whether the plug-in source serves this browser, and its opening for the
  // current safeset's catalog file (catalog_browser_plugin.cc).
  bool usesPluginSource() const;
  void openPluginSource(const std::string& catalogFile);

  std::unique_ptr<VCatalogStream> m_catalogStream;
  Plugins::IBrowse* m_browse = nullptr;
  bool m_firstEntry = true;
  unsigned int m_readOption = 2;
  std::vector<std::string> m_searchPatterns;
  // m_searchPatterns parsed, made by the first match test.
  std::vector<VFileName> m_searchPatternNames;
  std::string m_startLocation;
  DataSourceType::values m_dataSource = DataSourceType::unknown_value;
  bool m_browseMode = true;
  bool m_universal = false;
  std::vector<agentdata__ObjectSelector> m_filters;
  AgentInfo* m_agentInfo;
  // The creating request, read while the browser is constructed only (null
  // afterwards).
  const agentdata__ObjectBrowseInfo* m_browseInfo;
  std::vector<unsigned long> m_safesetsToOpen;
  unsigned int m_currentSafeset = 0;
  std::string m_jobName;
  std::string m_jobId;
  std::set<std::string> m_containersSeen;
  int m_pass = 2;
  bool m_containersPass = true;
  bool m_isVMwareJob;
  JobTypeName::values m_jobType;
  std::shared_ptr<CfgServiceAgentImpl> m_cfgService;
  std::shared_ptr<LogServiceImpl> m_logService;
  NameEncodingType::values m_nameEncoding;
  RestoreBrowseType::values m_restoreBrowseType;
  Plugins::PluginCode m_pluginCode;
  std::shared_ptr<PluginHelper> m_pluginHelper;
  req m_request;

 private:
  [[noreturn]] static void CannotOpen();
  // The stream of a catalog file; -307 when it cannot be opened or its index
  // is damaged.
  static VCatalogStream* OpenStream(const std::string& file);
  // Closes the catalog stream and gives the plug-in browse back.
  void release();
  // Reopens the current safeset's catalog file for the next pass.
  void reopenCatalogFile();
  // The next catalog entry that belongs in the result, in m_entry and its
  // whole name in m_fullName; false when the catalogs are exhausted.
  bool readNext();
  // readNext with a client-library error turned into the browser's
  // exception.
  bool readCatalog();

  // Scratch of readNext: the catalog entry read and its whole name.
  VCatalogEntry m_entry;
  std::string m_fullName;
};

}  // namespace zoze
