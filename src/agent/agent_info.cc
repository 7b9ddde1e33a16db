#include "agent/agent_info.h"

#include <memory>

#include "agentbase/agent_version.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/agent.h"
#include "platform/client/files_constants.h"
#include "platform/client/filename.h"
#include "platform/client/sysconfig.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/trace/trace.h"
#include "platform/vault/session.h"

namespace zoze {

namespace {

constexpr short kMajor = agentversion::kMajor;
constexpr short kMinor = agentversion::kMinor;
constexpr short kRevision = agentversion::kRevision;
constexpr const char* kVersionText = agentversion::kText;
constexpr uint32_t kInitialAPIVersion = 8;
constexpr int kAccessWhitelistKey = 9911;
constexpr int kAgentTypeKey = 214;
constexpr int kAgentTypeMessage = 7507;

[[noreturn]] void Throw(int code) { throw QVTRACE_THROW(VAZurarException(code)); }

}  // namespace

AgentInfo::AgentInfo(Agent* agent) : AgentInfo(agent != nullptr ? agent->m_dataDir : std::string(), agent) {}

AgentInfo::AgentInfo(const std::string& dataDir, Agent* agent) : agent_(agent), agentDataDir(dataDir) {
  for (auto api : {SupportedAPITypes::ZOZE, SupportedAPITypes::DIDU}) {
    currentVersions[api] = kInitialAPIVersion;
    maximumVersions[api] = kInitialAPIVersion;
  }
}

AgentInfo::~AgentInfo() = default;

std::string AgentInfo::getAgentDataDir() const { return agentDataDir; }

std::string AgentInfo::getAgentProgramDir() {
  if (agentProgramDir.empty()) agentProgramDir = prs_getprogramsdir();
  return agentProgramDir;
}

std::string AgentInfo::dataFile(const std::string& fileName) {
  // The directory is a folder also when its text lacks the final separator.
  std::string dir = getAgentDataDir();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  VFileName name(dir, sidf_get_ns());
  name.SetPart(VFileName::FILENAME, fileName);
  return name.GetFullName();
}

std::string AgentInfo::getAccessWhitelist() {
  std::unique_ptr<VTaskData> config(getGlobalConfig());
  std::string whitelist;
  if (config) config->GetString(kAccessWhitelistKey, &whitelist);
  return whitelist;
}

std::string AgentInfo::globalConfigFile() { return dataFile(csl::Files::GLOBAL); }

std::string AgentInfo::jobConfigFile(const std::string& name) {
  // Set as one file name: a job name may hold dots of its own.
  return dataFile(name + "." + csl::Files::CONFIG_EXTENSION);
}

std::string AgentInfo::jobPath(const std::string& id) {
  const std::string name = agentdata__JobConfig::idToName(id);
  if (!agentdata__JobConfig::validJobName(name))
    throw QVTRACE_THROW(VAZurarException(-Status::BAD_PARAMETER_VALUE, name));
  std::string dir = getAgentDataDir();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  VFileName path(dir, sidf_get_ns());
  path.SetPart(VFileName::DIRECTORY, name);
  return path.GetFullName();
}

std::string AgentInfo::scheduleConfigFile() { return dataFile(csl::Files::SCHEDULE); }

std::string AgentInfo::scheduleLastRunFile() { return dataFile(csl::Files::SCHEDULE_HISTORY); }

std::string AgentInfo::eventFile() const {
  VFileName name(prs_getdatadir(true), sidf_get_ns());
  name.SetPart(VFileName::FILENAME, csl::Files::EVENTS_UNSENT);
  return name.GetFullName();
}

VTaskData* AgentInfo::loadConfigFromFile(const std::string& path) {
  if (!qvccl::File::exists(path)) Throw(-Status::JOB_DOES_NOT_EXIST);
  auto file = std::make_unique<VTaskData>(path, true);
  // Only 1 is a loaded file: an object that did not load is empty, and a
  // later save of it would replace the file's contents.
  if (file->LoadFromFile("", false, "", true) != 1) {
    QVTRACE(qvtrace::tZOZE, "Configuration file does not load: %s", path.c_str());
    return nullptr;
  }
  return file.release();
}

VTaskData* AgentInfo::getGlobalConfig() {
  VTaskData* config = nullptr;
  try {
    config = loadConfigFromFile(globalConfigFile());
  } catch (VI18NError* e) {
    delete e;
  } catch (VError* e) {
    delete e;
  } catch (...) {
  }
  if (config == nullptr) Throw(-Status::CANNOT_LOAD_AGENT_CONFIGURATION);
  return config;
}

uint8_t AgentInfo::getAgentType() {
  if (agentType != 0) return agentType;
  agentType = 1;
  std::unique_ptr<VTaskData> config(getGlobalConfig());
  int32_t value = 0;
  // A host's environment may answer without a configuration: no key, then.
  if (config && config->GetNumeric(kAgentTypeKey, &value) > 0) {
    if (value < 1 || value > 10) throw QVTRACE_THROW(VI18NError(3, kAgentTypeMessage));
    agentType = static_cast<uint8_t>(value);
  }
  return agentType;
}

ComputerInfo* AgentInfo::getComputerInfo(ss* session) {
  if (computerInfo) return computerInfo.get();
  auto info = std::make_unique<ComputerInfo>();
  char text[129] = {};
  sidf_srcos2asc(sidf_get_sos(), text, 129);
  info->m_os = text;
  char name[81] = {};
  if (sys_getdomainname(name, 81) > 0) info->m_domain = name;
  name[0] = '\0';
  if (sys_getnodename(name, 81) > 0) {
    info->m_computerName = name;
    info->m_nodeName = name;
  }
  name[0] = '\0';
  if (sys_getosversion(name, 81) > 0) info->m_osVersion = name;
  info->m_agentVersion = kVersionText;
  info->m_ipAddress = clnt_getinterfaceaddr(session);
  info->m_customerLocationId = 0;
  computerInfo = std::move(info);
  return computerInfo.get();
}

std::string AgentInfo::getAgentVersion() {
  if (agentVersion.empty()) {
    agentVersion = std::to_string(kMajor) + "." + std::to_string(kMinor) + std::to_string(kRevision);
  }
  return agentVersion;
}

int AgentInfo::getAgentOS() { return sidf_get_sos(); }

int AgentInfo::getJobList(std::string, std::vector<agentdata__JobInfo>& jobs, soap*) {
  // The summary of a job file comes with the job file's loader, which sits
  // above this library; until it is there no list can be made.
  jobs.clear();
  Throw(-Status::CANNOT_LOAD_JOB_LIST);
}

void AgentInfo::GetVersionInfo(short* major, short* minor, short* revision, std::string* text) {
  if (major != nullptr) *major = kMajor;
  if (minor != nullptr) *minor = kMinor;
  if (revision != nullptr) *revision = kRevision;
  if (text != nullptr) *text = kVersionText;
}

int AgentInfo::updateAPIVersion(SupportedAPITypes::values api, unsigned requested, unsigned& current) {
  if (api == SupportedAPITypes::unknown_value) Throw(-Status::UNKNOWN_API);
  auto found = currentVersions.find(api);
  if (found == currentVersions.end()) Throw(-Status::UNSUPPORTED_API);
  uint32_t& version = found->second;
  if (version > requested) {
    version = requested;
  } else if (requested > version && requested <= maximumVersions[api]) {
    version = requested;
  }
  current = version;
  return version < requested ? Status::API_VERSION_MISMATCH : 0;
}

AgentInfo::APIVersions AgentInfo::currentAPIVersions() { return currentVersions; }

AgentInfo::APIVersions AgentInfo::maximumAPIVersions() { return maximumVersions; }

Agent* AgentInfo::agent() const { return agent_; }

bool AgentInfo::isVSphereApplianceAgent() { return prs_IsVSphereAppliance(); }

void AgentInfo::CollectNetworkInterfaces(std::set<std::wstring>& interfaces) {
  interfaces.clear();
  interfaces.insert(std::wstring());
}

void AgentInfo::DoesSupportWindowsBackupEventTriggers(std::vector<std::string>& triggers) {
  triggers.push_back(ScheduleTriggerType::to_str(ScheduleTriggerType::NOT_SUPPORTED));
}

}  // namespace zoze
