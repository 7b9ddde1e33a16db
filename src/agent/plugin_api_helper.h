// The agent library's bridge to one data-source plug-in for the requests it
// serves outside backups and restores: checking credentials, reading an
// extended configuration property, listing live objects. Every request makes
// and releases its own services, browse object and credentials object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataH.h"
#include "platform/plugins/codes.h"
#include "platform/plugins/interfaces.h"
#include "platform/service/responses.h"

class CfgServiceAgentImpl;
class LogServiceImpl;

namespace zoze {

class AgentInfo;

// Deleter of a plug-in's live-object list: hands it back through the browse
// object that made it (not owned).
class LiveObjectReleaser {
 public:
  explicit LiveObjectReleaser(Plugins::IBrowse* browse) : m_browse(browse) {}
  void operator()(std::vector<Plugins::LiveObjectInfo*>* objects) const;

 private:
  Plugins::IBrowse* m_browse;
};

// Turns custom information into credential context entries.
class CustomInfoConverter {
 public:
  virtual ~CustomInfoConverter();
  virtual void Convert(const std::vector<agentdata__CustomObject>& customInfo,
                       std::map<std::string, std::string>& context) = 0;
};

class PluginAPIHelper {
 public:
  // A helper for the data source (one without a plug-in gets code 25), or
  // null when Initialize fails.
  static std::shared_ptr<PluginAPIHelper> Create(DataSourceType::values type, AgentInfo* agentInfo);
  PluginAPIHelper(DataSourceType::values type, AgentInfo* agentInfo);
  PluginAPIHelper(const PluginAPIHelper&) = delete;
  PluginAPIHelper& operator=(const PluginAPIHelper&) = delete;

  // Writes response.statusCode: 0 verified, -26 not offered, -252 invalid
  // credentials, -253 connection error, -254 insufficient permissions, -600
  // no job id, -602 no job file, -256 an instance offline, -255 anything
  // else, -451 no browse object. The named list is not consulted.
  virtual void VerifyCredentials(const agentdata__Credentials& credentials, const agentdata__NamedList& list,
                                 agentservice__VerifyCredentialsResponse& response);
  // Writes response.statusCode (as VerifyCredentials, with -255 for the
  // plug-in results 11, 12 and 13) and, on success, appends the live
  // objects to response.liveObjects, bound to response.soap.
  virtual void GetLiveObjects(const std::string& query, const std::vector<agentdata__Pair>& options,
                              const agentdata__Credentials* credentials,
                              agentservice__GetLiveObjectsResponse& response);
  // The plug-in's result (0: value filled); 1 without a browse object or on
  // an exception.
  virtual int GetExtendedAgentConfiguration(const std::string& property, std::string& value,
                                            const agentdata__Credentials& credentials);
  virtual ~PluginAPIHelper();
  // The plug-in's browse object (null inside when the framework gives
  // none), released through Plugins::IBrowse::Deallocator.
  virtual std::shared_ptr<Plugins::IBrowse> CreateBrowse();
  // Hands the SQL and volume-image plug-ins the host's value under token
  // 12020; nothing for other plug-ins or an empty service.
  virtual void InitializeConfigService(const std::shared_ptr<CfgServiceAgentImpl>& config) const;

  bool Initialize() { return true; }
  // The global configuration, with token 101 the agent data directory, as
  // the plug-in's configuration service; empty when it cannot be made.
  std::shared_ptr<CfgServiceAgentImpl> CreateCfgService();
  std::shared_ptr<LogServiceImpl> CreateLogService();
  // No data source has a converter.
  std::shared_ptr<CustomInfoConverter> CreateCustomInfoConverter(const std::vector<agentdata__CustomObject>& customInfo);
  void ConvertToCredentialsContext(const std::vector<agentdata__CustomObject>& customInfo,
                                   std::map<std::string, std::string>& context);
  // For a volume-image source whose credentials carry custom information:
  // the user name, domain and password of the job named by the "JobId" pair
  // (any letter case) of the first pair list, from its job file. 0 done or
  // nothing to do; 11 no job id, or one that names no valid job; 12 no job
  // file.
  int LoadCredentialsIfExistUsingCustomInfo(agentdata__Credentials* credentials) const;
  // The plug-in's credentials object, or empty for null credentials or a
  // failed loading (code: its result).
  std::shared_ptr<Plugins::CredentialsInfo> CreateCredentialsInfo(const agentdata__Credentials* credentials,
                                                                  int& code);

  DataSourceType::values dataSourceType() const { return m_type; }
  Plugins::PluginCode pluginCode() const { return m_code; }

 private:
  // What one request makes before it calls the plug-in; released browse
  // first, log service last.
  struct Services {
    std::shared_ptr<LogServiceImpl> log;
    std::shared_ptr<CfgServiceAgentImpl> config;
    std::shared_ptr<Plugins::IBrowse> browse;
  };
  Services OpenServices();

  AgentInfo* m_agentInfo;
  std::weak_ptr<PluginAPIHelper> m_self;
  DataSourceType::values m_type;
  Plugins::PluginCode m_code;
  const Plugins::Descriptor* m_descriptor;
};

// Which credential consumer a plug-in's credentials are for.
class CredentialConsumerHelper {
 public:
  static CredentialConsumerHelper& Instance();
  // 0 and 1: LOCAL_SYSTEM; 3: ORACLE; 16: VSPHERE; any other: 11 (none).
  CredentialConsumer::values code2value(Plugins::PluginCode code) const;

 private:
  CredentialConsumerHelper() = default;
};

}  // namespace zoze
