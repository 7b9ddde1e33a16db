/*
 * Bridges one data-source plug-in to three agent requests: checking credentials, reading an
 * extended configuration property and listing live objects. Each request calls OpenServices for a
 * fresh log service, a configuration service built from the global configuration, and a browse
 * object. It then builds a credentials object, initializes the browse object for the operation and
 * calls the plug-in. A volume-image source can take its user name and password from a job file
 * named by a "JobId" pair in the custom information. StatusOf maps the plug-in's result to the
 * response status through kStatuses.
 */
#include "agent/plugin_api_helper.h"

#include <cctype>
#include <locale>
#include <sstream>

#include "agent/agent_info.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/client/agent.h"
#include "platform/client/membuf.h"
#include "platform/client/taskdata.h"
#include "platform/plugins/agent_impl.h"
#include "platform/plugins/registry.h"
#include "platform/trace/trace.h"
#include "schema/data_stream.h"
#include "vault/data_sources.h"

namespace zoze {

namespace {

constexpr int kGlobalDataDirToken = 101;
constexpr int kPluginContextToken = 12020;
constexpr int kJobUserToken = 12030;
constexpr int kJobPasswordToken = 12040;
constexpr int kJobWindowsUserToken = 3491;
constexpr int kJobWindowsPasswordToken = 3492;
constexpr int kJobWindowsDomainToken = 3493;

// The pairs of the first custom object read as a pair list, through a
// context of their own (which carries the reader bounds: the text comes from
// the management server).
std::vector<std::pair<std::string, std::string>> FirstPairList(const std::vector<agentdata__CustomObject>& customInfo) {
  // An empty custom-object list gives no pairs; objects after the first are never read.
  std::vector<std::pair<std::string, std::string>> pairs;
  if (customInfo.empty()) return pairs;
  auto proxy = std::make_unique<vazurar_notificationProxy>();
  {
    // The inner block destroys the list, which is bound to the proxy, before proxy->destroy()
    // releases the proxy's data.
    agentdata__PairList list;
    list.soap_default(proxy.get());
    std::istringstream in(customInfo.front().xmlObject);
    in >> list;
    for (const agentdata__Pair& pair : list.entries) pairs.emplace_back(pair.field, pair.value);
  }
  proxy->destroy();
  return pairs;
}

// Compares byte by byte after std::toupper in the global locale, so "JobId" matches "JOBID";
// strings of different lengths never match.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  const std::locale global;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(a[i], global) != std::toupper(b[i], global)) return false;
  return true;
}

// Plug-in result to response status. The last three rows only count for a
// credentials check; live objects take those results as a general failure.
struct StatusRow {
  int result;
  int status;
  const char* text;
  // Set only on the last three rows; StatusOf skips them unless the caller is checking
  // credentials.
  bool credentialsCheckOnly;
};
constexpr StatusRow kStatuses[] = {
    {Plugins::API_SUCCESS, 0, "Success", false},
    {Plugins::API_NOT_SUPPORTED, -26, "Datasource does not support this API.", false},
    {Plugins::API_INVALID_CREDENTIALS, -252, "Invalid credentials.", false},
    {Plugins::API_ACCOUNT_LOCKED, -252, "Invalid credentials.", false},
    {Plugins::API_PASSWORD_EXPIRED, -252, "Invalid credentials.", false},
    {Plugins::API_ACCOUNT_DISABLED, -252, "Invalid credentials.", false},
    {Plugins::API_CONNECTION_ERROR, -253, "Connection error.", false},
    {Plugins::API_INSUFFICIENT_PERMISSIONS, -254, "Insufficient permissions.", false},
    {Plugins::API_JOB_ID_NOT_FOUND, -600, "Job Id not found.", true},
    {Plugins::API_JOB_CONFIG_MISSING, -602, "Job TQC file does not exist.", true},
    {Plugins::API_INSTANCES_OFFLINE, -256, "One or more instances are offline", true},
};
// Its result field is never compared; it is returned for any result that no eligible row matches.
constexpr StatusRow kOtherResult = {0, -255, "Invalid configuration.", false};

// Returns the first eligible row, so several results can share -252. API_JOB_ID_NOT_FOUND gives
// -600 when checking credentials, and -255 from kOtherResult otherwise.
StatusRow StatusOf(int result, bool credentialsCheck) {
  for (const StatusRow& row : kStatuses)
    if (row.result == result && (credentialsCheck || !row.credentialsCheckOnly)) return row;
  return kOtherResult;
}

constexpr int kBrowseError = -451;

// Traces the plug-in's raw result with its row text, then returns the row's status.
int TraceStatus(int result, bool credentialsCheck) {
  const StatusRow row = StatusOf(result, credentialsCheck);
  csl::QVTrace::Printf(csl::tZOZE, "plug-in result[%d]: %s", result, row.text);
  return row.status;
}

}  // namespace

void LiveObjectReleaser::operator()(std::vector<Plugins::LiveObjectInfo*>* objects) const {
  // Without a browse object the list is not handed back to any plug-in.
  if (m_browse) m_browse->ReleaseLiveObjects(objects);
}

CustomInfoConverter::~CustomInfoConverter() = default;

std::shared_ptr<PluginAPIHelper> PluginAPIHelper::Create(DataSourceType::values type, AgentInfo* agentInfo) {
  csl::QVTrace::Printf(csl::tZOZE, "PluginAPIHelper::Create type[%s]", DataSourceType::to_str(type).c_str());
  // The constructor is called directly because the helper is only handed out as a shared_ptr.
  std::shared_ptr<PluginAPIHelper> helper(new PluginAPIHelper(type, agentInfo));
  if (!helper->Initialize()) return nullptr;
  // Set only after Initialize succeeds. Because m_self is a weak_ptr, the helper does not keep
  // itself alive.
  helper->m_self = helper;
  return helper;
}

// The initializers depend on each other in declaration order: m_code comes from m_type, and
// m_descriptor from m_code. Reordering the members would read unset values.
PluginAPIHelper::PluginAPIHelper(DataSourceType::values type, AgentInfo* agentInfo)
    : m_agentInfo(agentInfo),
      m_type(type),
      m_code(DataSources::value2code(type)),
      m_descriptor(Plugins::Info(m_code)) {}

PluginAPIHelper::~PluginAPIHelper() = default;

std::shared_ptr<CfgServiceAgentImpl> PluginAPIHelper::CreateCfgService() {
  auto config = std::make_shared<CfgServiceAgentImpl>();
  // The buffer is 64 KiB, and buf_remove frees it on every return and on an exception. If it
  // cannot be made, the code goes on without it and initialize receives null.
  std::unique_ptr<VMemoryBuffer, void (*)(VMemoryBuffer*)> buffer(buf_create(nullptr, 0x10000), buf_remove);
  if (!buffer) csl::QVTrace::Write(csl::tZOZE, "buf_create failed, malloc shortage.");
  try {
    const std::unique_ptr<VTaskData> global = GlobalConfigOf(m_agentInfo);
    // Token 101 lets the plug-in find the agent data directory through its configuration service.
    global->SetString(kGlobalDataDirToken, m_agentInfo->getAgentDataDir(), true);
    if (buffer) global->SaveToBuffer(buffer->bytes);
    // Only a positive result from initialize counts as success; anything else falls through to
    // null.
    if (config->initialize(buffer.get()) > 0) return config;
  } catch (...) {
    csl::QVTrace::Write(csl::tZOZE, "CreateCfgService: the global configuration could not be handed over");
  }
  return nullptr;
}

std::shared_ptr<LogServiceImpl> PluginAPIHelper::CreateLogService() { return std::make_shared<LogServiceImpl>(m_code); }

void PluginAPIHelper::InitializeConfigService(const std::shared_ptr<CfgServiceAgentImpl>& config) const {
  // Only these two plug-in codes get the host pointer.
  if (m_code != Plugins::PLUGIN_SQL_2012 && m_code != Plugins::PLUGIN_VOLUMEIMAGE) return;
  if (!config) return;
  Agent* agent = m_agentInfo ? m_agentInfo->agent() : nullptr;
  // Writes 0 when there is no AgentInfo or no agent.
  config->setPointerValue(kPluginContextToken, agent ? agent->m_pluginContext : 0);
}

std::shared_ptr<Plugins::IBrowse> PluginAPIHelper::CreateBrowse() {
  // Without a descriptor the framework is asked for a browse object with an empty name.
  Plugins::IBrowse* browse = IPlugins::instance(false)->newBrowse(m_descriptor ? m_descriptor->name : "");
  return std::shared_ptr<Plugins::IBrowse>(browse, Plugins::IBrowse::Deallocator(m_code));
}

std::shared_ptr<CustomInfoConverter> PluginAPIHelper::CreateCustomInfoConverter(
    const std::vector<agentdata__CustomObject>&) {
  // With no converter, ConvertToCredentialsContext leaves the context empty, and
  // CreateCredentialsInfo falls back to the lowercased pairs.
  return nullptr;
}

void PluginAPIHelper::ConvertToCredentialsContext(const std::vector<agentdata__CustomObject>& customInfo,
                                                  std::map<std::string, std::string>& context) {
  if (auto converter = CreateCustomInfoConverter(customInfo)) converter->Convert(customInfo, context);
}

int PluginAPIHelper::LoadCredentialsIfExistUsingCustomInfo(agentdata__Credentials* credentials) const {
  // Returns 0, meaning nothing to do, for other sources, null credentials or no custom
  // information.
  if (m_type != DataSourceType::VOLUMEIMAGE || !credentials || credentials->customInfo.empty()) return 0;
  const std::string jobIdField = FieldNames::to_str(FieldNames::JobId);
  std::string jobId;
  // Only the first pair whose field matches the JobId name counts; later ones are ignored.
  for (const auto& [field, value] : FirstPairList(credentials->customInfo)) {
    if (SameIgnoringCase(field, jobIdField)) {
      jobId = value;
      break;
    }
  }
  if (jobId.empty()) return Plugins::API_JOB_ID_NOT_FOUND;
  // The id becomes a file name: only a valid job name may.
  const std::string name = agentdata__JobConfig::idToName(jobId);
  if (!agentdata__JobConfig::validJobName(name)) {
    csl::QVTrace::Write(csl::tZOZE, "JobId does not name a job");
    return Plugins::API_JOB_ID_NOT_FOUND;
  }
  VTaskData job(m_agentInfo->jobConfigFile(name));
  // Any load result below 1 counts as a missing job file.
  if (job.LoadFromFile() < 1) {
    csl::QVTrace::Write(csl::tZOZE, "JobId tqc file does not exist -" + jobId);
    return Plugins::API_JOB_CONFIG_MISSING;
  }
  job.GetString(kJobUserToken, credentials->username);
  // A non-empty job user selects that user's password. Otherwise the Windows domain, user and
  // password tokens are read, and the user name from the first read is overwritten.
  if (!credentials->username.empty()) {
    job.GetPassword(kJobPasswordToken, credentials->password);
  } else {
    job.GetString(kJobWindowsDomainToken, credentials->domain);
    job.GetString(kJobWindowsUserToken, credentials->username);
    job.GetPassword(kJobWindowsPasswordToken, credentials->password);
  }
  return 0;
}

std::shared_ptr<Plugins::CredentialsInfo> PluginAPIHelper::CreateCredentialsInfo(
    const agentdata__Credentials* credentials, int& code) {
  // Resets code, so null credentials give a null result with code 0.
  code = 0;
  if (!credentials) return nullptr;
  agentdata__Credentials copy;
  // Loads into a copy, leaving the caller's credentials untouched. Only the user name, password
  // and domain come from the copy; the other fields come from the original.
  copy.init(*credentials);
  code = LoadCredentialsIfExistUsingCustomInfo(&copy);
  if (code != 0) return nullptr;
  auto info = std::make_shared<Plugins::CredentialsInfo>(credentials->methodValue, credentials->consumerValue,
                                                        copy.username, credentials->passwordChanged, copy.password,
                                                        copy.domain, credentials->profile);
  std::map<std::string, std::string> context;
  ConvertToCredentialsContext(credentials->customInfo, context);
  // Without a converter, each pair of the first list becomes a context entry under its lowercased
  // field. "JobId" becomes "jobid", and a later pair whose key folds to the same text overwrites
  // an earlier one.
  if (context.empty() && !credentials->customInfo.empty()) {
    for (const auto& [field, value] : FirstPairList(credentials->customInfo)) {
      std::string key = field;
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      context[key] = value;
    }
  }
  // The context is handed over even when it is empty, as long as there was custom information.
  if (!context.empty() || !credentials->customInfo.empty()) info->credentials_context(context);
  return info;
}

PluginAPIHelper::Services PluginAPIHelper::OpenServices() {
  Services services;
  // The configuration service is initialized before the browse object is made; each call makes new
  // objects.
  services.log = CreateLogService();
  services.config = CreateCfgService();
  InitializeConfigService(services.config);
  services.browse = CreateBrowse();
  return services;
}

void PluginAPIHelper::VerifyCredentials(const agentdata__Credentials& credentials, const agentdata__NamedList&,
                                        agentservice__VerifyCredentialsResponse& response) {
  try {
    const Services services = OpenServices();
    Plugins::IBrowse* browse = services.browse.get();
    if (!browse) {
      csl::QVTrace::Write(csl::tZOZE, "VerifyCredentials: no browse object");
      response.statusCode = kBrowseError;
      return;
    }
    int result = 0;
    std::shared_ptr<Plugins::CredentialsInfo> info = CreateCredentialsInfo(&credentials, result);
    // If loading the credentials fails, the plug-in is not called, and TraceStatus maps that code:
    // 11 gives -600, 12 gives -602.
    if (result == 0) {
      browse->initialize(PluginBrowseOperationType::VERIFY_CREDENTIALS, services.config.get(), services.log.get());
      result = browse->VerifyCredentials(info.get(), nullptr);
    }
    // Maps with the credential-check rows enabled, so -600, -602 and -256 can appear only here.
    response.statusCode = TraceStatus(result, true);
  } catch (...) {
    csl::QVTrace::Write(csl::tZOZE, "Exception caught. BAD.");
    // Any exception, from the services or from the plug-in, becomes -255.
    response.statusCode = -255;
  }
}

int PluginAPIHelper::GetExtendedAgentConfiguration(const std::string& property, std::string& value,
                                                   const agentdata__Credentials& credentials) {
  try {
    const Services services = OpenServices();
    Plugins::IBrowse* browse = services.browse.get();
    if (!browse) {
      csl::QVTrace::Write(csl::tZOZE, "GetExtendedAgentConfiguration: no browse object");
      return 1;
    }
    int result = 0;
    std::shared_ptr<Plugins::CredentialsInfo> info = CreateCredentialsInfo(&credentials, result);
    if (result == 0) {
      browse->initialize(PluginBrowseOperationType::GET_EXTENDED_AGENT_CONFIG, services.config.get(), services.log.get());
      // Unlike the other requests, this one returns the plug-in's result unmapped.
      result = browse->GetExtendedAgentConfiguration(property, value, info.get(), nullptr);
    }
    csl::QVTrace::Printf(csl::tZOZE, "GetExtendedAgentConfiguration result[%d]", result);
    return result;
  } catch (...) {
    csl::QVTrace::Write(csl::tZOZE, "Exception caught, uknown error");
    return 1;
  }
}

void PluginAPIHelper::GetLiveObjects(const std::string& query, const std::vector<agentdata__Pair>& options,
                                     const agentdata__Credentials* credentials,
                                     agentservice__GetLiveObjectsResponse& response) {
  try {
    const Services services = OpenServices();
    Plugins::IBrowse* browse = services.browse.get();
    if (!browse) {
      response.statusCode = kBrowseError;
      return;
    }
    int ignored = 0;
    // The loading result is discarded. When loading fails, info is null and the plug-in is still
    // called with null credentials.
    std::shared_ptr<Plugins::CredentialsInfo> info = CreateCredentialsInfo(credentials, ignored);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const agentdata__Pair& option : options) {
      csl::QVTrace::Printf(csl::tZOZE, "option field[%s] value[%s]", option.field.c_str(), option.value.c_str());
      pairs.emplace_back(option.field, option.value);
    }
    browse->initialize(PluginBrowseOperationType::GET_LIVE_OBJECTS, services.config.get(), services.log.get());
    std::vector<Plugins::LiveObjectInfo*>* returned = nullptr;
    const int result = browse->LiveObjects(query, pairs, info.get(), &returned, nullptr);
    // Mapped without the credential-check rows, so results 11, 12 and 13 give -255.
    response.statusCode = TraceStatus(result, false);
    // A success without a list is an empty one.
    if (result != Plugins::API_SUCCESS || !returned) return;
    // Declared after services, so the list is handed back through the browse object before the
    // browse object itself is released.
    std::shared_ptr<std::vector<Plugins::LiveObjectInfo*>> objects(returned, LiveObjectReleaser(browse));
    for (const Plugins::LiveObjectInfo* object : *objects) {
      // Null entries in the plug-in's list are skipped.
      if (!object) continue;
      agentdata__DataSourceLiveObject record;
      record.soap_default(response.soap);
      record.name = object->name;
      record.localizeName = object->localised;
      record.id = object->id;
      record.type = object->type;
      for (const auto& [key, value] : object->attributes) {
        agentdata__Pair pair(key, value);
        pair.soap = response.soap;
        // Attribute names are marked for localization; their values are not.
        pair.localizeField = true;
        pair.localizeValue = false;
        record.attributes.push_back(pair);
      }
      // Each record gets exactly one named list, taken from the object's namedList.
      agentdata__NamedList list(response.soap, object->namedList.name, false);
      list.values = object->namedList.values;
      list.localizeValues = false;
      record.customListFields.push_back(list);
      response.liveObjects.push_back(record);
    }
  } catch (...) {
    csl::QVTrace::Write(csl::tZOZE, "Exception caught. BAD.");
    response.statusCode = -255;
  }
}

CredentialConsumerHelper& CredentialConsumerHelper::Instance() {
  // A function-local static: built on first use, and its initialization is thread-safe under
  // C++11.
  static CredentialConsumerHelper helper;
  return helper;
}

CredentialConsumer::values CredentialConsumerHelper::code2value(Plugins::PluginCode code) const {
  // Both Exchange codes map to LOCAL_SYSTEM; any code not listed gives UNKNOWN.
  switch (code) {
    case Plugins::PLUGIN_EXCH:
    case Plugins::PLUGIN_EXCHMAPI:
      return CredentialConsumer::LOCAL_SYSTEM;
    case Plugins::PLUGIN_ORACLE:
      return CredentialConsumer::ORACLE;
    case Plugins::PLUGIN_VSPHERE:
      return CredentialConsumer::VSPHERE;
    default:
      return CredentialConsumer::UNKNOWN;
  }
}

}  // namespace zoze
