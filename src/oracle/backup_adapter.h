// The backup adapter: a user-managed hot backup of one Oracle database. It
// never reads file data; it names the database's files one per
// getNextBackupObject call for the agent to read, and keeps each tablespace in
// backup mode while its datafiles are named.
//
//   backup->initialize(cfg, log, progress);
//   backup->backupInit(request);
//   for (bool first = true; backup->getNextBackupObject(first, "$ORA$:ORCL", &name, &len, &rec); first = false)
//     ... read *name ...
//   if (backup->HasCachedError()) ... cached_error_message_id() ...
//
// Order of the walk: each tablespace's datafiles (BEGIN/END BACKUP around
// them), the log switch, the current log's members, the archived logs from
// the lowest sequence, the control-file trace copy and binary copy, the
// parameter and password files, then every directory above them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "messages/message.h"
#include "oracle/connection_info.h"
#include "platform/client/records.h"
#include "platform/plugins/interfaces.h"

namespace OraclePlugin {

class OracleConnector;

inline constexpr const char* ORA_PATTERN = "$ORA$";
inline constexpr const char* ORA_SQLPREFIX = "$ORA$:";
inline constexpr const char* kPluginVersion = "9.41.1020";

// Configuration tokens of the backup.
inline constexpr int kTokenPhaseMessages = 402;
inline constexpr int kTokenDeleteArchiveLogs = 1203;
inline constexpr int kTokenArchiveLogDays = 1204;

// A file name from the database as the agent is to read it: unchanged unless
// it has a ".." component; then its directory is resolved on the file system
// (links before the ".." count, as in the database's own open). A directory
// that cannot be resolved throws I18NPluginException 6397 naming it.
std::string ResolveDatabaseName(const std::string& name);

class OracleBackupAdapter : public Plugins::IBackup {
 public:
  // States of the walk (there is no 6).
  enum State : int {
    STATE_START = 0,
    STATE_DATAFILES = 1,
    STATE_ONLINE_LOGS = 2,
    STATE_ARCHIVE_LOGS = 3,
    STATE_CONTROL_FILES = 4,
    STATE_PARAMETER_FILES = 5,
    STATE_DIRECTORIES = 7,
    STATE_COMPLETE = 8,
  };

  OracleBackupAdapter();
  // Takes every tablespace out of backup mode when still connected, then
  // disconnects; never throws.
  ~OracleBackupAdapter() override;
  OracleBackupAdapter(const OracleBackupAdapter&) = delete;
  OracleBackupAdapter& operator=(const OracleBackupAdapter&) = delete;

  bool HasCachedError() override { return m_cachedError; }
  int cached_error_message_id() override { return m_errorId; }
  int cached_error_module() override { return m_errorModule; }
  int cached_error_severity() override { return m_errorSeverity; }

  void initialize(Plugins::ICfgService* config, Plugins::ILogService* log, Plugins::IProgressService* progress) override;
  void terminate() override;
  void openSelection(const char* spec) override;
  void getInfo(int, int*) override {}
  int canProcess(const char* fileName, Plugins::ObjectInfo** info) override;
  void releaseMemory(Plugins::ObjectInfo*) override {}
  int isRawProcessingNeeded() override { return 1; }
  int useFileManager() override { return 0; }
  bool getNextBackupObject(bool first, const char* filespec, std::string** fileName, unsigned* length,
                           full_pth** record) override;
  void releaseMemory(full_pth*) override {}
  int getCurrentObjectInfo(Plugins::fileHeader** header, const FileHdrChecksum* expected,
                           FileHdrChecksum* actual) override;
  void releaseMemory(Plugins::fileHeader*) override {}
  void openObject() override {}
  int openNextSubStream(bool, subStreamInfo*) override { return 0; }
  int read(char* buffer, unsigned long length, unsigned long* readLen, unsigned* flags, bool* pbMoreData) override;
  using Plugins::IBackup::read;
  void closeSubStream() override {}
  void closeObject() override {}
  int getLastError() override { return 0; }
  void closeSelection() override {}
  int isSelectionMatch(const char* sel, const char* selSpec, int mode) override;
  int makeRawList() override { return 0; }
  void setLogService(Plugins::ILogService* log) override;
  void setProgressService(Plugins::IProgressService* progress) override { m_progressService = progress; }
  void getSegmentTypes() override {}
  int getOriginalName(const char*, std::string**, int*) override { return 1; }
  int backupInit(const req* request) override;
  int backupBegin() override { return 1; }
  int backupProcessName(const char* name, const char* spec, std::string** out, int* length) override;
  int backupNotProcessed(const char*, const char*, const char*) override { return 1; }
  int backupEnd() override { return 1; }
  int backupAbort() override;
  int backupStatus(int* status) override;
  int backupTaskEnded() override { return 1; }
  int backupStreamError(const char*) override { return 1; }
  int backupDeferring(const char* reason) override;
  void logHeader() override;
  void logTotals() override;
  void logFooter() override;
  void logLogMessages() override {}
  void logRuntimeMessages() override {}
  int isSelected() override { return 0; }
  int backupProcess(char*, char*, void*) override { return 1; }

  // ---- inspection, for tests ----
  int state() const { return m_state; }
  const OracleConnectionInfo* connection() const { return m_connection; }
  OracleConnector* connector() const { return m_connector; }
  const std::vector<std::string>& returnedFiles() const { return m_returnedFiles; }

 private:
  // The steps of getNextBackupObject inside its failure handler: false ends
  // the call with false (refusal or completion), true gives *name.
  bool startBackup(const char* filespec);
  bool nextName(std::string& name);
  void complete();
  void refuse(int messageId);
  void cacheError(int messageId);
  // A caught failure: the error cached, the walk over, the clean-up done.
  void failWalk(int messageId);
  // The clean-up after a failure, on abort, deferral, restart and
  // destruction: deletes the control-file copy once written and sends END
  // BACKUP to every tablespace this walk put in backup mode, going on after
  // a failure and logging each. False when one failed (*failure: the first
  // failure's message).
  bool cleanUp(I18NMessage::Message* failure);
  void dropConnector();

  void loadNewDatafiles(std::string& tablespace);
  void loadArchiveLogs();
  void loadParameterFiles();
  void addDirectory(const std::string& fileName);
  void addDirectoryLevels(const std::string& fileName);
  void deleteArchiveLogs();
  bool deleteArchiveLog(const std::string& name, const std::set<std::string>& keepDirectories);
  // An exact match in m_returnedFiles.
  bool wasReturned(std::string_view name);
  void handOut(const std::string& name, std::string** fileName, unsigned* length, full_pth** record);

  Plugins::ICfgService* m_cfgService = nullptr;
  Plugins::IProgressService* m_progressService = nullptr;
  oci_ptr_vector m_connections;
  full_pth m_fullPath;
  full_pth* m_lastFullPath = nullptr;
  std::string m_currentFileName;
  std::string m_processName;
  Plugins::ObjectInfo m_objectInfo{0, 0};
  OracleConnector* m_connector = nullptr;
  std::string m_safesetName;
  std::string m_lowestSequence;
  std::string m_tablespace;
  std::vector<std::string> m_tablespaces;
  std::vector<std::string> m_datafiles;
  std::vector<std::string> m_controlFiles;
  std::vector<std::string> m_archiveLogs;
  std::vector<std::string> m_onlineLogs;
  std::vector<std::string> m_parameterFiles;
  std::set<std::string> m_directories;
  // A set of texts that a string_view finds without a copy.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
  // The folders (rooted names' texts up to their last '/') whose levels are
  // in m_directories already.
  TextSet m_expandedFolders;
  bool m_datafilePhaseLogged = false;
  bool m_controlPhaseLogged = false;
  bool m_logArchivePhase = false;
  bool m_parameterPhaseLogged = false;
  size_t m_listPos = 0;
  size_t m_datafilePos = 0;
  std::set<std::string>::const_iterator m_directoryPos;
  int m_state = STATE_START;
  // Tablespaces this walk put in backup mode and has not taken out again.
  std::vector<std::string> m_begun;
  // A failure was caught: the walk hands out nothing until a new one starts.
  bool m_walkFailed = false;
  OracleConnectionInfo* m_connection = nullptr;
  std::vector<std::string> m_returnedFiles;
  // m_returnedFiles[0, m_indexedFiles), for the matches the agent asks for;
  // filled only when it asks for another name than the last one handed out.
  TextSet m_returnedSet;
  size_t m_indexedFiles = 0;
  const req* m_request = nullptr;
  bool m_cachedError = false;
  int m_errorId = 0;
  int m_errorModule = 0;
  int m_errorSeverity = 0;
};

}  // namespace OraclePlugin
