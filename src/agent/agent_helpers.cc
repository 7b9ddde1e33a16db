/*
 * Stateless helpers for the agent's service layer: a fixed job-name separator, directory creation
 * through a disk device handle, a quoted agent-name switch built from a command table, a start
 * request flattened into its job sources and their plug-in codes, a plug-in's browse type, and the
 * run-as account of the PLUGIN_EXCHMAPI plug-in. GetJobPlugins builds on GetJobSources.
 * getPluginRunAsParameters reads the job's plug-in key first and opens the global configuration
 * only for that one plug-in.
 */
#include "agent/agent_helpers.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "agent/agent_settings.h"
#include "dataH.h"
#include "platform/client/devices.h"
#include "platform/client/taskdata.h"
#include "platform/trace/trace.h"
#include "vault/plugin_helper.h"

namespace zoze {

namespace {

// Key of the job configuration that holds the job's plug-in name.
constexpr int kJobPluginName = 14;

// Overwrites a secret before its memory goes back.
void Wipe(std::string& secret) {
  // Filling comes before clear because clear only sets the size to zero and leaves the characters
  // in the buffer.
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

}  // namespace

namespace job_name {

const std::string& separator() {
  static const std::string text = "~";
  return text;
}

std::string MakeUniqueJobNameSuffix() { return std::string(); }

}  // namespace job_name

bool _CreatePath(const char* path) {
  devhandle* handle = dev_assign_to_disk("");
  if (handle == nullptr) return false;
  // A null path is passed on as an empty string, and the handle is released whatever the result.
  const int result = dev_dcreate(handle, path ? path : "", 0, 0, nullptr);
  dev_dassgn(handle);
  return result >= 0;
}

std::string getAgentNameTokenCmd(const std::string& agentName) { return getAgentNameTokenCmd(agentName, cmdTable); }

std::string getAgentNameTokenCmd(const std::string& agentName, const cmd_entry* table) {
  if (agentName.empty()) return std::string();
  // A double quote, a byte below 0x20 or DEL is refused rather than escaped. Bytes above 0x7f
  // pass, so UTF-8 names are kept.
  const bool unsafe = std::any_of(agentName.begin(), agentName.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '"' || u < 0x20 || u == 0x7f;
  });
  if (unsafe) {
    QVTRACE(csl::tZOZE, "agent name refused for the command line");
    return std::string();
  }
  std::string command;
  // The scan runs to the -1 terminator without stopping, so the last entry with the agent-name
  // token wins. strnlen keeps an unterminated fixed-size name from being overrun.
  for (const cmd_entry* entry = table; entry->code != -1; ++entry) {
    if (entry->token == kAgentNameToken)
      command = std::string(" /") + std::string(entry->name, strnlen(entry->name, sizeof entry->name)) + "=\"" +
                agentName + "\"";
  }
  return command;
}

void prepareSharedLocation(AgentInfo*, const std::string&) {}

void GetObjectBrowseType(Plugins::PluginCode code, CfgServiceAgentImpl* agent, std::string& type) {
  type.clear();
  std::shared_ptr<PluginHelper> helper = PluginHelperFactory().Create(code);
  // A null helper leaves type empty.
  if (helper) helper->ExtractObjectBrowseType(agent, type);
}

void GetJobSources(const zoze__JobStartParameters& parameters, std::vector<agentdata__JobSource>* sources) {
  // Earlier contents are dropped, and restore sources always precede backup sources, whatever
  // order the request was filled in.
  sources->clear();
  for (const agentdata__RestoreOptions& restore : parameters.restore)
    sources->insert(sources->end(), restore.dataSources.begin(), restore.dataSources.end());
  for (const agentdata__BackupOptions& backup : parameters.backup)
    sources->insert(sources->end(), backup.sources.begin(), backup.sources.end());
}

void GetJobPlugins(const zoze__JobStartParameters& parameters, std::vector<Plugins::PluginCode>* codes) {
  std::vector<agentdata__JobSource> sources;
  GetJobSources(parameters, &sources);
  // codes is appended to, not cleared, so two calls give every code twice.
  for (const agentdata__JobSource& source : sources) codes->push_back(string2code(source.dataSource));
}

bool getPluginRunAsParameters(VTaskData& job, VFileName file, VString& user, VString& password, VString& domain) {
  const std::string plugin = Plugins::plugin_names[Plugins::PLUGIN_EXCHMAPI];
  std::string name;
  // A missing key or another plug-in returns true at once, without opening a file or touching the
  // outputs.
  if (job.GetString(kJobPluginName, &name) <= 0 || name != plugin) return true;

  // The global configuration is looked for beside the job file, under the base name Global and the
  // extension tqc.
  file.SetPart(VFileName::BASENAME, "Global");
  file.SetPart(VFileName::EXTENSION, "tqc");
  VTaskData global(file.GetFullName(), true);
  // Only a failed load gives false. A loaded file without a matching slot still returns true with
  // the outputs unchanged.
  if (global.LoadFromFile("", false, "", true) <= 0) return false;
  // Slot i keeps its name, username, password and domain at each base key plus i. The first slot
  // naming the plug-in is used.
  for (int i = 0; i < agent_settings::kSlots; ++i) {
    std::string slotName;
    global.GetString(agent_settings::kPluginName + i, &slotName);
    if (slotName != plugin) continue;
    std::string user_, password_, domain_;
    global.GetString(agent_settings::kPluginUsername + i, &user_);
    global.GetPassword(agent_settings::kPluginPassword + i, &password_);
    global.GetString(agent_settings::kPluginDomain + i, &domain_);
    user = user_;
    password = password_;
    domain = domain_;
    // The local copies are wiped once they have been copied into the outputs.
    Wipe(user_);
    Wipe(password_);
    Wipe(domain_);
    break;
  }
  return true;
}

}  // namespace zoze
