// Test helpers of the feature answers: a host laid out in a temporary
// directory (agent data directory and system root) and the text of an answer.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/client/isotime.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "schema/data_stream.h"

namespace featureoptionstest {

// The texts of an answer joined by ",", or "#<status>" when the call gives a
// status, in which case the caller's list must be untouched.
template <class F>
std::string Answer(F call) {
  const std::vector<std::string> given = {"caller's", "list"};
  std::vector<std::string> values = given;
  const int status = call(values);
  if (status != 0) {
    EXPECT_EQ(values, given) << "status " << status;
    return "#" + std::to_string(status);
  }
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "" : ",") + value;
  return text;
}

// An agent data directory and a system root in a temporary directory, the
// local zone at +00:00.
class AgentHost {
 public:
  AgentHost() : dataDir_(dir_ / "data/"), root_(dir_ / "root") {
    std::filesystem::create_directories(dataDir_);
    std::filesystem::create_directories(root_ + "/etc");
    prs_setsystemroot(root_);
    agent_clock::SetZone(0);
  }
  ~AgentHost() {
    prs_setsystemroot("");
    agent_clock::SetZone(std::nullopt);
  }
  AgentHost(const AgentHost&) = delete;
  AgentHost& operator=(const AgentHost&) = delete;

  const std::string& dataDir() const { return dataDir_; }
  std::string agentConfiguration() const { return dataDir_ + "VAZurar.xml"; }

  void SetZozeVersion(unsigned version) {
    unsigned current = 0;
    info.updateAPIVersion(SupportedAPITypes::ZOZE, version, current);
    ASSERT_EQ(current, version);
  }

  // The agent configuration file with a management mode and, when given,
  // the ALLOW_SYSTEM_STATE property with these values.
  void WriteAgentConfiguration(AgentManagementModes::values mode,
                               const std::optional<std::vector<std::string>>& allowSystemState = std::nullopt) {
    vazurar_notificationProxy proxy;
    agentdata__VAZurarConfiguration configuration(&proxy, &info);
    configuration.management.modeValue = mode;
    if (allowSystemState) {
      agentdata__NamedList property(&proxy, AgentManagementProperties::to_str(AgentManagementProperties::ALLOW_SYSTEM_STATE),
                                    false);
      property.values = *allowSystemState;
      configuration.management.properties.push_back(property);
    }
    std::ostringstream out;
    out << configuration;
    clienttest::WriteFile(agentConfiguration(), out.str());
  }

  // The global configuration with the access whitelist (key 9911).
  void WriteGlobal(const std::string& whitelist) {
    VTaskData file(info.globalConfigFile(), true);
    file.SetString(9911, whitelist, true);
    file.SetVersion(920);
    ASSERT_GT(file.SaveToFile(""), 0);
  }

  void InstallRecoveryTool() {
    std::filesystem::create_directories(root_ + "/usr/sbin");
    clienttest::WriteFile(root_ + "/usr/sbin/rear", "#!/bin/sh\n");
  }

  // The vSphere appliance, which is also a VMware host with the recovery tool.
  void MakeAppliance() {
    clienttest::WriteFile(root_ + "/etc/vsphere-appliance", "");
    clienttest::WriteFile(root_ + "/etc/vmware-release", "");
    InstallRecoveryTool();
  }

 private:
  clienttest::TempDir dir_;
  std::string dataDir_;
  std::string root_;

 public:
  zoze::AgentInfo info{dataDir_, nullptr};
};

// A UNIX socket: a path that exists but that no one can open as a file, not
// even root.
class Socket {
 public:
  explicit Socket(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace featureoptionstest
