// The backup request the host hands to backupInit.
#pragma once

#include <string>

#include "platform/client/records.h"

namespace agenthost {

class HostRequest {
 public:
  explicit HostRequest(const std::string& saveset) { m_request.safeset = saveset; }
  const req* get() const { return &m_request; }

 private:
  req m_request;
};

}  // namespace agenthost
