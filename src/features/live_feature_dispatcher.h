// Handlers of single live features. None of these features exists on this
// platform: every handler answers "not available".
#pragma once

#include <vector>

#include "enums/enum.h"

namespace zoze {

class AgentInfo;

class LiveFeatureDispatcher {
 public:
  using Statuses = std::vector<LiveFeatureStatus::values>;

  virtual ~LiveFeatureDispatcher();

  Statuses live_feature_cbfs_mount() const;
  Statuses live_feature_exchange_mapi_restore_to_server(AgentInfo* info) const;
  Statuses live_feature_exchange_mapi_restore_to_file_ansi(AgentInfo* info) const;
  Statuses live_feature_volume_image_plugin_mount();
};

}  // namespace zoze
