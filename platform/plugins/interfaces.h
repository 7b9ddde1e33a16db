// The interfaces a plug-in implements and the agent drives. The virtual
// operations are declared in the order of the agent's virtual tables: keep
// new operations at the end of a class.
#pragma once

#include <ctime>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The browse interface takes three enumerations of the agent's data model
// (header only; the framework links nothing of src/).
#include "enums/enum.h"
#include "platform/plugins/codes.h"
#include "platform/plugins/records.h"
#include "platform/plugins/services.h"

namespace Plugins {

// The plug-in's own exceptions (built by each plug-in, not by the framework).
class PluginException;
class I18NPluginException;

// Base of every adapter: general calls and the error the adapter cached for
// the agent.
class Adapter {
 public:
  virtual ~Adapter() = default;
  virtual int generalCall(unsigned operation, void* in, void** out);
  virtual int getKeyedValue(const std::string& key, std::string& value);
  virtual bool HasCachedError();
  virtual int cached_error_message_id();
  virtual int cached_error_module();
  virtual int cached_error_severity();
  virtual int HasCachedMessage();
  virtual std::string CachedMessageXML();
};

class IBackup : public Adapter {
 public:
  virtual void initialize(ICfgService* config, ILogService* log, IProgressService* progress) = 0;
  virtual void terminate() = 0;
  virtual void openSelection(const char* spec) = 0;
  virtual void getInfo(int what, int* value) = 0;
  virtual int canProcess(const char* fileName, ObjectInfo** info) = 0;
  virtual void releaseMemory(ObjectInfo* info) = 0;
  virtual int isRawProcessingNeeded() = 0;
  virtual int useFileManager() = 0;
  // One object per call: true and the object's name and record, or false at
  // the end. *length: in, the longest name accepted; out, the name's length.
  virtual bool getNextBackupObject(bool first, const char* filespec, std::string** fileName, unsigned* length,
                                   full_pth** record) = 0;
  virtual void releaseMemory(full_pth* record) = 0;
  virtual int getCurrentObjectInfo(fileHeader** header, const FileHdrChecksum* expected, FileHdrChecksum* actual) = 0;
  virtual void releaseMemory(fileHeader* header) = 0;
  virtual void openObject() = 0;
  virtual int openNextSubStream(bool first, subStreamInfo* info) = 0;
  virtual int read(char* buffer, unsigned long length, unsigned long* readLen, unsigned* flags, bool* pbMoreData) = 0;
  // Reads at an offset; the framework's form seeks nothing and reads on.
  virtual int read(char* buffer, unsigned long length, unsigned long* readLen, unsigned* flags, bool* pbMoreData,
                   unsigned long long offset);
  virtual void closeSubStream() = 0;
  virtual void closeObject() = 0;
  virtual int getLastError() = 0;
  virtual void closeSelection() = 0;
  virtual int isSelectionMatch(const char* sel, const char* selSpec, int mode) = 0;
  virtual int makeRawList() = 0;
  virtual void setLogService(ILogService* log) = 0;
  virtual void setProgressService(IProgressService* progress) = 0;
  virtual void getSegmentTypes() = 0;
  virtual int getOriginalName(const char* name, std::string** original, int* length) = 0;
  virtual int backupInit(const req* request) = 0;
  virtual int backupBegin() = 0;
  virtual int backupProcessName(const char* name, const char* spec, std::string** out, int* length) = 0;
  virtual int backupNotProcessed(const char* name, const char* spec, const char* reason) = 0;
  virtual int backupEnd() = 0;
  virtual int backupAbort() = 0;
  virtual int backupStatus(int* status) = 0;
  virtual int backupTaskEnded() = 0;
  virtual int backupStreamError(const char* name) = 0;
  virtual int backupDeferring(const char* reason) = 0;
  virtual void logHeader() = 0;
  virtual void logTotals() = 0;
  virtual void logFooter() = 0;
  virtual void logLogMessages() = 0;
  virtual void logRuntimeMessages() = 0;
  virtual int isAsIs(const char* name);
  virtual int isSelected() = 0;
  virtual int backupProcess(char* name, char* spec, void* data) = 0;
};

class IBrowse : public Adapter {
 public:
  // Deleter of a browse object that IPlugins handed out for the plug-in of
  // a code: terminate(), then IPlugins::deleteBrowse with the plug-in's
  // name; whatever either throws is dropped.
  struct Deallocator {
    explicit Deallocator(PluginCode code) : m_code(code) {}
    void operator()(IBrowse* browse) const;
    PluginCode m_code;
  };

  IBrowse();
  ~IBrowse() override;

  virtual void initialize(ICfgService* config, ILogService* log, BackupBrowseType::values type) = 0;
  virtual void initialize(const std::string& location, ICfgService* config, ILogService* log,
                          RestoreBrowseType::values type);
  virtual void initialize(PluginBrowseOperationType::values operation, ICfgService* config, ILogService* log);
  virtual bool getNextServer(bool first, SERVER_INFO* server);
  // The next object below location, or null at the end.
  virtual BROWSE_INFO* getNextObject(bool first, const char* location) = 0;
  virtual void updateSelection(std::string& selection);
  virtual void terminate();
  virtual void setRequest(const req* request);
  virtual void setLogService(ILogService* log);
  // The operations below return APIReturnCodes; -1 when not offered.
  virtual int VerifyCredentials(const CredentialsInfo* credentials, I18NPluginException** error);
  virtual int GetExtendedAgentConfiguration(const std::string& property, std::string& value,
                                            const CredentialsInfo* credentials, I18NPluginException** error);
  virtual int LiveObjects(const std::string& query, const std::vector<std::pair<std::string, std::string>>& options,
                          const CredentialsInfo* credentials, std::vector<LiveObjectInfo*>** objects,
                          I18NPluginException** error);
  virtual void ReleaseLiveObjects(std::vector<LiveObjectInfo*>* objects);
  virtual int BrowseLiveObjects(std::vector<std::vector<std::pair<std::string, std::string>>>** objects,
                                std::string** error);
  virtual void ReleaseLiveObjects(std::vector<std::vector<std::pair<std::string, std::string>>>* objects,
                                  std::string* error);

 protected:
  const req* m_request;
  std::list<NAME_INFO> m_names;
  bool m_recursive;
  int m_level;
  time_t m_time;
  unsigned long long m_size;
  std::map<std::string, std::list<std::string>> m_metadata;
  std::set<std::string> m_seen;
};

// A plug-in's selection list: what a job of the plug-in selects.
class ISelectionList {
 public:
  virtual ~ISelectionList() = default;
  virtual void initialize(SelectionListMode mode, ICfgService* config, ILogService* log) {
    (void)mode, (void)config, (void)log;
  }
  virtual void terminate() {}
  virtual bool getNextIncludeItem(bool first, SelectionItem* item, req* request) {
    (void)first, (void)item, (void)request;
    return false;
  }
  virtual bool getNextExcludeItem(bool first, SelectionItem* item, req* request) {
    (void)first, (void)item, (void)request;
    return false;
  }
  virtual void setLogService(ILogService* log) { (void)log; }
};

class IRestore : public Adapter {};
class IConfig : public Adapter {};
class IMountable {
 public:
  virtual ~IMountable() = default;
};

// What a plug-in hands the agent: adapters, created and deleted in pairs.
class IFactory {
 public:
  IFactory();
  virtual ~IFactory();
  virtual void initialize(ILogService* log) = 0;
  virtual void terminate() = 0;
  virtual void initializeTrace(ICfgService* config, ITrace* trace) = 0;
  virtual void terminateTrace() = 0;
  virtual const char* getVersion() = 0;
  virtual const char* getDisplayName() = 0;
  virtual void setLogService(ILogService* log) = 0;
  virtual IBrowse* newBrowse() = 0;
  // A browse over a restored catalog; the framework's answer is none.
  virtual IBrowse* new_browse_restore();
  virtual IBackup* newBackup() = 0;
  virtual IRestore* newRestore() = 0;
  virtual IRestore* newRestoreApp() { return nullptr; }
  virtual IConfig* newConfig() = 0;
  virtual ISelectionList* newSelectionList() = 0;
  virtual void deleteBrowse(IBrowse* browse) = 0;
  virtual void deleteBackup(IBackup* backup) = 0;
  virtual void deleteRestore(IRestore* restore) = 0;
  virtual void deleteConfig(IConfig* config) = 0;
  virtual void deleteSelectionList(ISelectionList* list) = 0;
  virtual csl::LiveBlockMap* newLiveBlockMap() { return nullptr; }
  virtual void deleteLiveBlockMap(csl::LiveBlockMap* map) { (void)map; }
  virtual const char* getPluginVersion() = 0;
  virtual int factoryVersion() = 0;
  virtual IMountable* newMountable() { return nullptr; }
  virtual void deleteMountable(IMountable* mountable) { (void)mountable; }
  virtual IBrowse* newBrowseRestore() = 0;

  bool hasFeature(Feature feature) const { return m_features.count(feature) != 0; }

 protected:
  std::set<Feature> m_features;
};

// The plug-in's exports (unmangled names).
inline constexpr const char* kGetFactoryExport = "getFactory2";
inline constexpr const char* kCheckVersionExport = "checkPluginVersion";
inline constexpr const char* kGetVersionExport = "getPluginVersion";
using GetFactoryFunction = IFactory* (*)();
using CheckVersionFunction = int (*)(const char* version);
using GetVersionFunction = const char* (*)();

}  // namespace Plugins
