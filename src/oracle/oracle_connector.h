// The Oracle plug-in's door to the database: one connection, the login with
// its local connect-string variants, the readers and the statements of a
// user-managed hot backup. Every database error leaves as OracleException.
//
//   OracleConnector c(logService);            // NLS_LANG = ".AL32UTF8"
//   c.connect(user, password, OracleConnector::ConnectString(db), ORA_PRIV_SYSDBA);
//   for (auto& ts : c.getTablespaceList()) { c.setTablespaceBackupMode(ts.c_str()); ... }
//   c.disconnect();                           // raises oci::Error without a session
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "messages/message.h"
#include "oracle/connection_info.h"
#include "platform/oci/oci.h"

namespace Plugins {
class ILogService;
}

namespace OraclePlugin {

enum _eOraPriv { ORA_PRIV_NONE = 0, ORA_PRIV_SYSDBA = 1 };

// Messages of module 86 that the connector logs itself.
inline constexpr int kModuleOracle = 86;

class OracleConnector {
 public:
  explicit OracleConnector(Plugins::ILogService* logService);
  // Clears NLS_LANG and closes a session still open; never throws.
  ~OracleConnector();
  OracleConnector(const OracleConnector&) = delete;
  OracleConnector& operator=(const OracleConnector&) = delete;

  // ---- connect strings ----
  // "\\host:port/SID" gives "//host:port/SID"; "SID[:port]" a local address.
  static std::string ConnectString(std::string database);
  // "//host[:port]/service"; an empty host is "localhost".
  static std::string EasyConnectURI(const std::string& service, const std::string& host, const std::string& port);
  // The connect strings to try: the given one, then, when its host is this
  // machine, the same service and port on "localhost" and on the host name.
  void getAliases(const std::string& connectString, std::vector<std::string>& list);

  // ---- session ----
  // Attaches through the first variant that answers and begins the session;
  // false on any failure (m_lastError holds the database error). Never throws.
  bool login(const std::string& user, const std::string& password, const std::string& alias, _eOraPriv priv);
  // Logs in unless logged in, then reads version, SID and open mode. Throws
  // OracleException (6364 for a failed login).
  bool connect(const char* user, const char* password, const char* alias, _eOraPriv priv);
  bool connect(const std::string& user, const std::string& password, const std::string& alias, _eOraPriv priv);
  // Ends the session and detaches. An error of the log-off (no session open)
  // passes out as oci::Error and leaves the flags as they were.
  void disconnect();
  bool isSysdbaPrivGranted() { return true; }

  // ---- conversion of database errors (never return) ----
  [[noreturn]] void logOtlException(I18NMessage::Message message, const oci::Error& error);
  [[noreturn]] void logOtlException(const char* text, const oci::Error& error);
  [[noreturn]] void logOtlException(const std::string& text, const oci::Error& error);

  // ---- generic readers ----
  // One value of the first row into buffer (size bytes, always terminated).
  bool getDbSingleValue(char* buffer, size_t size, const std::string& statement, I18NMessage::Message message);
  bool getDbSingleValue(char* buffer, size_t size, const std::string& statement, const std::string& errorText);
  bool getDbNumSingleValue(int& value, const std::string& statement, I18NMessage::Message message);
  bool getDbNumSingleValue(int& value, const std::string& statement, const std::string& errorText);
  // Appends the first column of every row; true when the list is not empty.
  bool getList(std::vector<std::string>& list, const std::string& statement, I18NMessage::Message message);
  bool getList(std::vector<std::string>& list, const std::string& statement, const std::string& errorText);
  // Appends every non-empty name; warning 8277 once when some were NULL.
  bool getLogList(std::vector<std::string>& list, const std::string& statement);
  static size_t getOtlElementSize(oci::Stream* stream, int column);
  static void otlClose(oci::Stream** stream);

  // ---- catalogue queries ----
  bool getDbName(std::string& name);
  bool isDbArchiveLogModeSet();
  // The lowest sequence of the used online logs; empty when there is none.
  std::string getLowestArchiveSequence();
  std::vector<std::string> getTablespaceList();
  std::vector<std::string> getDatafileList(std::string& tablespace);
  bool getOnlineLogList(std::vector<std::string>& list);
  // The sequence must be decimal digits (else 6370).
  bool getArchiveLogList(std::vector<std::string>& list, std::string& sequence);
  bool getArchiveLogsToDelete(std::vector<std::string>& list, unsigned int days);
  // The name must be an object name, optionally with its owner (else 6391).
  bool isObjectVisible(const char* name);

  // ---- backup mode, log switch, control-file copies ----
  bool isAnyTablespaceLocked();
  bool isTablespaceLocked(std::string& tablespace);
  bool isTablespaceReadonly(const char* tablespace);
  bool setTablespaceBackupMode(const char* tablespace);
  bool resetTablespaceBackupMode(const char* tablespace, bool report);
  void resetAllTablespaceBackupMode(const std::vector<std::string>& tablespaces);
  // The clean-up's END BACKUP: sent without asking the database first, so
  // that a failing check cannot keep a tablespace in backup mode. ORA-01142
  // (not in backup mode) counts as done; any other error throws 6394.
  void endBackupMode(const std::string& tablespace);
  bool switchArchiveLog();
  // The trace copy's path, then the binary copy's path (m_controlFileCopy):
  // "BACKUP_" SID "_CONTROLFILE_" name ".CTL" in the Oracle home, or in the
  // trace directory when oratab names none. The name is reduced to one safe
  // file-name component; "." and ".." are refused (6372).
  std::vector<std::string> getControlFiles(std::string& saveSetName);
  // Deletes the binary copy that getControlFiles wrote last, only when the
  // path is still that regular file (not a link, not another file). True
  // when it was deleted.
  bool deleteControlFileCopy();

  // ---- state (read by the adapters and the console tester) ----
  oci::Connection m_connection;
  int32_t dbVersion = 0;
  bool readOnly = false;
  bool m_connected = false;
  bool m_loggedIn = false;
  oci::Error m_lastError;
  std::string m_sid;
  std::string m_controlFileCopy;
  Plugins::ILogService* m_logService = nullptr;
  // The last setTablespaceBackupMode sent BEGIN BACKUP and it succeeded.
  bool m_backupBegun = false;

 private:
  [[noreturn]] void handleException(I18NMessage::Message message, const oci::Error& error);
  [[noreturn]] void handleException(const std::string& text, const oci::Error& error);
  using Failure = std::function<void(const oci::Error&)>;
  // Reads the rows' first column; skipEmpty drops empty texts and counts them.
  size_t readRows(std::vector<std::string>& list, const std::string& statement, bool skipEmpty, const Failure& fail);
  void readText(char* buffer, size_t size, const std::string& statement, const Failure& fail);
  void readNumber(int& value, const std::string& statement, const Failure& fail);
  // Runs a statement that changes the database.
  void execute(const std::string& statement);

  // Identity of the binary copy written last, for deleteControlFileCopy.
  bool m_copyKnown = false;
  dev_t m_copyDevice = 0;
  ino_t m_copyInode = 0;
};

}  // namespace OraclePlugin
