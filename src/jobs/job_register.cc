// Registering a new job on its vault, and the small functions beside it.
// The class's virtual table is emitted here, with the first of its virtual
// operations.
//
// Registration creates the job's task on the vault, which writes the task's
// identifiers into the job file (keys 212, 211, 210); when the vault binds
// tasks to a node, the bound address is kept in "<job>/<job>.binding" under
// the session's vault connection text, where the LVR vault connection looks
// it up on later connections. Failing to keep the binding never fails the
// registration.
#include "jobs/job_register.h"

#include <exception>
#include <vector>

#include "agent/custom_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/addressmap.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/plugins/codes.h"
#include "platform/trace/trace.h"
#include "platform/vault/session.h"
#include "vaultconn/vault_connection.h"

namespace {

constexpr int kModule = 3;
constexpr int kVaultGuidKey = 210;
constexpr int kJobGuidKey = 212;
constexpr int kSatelliteMessage = 8877;
constexpr int kVaultMessage = 8878;
constexpr int kFolderMessage = 9768;
constexpr int kFailedMessage = 8377;
constexpr int kUnsupportedMessage = 9956;
constexpr int kPasswordMode = 9;

// The session's vault connection text: the address the session reached,
// the key under which the LVR vault connection reads a task's binding.
std::string ConnectionText(const zoze::VaultConnection &connection)
{
    ss *session = connection.session();
    if (session == nullptr || session->connectionManager == nullptr)
        return std::string();
    return condef::Get(session->connectionManager->GetVaultConnectionInfo().nodename);
}

// Keeps the address the vault bound the task to; every failure is logged
// and swallowed.
void KeepBinding(zoze::VaultConnection &connection, const std::string &jobName, const std::string &computerId,
                 const std::string &taskId)
{
    try
    {
        if (!connection.supportsTaskIpBinding())
            return;
        const std::string address = connection.getTaskBoundAddress(computerId, taskId);
        if (address.empty())
            return;
        const std::string folder = qvccl::FilenameHelper::join(prs_getdatadir(true), jobName);
        if (CreateDir(folder) == -1)
            throw VI18NError(kModule, kFolderMessage, I18NMessage::SEVERITY_ERROR, I18NMessage::Parameter(folder));
        const std::string key = ConnectionText(connection);
        if (key.empty())
            throw std::runtime_error("no vault connection text");
        qvccl::AddressMap map;
        map[key] = std::vector<std::string>{address};
        const int saved = map.Save(qvccl::FilenameHelper::join(folder, jobs::BindingFileName(jobName)));
        if (saved <= 0)
            throw std::runtime_error("binding file not saved: " + std::to_string(saved));
        QVTRACE(csl::tZOZE, "job [%s] bound to [%s]", jobName.c_str(), address.c_str());
    }
    catch (VI18NError *error)
    {
        error->LogShow(I18NMessage::SEVERITY_WARNING);
        delete error;
    }
    catch (const VI18NError &error)
    {
        error.LogShow(I18NMessage::SEVERITY_WARNING);
    }
    catch (const std::exception &error)
    {
        QVTRACE(csl::tZOZE, "binding of job [%s] not kept: %s", jobName.c_str(), error.what());
        I18NMessage::Message::LogMsg(kFailedMessage, msg_mod2str(kModule), I18NMessage::SEVERITY_WARNING,
                                     I18NMessage::Parameter(0), I18NMessage::Parameter("RegisterNewJob"));
    }
    catch (...)
    {
        I18NMessage::Message::LogMsg(kFailedMessage, msg_mod2str(kModule), I18NMessage::SEVERITY_WARNING,
                                     I18NMessage::Parameter(0), I18NMessage::Parameter("RegisterNewJob"));
    }
}

}  // namespace

std::string jobs::BindingFileName(const std::string &jobName)
{
    return jobName + ".binding";
}

int agentdata__JobConfig::RegisterNewJob(agentdata__VaultSettings &vault, VTaskData *task)
{
    QVTRACE_SCOPE(csl::tZOZE);
    if (!validJobName(name))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, name));
    if (task == nullptr || agentInfo == nullptr)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::INVALID_VAULT_SETTINGS));

    zoze::VaultConnection connection(agentInfo);
    connection.initialize(&vault);
    connection.setBypassSatellite(
        zoze::GetBoolFromPairListInCustomObject(customInfo, zoze::kFirstOfBypassSatellitePair, false));
    connection.connect();

    // The identifiers the job file holds, whatever happened to it.
    auto readIdentifiers = [&] {
        task->GetString(kVaultGuidKey, local.vaultGuid);
        task->GetString(kJobGuidKey, local.jobGuid);
        jobId = makeId(name, local.jobGuid);
    };
    try
    {
        connection.createJob(name, task, "");
        task->SetString(kVaultGuidKey, vault.vaultGuid, true);
        readIdentifiers();
        KeepBinding(connection, name, vaultComputerId, local.jobGuid);
        I18NMessage::Message::LogMsg(connection.bypassSatellite() ? kSatelliteMessage : kVaultMessage,
                                     msg_mod2str(kModule), I18NMessage::SEVERITY_INFO, I18NMessage::Parameter(name),
                                     I18NMessage::Parameter(ConnectionText(connection)));
    }
    catch (...)
    {
        readIdentifiers();
        throw;
    }
    return 0;
}

bool IsPluginSupported(JobTypeName::values type)
{
    const std::string text = JobTypeName::to_str(type);
    for (int i = 0; i < Plugins::unsupported_plugin_codes_size; ++i)
    {
        const Plugins::PluginCode code = Plugins::unsupported_plugin_codes[i];
        if (qvccl::string::icompare(Plugins::plugin_names[code], text) != 0)
            continue;
        I18NMessage::Message::LogMsg(kUnsupportedMessage, msg_mod2str(kModule), I18NMessage::SEVERITY_ERROR,
                                     I18NMessage::Parameter(text));
        QVTRACE(csl::tMAIN, "Unsupported plugin type %s. Create job failed", text.c_str());
        return false;
    }
    return true;
}

void SetDefaultCredentialTokens(VTaskData &task, DataSourceType::values type)
{
    task.SetString(2106, "", true);
    task.SetPassword(2107, "", true, kPasswordMode);
    if (type == DataSourceType::SQL_2012)
        return;
    task.SetString(1349, "", true);
    task.SetPassword(1350, "", true, kPasswordMode);
}

std::string encryptPassword(const std::string &password, const NameEncodingType::values &)
{
    if (password.empty())
        return std::string();
    unsigned char digest[32];
    if (tq_encryptpassword(password.c_str(), nullptr, sizeof digest, digest) != static_cast<int>(sizeof digest))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::UNKNOWN_ERROR));
    char text[2 * sizeof digest + 1];
    tq_hexify(digest, sizeof digest, text);
    return text;
}
