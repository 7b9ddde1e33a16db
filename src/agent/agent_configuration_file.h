#pragma once
// The agent configuration file: the holder through which agent programs load
// and save it. The document's own file operations (configPath, load, save)
// are members of agentdata__VAZurarConfiguration.

#include <memory>
#include <string>

#include "agent/agent_info.h"
#include "dataH.h"

class vazurar_notificationProxy;

namespace zoze {

class VAZurarConfiguration {
 public:
  explicit VAZurarConfiguration(std::string dataDirectory);
  ~VAZurarConfiguration();
  VAZurarConfiguration(const VAZurarConfiguration&) = delete;
  VAZurarConfiguration& operator=(const VAZurarConfiguration&) = delete;

  // The environment of the data directory, made on first use.
  AgentInfo* info();
  // Loads the file anew (each call replaces the previous configuration, so
  // earlier pointers are no longer valid). A missing file throws a
  // VI18NError* (45, 8263, the data directory).
  agentdata__VAZurarConfiguration* load(const std::string& name = std::string());
  // The loaded configuration, loading it first when there is none.
  agentdata__VAZurarConfiguration* get(const std::string& name = std::string());
  // load that logs its failure and answers null.
  agentdata__VAZurarConfiguration* safe_load(const std::string& name = std::string());
  // Forced save of the loaded configuration; without one throws -16.
  int save(const std::string& name = std::string());

  // The client library's data directory joined with the file's name; empty
  // when the data directory cannot be had.
  static std::string GetVAZurarConfigPath();

 private:
  std::unique_ptr<AgentInfo> m_info;
  std::unique_ptr<vazurar_notificationProxy> m_proxy;
  std::unique_ptr<agentdata__VAZurarConfiguration> m_config;
  std::string m_path;
  std::string m_signature;
};

}  // namespace zoze
