// A plug-in for the host's tests. Configuration tokens:
//   9001 journal file: one line per call the host makes, in order
//   9003 fail after N objects: the next getNextBackupObject caches error
//        9999 (module 108, severity 2) and returns false
//   9004 1: backupAbort throws the plug-in exception 6385 (module 86, error)
//   9005 state file: holds the name of the object handed out last until the
//        backup ends, is aborted or the adapter is deleted (then it is empty)
//   9011.. the files to name, in order (up to the first missing token)
//   9020 a directory to name after the files
//   1201 the selection, handed back as the one include item
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "messages/logger.h"
#include "oracle/plugin_exception.h"
#include "platform/client/records.h"
#include "platform/plugins/plugins.h"

namespace {

using namespace Plugins;

const char* const kVersion = "9.41.1020";

// A missing token or an empty value both give an empty string, and every caller treats that as
// absent.
std::string Read(ICfgService* cfg, int token) {
  std::string v;
  if (!cfg || cfg->getString(token, v) <= 0) return std::string();
  return v;
}

class Journal {
 public:
  // Only initializeTrace opens the journal, and an empty path leaves it closed, so Add writes
  // nothing before that call or when token 9001 is missing.
  void Open(const std::string& path) {
    if (!path.empty()) m_path = path;
  }
  void Add(const std::string& line) const {
    if (m_path.empty()) return;
    std::ofstream(m_path, std::ios::app) << line << "\n";
  }

 private:
  std::string m_path;
};

Journal g_journal;

// Truncating the file each time means it holds only the latest name, and writing an empty text
// marks that nothing is held.
void WriteState(const std::string& path, const std::string& text) {
  if (!path.empty()) std::ofstream(path, std::ios::trunc) << text;
}

class TestBackup : public IBackup {
 public:
  // The state is cleared here as well, so an adapter that is deleted without backupAbort or
  // backupEnd still releases what it held.
  ~TestBackup() override {
    g_journal.Add("~TestBackup");
    WriteState(m_state, "");
  }
  bool HasCachedError() override { return m_error; }
  int cached_error_message_id() override { return m_error ? 9999 : 0; }
  int cached_error_module() override { return m_error ? log_codes[PLUGIN_TEST] : 0; }
  int cached_error_severity() override { return m_error ? 2 : 0; }

  void initialize(ICfgService* cfg, ILogService*, IProgressService*) override {
    m_cfg = cfg;
    g_journal.Add("initialize");
    // Files are read from tokens 9011 through 9019 and stop at the first absent token, so at most
    // nine files are named.
    for (int token = 9011; token < 9020; ++token) {
      std::string file = Read(cfg, token);
      if (file.empty()) break;
      m_names.push_back(file);
    }
    std::string dir = Read(cfg, 9020);
    if (!dir.empty()) m_names.push_back(dir);
    int failAfter = 0;
    // m_failAfter stays at -1, which never matches m_next, unless token 9003 is given.
    if (cfg && cfg->getInt(9003, &failAfter, 0, 0) > 0) m_failAfter = failAfter;
    m_state = Read(cfg, 9005);
  }
  void terminate() override {
    g_journal.Add("terminate");
    m_cfg = nullptr;
  }
  void openSelection(const char*) override {}
  void getInfo(int, int*) override {}
  int canProcess(const char* fileName, ObjectInfo** info) override {
    if (!fileName || !info) return 0;
    *info = nullptr;
    for (const std::string& n : m_names) {
      if (n == fileName) {
        *info = &m_info;
        return 1;
      }
    }
    return 0;
  }
  void releaseMemory(ObjectInfo*) override {}
  int isRawProcessingNeeded() override { return 1; }
  int useFileManager() override { return 0; }
  bool getNextBackupObject(bool first, const char* filespec, std::string** fileName, unsigned* length,
                           full_pth** record) override {
    if (!fileName || !length || !record) return false;
    if (first) g_journal.Add(std::string("getNextBackupObject first ") + (filespec ? filespec : ""));
    // The failure test comes before the end test, so a failure count equal to the number of names
    // still fails instead of ending. For example, with 9003 set to 2, the third call caches the
    // error.
    if (m_failAfter >= 0 && m_next == static_cast<size_t>(m_failAfter)) {
      g_journal.Add("fail");
      m_error = true;
      WriteState(m_state, "");
      return false;
    }
    if (m_next >= m_names.size()) {
      g_journal.Add("end");
      WriteState(m_state, "");
      return false;
    }
    m_current = m_names[m_next++];
    // The state file gets the full name before any cutting, because the host's check compares it
    // with the path it actually reads.
    WriteState(m_state, m_current);
    // Cutting to *length changes only the name handed out. For example, a length of 12 leaves 12
    // characters here, while the record's path below keeps the whole name.
    if (m_current.size() > *length) m_current.resize(*length);
    *length = static_cast<unsigned>(m_current.size());
    m_record.Init();
    m_record.blocks.resize(1);
    m_record.blocks[0].path = m_names[m_next - 1];
    *fileName = &m_current;
    *record = &m_record;
    return true;
  }
  void releaseMemory(full_pth*) override {}
  int getCurrentObjectInfo(fileHeader** header, const FileHdrChecksum*, FileHdrChecksum*) override {
    if (header) *header = nullptr;
    return 0;
  }
  void releaseMemory(fileHeader*) override {}
  void openObject() override {}
  int openNextSubStream(bool, subStreamInfo*) override { return 0; }
  // No data ever comes from the plug-in: each read reports zero bytes and no more to come.
  int read(char*, unsigned long, unsigned long* readLen, unsigned*, bool* more) override {
    if (readLen) *readLen = 0;
    if (more) *more = false;
    return 0;
  }
  using IBackup::read;
  void closeSubStream() override {}
  void closeObject() override {}
  int getLastError() override { return 0; }
  void closeSelection() override {}
  int isSelectionMatch(const char*, const char*, int) override { return 0; }
  int makeRawList() override { return 0; }
  void setLogService(ILogService*) override {}
  void setProgressService(IProgressService*) override {}
  void getSegmentTypes() override {}
  int getOriginalName(const char*, std::string**, int*) override { return 1; }
  int backupInit(const req* request) override {
    g_journal.Add("backupInit " + (request ? request->safeset : std::string("(none)")));
    return 1;
  }
  int backupBegin() override { return 1; }
  int backupProcessName(const char*, const char*, std::string**, int*) override { return 1; }
  int backupNotProcessed(const char*, const char*, const char*) override { return 1; }
  int backupEnd() override {
    g_journal.Add("backupEnd");
    return 1;
  }
  int backupAbort() override {
    g_journal.Add("backupAbort");
    // The state is cleared before the exception can be thrown, so the object is released on both
    // paths.
    WriteState(m_state, "");
    int throwOnAbort = 0;
    // Token 9004 is read through m_cfg, which terminate sets to null, so a backupAbort made after
    // terminate never throws.
    if (m_cfg && m_cfg->getInt(9004, &throwOnAbort, 0, 0) > 0 && throwOnAbort == 1)
      throw Plugins::I18NPluginException(6385, 86, Plugins::PluginException::SEVERITY_ERROR);
    return 1;
  }
  int backupStatus(int* status) override {
    if (status) *status = 1;
    return 1;
  }
  int backupTaskEnded() override { return 1; }
  int backupStreamError(const char* name) override {
    g_journal.Add(std::string("backupStreamError ") + (name ? name : ""));
    return 1;
  }
  int backupDeferring(const char*) override { return 1; }
  void logHeader() override {}
  void logTotals() override {}
  void logFooter() override {}
  void logLogMessages() override {}
  void logRuntimeMessages() override {}
  int isSelected() override { return 0; }
  int backupProcess(char*, char*, void*) override { return 1; }

 private:
  ICfgService* m_cfg = nullptr;
  std::vector<std::string> m_names;
  size_t m_next = 0;
  long m_failAfter = -1;
  std::string m_current;
  std::string m_state;
  ObjectInfo m_info{};
  full_pth m_record;
  bool m_error = false;
};

class TestSelection : public ISelectionList {
 public:
  void initialize(SelectionListMode mode, ICfgService* cfg, ILogService*) override {
    g_journal.Add("selection initialize");
    std::string sel;
    // An item is kept only for backup mode when token 1201 is present, and in every other case no
    // include item is handed out.
    if (mode != SELECTION_BACKUP || !cfg || cfg->getString(1201, sel) <= 0) return;
    m_item = SelectionItem{};
    m_item.include = 1;
    // Copying at most size minus one characters into the value-initialized item leaves its last
    // byte zero, so the selection always ends in a terminator.
    strncpy(m_item.selection, sel.c_str(), sizeof m_item.selection - 1);
    m_has = true;
  }
  bool getNextIncludeItem(bool first, SelectionItem* item, req*) override {
    // Only the first call returns the single item, and every later call reports the end.
    if (!first || !m_has || !item) return false;
    *item = m_item;
    return true;
  }

 private:
  SelectionItem m_item{};
  bool m_has = false;
};

class TestBrowse : public IBrowse {
 public:
  void initialize(ICfgService*, ILogService*, BackupBrowseType::values) override {
    g_journal.Add("browse initialize");
  }
  BROWSE_INFO* getNextObject(bool first, const char*) override {
    // The browse yields one object on the first call and nullptr after that.
    if (!first) return nullptr;
    m_info.nameParts = {{0, "only-object"}};
    return &m_info;
  }

 private:
  BROWSE_INFO m_info;
};

class TestFactory : public IFactory {
 public:
  void initialize(ILogService* log) override { setLogService(log); }
  void terminate() override { g_journal.Add("factory terminate"); }
  void initializeTrace(ICfgService* cfg, ITrace*) override {
    g_journal.Open(Read(cfg, 9001));
    // "set" appears only if setLogService received a logger before this call, so the factory must
    // be initialized before initializeTrace.
    g_journal.Add(std::string("initializeTrace logger=") + (m_logger ? "set" : "none"));
    if (m_logger && m_log) {
      std::string record = "<test record/>";
      // This one info record is the line the log tests expect to find in the host's or the hook's
      // log file.
      m_log->getLogger()->Log(&record, I18NMessage::SEVERITY_INFO, false);
    }
  }
  void terminateTrace() override {}
  const char* getVersion() override { return nullptr; }
  const char* getDisplayName() override { return nullptr; }
  void setLogService(ILogService* log) override {
    m_log = log;
    m_logger = log ? log->getLogger() != nullptr : false;
  }
  IBrowse* newBrowse() override { return new TestBrowse; }
  IBackup* newBackup() override {
    g_journal.Add("newBackup");
    return new TestBackup;
  }
  IRestore* newRestore() override { return nullptr; }
  IConfig* newConfig() override { return nullptr; }
  ISelectionList* newSelectionList() override { return new TestSelection; }
  void deleteBrowse(IBrowse* b) override { delete b; }
  void deleteBackup(IBackup* b) override {
    // The journal entry is written before the delete, so "deleteBackup" comes before
    // "~TestBackup".
    g_journal.Add("deleteBackup");
    delete b;
  }
  void deleteRestore(IRestore*) override {}
  void deleteConfig(IConfig* c) override { delete c; }
  void deleteSelectionList(ISelectionList* l) override { delete l; }
  const char* getPluginVersion() override { return kVersion; }
  int factoryVersion() override { return 2; }
  IBrowse* newBrowseRestore() override { return nullptr; }

 private:
  bool m_logger = false;
  ILogService* m_log = nullptr;
};

}  // namespace

extern "C" {

// Each call returns a new factory, which the caller owns.
__attribute__((visibility("default"))) Plugins::IFactory* getFactory2() { return new TestFactory; }

// Accepts every agent version of the same major and minor number.
__attribute__((visibility("default"))) int checkPluginVersion(const char* version) {
  if (!version) return -1;
  const char* ours = kVersion;
  size_t n = strlen("9.41.");
  // Versions sharing the first five characters are accepted with 0. Any other version is compared
  // as a whole string: for example, "8.0.1" sorts before kVersion and gets -1, while a later
  // version gets 1.
  return strncmp(version, ours, n) == 0 ? 0 : (strcmp(version, ours) < 0 ? -1 : 1);
}

__attribute__((visibility("default"))) const char* getPluginVersion() { return kVersion; }
}
