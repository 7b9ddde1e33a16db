#include "oracle/backup_adapter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "messages/logger.h"
#include "messages/message.h"
#include "oracle/link.h"
#include "oracle/oracle_connector.h"
#include "oracle/plugin_exception.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/disksearch.h"
#include "platform/client/filename.h"
#include "platform/client/isotime.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/oci/oci.h"
#include "platform/plugins/services.h"
#include "platform/trace/trace.h"

using csl::QVTrace;
using I18NMessage::Message;
using I18NMessage::Parameter;
using Plugins::I18NPluginException;
using Plugins::PluginException;
using qvccl::FilenameHelper;

namespace OraclePlugin {

namespace {

constexpr int kModule = kModuleOracle;
constexpr int kCachedSeverity = 2;

const char* Component() { return msg_mod2str(kModule); }

void Log(int id, I18NMessage::MessageSeverity severity) { Message::LogMsg(id, Component(), severity); }
void Log(int id, I18NMessage::MessageSeverity severity, Parameter p1) {
  Message::LogMsg(id, Component(), severity, std::move(p1));
}

void Trace(const std::string& line) { QVTrace::Write(csl::tORACLE, line); }

bool StartsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The header of the current object; one for the process, as the agent
// expects a record it does not free.
Plugins::fileHeader localHdr;

// A path component ".." anywhere in name.
bool ClimbsUp(const std::string& name) {
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

// The text up to and including the last '/' of a rooted name without a
// server ("/a/b/f" gives "/a/b/"); empty for any other shape. Such a name
// has no device, and its directory levels are exactly this text's
// components, whatever follows it.
std::string_view RootedFolder(const std::string& name) {
  if (name.empty() || name[0] != '/' || (name.size() > 1 && name[1] == '/')) return {};
  return std::string_view(name).substr(0, name.rfind('/') + 1);
}

void Now(isotime* t) {
  *t = isotime{};
  dat_lcltime(t);
}

}  // namespace

std::string ResolveDatabaseName(const std::string& name) {
  if (!ClimbsUp(name)) return name;
  // The database opens the file through the file system, where ".." leaves
  // the target of a link before it, not the link's directory: resolve the
  // directory part there and keep the file's own name (itself perhaps a
  // link, named as the database names it).
  std::string directory = name;
  std::string base;
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos && name.compare(slash + 1, std::string::npos, "..") != 0 &&
      name.compare(slash + 1, std::string::npos, ".") != 0 && slash + 1 < name.size()) {
    directory = slash == 0 ? "/" : name.substr(0, slash);
    base = name.substr(slash + 1);
  }
  char* real = realpath(directory.c_str(), nullptr);
  if (!real) {
    const int error = errno;
    throw QVTRACE_THROW(I18NPluginException(
        Message(6397, Component(), I18NMessage::SEVERITY_ERROR, Parameter(name), Parameter(std::strerror(error))),
        PluginException::SEVERITY_ERROR));
  }
  std::string resolved = real;
  std::free(real);
  if (!base.empty()) resolved += (resolved == "/" ? "" : "/") + base;
  if (QVTrace::IsOn(csl::tORACLE)) Trace("Resolved " + name + " as " + resolved);
  return resolved;
}

namespace {

// A name from the database as it is handed out: resolved, then squeezed.
// Names without ".." (nearly all) are squeezed as they are, uncopied.
std::string SqueezedDatabaseName(const std::string& name) {
  if (!ClimbsUp(name)) return FilenameHelper::squeeze(name, "");
  return FilenameHelper::squeeze(ResolveDatabaseName(name), "");
}

}  // namespace

OracleBackupAdapter::OracleBackupAdapter() {
  m_fullPath.Init();
  m_directoryPos = m_directories.cend();
}

OracleBackupAdapter::~OracleBackupAdapter() {
  // An agent that deletes the adapter without backupAbort must not leave the
  // database in backup mode, nor the control-file copy in the Oracle home.
  cleanUp(nullptr);
  dropConnector();
}

void OracleBackupAdapter::dropConnector() {
  if (!m_connector) return;
  if (m_connector->m_connected) {
    try {
      m_connector->disconnect();
    } catch (const oci::Error& e) {
      Trace("disconnect failed: " + e.message());
    } catch (...) {
      Trace("disconnect failed");
    }
  }
  delete m_connector;
  m_connector = nullptr;
}

bool OracleBackupAdapter::cleanUp(Message* failure) {
  if (!m_connector) return true;
  // The copy of the control file is the walk's own file in the Oracle home.
  m_connector->deleteControlFileCopy();
  if (!m_connector->m_connected) return true;
  // END BACKUP goes to every tablespace this walk began, without asking the
  // database first: a failing check must not keep this or a later
  // tablespace in backup mode.
  std::vector<std::string> failed;
  for (const std::string& tablespace : m_begun) {
    try {
      m_connector->endBackupMode(tablespace);
    } catch (const OracleException& e) {
      Message message = e.getLoggableMessage();
      Message::LogMsg(message);
      if (failure && failed.empty()) *failure = message;
      failed.push_back(tablespace);
    } catch (...) {
      Trace("ending backup mode failed: " + tablespace);
      if (failure && failed.empty()) *failure = Message(6385, Component(), I18NMessage::SEVERITY_WARNING);
      failed.push_back(tablespace);
    }
  }
  m_begun = failed;
  return failed.empty();
}

void OracleBackupAdapter::cacheError(int messageId) {
  m_cachedError = true;
  m_errorId = messageId;
  m_errorModule = kModule;
  m_errorSeverity = kCachedSeverity;
}

void OracleBackupAdapter::initialize(Plugins::ICfgService* config, Plugins::ILogService* log,
                                     Plugins::IProgressService* progress) {
  setLogService(log);
  m_cfgService = config;
  m_progressService = progress;
  // A connector of an earlier backup is closed, not lost.
  cleanUp(nullptr);
  dropConnector();
  if (!config) return;
  int value = 1;
  if (config->getInt(kTokenPhaseMessages, &value, 0, 0) > 0) {
    bool all = value == 1;
    m_datafilePhaseLogged = m_controlPhaseLogged = m_parameterPhaseLogged = !all;
    m_logArchivePhase = all;
  }
}

void OracleBackupAdapter::terminate() {
  m_cfgService = nullptr;
  m_progressService = nullptr;
}

void OracleBackupAdapter::setLogService(Plugins::ILogService* log) {
  if (!log) return;
  Trace("Logger set - Logging is enabled");
  Message::s_defaultLogger = log->getLogger();
}

void OracleBackupAdapter::openSelection(const char* spec) {
  std::string text = spec ? spec : "";
  size_t at = text.find(ORA_SQLPREFIX);
  if (at == std::string::npos)
    throw QVTRACE_THROW(I18NPluginException(6378, kModule, PluginException::SEVERITY_ERROR));
  text.erase(at, std::strlen(ORA_SQLPREFIX));
  if (text.empty()) throw QVTRACE_THROW(I18NPluginException(6379, kModule, PluginException::SEVERITY_ERROR));
  Trace("Initiating Oracle User Managed Backup process for database name: " + text);

  m_connection = nullptr;
  for (auto& entry : m_connections) oci_ptr_vector::deleteElement(entry);
  m_connections.clear();
  try {
    OracleConnectionInfoLoader::load(m_cfgService, nullptr, m_connections);
  } catch (const OracleException& e) {
    cacheError(e.getI18NExMessage().GetId());
  } catch (const I18NPluginException& e) {
    cacheError(e.GetMessage().GetId());
  } catch (...) {
    cacheError(6380);
  }
  for (OracleConnectionInfo* info : m_connections) {
    if (info && info->databaseName == text) {
      m_connection = info;
      return;
    }
  }
  Trace("No connection info matches found");
}

int OracleBackupAdapter::backupInit(const req* request) {
  m_request = request;
  m_safesetName = request ? request->safeset : std::string();
  return 1;
}

int OracleBackupAdapter::backupProcessName(const char* name, const char*, std::string** out, int*) {
  if (StartsWith(name, ORA_PATTERN) && out) {
    m_processName = name + std::strlen(ORA_PATTERN);
    *out = &m_processName;
  }
  return 1;
}

int OracleBackupAdapter::isSelectionMatch(const char* sel, const char* selSpec, int mode) {
  if (mode != 2) return 0;
  if (StartsWith(selSpec, ORA_PATTERN)) {
    Trace(std::string("Oracle file spec: ") + selSpec);
    return 0;
  }
  if (QVTrace::IsOn(csl::tORACLE)) Trace(std::string("Not an Oracle file spec: ") + (selSpec ? selSpec : ""));
  // The same answer as searching m_returnedFiles for an exact match.
  return sel && wasReturned(sel) ? 1 : 0;
}

bool OracleBackupAdapter::wasReturned(std::string_view name) {
  if (m_returnedFiles.empty()) return false;
  // The agent asks after every object for the one just handed out.
  if (m_returnedFiles.back() == name) return true;
  for (; m_indexedFiles < m_returnedFiles.size(); ++m_indexedFiles)
    m_returnedSet.insert(m_returnedFiles[m_indexedFiles]);
  return m_returnedSet.find(name) != m_returnedSet.end();
}

int OracleBackupAdapter::canProcess(const char* fileName, Plugins::ObjectInfo** info) {
  if (!fileName || !info) return 0;
  *info = nullptr;
  if (!StartsWith(fileName, ORA_PATTERN) && !isSelectionMatch(fileName, fileName, 2)) return 0;
  *info = &m_objectInfo;
  return 1;
}

int OracleBackupAdapter::getCurrentObjectInfo(Plugins::fileHeader** header, const FileHdrChecksum* expected,
                                              FileHdrChecksum* actual) {
  isotime now;
  Now(&now);
  sysdate date{0, 0};
  sys_iso2sys(&now, &date);
  std::memset(&localHdr, 0, sizeof localHdr);
  localHdr.size = sizeof localHdr;
  localHdr.mode = 0x01B0;
  localHdr.type = 0x8000;
  localHdr.created[0] = localHdr.modified[0] = localHdr.accessed[0] = date.seconds;
  localHdr.created[1] = localHdr.modified[1] = localHdr.accessed[1] = date.microseconds;
  if (actual) {
    *actual = FileHdrChecksum(localHdr.created, sizeof localHdr.created, nullptr, 0, nullptr, 0, false);
    if (expected && expected->DataHeaderMatch(*actual)) localHdr.mode |= 0x0008;
  }
  if (header) *header = &localHdr;
  return 1;
}

int OracleBackupAdapter::read(char* buffer, unsigned long, unsigned long* readLen, unsigned*, bool* pbMoreData) {
  if (!buffer)
    Trace("buff is null");
  else if (!readLen)
    Trace("readLen is zero");
  else if (!pbMoreData)
    Trace("pbMoreData is null");
  // No data ever comes through here: the agent reads the named files itself.
  if (readLen) *readLen = 0;
  if (pbMoreData) *pbMoreData = false;
  return 0;
}

int OracleBackupAdapter::backupAbort() {
  Message failure;
  if (cleanUp(&failure)) return 1;
  // A database error goes to the agent with its message; any other failure
  // as 6385.
  if (failure.GetId() == 6385) {
    throw QVTRACE_THROW(I18NPluginException(6385, kModule, PluginException::SEVERITY_ERROR));
  }
  throw QVTRACE_THROW(I18NPluginException(failure, PluginException::SEVERITY_WARNING));
}

int OracleBackupAdapter::backupStatus(int* status) {
  if (status) *status = 1;
  return 1;
}

int OracleBackupAdapter::backupDeferring(const char*) {
  // A deferral ends with the same failure whether or not the clean-up did.
  cleanUp(nullptr);
  throw QVTRACE_THROW(I18NPluginException(6386, kModule, PluginException::SEVERITY_ERROR));
}

void OracleBackupAdapter::logHeader() { Log(6179, I18NMessage::SEVERITY_INFO, Parameter(kPluginVersion)); }
void OracleBackupAdapter::logTotals() { Log(6181, I18NMessage::SEVERITY_INFO); }
void OracleBackupAdapter::logFooter() { Log(6182, I18NMessage::SEVERITY_INFO); }

// ---------------------------------------------------------------------------
// The walk

bool OracleBackupAdapter::getNextBackupObject(bool first, const char* filespec, std::string** fileName,
                                              unsigned* length, full_pth** record) {
  if (!fileName || !length || !record) {
    Trace("getNextBackupObject: a result pointer is null");
    return false;
  }
  std::string name;
  if (!first && m_walkFailed) {
    // A failed walk is over: nothing it would name now is backed up safely.
    Trace("getNextBackupObject: the backup failed before");
    return false;
  }
  try {
    if (first && !startBackup(filespec)) return false;
    if (m_state == STATE_START) {
      Trace("getNextBackupObject: no backup was started");
      return false;
    }
    if (!nextName(name)) return false;
  } catch (const OracleException& e) {
    Message message = e.getLoggableMessage();
    Message::LogMsg(message);
    failWalk(6387);
    return false;
  } catch (const I18NPluginException& e) {
    Message message(e.GetMessage());
    if (message.GetId() != 0) Message::LogMsg(message);
    failWalk(6387);
    return false;
  } catch (const PluginException& e) {
    Trace("Caught PluginException " + e.GetText());
    failWalk(6387);
    return false;
  } catch (...) {
    Trace("Caught Unknown exception");
    Log(6384, I18NMessage::SEVERITY_ERROR);
    failWalk(6384);
    return false;
  }
  handOut(name, fileName, length, record);
  return true;
}

void OracleBackupAdapter::failWalk(int messageId) {
  cacheError(messageId);
  m_walkFailed = true;
  cleanUp(nullptr);
}

void OracleBackupAdapter::refuse(int messageId) {
  Log(messageId, I18NMessage::SEVERITY_ERROR);
  // A refusal is a failed backup, not an empty successful one.
  cacheError(messageId);
  dropConnector();
}

bool OracleBackupAdapter::startBackup(const char* filespec) {
  Log(8900, I18NMessage::SEVERITY_INFO);
  // A new backup starts from nothing: what an earlier walk of this adapter
  // left in backup mode ends first, or the new walk's own check would
  // refuse it and the tablespace stay so.
  cleanUp(nullptr);
  dropConnector();
  m_begun.clear();
  m_walkFailed = false;
  m_state = STATE_START;
  m_tablespaces.clear();
  m_datafiles.clear();
  m_controlFiles.clear();
  m_directories.clear();
  m_expandedFolders.clear();
  m_directoryPos = m_directories.cend();
  m_listPos = m_datafilePos = 0;

  openSelection(filespec);
  if (!m_connection) {
    // No configured database of that name: nothing to log in with.
    Log(6387, I18NMessage::SEVERITY_ERROR);
    cacheError(6387);
    return false;
  }
  Message::LogMsg(8907, Component(), I18NMessage::SEVERITY_INFO, Parameter(m_connection->databaseName),
                  Parameter(m_connection->user));
  m_connector = new OracleConnector(nullptr);
  m_connector->connect(m_connection->user, m_connection->password,
                       OracleConnector::ConnectString(m_connection->databaseName), ORA_PRIV_SYSDBA);
  if (!m_connector->isSysdbaPrivGranted()) {
    refuse(8937);
    return false;
  }
  if (!m_connector->isDbArchiveLogModeSet()) {
    refuse(8940);
    return false;
  }
  if (m_connector->isAnyTablespaceLocked()) {
    refuse(8941);
    return false;
  }
  m_lowestSequence = m_connector->getLowestArchiveSequence();
  if (m_lowestSequence.empty()) {
    refuse(10437);
    return false;
  }
  m_tablespaces = m_connector->getTablespaceList();
  if (m_tablespaces.empty()) {
    Log(8906, I18NMessage::SEVERITY_INFO);
    return false;
  }
  m_listPos = 0;
  m_tablespace = m_tablespaces[0];
  loadNewDatafiles(m_tablespace);
  m_state = STATE_DATAFILES;
  return true;
}

bool OracleBackupAdapter::nextName(std::string& name) {
  bool named = false;
  if (m_state == STATE_DATAFILES) {
    if (!m_datafilePhaseLogged) {
      Log(8901, I18NMessage::SEVERITY_INFO);
      m_datafilePhaseLogged = true;
    }
    // A tablespace without datafiles ends its turn at once.
    while (m_datafilePos >= m_datafiles.size()) {
      m_connector->resetTablespaceBackupMode(m_tablespace.c_str(), true);
      m_begun.erase(std::remove(m_begun.begin(), m_begun.end(), m_tablespace), m_begun.end());
      if (++m_listPos >= m_tablespaces.size()) {
        loadArchiveLogs();
        m_listPos = 0;
        m_state = STATE_ONLINE_LOGS;
        break;
      }
      m_tablespace = m_tablespaces[m_listPos];
      loadNewDatafiles(m_tablespace);
    }
    if (m_state == STATE_DATAFILES) {
      name = SqueezedDatabaseName(m_datafiles[m_datafilePos++]);
      named = true;
    }
  }
  if (!named && m_state == STATE_ONLINE_LOGS) {
    if (m_listPos >= m_onlineLogs.size()) {
      m_state = STATE_ARCHIVE_LOGS;
      m_listPos = 0;
      if (m_logArchivePhase) Log(8902, I18NMessage::SEVERITY_INFO);
    } else {
      name = SqueezedDatabaseName(m_onlineLogs[m_listPos++]);
      named = true;
    }
  }
  if (!named && m_state == STATE_ARCHIVE_LOGS) {
    if (m_listPos >= m_archiveLogs.size()) {
      m_state = STATE_CONTROL_FILES;
      m_controlFiles = m_connector->getControlFiles(m_safesetName);
      m_listPos = 0;
    } else {
      name = SqueezedDatabaseName(m_archiveLogs[m_listPos++]);
      named = true;
    }
  }
  if (!named && m_state == STATE_CONTROL_FILES) {
    if (!m_controlPhaseLogged) {
      Log(8903, I18NMessage::SEVERITY_INFO);
      m_controlPhaseLogged = true;
    }
    if (m_listPos >= m_controlFiles.size()) {
      // The agent has read the binary copy by now.
      m_connector->deleteControlFileCopy();
      loadParameterFiles();
      m_state = STATE_PARAMETER_FILES;
    } else {
      name = FilenameHelper::squeeze(m_controlFiles[m_listPos++], "");
      named = true;
    }
  }
  if (!named && m_state == STATE_PARAMETER_FILES) {
    if (!m_parameterPhaseLogged) {
      Log(8904, I18NMessage::SEVERITY_INFO);
      m_parameterPhaseLogged = true;
    }
    if (m_listPos >= m_parameterFiles.size()) {
      m_state = STATE_DIRECTORIES;
      m_directoryPos = m_directories.cbegin();
    } else {
      name = FilenameHelper::squeeze(m_parameterFiles[m_listPos++], "");
      named = true;
    }
  }
  if (named) {
    name = FilenameHelper::getProperCaseAnsi(name);
    addDirectory(name);
    return true;
  }
  if (m_state == STATE_DIRECTORIES) {
    if (m_directoryPos != m_directories.cend()) {
      name = FilenameHelper::getProperCaseAnsi(*m_directoryPos++);
      return true;
    }
    m_state = STATE_COMPLETE;
    Trace("STATE CHANGE TO: ORACLE_BACKUP_COMPLETE");
  }
  if (m_state == STATE_COMPLETE) complete();
  return false;
}

void OracleBackupAdapter::complete() {
  Log(8905, I18NMessage::SEVERITY_INFO);
  if (m_connector && m_connector->m_connected) {
    m_connector->resetAllTablespaceBackupMode(m_tablespaces);
    deleteArchiveLogs();
    m_connector->disconnect();
  }
}

void OracleBackupAdapter::handOut(const std::string& name, std::string** fileName, unsigned* length,
                                  full_pth** record) {
  // The record starts afresh for every object, with one new name block; the
  // storage of the last object's block list and path is taken over.
  std::vector<fnsblk> blocks = std::move(m_fullPath.blocks);
  std::string path = blocks.empty() ? std::string() : std::move(blocks.front().path);
  blocks.clear();
  blocks.emplace_back().Init();
  m_fullPath.Init();
  m_fullPath.valid = 1;
  m_fullPath.blocks = std::move(blocks);
  m_fullPath.blocks.front().ns = sidf_get_ns();
  m_fullPath.flags = 0x8000;
  m_fullPath.size = VBigInt(0);
  m_fullPath.allocated = VBigInt(0);
  Now(&m_fullPath.created);
  m_fullPath.modified = m_fullPath.accessed = m_fullPath.created;
  m_fullPath.ns = sidf_get_ns();
  m_returnedFiles.push_back(name);
  path.assign(name);
  m_fullPath.blocks.front().path = std::move(path);
  m_lastFullPath = &m_fullPath;
  *record = &m_fullPath;
  m_currentFileName.assign(name, 0, *length);
  *length = static_cast<unsigned>(m_currentFileName.size());
  *fileName = &m_currentFileName;
}

void OracleBackupAdapter::loadNewDatafiles(std::string& tablespace) {
  m_datafiles = m_connector->getDatafileList(tablespace);
  m_datafilePos = 0;
  m_connector->setTablespaceBackupMode(tablespace.c_str());
  if (m_connector->m_backupBegun) m_begun.push_back(tablespace);
}

void OracleBackupAdapter::loadArchiveLogs() {
  m_connector->switchArchiveLog();
  m_archiveLogs.clear();
  m_connector->getArchiveLogList(m_archiveLogs, m_lowestSequence);
  m_onlineLogs.clear();
  m_connector->getOnlineLogList(m_onlineLogs);
  // The logs are most of a walk's names: room for them at once.
  const size_t names = m_returnedFiles.size() + m_archiveLogs.size() + m_onlineLogs.size();
  m_returnedFiles.reserve(names);
}

void OracleBackupAdapter::loadParameterFiles() {
  m_parameterFiles.clear();
  m_listPos = 0;
  std::string home = oracleHomeBySID(m_connector->m_sid);
  if (home.empty()) {
    // Without a home the pattern would name "/dbs" of the root.
    Trace("No Oracle home found for SID " + m_connector->m_sid);
    return;
  }
  std::string pattern = home + "/dbs/./*.*";
  std::string dbName;
  m_connector->getDbName(dbName);
  const std::string& sid = m_connector->m_sid;
  namespace text = qvccl::string;
  const std::string names[8] = {
      text::format_string("init%s.ora", sid.c_str()),   text::format_string("init%s.ora", dbName.c_str()),
      text::format_string("spfile%s.ora", sid.c_str()), text::format_string("spfile%s.ora", dbName.c_str()),
      text::format_string("orapw%s", sid.c_str()),      text::format_string("orapw%s", dbName.c_str()),
      text::format_string("PWD%s.ora", sid.c_str()),    text::format_string("PWD%s.ora", dbName.c_str()),
  };
  int ns = sidf_get_ns();
  DiskSearchContext search(pattern, 0, true, false, nullptr);
  std::string found;
  while (search.GetNextFile(found)) {
    for (const std::string& candidate : names) {
      if (nam_fmtmatch(candidate, ns, found, ns, 22) != 1) continue;
      Trace("Found a match: " + found);
      // A relative link ("../../config/spfile.ora") is named by its
      // absolute target, resolved as a name from the database is, so no
      // ".." reaches the agent or the directory list.
      std::string target;
      m_parameterFiles.push_back(resolveLink(found, target) ? ResolveDatabaseName(target) : found);
      break;
    }
  }
}

void OracleBackupAdapter::addDirectory(const std::string& fileName) {
  // Names of one directory add the same directories: a rooted name's text up
  // to its last '/' decides them all, so each such text is expanded once.
  const std::string_view folder = RootedFolder(fileName);
  if (!folder.empty() && m_expandedFolders.find(folder) != m_expandedFolders.end()) return;
  addDirectoryLevels(fileName);
  if (!folder.empty()) m_expandedFolders.emplace(folder);
}

void OracleBackupAdapter::addDirectoryLevels(const std::string& fileName) {
  VFileName path(fileName, -1);
  std::string folder = path.GetPart(VFileName::FOLDER);
  path.SetPart(VFileName::FILENAME, "");
  if (folder == ".") return;
  for (int level = 1; level <= path.GetNbOfLevels(); ++level) {
    VFileName copy = path;
    copy.SetPart(VFileName::FOLDER, path.GetPathPart(level, true, false, false) + path.GetPathSeparator());
    std::string text = copy.GetFullName();
    if (text.size() > 1 && text.back() == path.GetPathSeparator()) text.pop_back();
    if (m_directories.insert(text).second && QVTrace::IsOn(csl::tORACLE)) Trace("Added Directory:" + text);
  }
}

void OracleBackupAdapter::deleteArchiveLogs() {
  bool enabled = false;
  if (!m_cfgService || m_cfgService->getBool(kTokenDeleteArchiveLogs, &enabled, 0, 0) <= 0 || !enabled) {
    Log(8909, I18NMessage::SEVERITY_INFO);
    return;
  }
  Trace("Delete oracle archive logs?: true");
  int days = 0;
  if (m_cfgService->getInteger(kTokenArchiveLogDays, &days, 0, 0) <= 0 || days <= 0) {
    Log(8909, I18NMessage::SEVERITY_INFO);
    return;
  }
  Trace("Keep number of days archive logs: " + std::to_string(days));
  std::vector<std::string> list;
  m_connector->getArchiveLogsToDelete(list, static_cast<unsigned>(days));
  // The directories of the logs that stay (the one just switched among them)
  // are where the database archives: they are never removed.
  std::set<std::string> keep;
  for (const std::string& log : m_archiveLogs) keep.insert(VFileName(log, -1).GetParentPath(false, false));
  Log(8376, I18NMessage::SEVERITY_INFO);
  int deleted = 0;
  for (const std::string& name : list)
    if (deleteArchiveLog(name, keep)) ++deleted;
  Log(10439, I18NMessage::SEVERITY_INFO, Parameter(deleted));
}

bool OracleBackupAdapter::deleteArchiveLog(const std::string& name, const std::set<std::string>& keepDirectories) {
  // Only a deletion that happened counts (a negative result is a failure).
  if (sys_delete(name, false) <= 0) {
    Trace("Could not delete archive log: " + name);
    return false;
  }
  if (m_logArchivePhase) Log(10438, I18NMessage::SEVERITY_INFO, Parameter(name));
  Trace("Deleted archive log: " + name);
  std::string directory = VFileName(name, -1).GetParentPath(false, false);
  // Without a log that stays, the archive destination is unknown: no
  // directory is removed then.
  if (!keepDirectories.empty() && !directory.empty() && directory != "/" && !keepDirectories.count(directory) &&
      sys_isemptydir(directory) == 1) {
    Trace("Deleting directory: " + directory);
    if (sys_delete(directory, false) > 0) Trace("Deleted directory: " + directory);
  }
  return true;
}

}  // namespace OraclePlugin
