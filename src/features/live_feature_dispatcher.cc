/*
 * Answers each live-feature request of the dispatcher with one NOT_AVAILABLE status. The shared
 * NotAvailable helper writes a trace line naming the feature and builds the one-element list, so
 * each handler only supplies its text.
 */
#include "features/live_feature_dispatcher.h"

#include "platform/trace/trace.h"

namespace zoze {

namespace {

// The text goes through a "%s" format, so a percent sign in it is printed as it stands.
LiveFeatureDispatcher::Statuses NotAvailable(const char* trace) {
  QVTRACE(csl::tZOZE, "%s", trace);
  return {LiveFeatureStatus::LIVE_FEATURE_STATUS_NOT_AVAILABLE};
}

}  // namespace

LiveFeatureDispatcher::~LiveFeatureDispatcher() = default;

LiveFeatureDispatcher::Statuses LiveFeatureDispatcher::live_feature_cbfs_mount() const {
  return NotAvailable("Live feature CBFS mount is not available");
}

LiveFeatureDispatcher::Statuses LiveFeatureDispatcher::live_feature_exchange_mapi_restore_to_server(AgentInfo*) const {
  return NotAvailable("Live feature Exchange MAPI restore to server is not available");
}

LiveFeatureDispatcher::Statuses LiveFeatureDispatcher::live_feature_exchange_mapi_restore_to_file_ansi(
    AgentInfo*) const {
  return NotAvailable("Live feature Exchange MAPI restore to ansi file is not available");
}

LiveFeatureDispatcher::Statuses LiveFeatureDispatcher::live_feature_volume_image_plugin_mount() {
  return NotAvailable("Live feature volume image plugin is not available.");
}

}  // namespace zoze
