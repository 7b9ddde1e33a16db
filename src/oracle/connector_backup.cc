// Backup mode, log switch and the control-file copies.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "oracle/link.h"
#include "oracle/oracle_connector.h"
#include "oracle/sql_text.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/trace/trace.h"

using csl::QVTrace;
using I18NMessage::Message;
using I18NMessage::Parameter;
using qvccl::string::format_string;

namespace OraclePlugin {

namespace {

// Counts the datafiles of any tablespace whose v$backup status is ACTIVE.
const char* const kAnyLocked =
    "SELECT COUNT(*)  FROM dba_data_files d, v$backup b WHERE b.file# = d.file_id   AND b.status = 'ACTIVE'";
// Ends after the opening quote; the caller appends the escaped tablespace name and the closing
// quote.
const char* const kLocked =
    "SELECT COUNT(*)  FROM dba_data_files d, v$backup b WHERE b.file# = d.file_id   AND b.status = 'ACTIVE'   AND "
    "d.tablespace_name = '";
// Any status other than ONLINE also counts, so offline tablespaces are treated like read-only ones
// and are never put in backup mode.
const char* const kReadOnly =
    "SELECT COUNT(*)  FROM dba_tablespaces WHERE tablespace_name = '%s'   AND (   (status = 'READ ONLY')        OR "
    "(status <> 'ONLINE'))";
const char* const kDiagTrace = "SELECT VALUE FROM V$DIAG_INFO WHERE NAME = 'Default Trace File'";
// Builds the session's trace file name as the dump directory, then db_name_ora_spid, then _traceid
// when one is set, then .trc.
const char* const kTracePath =
    "SELECT u_dump.value   ||        '/' ||       db_name.value  || '_ora_' ||       v$process.spid ||       "
    "NVL2(v$process.traceid,            '_' || v$process.traceid, NULL) ||       '.trc'  FROM v$parameter u_dump "
    "      CROSS JOIN v$parameter db_name       CROSS JOIN v$process       CROSS JOIN v$session WHERE u_dump.name "
    " = 'user_dump_dest'   AND db_name.name = 'db_name'   AND v$session.audsid = sys_context('userenv', "
    "'sessionid')   AND v$process.addr = v$session.paddr";
const char* const kDumpDest = "SELECT value  FROM v$parameter WHERE name = 'user_dump_dest'";
// %d is filled with this process's id and %% becomes a literal %, so LIKE matches session process
// values that start with that id.
const char* const kServerPid =
    "SELECT p.spid  FROM v$session s, v$process p WHERE s.paddr = p.addr   AND s.process LIKE '%d%%'";
const char* const kHasTraceId =
    "SELECT 0  FROM v$parameter WHERE name = 'tracefile_identifier'   AND value IS NULL UNION SELECT 1  FROM "
    "v$parameter WHERE name = 'tracefile_identifier'   AND value IS NOT NULL";
const char* const kTraceId = "SELECT value  FROM v$parameter WHERE name = 'tracefile_identifier'";

// ORA-01142: the tablespace is not in backup mode.
constexpr int kNotInBackupMode = 1142;

void Trace(const std::string& line) { QVTrace::Write(csl::tORACLE, line); }

// The identifier of a tablespace for ALTER TABLESPACE, or an error.
bool TablespaceIdentifier(const char* tablespace, std::string& id, oci::Error& refusal) {
  if (SqlIdentifier(tablespace ? tablespace : "", id)) return true;
  refusal = oci::Error(0, "tablespace name cannot be used as an identifier");
  return false;
}

}  // namespace

void OracleConnector::execute(const std::string& statement) {
  if (QVTrace::IsOn(csl::tORACLE)) Trace(csl::TraceValue("sql", statement));
  m_connection.execute(statement);
}

bool OracleConnector::isAnyTablespaceLocked() {
  int count = 0;
  getDbNumSingleValue(count, kAnyLocked, Message(6373));
  return count > 0;
}

bool OracleConnector::isTablespaceLocked(std::string& tablespace) {
  int count = 0;
  getDbNumSingleValue(count, std::string(kLocked) + SqlLiteral(tablespace) + "'",
                      std::string("isTablespaceLocked: Unable to retrieve count of datafiles in backup mode"));
  return count >= 1;
}

bool OracleConnector::isTablespaceReadonly(const char* tablespace) {
  std::string name = tablespace ? tablespace : "";
  int count = 0;
  // The name is escaped as a literal before it is formatted into the query; the failure message
  // carries the raw name.
  getDbNumSingleValue(count, format_string(kReadOnly, SqlLiteral(name).c_str()), Message(6395, Parameter(name)));
  return count > 0;
}

bool OracleConnector::setTablespaceBackupMode(const char* tablespace) {
  m_backupBegun = false;
  // When readOnly is set, or the tablespace is read-only or offline, nothing is changed and true
  // is still returned.
  if (readOnly) return true;
  if (isTablespaceReadonly(tablespace)) return true;
  std::string name = tablespace ? tablespace : "";
  std::string id;
  oci::Error refusal;
  if (!TablespaceIdentifier(tablespace, id, refusal)) {
    m_lastError = refusal;
    logOtlException(Message(6393, Parameter(name)), m_lastError);
  }
  try {
    execute(format_string("ALTER TABLESPACE %s BEGIN BACKUP", id.c_str()));
    m_backupBegun = true;
    QVTRACE(csl::tORACLE, "alter tablespace to backup mode");
  } catch (const oci::Error& e) {
    // The database error is stored in m_lastError before logOtlException reports it under message
    // 6393 with the tablespace name.
    m_lastError = e;
    logOtlException(Message(6393, Parameter(name)), m_lastError);
  }
  return true;
}

bool OracleConnector::resetTablespaceBackupMode(const char* tablespace, bool report) {
  if (readOnly) return true;
  std::string name = tablespace ? tablespace : "";
  // Returns true without any statement when the tablespace is read-only or offline or has no
  // datafile in backup mode.
  if (isTablespaceReadonly(tablespace) || !isTablespaceLocked(name)) return true;
  if (QVTrace::IsOn(csl::tORACLE)) Trace("Unlocking tablespace: " + name);
  try {
    std::string id;
    oci::Error refusal;
    // A name that cannot be an identifier is thrown as an oci::Error, so it takes the same catch
    // path as a failed ALTER.
    if (!TablespaceIdentifier(tablespace, id, refusal)) throw refusal;
    execute(format_string("ALTER TABLESPACE %s END BACKUP", id.c_str()));
  } catch (const oci::Error& e) {
    m_lastError = e;
    // With report false, resetAllTablespaceBackupMode sweeps quietly; the error is still kept in
    // m_lastError and false is returned.
    if (report) logOtlException(Message(6394, Parameter(name)), m_lastError);
    return false;
  }
  return true;
}

void OracleConnector::endBackupMode(const std::string& tablespace) {
  if (readOnly) return;
  if (QVTrace::IsOn(csl::tORACLE)) Trace("Ending backup mode of tablespace: " + tablespace);
  try {
    std::string id;
    oci::Error refusal;
    if (!TablespaceIdentifier(tablespace.c_str(), id, refusal)) throw refusal;
    execute(format_string("ALTER TABLESPACE %s END BACKUP", id.c_str()));
  } catch (const oci::Error& e) {
    // ORA-01142 means the tablespace was not in backup mode, which is already the wanted end
    // state, so it is neither stored nor logged.
    if (e.code() == kNotInBackupMode) return;
    m_lastError = e;
    logOtlException(Message(6394, Parameter(tablespace)), m_lastError);
  }
}

void OracleConnector::resetAllTablespaceBackupMode(const std::vector<std::string>& tablespaces) {
  // One count query guards the sweep: when no datafile is in backup mode, no per-tablespace
  // queries run.
  if (!isAnyTablespaceLocked()) return;
  QVTRACE(csl::tORACLE, "Some tablespaces are locked. Checking all");
  for (const auto& name : tablespaces) resetTablespaceBackupMode(name.c_str(), false);
}

bool OracleConnector::switchArchiveLog() {
  if (readOnly) return true;
  try {
    execute("ALTER SYSTEM ARCHIVE LOG CURRENT");
    QVTRACE(csl::tORACLE, "alter system archive log current");
  } catch (const oci::Error& e) {
    m_lastError = e;
    logOtlException(Message(6374), m_lastError);
  }
  return true;
}

std::vector<std::string> OracleConnector::getControlFiles(std::string& saveSetName) {
  std::vector<std::string> result;
  // The save-set name becomes part of a path the database writes and the
  // backup later deletes: one component, nothing that climbs out.
  std::string safeName, safeSid;
  // The save-set name and the SID both go into the copy's file name, so both are checked.
  if (!SafeFileComponent(saveSetName, safeName) || !SafeFileComponent(m_sid, safeSid)) {
    m_lastError = oci::Error(0, "save-set name is not a file name");
    logOtlException(Message(6372), m_lastError);
  }

  try {
    // Writes the control file as SQL into the session's trace file, whose path is then queried and
    // returned as the first entry.
    execute("ALTER DATABASE BACKUP CONTROLFILE TO TRACE");
  } catch (const oci::Error& e) {
    m_lastError = e;
    logOtlException(Message(6372), m_lastError);
  }

  char buffer[1024];
  std::memset(buffer, 0, sizeof buffer);
  std::string tracePath;
  // dbVersion picks the query. Above 119999, V$DIAG_INFO gives the trace path directly; from 90000
  // the path is built in SQL; below that it is assembled here piece by piece.
  if (dbVersion > 119999) {
    getDbSingleValue(buffer, sizeof buffer, kDiagTrace, Message(6371));
    tracePath = buffer;
  } else if (dbVersion >= 90000) {
    getDbSingleValue(buffer, sizeof buffer, kTracePath, Message(6371));
    tracePath = buffer;
  } else {
    getDbSingleValue(buffer, sizeof buffer, kDumpDest, Message(7097));
    tracePath = qvccl::FilenameHelper::join(buffer, "");
    std::memset(buffer, 0, sizeof buffer);
    getDbSingleValue(buffer, sizeof buffer, format_string(kServerPid, static_cast<int>(getpid())),
                     std::string("Could not get the server PID for the current connection to Oracle."));
    // For example, SID ORCL and server pid 4321 give ORCL_ora_4321, then _id if an identifier is
    // set, then .trc.
    tracePath += format_string("%s_ora_%s", m_sid.c_str(), buffer);
    int hasIdentifier = 0;
    getDbNumSingleValue(hasIdentifier, kHasTraceId,
                        std::string("Could not obtain TRACEFILE_IDENTIFIER for the current connection to Oracle."));
    if (hasIdentifier == 1) {
      std::memset(buffer, 0, sizeof buffer);
      getDbSingleValue(buffer, sizeof buffer, kTraceId, Message(7102));
      tracePath += std::string("_") + buffer;
    }
    tracePath += ".trc";
  }
  result.push_back(tracePath);
  if (QVTrace::IsOn(csl::tORACLE)) Trace("add trace file: " + tracePath);

  // The copy goes to the directory oracleHomeBySID returns for the SID; when that is empty, to the
  // trace file's directory.
  m_controlFileCopy = oracleHomeBySID(m_sid);
  if (m_controlFileCopy.empty()) {
    VFileName trace(tracePath);
    trace.SetPart(VFileName::FILENAME, "");
    m_controlFileCopy = trace.GetFullName();
  }
  VFileName copy(qvccl::FilenameHelper::join(m_controlFileCopy, ""));
  // For SID ORCL and save set S1 the file is BACKUP_ORCL_CONTROLFILE_S1.CTL.
  copy.SetPart(VFileName::FILENAME, "BACKUP_" + safeSid + "_CONTROLFILE_" + safeName + ".CTL");
  m_controlFileCopy = copy.GetFullName();
  // Stays false until the copy is confirmed below, so deleteControlFileCopy refuses while the
  // write is unverified.
  m_copyKnown = false;

  // REUSE replaces a file of that name; never let it write through a link.
  struct stat st;
  // lstat, not stat, sees a symbolic link itself, so a link or any other non-regular entry at that
  // path is reported.
  if (lstat(m_controlFileCopy.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    m_lastError = oci::Error(0, "control file copy path is not a regular file", m_controlFileCopy);
    logOtlException(Message(6372), m_lastError);
  }
  try {
    execute(format_string("ALTER DATABASE      BACKUP CONTROLFILE      TO '%s'      REUSE",
                          SqlLiteral(m_controlFileCopy).c_str()));
  } catch (const oci::Error& e) {
    m_lastError = e;
    logOtlException(Message(6372), m_lastError);
  }
  // The device and inode of the file just written are kept, so that deletion can later confirm the
  // same file is still there.
  if (lstat(m_controlFileCopy.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    m_copyKnown = true;
    m_copyDevice = st.st_dev;
    m_copyInode = st.st_ino;
  }
  result.push_back(m_controlFileCopy);
  if (QVTrace::IsOn(csl::tORACLE)) Trace("add control file: " + m_controlFileCopy);
  return result;
}

bool OracleConnector::deleteControlFileCopy() {
  // Only a copy confirmed by getControlFiles is deleted, and at most once, since the flag is
  // cleared before unlink.
  if (!m_copyKnown || m_controlFileCopy.empty()) return false;
  struct stat st;
  // Any change to the entry since the copy was made, such as replacement by a link or another
  // file, blocks the delete.
  bool same = lstat(m_controlFileCopy.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == m_copyDevice &&
              st.st_ino == m_copyInode;
  if (!same) {
    if (QVTrace::IsOn(csl::tORACLE)) Trace("control file copy changed, not deleted: " + m_controlFileCopy);
    return false;
  }
  m_copyKnown = false;
  return unlink(m_controlFileCopy.c_str()) == 0;
}

}  // namespace OraclePlugin
