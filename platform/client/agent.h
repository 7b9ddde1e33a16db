// The agent host as the common library sees it: the object the agent
// process makes once and hands to its environment (zoze::AgentInfo). Only
// what the library reads of it is here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/client/sysinfo.h"

class agentdata__VAZurarConfiguration;

class Agent {
 public:
  // The client library's data directory.
  Agent() : m_dataDir(prs_getdatadir(true)) {}
  explicit Agent(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

  // The agent's data directory.
  std::string m_dataDir;
  // The host's value for the SQL and volume-image plug-ins, handed to them
  // under configuration token 12020 (0: none).
  uintptr_t m_pluginContext = 0;
  // 1 when the agent serves a virtual server, named m_virtualServerName.
  int m_virtualServerMode = 0;
  std::string m_virtualServerName;
  // The agent's configuration as the host loaded it; null when it has none.
  agentdata__VAZurarConfiguration* m_configuration = nullptr;
};
