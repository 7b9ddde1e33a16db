// The three functions the agent binds by name when it loads the plug-in.
#include "oracle/backup_adapter.h"
#include "oracle/plugin_factory.h"
#include "platform/ccl/version.h"

extern "C" {

__attribute__((visibility("default"))) Plugins::IFactory* getFactory2() {
  return new OraclePlugin::OraclePluginFactory();
}

__attribute__((visibility("default"))) int checkPluginVersion(const char* version) {
  if (!version) return -1;
  qvccl::Version given(version);
  qvccl::Version own(OraclePlugin::kPluginVersion);
  return given.compare_minor(own);
}

__attribute__((visibility("default"))) const char* getPluginVersion() { return OraclePlugin::kPluginVersion; }
}
