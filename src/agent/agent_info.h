// The agent's environment: its directories and the paths of its files, its
// global configuration, type, version and operating system, the description
// of the computer for vault registration, the job list, the interface
// versions agreed with the management server, and the check of incoming SOAP
// requests (soap_authorization.h). The host makes one and hands it to every
// data class and service; the operations are virtual so that a host can
// narrow them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "enums/enum.h"
#include "platform/client/lockable.h"
#include "platform/client/vault_records.h"

class Agent;
class DiskSearchContext;
class VTaskData;
class agentdata__JobInfo;
struct ss;
struct soap;

namespace zoze {

// The computer as a vault registers it.
using ComputerInfo = ComputerInfo_t;

class AgentInfo {
 public:
  using APIVersions = std::map<SupportedAPITypes::values, uint32_t>;

  // Session cookie of the SOAP authorisation.
  static constexpr const char* kSessionCookieName = "VAZurarSessionCookie";
  static constexpr const char* kSessionCookiePath = "/";
  // A gSOAP plug-in registered under this identifier (by the serving
  // process's own code) authorises every request of its context.
  static constexpr const char* kNetworkOverridePlugin = "AGENT-SOAP-NETWORK-OVERRIDE";

  // Takes the host's data directory.
  explicit AgentInfo(Agent* agent);
  AgentInfo(const std::string& dataDir, Agent* agent);
  AgentInfo(const AgentInfo&) = delete;
  AgentInfo& operator=(const AgentInfo&) = delete;

  virtual ~AgentInfo();
  virtual std::string getAgentDataDir() const;
  virtual std::string getAgentProgramDir();
  // Key 9911 of the global configuration ("" when absent); throws as
  // getGlobalConfig.
  virtual std::string getAccessWhitelist();
  virtual std::string globalConfigFile();
  // <data directory>/<name>.tqc
  virtual std::string jobConfigFile(const std::string& name);
  // The name the job list gives the job of the job file with base name
  // fileName: fileName itself when it is UTF-8. A name that is not (older
  // versions took such names) is read in the system code page, and that
  // reading is given when it is a job name that finds this very file again
  // (jobFileName); else the job has no name to list and this is empty.
  std::string listedJobName(const std::string& fileName);
  // The base name of the job file of the job named name in the job list:
  // name itself when such a file exists, else the one file listed as name
  // (name itself when none or more than one file reads so).
  std::string jobFileName(const std::string& name);
  // The job's folder, <data directory>/<job name of id>/. A job name that
  // tq_IsValidTaskName refuses throws -6 (BAD_PARAMETER_VALUE, the name).
  virtual std::string jobPath(const std::string& id);
  virtual std::string scheduleConfigFile();
  virtual std::string scheduleLastRunFile();
  // In the client library's data directory, not this object's.
  virtual std::string eventFile() const;
  // A loaded keyed file the caller deletes; null when it does not load.
  // Throws -602 (JOB_DOES_NOT_EXIST) when there is no such file.
  virtual VTaskData* loadConfigFromFile(const std::string& path);
  // The global configuration, read anew, which the caller deletes; never
  // null: throws -15 (CANNOT_LOAD_AGENT_CONFIGURATION) instead.
  virtual VTaskData* getGlobalConfig();
  // 1 to 10 from key 214 (1 when absent), read once. A value outside 1 to 10
  // throws VI18NError(3, 7507) and 1 is kept, as after any failure.
  virtual uint8_t getAgentType();
  // Built on the first call (session: the vault session whose local address
  // it records) and kept; the object owns it.
  virtual ComputerInfo* getComputerInfo(ss* session);
  // "9.41"
  virtual std::string getAgentVersion();
  virtual int getAgentOS();
  // A summary of every job file whose vaultComputerId equals filter (every
  // job when filter is empty).
  virtual int getJobList(std::string filter, std::vector<agentdata__JobInfo>& jobs, soap* context);
  // 9, 4, 1 and "9.41.1020"; null pointers are skipped.
  virtual void GetVersionInfo(short* major, short* minor, short* revision, std::string* text);
  // Agrees the version of an interface: 0, or 21 (API_VERSION_MISMATCH as a
  // warning) when it stays below the requested one; throws -19 for the
  // unknown interface and -20 for one without a version.
  virtual int updateAPIVersion(SupportedAPITypes::values api, unsigned requested, unsigned& current);
  virtual APIVersions currentAPIVersions();
  virtual APIVersions maximumAPIVersions();
  virtual Agent* agent() const;
  virtual bool isVSphereApplianceAgent();

  // What this platform does not offer.
  bool isQuiloSupportBMR() const { return false; }
  bool isWindowsSupportBMR() { return false; }
  bool isOSSupportAutoUpgrade() { return false; }
  bool IsAutoUpgradeCapability() { return false; }
  // Leaves one empty name in interfaces.
  void CollectNetworkInterfaces(std::set<std::wstring>& interfaces);
  // Appends "NOT_SUPPORTED".
  static void DoesSupportWindowsBackupEventTriggers(std::vector<std::string>& triggers);

  // Whether the request in context may be served (soap_authorization.cc).
  static bool IsConnectionAuthorized(soap* context);

  // For the owner's use around its own use of this object; no operation of
  // the class takes it.
  OS::LockableImpl<OS::Traits::CriticalSection> lock;

 private:
  // A file name in the data directory.
  std::string dataFile(const std::string& fileName);
  // A search for every job file of the data directory.
  std::unique_ptr<DiskSearchContext> searchJobFiles();

  Agent* agent_;
  std::string agentProgramDir;
  std::string agentDataDir;
  uint8_t agentType = 0;
  std::unique_ptr<ComputerInfo> computerInfo;
  std::string agentVersion;
  APIVersions currentVersions;
  APIVersions maximumVersions;
};

// The global configuration of info, which the caller deletes. Throws -15
// (CANNOT_LOAD_AGENT_CONFIGURATION) without an environment and when there is
// none to read: a host's environment may answer null where AgentInfo throws.
std::unique_ptr<VTaskData> GlobalConfigOf(AgentInfo* info);

// info's agent type, or 1 when there is no global configuration to read it
// from (what getAgentType keeps after that failure); other failures pass.
uint8_t AgentTypeOrDefault(AgentInfo& info);

}  // namespace zoze
