/*
 * Provides a browse that offers nothing to browse and, when initialised, logs in as SYSDBA to each
 * configured database to prove the connection works. initialize reads each slot's database, user
 * and password tokens in order and calls TestConnection twice per slot. A failure of the first
 * test is rethrown at error severity. A failure of the second test is thrown as fatal and also
 * stored in the cached-error fields, which the accessors report until ClearErrorCache resets them.
 */
#include "oracle/browse_adapter.h"

#include <string>

#include "messages/message.h"
#include "oracle/connection_info.h"
#include "oracle/oracle_connector.h"
#include "oracle/plugin_exception.h"
#include "platform/trace/trace.h"

namespace OraclePlugin {

namespace {
constexpr int kMessageBackupFailed = 6387;

using Plugins::I18NPluginException;
using Plugins::PluginException;

// Holds a password read from the configuration and wipes it when done.
struct Secret {
  // Runs on every exit from the loop body, a throw included, so the password text never outlives
  // its iteration.
  ~Secret() { WipeSecret(text); }
  std::string text;
};
}  // namespace

void OracleBrowseAdapter::setLogService(Plugins::ILogService* log) {
  if (log != nullptr) {
    QVTRACE(csl::tORACLE, "Logger set - Logging is enabled");
    // The logger becomes the process-wide default for I18N messages, not only this adapter's.
    I18NMessage::Message::s_defaultLogger = log->getLogger();
  }
  m_logService = log;
}

void OracleBrowseAdapter::ClearErrorCache() {
  m_hasCachedError = false;
  m_cachedMessageId = 0;
  m_cachedModule = 0;
  m_cachedSeverity = 0;
}

void OracleBrowseAdapter::TestConnection(const std::string& user, const std::string& password,
                                         const std::string& connectString) {
  OracleConnector connector(m_logService);
  connector.connect(user, password, connectString, ORA_PRIV_SYSDBA);
  connector.disconnect();
}

void OracleBrowseAdapter::initialize(Plugins::ICfgService* config, Plugins::ILogService* log,
                                     BackupBrowseType::values /*type*/) {
  QVTRACE_SCOPE(csl::tORACLE);
  setLogService(log);
  m_cfgService = config;
  if (config == nullptr) return;
  for (int k = 0; k < kMaxConnections; ++k) {
    std::string database;
    // A read result of zero or less ends the scan, so slots after a gap are never read or tested.
    if (ReadConfigText(config, kTokenDatabase + k, false, database) <= 0) return;
    std::string user;
    Secret password;
    ReadConfigText(config, kTokenUser + k, false, user);
    ReadConfigText(config, kTokenPassword + k, true, password.text);
    const std::string connectString = OracleConnector::ConnectString(database);
    try {
      TestConnection(user, password.text, connectString);
    } catch (const OracleException& e) {
      throw QVTRACE_THROW(I18NPluginException(e.getI18NExMessage(), PluginException::SEVERITY_ERROR));
    } catch (...) {
      throw QVTRACE_THROW(I18NPluginException(kMessageBackupFailed, kModuleOracle, PluginException::SEVERITY_ERROR));
    }
    try {
      TestConnection(user, password.text, connectString);
    } catch (...) {
      // Only this second test records a cached error; a failure in the first test leaves the cache
      // untouched.
      m_hasCachedError = true;
      m_cachedMessageId = kMessageBackupFailed;
      m_cachedModule = kModuleOracle;
      m_cachedSeverity = PluginException::SEVERITY_FATAL;
      throw QVTRACE_THROW(I18NPluginException(kMessageBackupFailed, kModuleOracle, PluginException::SEVERITY_FATAL));
    }
  }
}

}  // namespace OraclePlugin
