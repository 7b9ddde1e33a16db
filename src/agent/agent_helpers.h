// Free helpers the agent's service layer offers to the processes around it:
// composite job names, directory creation, the agent-name switch, job
// sources and plug-ins of a start request, a plug-in's browse type and
// run-as account. They keep no state.
#pragma once

#include <string>
#include <vector>

#include "platform/client/cmdtable.h"
#include "platform/client/filename.h"
#include "platform/client/vstring.h"
#include "platform/plugins/codes.h"
#include "platform/service/job_start.h"

class CfgServiceAgentImpl;
class VTaskData;
class agentdata__JobSource;

namespace zoze {

class AgentInfo;

namespace job_name {
// "~"
const std::string& separator();
// Always empty.
std::string MakeUniqueJobNameSuffix();
}  // namespace job_name

// Creates the directory path with its parents; true when it exists after.
bool _CreatePath(const char* path);

// ` /<switch>="<name>"` for the last switch of the table that carries the
// agent-name token; empty for an empty name, without such a switch, or for
// a name holding '"' or a control character (it could end the quoting).
// Callers build command lines as argument vectors, never through a shell.
std::string getAgentNameTokenCmd(const std::string& agentName);
std::string getAgentNameTokenCmd(const std::string& agentName, const cmd_entry* table);

// Nothing to prepare on this platform.
void prepareSharedLocation(AgentInfo* info, const std::string& path);

// Empties type, then lets the plug-in helper of code (vSphere only) fill it.
void GetObjectBrowseType(Plugins::PluginCode code, CfgServiceAgentImpl* agent, std::string& type);

// Replaces sources by the restore options' data sources, then the backup
// options' sources, each in request order.
void GetJobSources(const zoze__JobStartParameters& parameters, std::vector<agentdata__JobSource>* sources);
// Appends the plug-in code of each source GetJobSources lists.
void GetJobPlugins(const zoze__JobStartParameters& parameters, std::vector<Plugins::PluginCode>* codes);

// For a job of the Exchange MAPI plug-in (key 14), the account of its
// plug-in slot in the global configuration beside file; false when that
// file does not load. Any other job: true, outputs untouched.
bool getPluginRunAsParameters(VTaskData& job, VFileName file, VString& user, VString& password, VString& domain);

}  // namespace zoze
