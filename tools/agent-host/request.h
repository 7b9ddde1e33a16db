// The backup request the host hands to backupInit.
#pragma once

#include <string>

struct req;

namespace agenthost {

class HostRequest {
 public:
  explicit HostRequest(const std::string& saveset) : m_saveset(saveset) {}
  // The request, or null while the client library's request record is not
  // available to the host.
  const req* get() const { return nullptr; }
  const std::string& saveset() const { return m_saveset; }

 private:
  std::string m_saveset;
};

}  // namespace agenthost
