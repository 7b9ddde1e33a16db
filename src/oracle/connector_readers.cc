// Readers of the connector: single values, lists and the catalogue queries.
#include <boost/format.hpp>
#include <cstring>
#include <memory>

#include "oracle/oracle_connector.h"
#include "oracle/sql_text.h"
#include "platform/ccl/ccl_string.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

using csl::QVTrace;
using I18NMessage::Message;
using I18NMessage::Parameter;

namespace OraclePlugin {

namespace {

// The prefetch row count passed to every stream that the readers open.
constexpr int kRowsPerFetch = 50;

void Trace(const std::string& line) { QVTrace::Write(csl::tORACLE, line); }

// Closes the stream on every path out of a reader.
struct StreamHolder {
  oci::Stream* stream = nullptr;
  // otlClose sets the pointer to null. An explicit close in a catch block therefore leaves the
  // destructor nothing more to close.
  ~StreamHolder() { OracleConnector::otlClose(&stream); }
};

}  // namespace

// Columns are numbered from 1. A null stream, a column below 1 or a column past columnCount gives
// 0, and callers add 1 for the terminator.
size_t OracleConnector::getOtlElementSize(oci::Stream* stream, int column) {
  if (stream == nullptr || column <= 0) return 0;
  if (column > stream->columnCount()) return 0;
  return stream->elementSize(column);
}

// Closes the stream only if it is open, then deletes it and sets the caller's pointer to null. Any
// exception is traced and not rethrown, so StreamHolder's destructor can call this.
void OracleConnector::otlClose(oci::Stream** stream) {
  if (stream == nullptr || *stream == nullptr) return;
  try {
    if ((*stream)->isOpen()) (*stream)->close();
    delete *stream;
    *stream = nullptr;
  } catch (...) {
    QVTRACE(csl::tORACLE, "closing a stream failed");
  }
}

// Reads the statement's single text value into buffer, with at most size bytes. On an oci::Error
// the stream is closed first and fail then decides the outcome. The public getters pass a callback
// that calls logOtlException, which the tests show ends in an OracleException.
void OracleConnector::readText(char* buffer, size_t size, const std::string& statement, const Failure& fail) {
  if (QVTrace::IsOn(csl::tORACLE)) Trace(csl::TraceValue("sql", statement));
  StreamHolder holder;
  try {
    holder.stream = new oci::Stream(m_connection, statement, kRowsPerFetch);
    holder.stream->readText(buffer, size);
    if (QVTrace::IsOn(csl::tORACLE)) Trace(std::string("Value: ") + buffer);
  } catch (const oci::Error& e) {
    otlClose(&holder.stream);
    fail(e);
  }
}

// Same pattern as readText, but for one integer value written into value.
void OracleConnector::readNumber(int& value, const std::string& statement, const Failure& fail) {
  if (QVTrace::IsOn(csl::tORACLE)) Trace(csl::TraceValue("sql", statement));
  StreamHolder holder;
  try {
    holder.stream = new oci::Stream(m_connection, statement, kRowsPerFetch);
    value = holder.stream->readInt();
    if (QVTrace::IsOn(csl::tORACLE)) Trace("Value: " + std::to_string(value));
  } catch (const oci::Error& e) {
    otlClose(&holder.stream);
    fail(e);
  }
}

// Appends rows to list without clearing it, so earlier entries stay. Only column 1 is read, and
// the return value is the number of empty rows skipped.
size_t OracleConnector::readRows(std::vector<std::string>& list, const std::string& statement, bool skipEmpty,
                                 const Failure& fail) {
  if (QVTrace::IsOn(csl::tORACLE)) Trace(csl::TraceValue("sql", statement));
  StreamHolder holder;
  size_t empty = 0;
  try {
    holder.stream = new oci::Stream(m_connection, statement, kRowsPerFetch);
    // One buffer for every row, sized from the column's description.
    std::unique_ptr<char[]> buffer(new char[getOtlElementSize(holder.stream, 1) + 1]());
    size_t size = getOtlElementSize(holder.stream, 1) + 1;
    while (!holder.stream->eof()) {
      holder.stream->readText(buffer.get(), size);
      // An empty first byte marks a row without a value. When skipEmpty is set, such a row is
      // counted and left out of list.
      if (skipEmpty && buffer[0] == '\0') {
        ++empty;
        continue;
      }
      list.emplace_back(buffer.get());
      if (QVTrace::IsOn(csl::tORACLE)) Trace((skipEmpty ? "add log file: " : "add to list: ") + list.back());
    }
  } catch (const oci::Error& e) {
    otlClose(&holder.stream);
    fail(e);
  }
  return empty;
}

// Returns true on every path that returns. A failure never yields false; it goes through
// logOtlException with the given message.
bool OracleConnector::getDbSingleValue(char* buffer, size_t size, const std::string& statement, Message message) {
  readText(buffer, size, statement, [&](const oci::Error& e) { logOtlException(message, e); });
  return true;
}

bool OracleConnector::getDbSingleValue(char* buffer, size_t size, const std::string& statement,
                                       const std::string& errorText) {
  readText(buffer, size, statement, [&](const oci::Error& e) { logOtlException(errorText, e); });
  return true;
}

bool OracleConnector::getDbNumSingleValue(int& value, const std::string& statement, Message message) {
  readNumber(value, statement, [&](const oci::Error& e) { logOtlException(message, e); });
  return true;
}

bool OracleConnector::getDbNumSingleValue(int& value, const std::string& statement, const std::string& errorText) {
  readNumber(value, statement, [&](const oci::Error& e) { logOtlException(errorText, e); });
  return true;
}

// The result is whether list is non-empty afterwards, which includes entries that were there
// before the call.
bool OracleConnector::getList(std::vector<std::string>& list, const std::string& statement, Message message) {
  readRows(list, statement, false, [&](const oci::Error& e) { logOtlException(message, e); });
  return !list.empty();
}

bool OracleConnector::getList(std::vector<std::string>& list, const std::string& statement,
                              const std::string& errorText) {
  readRows(list, statement, false, [&](const oci::Error& e) { logOtlException(errorText, e); });
  return !list.empty();
}

bool OracleConnector::getLogList(std::vector<std::string>& list, const std::string& statement) {
  // Every log reader reports a failure as message 6370.
  size_t empty = readRows(list, statement, true, [&](const oci::Error& e) { logOtlException(Message(6370), e); });
  // A single warning 8277 is logged per call, however many rows were skipped, and the call still
  // returns true.
  if (empty > 0) Message::LogMsg(8277, msg_mod2str(kModuleOracle), I18NMessage::SEVERITY_WARNING);
  return true;
}

bool OracleConnector::getDbName(std::string& name) {
  char buffer[512] = {};
  getDbSingleValue(buffer, sizeof buffer, "SELECT name FROM v$database", Message(6365));
  name = buffer;
  return true;
}

bool OracleConnector::isDbArchiveLogModeSet() {
  char buffer[512] = {};
  getDbSingleValue(buffer, sizeof buffer, "SELECT log_mode  FROM v$database", Message(6376));
  // Only the exact text ARCHIVELOG counts, so NOARCHIVELOG and MANUAL both give false.
  return std::strcmp(buffer, "ARCHIVELOG") == 0;
}

std::string OracleConnector::getLowestArchiveSequence() {
  char buffer[512];
  std::memset(buffer, 0, sizeof buffer);
  // NVL turns the empty minimum, when every group is UNUSED, into the marker "n/a". The marker is
  // then returned as an empty string.
  std::string statement = std::string("SELECT NVL(TO_CHAR(MIN(sequence#)), '") + "n/a" +
                          "') FROM v$log WHERE status <> 'UNUSED'";
  getDbSingleValue(buffer, sizeof buffer, statement, Message(6368));
  if (std::strncmp(buffer, "n/a", 3) == 0) return std::string();
  return buffer;
}

std::vector<std::string> OracleConnector::getTablespaceList() {
  std::vector<std::string> list;
  // Temporary tablespaces are left out, and the names come back distinct and sorted.
  getList(list,
          "SELECT DISTINCT t.tablespace_name  FROM dba_tablespaces t WHERE t.contents <> 'TEMPORARY' ORDER BY "
          "t.tablespace_name",
          Message(6369));
  return list;
}

std::vector<std::string> OracleConnector::getDatafileList(std::string& tablespace) {
  std::vector<std::string> list;
  // SqlLiteral escapes the name for the literal, so A'B is sent as 'A''B'. The failure message
  // carries the tablespace name.
  std::string statement = qvccl::string::format_string(
      "SELECT f.name  FROM v$tablespace t, v$datafile f WHERE t.ts# = f.ts#   AND t.name = '%s'",
      SqlLiteral(tablespace).c_str());
  getList(list, statement, Message(6392, Parameter(tablespace)));
  return list;
}

bool OracleConnector::getOnlineLogList(std::vector<std::string>& list) {
  // Appends the member files of the CURRENT log group. The result is true when list ends up
  // non-empty.
  return getList(list,
                 "SELECT member  FROM v$logfile logfile, v$log log WHERE logfile.group# = log.group#   AND "
                 "log.status = 'CURRENT'",
                 Message(6375));
}

bool OracleConnector::getArchiveLogList(std::vector<std::string>& list, std::string& sequence) {
  // The sequence is pasted into the SQL twice, so anything but digits is refused here through
  // logOtlException with code 0. Nothing is sent to the database in that case.
  if (!IsAllDigits(sequence))
    logOtlException(Message(6370), oci::Error(0, "archived log sequence is not a number: " + sequence));
  // For sequence 9: archived logs numbered 9 or higher whose first_change# is at least the highest
  // first_change# among logs numbered 9.
  std::string statement = qvccl::string::format_string(
      "SELECT arch.name  FROM v$archived_log arch WHERE arch.sequence# >= %s   AND arch.first_change# >= (SELECT "
      "MAX(first_change#)                                FROM v$archived_log                               WHERE "
      "sequence# = %s)",
      sequence.c_str(), sequence.c_str());
  return getLogList(list, statement);
}

bool OracleConnector::getArchiveLogsToDelete(std::vector<std::string>& list, unsigned int days) {
  std::string statement =
      (boost::format("SELECT name from v$archived_log WHERE completion_time < sysdate - %1%") % days).str();
  return getLogList(list, statement);
}

bool OracleConnector::isObjectVisible(const char* name) {
  // A null name is treated as empty. The name must pass IsObjectName before it is placed after
  // FROM.
  std::string object = name ? name : "";
  if (!IsObjectName(object)) logOtlException(Message(6391, Parameter(object)), oci::Error(0, "not an object name"));
  int count = 0;
  getDbNumSingleValue(count, qvccl::string::format_string("SELECT COUNT(*) FROM %s", object.c_str()),
                      Message(6391, Parameter(object)));
  // True only when the object's row count is above zero.
  return count > 0;
}

}  // namespace OraclePlugin
