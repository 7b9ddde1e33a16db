/*
 * Implements the connector. The constructor turns on UTF-8 NLS, and the destructor turns it off
 * and closes whatever session or attachment is left, sending any failure only to the trace.
 * ConnectString turns a database name into an easy-connect string, and getAliases expands that
 * string into the variants to try. login attaches through the first variant that answers and
 * begins the session; connect calls login only when not yet logged in, then reads version, SID and
 * open mode. Database errors end in handleException, which stores the error in m_lastError and
 * throws an OracleException built from it.
 */
#include "oracle/oracle_connector.h"

#include "oracle/link.h"
#include "platform/client/sysinfo.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"

using csl::QVTrace;
using I18NMessage::Message;
using I18NMessage::Parameter;

namespace OraclePlugin {

namespace {
// Writes one line under the Oracle trace category; callers test QVTrace::IsOn first so that the
// string concatenation is skipped when tracing is off.
void Trace(const std::string& line) { QVTrace::Write(csl::tORACLE, line); }
}  // namespace

OracleConnector::OracleConnector(Plugins::ILogService* logService) : m_logService(logService) {
  // Stays in effect for the connector's whole lifetime; the destructor undoes it as its first
  // step.
  nls_utf8(true);
}

OracleConnector::~OracleConnector() {
  nls_utf8(false);
  try {
    // Only one of the two closing calls runs: logoff when a session is open, detach only for an
    // attachment without a session.
    if (m_connection.inSession()) m_connection.logoff();
    else if (m_connection.attached()) m_connection.detach();
  } catch (const std::exception& e) {
    // A destructor must not throw, so the failure goes only to the trace, with the exception's
    // text when it is a std::exception.
    if (QVTrace::IsOn(csl::tORACLE)) Trace(std::string("log-off during destruction failed: ") + e.what());
  } catch (...) {
    QVTRACE(csl::tORACLE, "log-off during destruction failed");
  }
}

// Two shapes are handled. A name starting with two backslashes has them replaced by "//" and the
// rest kept, so \\db1:1522/ORCL gives "//db1:1522/ORCL". Any other name is taken as a SID on this
// machine.
std::string OracleConnector::ConnectString(std::string database) {
  if (database.rfind("\\\\", 0) == 0) return "//" + database.substr(2);
  std::string out = "//localhost";
  // An optional ":port" moves between host and SID: "ORCL:1522" appends ":1522" to "//localhost"
  // and erases it from database, giving "//localhost:1522/ORCL"; plain "ORCL" gives
  // "//localhost/ORCL".
  size_t colon = database.find(':');
  if (colon != std::string::npos) {
    out += database.substr(colon);
    database.erase(colon);
  }
  return out + "/" + database;
}

std::string OracleConnector::EasyConnectURI(const std::string& service, const std::string& host,
                                            const std::string& port) {
  // An empty port drops the colon, so ("ORCL", "", "") gives "//localhost/ORCL" and ("ORCL",
  // "db1", "1522") gives "//db1:1522/ORCL".
  std::string out = "//" + (host.empty() ? std::string("localhost") : host);
  if (!port.empty()) out += ":" + port;
  return out + "/" + service;
}

void OracleConnector::getAliases(const std::string& connectString, std::vector<std::string>& list) {
  QVTRACE_SCOPE(csl::tORACLE);
  // A leading "//" is stripped; any other non-empty string loses only its first character,
  // whatever it is, and an empty string stays empty.
  std::string rest = connectString.rfind("//", 0) == 0 ? connectString.substr(2)
                                                       : (connectString.empty() ? std::string() : connectString.substr(1));
  std::string host, port, service;
  size_t colon = rest.find(':');
  // The last slash splits host from service, so "db1:1522/ORCL" gives host "db1", port "1522" and
  // service "ORCL".
  size_t slash = rest.rfind('/');
  // A colon counts as the port separator only when it comes before the slash; "db1/a:b" falls to
  // the third branch and gives host "db1" and service "a:b".
  if (colon != std::string::npos && slash != std::string::npos && colon < slash) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1, slash - colon - 1);
    service = rest.substr(slash + 1);
  } else if (colon != std::string::npos && slash == std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  } else if (slash != std::string::npos) {
    host = rest.substr(0, slash);
    service = rest.substr(slash + 1);
  } else {
    // No separator at all: the whole rest is the host, and port and service stay empty.
    host = rest;
  }
  // The list is replaced, not appended to, and the address as given always comes first.
  list.clear();
  list.push_back(EasyConnectURI(service, host, port));
  // The same credentials go to a local listener only when the configured
  // database is itself on this machine.
  if (!isLocalHost(host)) return;
  // Compared against the effective host so that a host_addresses entry equal to it, such as
  // "localhost" for an empty host, is not listed twice.
  const std::string effective = host.empty() ? std::string("localhost") : host;
  for (const auto& name : host_addresses()) {
    if (name == effective) continue;
    list.push_back(EasyConnectURI(service, name, port));
  }
}

bool OracleConnector::login(const std::string& user, const std::string& password, const std::string& alias,
                            _eOraPriv priv) {
  QVTRACE_SCOPE(csl::tORACLE);
  // Reset first, so every early return and every failure below reports false.
  m_loggedIn = false;
  try {
    if (user.empty()) {
      // An empty user would let the client fall back to operating-system
      // authentication: never try it.
      m_lastError = oci::Error(1017, oci::OracleMessage(1017), alias, user);
      QVTRACE(csl::tORACLE, "login refused: no user");
      return false;
    }
    std::vector<std::string> aliases;
    getAliases(alias, aliases);
    oci::Environment::Initialize();
    bool attached = false;
    // Tries the variants in getAliases order and stops at the first attach that succeeds; each
    // failure overwrites m_lastError, so when all fail it holds the last variant's error.
    for (const auto& entry : aliases) {
      try {
        m_connection.attach(entry);
        attached = true;
        if (QVTrace::IsOn(csl::tORACLE)) Trace("successfully attach alias: " + entry);
        break;
      } catch (const oci::Error& e) {
        m_lastError = e;
        // Records the alias and the user, not the variant tried, each cut to one below its field's
        // limit.
        m_lastError.setStatement(alias.substr(0, oci::Error::kStatementLimit - 1));
        m_lastError.setVariable(user.substr(0, oci::Error::kVariableLimit - 1));
        if (QVTrace::IsOn(csl::tORACLE)) Trace("failed to attach alias: " + entry);
      }
    }
    if (attached) {
      try {
        // Only ORA_PRIV_SYSDBA maps to a special privilege; any other value opens a default
        // session.
        m_connection.beginSession(user, password, priv == ORA_PRIV_SYSDBA ? oci::Privilege::Sysdba
                                                                          : oci::Privilege::Default);
        m_loggedIn = true;
        QVTRACE(csl::tORACLE, "login session begin successfully");
      } catch (const oci::Error& e) {
        m_lastError = e;
        QVTRACE(csl::tORACLE, "login session begin failed");
      }
    }
  } catch (...) {
    QVTRACE(csl::tORACLE, "login session begin failed by unknown exception");
  }
  if (QVTrace::IsOn(csl::tORACLE)) Trace(csl::TraceValue("m_loggedIn", m_loggedIn));
  return m_loggedIn;
}

bool OracleConnector::connect(const std::string& user, const std::string& password, const std::string& alias,
                              _eOraPriv priv) {
  // Forwards through c_str(), so the const char* overload does all the work.
  return connect(user.c_str(), password.c_str(), alias.c_str(), priv);
}

bool OracleConnector::connect(const char* user, const char* password, const char* alias, _eOraPriv priv) {
  QVTRACE_SCOPE(csl::tORACLE);
  try {
    // An earlier successful login is reused; only the reads below run again.
    if (!m_loggedIn) {
      // The password is copied so that the copy can go to WipeSecret as soon as login returns, on
      // success and on failure alike; null arguments become empty strings.
      std::string secret(password ? password : "");
      bool ok = login(user ? user : "", secret, alias ? alias : "", priv);
      WipeSecret(secret);
      // A failed login leaves through the catch below, which stores the error and rethrows it as
      // an OracleException with message 6364.
      if (!ok) throw m_lastError;
    }
    const std::string component = msg_mod2str(kModuleOracle);

    char version[32] = {};
    getDbSingleValue(version, sizeof version, "SELECT version FROM v$instance", Message(6362));
    // The dots are dropped to form a number, so "12.2.0.1.0" becomes "122010" in dbVersion and in
    // the logged parameter.
    std::string digits;
    for (const char* p = version; *p; ++p)
      if (*p != '.') digits += *p;
    dbVersion = safe::StringToInt32(digits);
    Message::LogMsg(8898, component, I18NMessage::SEVERITY_INFO, Parameter(digits));

    char sid[32] = {};
    getDbSingleValue(sid, sizeof sid, "SELECT instance_name FROM v$instance", Message(6361));
    m_sid = sid;
    Message::LogMsg(8899, component, I18NMessage::SEVERITY_INFO, Parameter(m_sid));

    char mode[512] = {};
    getDbSingleValue(mode, sizeof mode, "SELECT open_mode FROM v$database", Message(6363));
    // Only the exact text "READ ONLY" sets readOnly; nothing here clears it, so any other mode
    // leaves it as it was.
    if (std::string(mode) == "READ ONLY") readOnly = true;

    // Reached only when none of the three reads threw.
    m_connected = true;
    return true;
  } catch (const oci::Error& e) {
    m_lastError = e;
    // logOtlException never returns, because it always throws an OracleException, so control
    // cannot fall off the end of connect.
    logOtlException(Message(6364), m_lastError);
  }
}

void OracleConnector::disconnect() {
  QVTRACE_SCOPE(csl::tORACLE);
  // If logoff throws, the two flags below keep their values.
  m_connection.logoff();
  m_connected = false;
  m_loggedIn = false;
}

// All three overloads only forward to handleException; the C-string form turns null into empty
// text.
void OracleConnector::logOtlException(I18NMessage::Message message, const oci::Error& error) {
  handleException(std::move(message), error);
}

void OracleConnector::logOtlException(const char* text, const oci::Error& error) {
  handleException(std::string(text ? text : ""), error);
}

void OracleConnector::logOtlException(const std::string& text, const oci::Error& error) {
  handleException(text, error);
}

void OracleConnector::handleException(I18NMessage::Message message, const oci::Error& error) {
  // Skips the assignment when error already is m_lastError, as on the calls from connect.
  if (&error != &m_lastError) m_lastError = error;
  // This overload sets SEVERITY_ERROR explicitly, while the text overload below leaves
  // OracleException's default severity.
  throw QVTRACE_THROW(OracleException(std::move(message), error.message(), error.statement(), error.variable(),
                                      OracleException::SEVERITY_ERROR));
}

void OracleConnector::handleException(const std::string& text, const oci::Error& error) {
  if (&error != &m_lastError) m_lastError = error;
  throw QVTRACE_THROW(OracleException(text, error.message(), error.statement(), error.variable()));
}

}  // namespace OraclePlugin
