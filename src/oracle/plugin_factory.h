// The plug-in's factory: hands out the backup, browse and selection list
// adapters and takes them back; installs the agent's logger for the plug-in.
#pragma once

#include "platform/plugins/interfaces.h"

namespace OraclePlugin {

class OraclePluginFactory : public Plugins::IFactory {
 public:
  OraclePluginFactory() = default;
  ~OraclePluginFactory() override = default;

  void initialize(Plugins::ILogService* log) override { setLogService(log); }
  void terminate() override {}
  void initializeTrace(Plugins::ICfgService* config, Plugins::ITrace* trace) override;
  void terminateTrace() override;
  const char* getVersion() override { return nullptr; }
  const char* getDisplayName() override { return nullptr; }
  // Null turns the plug-in's logging off.
  void setLogService(Plugins::ILogService* log) override;
  Plugins::IBrowse* newBrowse() override;
  Plugins::IBackup* newBackup() override;
  Plugins::IRestore* newRestore() override { return nullptr; }
  Plugins::IConfig* newConfig() override { return nullptr; }
  Plugins::ISelectionList* newSelectionList() override;
  void deleteBrowse(Plugins::IBrowse* browse) override { delete browse; }
  void deleteBackup(Plugins::IBackup* backup) override { delete backup; }
  void deleteRestore(Plugins::IRestore*) override {}
  void deleteConfig(Plugins::IConfig* config) override { delete config; }
  void deleteSelectionList(Plugins::ISelectionList* list) override { delete list; }
  const char* getPluginVersion() override;
  int factoryVersion() override { return 2; }
  Plugins::IBrowse* newBrowseRestore() override { return nullptr; }
};

}  // namespace OraclePlugin
