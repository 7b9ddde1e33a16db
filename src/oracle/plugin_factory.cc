/*
 * Implements the factory's non-inline operations. The log service sets or clears the message
 * library's process-wide default logger. Trace setup initializes the trace data under the
 * plug-in's name and then writes the plug-in's version. The new* methods hand out adapters that
 * the caller gives back through the matching delete* methods.
 */
#include "oracle/plugin_factory.h"

#include "messages/message.h"
#include "oracle/backup_adapter.h"
#include "oracle/browse_adapter.h"
#include "oracle/selection_list.h"
#include "platform/plugins/codes.h"
#include "platform/trace/trace.h"

namespace OraclePlugin {

void OraclePluginFactory::setLogService(Plugins::ILogService* log) {
  if (log) {
    csl::QVTrace::Write(csl::tORACLE, "Logger set - Logging is enabled");
    // s_defaultLogger is static, so this affects every message the plug-in logs, whichever factory
    // set it.
    I18NMessage::Message::s_defaultLogger = log->getLogger();
  } else {
    csl::QVTrace::Write(csl::tORACLE, "Logger NULL - Plugin Logging disabled");
    I18NMessage::Message::s_defaultLogger = nullptr;
  }
}

void OraclePluginFactory::initializeTrace(Plugins::ICfgService* config, Plugins::ITrace* trace) {
  if (!trace) return;
  // The name may be null; the trace line below then shows "unnamed".
  const char* name = Plugins::plugin_names[Plugins::PLUGIN_ORACLE];
  {
    csl::TraceData data;
    data.Initialize(trace, config, name);
  }
  csl::QVTrace::Write(csl::tENTER, std::string("Plug-in") + " [" + (name ? name : "unnamed") + "]" + " version " +
                                       kPluginVersion);
}

void OraclePluginFactory::terminateTrace() {
  try {
    // Constructing the Cleaner is the whole clean-up; any exception it raises is swallowed, so
    // terminateTrace never throws.
    csl::TraceData::Cleaner cleaner;
  } catch (...) {
  }
}

Plugins::IBrowse* OraclePluginFactory::newBrowse() { return new OracleBrowseAdapter(); }
Plugins::IBackup* OraclePluginFactory::newBackup() { return new OracleBackupAdapter(); }
Plugins::ISelectionList* OraclePluginFactory::newSelectionList() { return new OracleSelectionListAdapter(); }
const char* OraclePluginFactory::getPluginVersion() { return kPluginVersion; }

}  // namespace OraclePlugin
