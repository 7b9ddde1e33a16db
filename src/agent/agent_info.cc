#include "agent/agent_info.h"

#include <memory>

#include "agentbase/agent_version.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/filename_helper.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/encoding.h"
#include "platform/client/agent.h"
#include "platform/client/disksearch.h"
#include "platform/client/files_constants.h"
#include "platform/client/filename.h"
#include "platform/client/sysconfig.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/verror.h"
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

std::string BaseName(const std::string& path) { return VFileName(path, sidf_get_ns()).GetPart(VFileName::BASENAME); }

// A name that is not UTF-8 read in the system code page; empty when it does
// not read so or is no job name when read.
std::string CodePageReading(const std::string& fileName) {
  try {
    std::string name = qvccl::FilenameHelper::CodePage_UTF8(fileName);
    return agentdata__JobConfig::validJobName(name) ? name : std::string();
  } catch (const std::exception&) {
    return std::string();
  }
}

// The global configuration that one job list reads once for the vault-slot
// lookups of all its jobs: the answers are those of reading it anew each
// time. Per thread, so that a list made at the same time on another thread
// reads its own.
struct HeldGlobalConfig {
  const AgentInfo* owner = nullptr;
  std::shared_ptr<const VTaskData> config;
};
thread_local HeldGlobalConfig tHeldGlobalConfig;

class HoldGlobalConfig {
 public:
  explicit HoldGlobalConfig(AgentInfo& info) : saved_(tHeldGlobalConfig) {
    // Not readable now: each lookup fails on its own, as without holding.
    try {
      std::shared_ptr<const VTaskData> config(info.getGlobalConfig());
      if (config) tHeldGlobalConfig = {&info, std::move(config)};
    } catch (const VAZurarException&) {
    } catch (VI18NError* e) {
      delete e;
    } catch (VError* e) {
      delete e;
    } catch (...) {
    }
  }
  ~HoldGlobalConfig() { tHeldGlobalConfig = saved_; }
  HoldGlobalConfig(const HoldGlobalConfig&) = delete;
  HoldGlobalConfig& operator=(const HoldGlobalConfig&) = delete;

 private:
  HeldGlobalConfig saved_;
};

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
  const std::unique_ptr<VTaskData> config = GlobalConfigOf(this);
  std::string whitelist;
  config->GetString(kAccessWhitelistKey, &whitelist);
  return whitelist;
}

std::string AgentInfo::globalConfigFile() { return dataFile(csl::Files::GLOBAL); }

std::string AgentInfo::jobConfigFile(const std::string& name) {
  // Set as one file name: a job name may hold dots of its own.
  return dataFile(name + "." + csl::Files::CONFIG_EXTENSION);
}

std::unique_ptr<DiskSearchContext> AgentInfo::searchJobFiles() {
  return std::make_unique<DiskSearchContext>(dataFile(std::string("*.") + csl::Files::CONFIG_EXTENSION), 3, false,
                                             false, nullptr);
}

std::string AgentInfo::listedJobName(const std::string& fileName) {
  if (qvccl::string::is_utf8(fileName)) return fileName;
  const std::string name = CodePageReading(fileName);
  return !name.empty() && jobFileName(name) == fileName ? name : std::string();
}

std::string AgentInfo::jobFileName(const std::string& name) {
  if (name.empty() || !qvccl::string::is_utf8(name) || qvccl::File::exists(jobConfigFile(name))) return name;
  std::string found;
  const std::unique_ptr<DiskSearchContext> search = searchJobFiles();
  std::string path;
  while (search->GetNextFile(path)) {
    const std::string fileName = BaseName(path);
    if (qvccl::string::is_utf8(fileName) || CodePageReading(fileName) != name) continue;
    // Two files of one reading: the name is neither's.
    if (!found.empty()) return name;
    found = fileName;
  }
  return found.empty() ? name : found;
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
  auto file = std::make_unique<VTaskData>(path, true);
  // Only 1 is a loaded file: an object that did not load is empty, and a
  // later save of it would replace the file's contents. Whether the file
  // is there at all is asked only when it does not load, so that a job
  // list pays no extra look-up per file.
  if (file->LoadFromFile("", false, "", true) != 1) {
    if (!qvccl::File::exists(path)) Throw(-Status::JOB_DOES_NOT_EXIST);
    QVTRACE(qvtrace::tZOZE, "Configuration file does not load: %s", path.c_str());
    return nullptr;
  }
  return file.release();
}

VTaskData* AgentInfo::getGlobalConfig() {
  if (tHeldGlobalConfig.owner == this && tHeldGlobalConfig.config) return new VTaskData(*tHeldGlobalConfig.config);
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
  const std::unique_ptr<VTaskData> config = GlobalConfigOf(this);
  int32_t value = 0;
  if (config->GetNumeric(kAgentTypeKey, &value) > 0) {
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

int AgentInfo::getJobList(std::string filter, std::vector<agentdata__JobInfo>& jobs, soap* context) {
  jobs.clear();
  try {
    const HoldGlobalConfig held(*this);
    const std::unique_ptr<DiskSearchContext> search = searchJobFiles();
    // A summary has no move: each is filled where it stays, with room for
    // every file found, and taken off again when the job is not listed.
    jobs.reserve(search->Count());
    // Job files without a usable summary: a killed creation's among them.
    std::vector<std::string> badFiles;
    std::string path;
    while (search->GetNextFile(path)) {
      const std::string fileName = BaseName(path);
      // The global configuration is no job; nor is a file whose name no
      // job can have.
      if (qvccl::string::icompare(fileName, "global") == 0 || !agentdata__JobConfig::validJobName(fileName)) continue;
      // The list is UTF-8 text: a job is listed under a readable name or
      // not at all.
      const std::string name = listedJobName(fileName);
      if (name.empty()) {
        QVTRACE(qvtrace::tZOZE,
                "WARNING: job file not listed: its name is not UTF-8 and reads in %s as no name of its own: %s",
                qvccl::Encoding::SystemCodePage().c_str(), path.c_str());
        continue;
      }
      agentdata__JobInfo& info = jobs.emplace_back();
      bool listed = false;
      struct Unlisted {
        std::vector<agentdata__JobInfo>& jobs;
        const bool& listed;
        ~Unlisted() {
          if (!listed) jobs.pop_back();
        }
      } unlisted{jobs, listed};
      info.soap_default(context);
      // A file gone since the search ends the list (-602).
      std::unique_ptr<VTaskData> file(loadConfigFromFile(jobConfigFile(fileName)));
      int result = 0;
      try {
        result = agentdata__JobConfig::loadJobInfo(name, info, file.get(), this);
      } catch (const VAZurarException& e) {
        QVTRACE(qvtrace::tZOZE, "Job file skipped: %s (%d)", path.c_str(), e.code);
        continue;
      }
      if (result != 0) Throw(-Status::CANNOT_LOAD_JOB_LIST);
      if (info.typeValue == JobTypeName::BAD_JOB_FORMAT) {
        badFiles.push_back(fileName);
        continue;
      }
      if (!filter.empty() && info.vaultComputerId != filter) continue;
      listed = true;
    }
    agentdata__JobConfig::removeLeftovers(this, badFiles);
  } catch (const VAZurarException&) {
    throw;
  } catch (VI18NError* e) {
    delete e;
    Throw(-Status::CANNOT_LOAD_JOB_LIST);
  } catch (VError* e) {
    delete e;
    Throw(-Status::CANNOT_LOAD_JOB_LIST);
  } catch (...) {
    Throw(-Status::CANNOT_LOAD_JOB_LIST);
  }
  return 0;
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

std::unique_ptr<VTaskData> GlobalConfigOf(AgentInfo* info) {
  if (info == nullptr) Throw(-Status::CANNOT_LOAD_AGENT_CONFIGURATION);
  std::unique_ptr<VTaskData> config(info->getGlobalConfig());
  if (!config) Throw(-Status::CANNOT_LOAD_AGENT_CONFIGURATION);
  return config;
}

uint8_t AgentTypeOrDefault(AgentInfo& info) {
  try {
    return info.getAgentType();
  } catch (const VAZurarException& e) {
    if (e.code != -Status::CANNOT_LOAD_AGENT_CONFIGURATION) throw;
    return 1;
  }
}

}  // namespace zoze
