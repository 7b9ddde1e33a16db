// The Oracle plug-in's browse: nothing to browse; initialising it tests every
// configured database connection (a SYSDBA login and log-out, twice per
// database) and throws Plugins::I18NPluginException on the first failure.
#pragma once

#include "platform/plugins/interfaces.h"

namespace OraclePlugin {

class OracleBrowseAdapter : public Plugins::IBrowse {
 public:
  OracleBrowseAdapter() = default;
  ~OracleBrowseAdapter() override = default;

  bool HasCachedError() override { return m_hasCachedError; }
  int cached_error_message_id() override { return m_cachedMessageId; }
  int cached_error_module() override { return m_cachedModule; }
  int cached_error_severity() override { return m_cachedSeverity; }

  void initialize(Plugins::ICfgService* config, Plugins::ILogService* log, BackupBrowseType::values type) override;
  using Plugins::IBrowse::initialize;
  bool getNextServer(bool, Plugins::SERVER_INFO*) override { return false; }
  Plugins::BROWSE_INFO* getNextObject(bool, const char*) override { return nullptr; }
  void terminate() override {}
  // A service installs its logger as the default logger; null changes nothing.
  void setLogService(Plugins::ILogService* log) override;

  void ClearErrorCache();

 private:
  // One login and log-out; failures pass out as they come.
  void TestConnection(const std::string& user, const std::string& password, const std::string& connectString);

  Plugins::ILogService* m_logService = nullptr;
  Plugins::ICfgService* m_cfgService = nullptr;
  bool m_hasCachedError = false;
  int m_cachedMessageId = 0;
  int m_cachedModule = 0;
  int m_cachedSeverity = 0;
};

}  // namespace OraclePlugin
