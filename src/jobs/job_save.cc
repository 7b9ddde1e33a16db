// Saving a job into its job file. A new job must not exist yet and is
// registered with its vault after its first write; an existing job is
// updated in place (keys that no member maps stay), and only while the
// stored job and its schedule lines are as they were when this object was
// read (the content signatures).
//
// Nothing reaches the disk before every key is set in memory: each write of
// the job file goes through the keyed file's atomic save, so a refused
// value or a failed write leaves the old file as it was. A new job that
// fails after its first write is removed again.
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "agent/agent_info.h"
#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "features/devices.h"
#include "jobs/job_config.h"
#include "jobs/job_file_format.h"
#include "jobs/job_register.h"
#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/ccl/signature.h"
#include "platform/client/atomicfile.h"
#include "platform/client/files_constants.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/plugins/codes.h"
#include "platform/trace/trace.h"
#include "records/retry_settings.h"
#include "records/save_lock.h"
#include "schema/data_stream.h"
#include "vault/codecs.h"
#include "vault/data_sources.h"
#include "diduvazurar_notificationProxy.h"

namespace {

using qvccl::FilenameHelper;
using Type = DataSourceType::values;

constexpr int kPasswordMode = 9;
constexpr int kRetryModule = 100;
constexpr int kRetryMessage = 10442;
constexpr int kRansomwareModule = 123;
constexpr int kOperationFailed = 8377;
const char *const kOraclePrefix = "$ORA$:";

[[noreturn]] void Fail(int code, const std::string &argument)
{
    throw QVTRACE_THROW(zoze::VAZurarException(code, argument));
}

bool In(Type type, std::initializer_list<Type> types)
{
    for (Type t : types)
        if (t == type)
            return true;
    return false;
}

// Credential keys of one consumer: user, password, domain (0: none).
struct CredentialKeys
{
    int user, password, domain;
};

void WriteCredential(VTaskData &file, const agentdata__Credentials &credential, const CredentialKeys &keys,
                     bool deleteEmptyDomain)
{
    file.SetString(keys.user, credential.username, true);
    if (keys.domain != 0)
    {
        if (deleteEmptyDomain && credential.domain.empty())
            file.DeleteKey(keys.domain);
        else
            file.SetString(keys.domain, credential.domain, true);
    }
    if (credential.passwordChanged)
        file.SetPassword(keys.password, credential.password, true, kPasswordMode);
}

void WriteCredentials(VTaskData &file, const agentdata__JobSource &source)
{
    const Type type = source.dataSourceValue;
    const bool sqlLike = In(type, {DataSourceType::SQL_2012, DataSourceType::VOLUMEIMAGE});
    if (sqlLike && source.credentials.empty())
    {
        for (int key : {3491, 3492, 3493})
            file.DeleteKey(key);
        return;
    }
    if (type == DataSourceType::EXCHMAPI)
        return;
    for (const agentdata__Credentials &credential : source.credentials)
    {
        switch (credential.consumerValue)
        {
        case CredentialConsumer::LOCAL_SYSTEM:
            if (sqlLike)
            {
                if (credential.username.empty())
                    break;
                WriteCredential(file, credential, {3491, 3492, 3493}, false);
                file.DeleteKey(12040);
            }
            else
            {
                WriteCredential(file, credential, {3501, 3502, 3503}, false);
            }
            break;
        case CredentialConsumer::NETWORK_SHARE:
            WriteCredential(file, credential, {3511, 3513, 3512}, true);
            break;
        case CredentialConsumer::ORACLE:
            WriteCredential(file, credential, {12130, 12140, 0}, false);
            break;
        case CredentialConsumer::VMWARE:
        case CredentialConsumer::VMWARE_VCENTER:
            WriteCredential(file, credential, {1251, 1252, 1259}, false);
            if (!credential.profile.empty())
                file.SetString(1253, credential.profile, true);
            file.SetBool(1258, credential.consumerValue == CredentialConsumer::VMWARE_VCENTER, true);
            break;
        default:
            break;
        }
    }
}

// "NumberOfDaysToKeepArchivedOracleLogs": a whole number from 1 to 180.
bool DaysToKeep(const std::string &text, int32_t *days)
{
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *days = std::stoi(text);
    return *days >= 1 && *days <= 180;
}

void WriteOracle(VTaskData &file, const agentdata__JobSource &source, const agentdata__JobConfig &job,
                 NameEncodingType::values encoding)
{
    const std::string &database = source.topLevelContainer.name;
    file.SetString(jobs::key::ORACLE_DATABASE, database, true);
    file.SetRaw(jobs::key::ORACLE_SELECTION, jobs::ToFileText(file, kOraclePrefix + database, encoding), true);
    for (const agentdata__Pair &pair : jobs::GetPairsFromCustomInfo(job.customInfo, "DeleteOracleArchiveLogs"))
        file.SetBool(jobs::key::ORACLE_DELETE_LOGS, qvccl::string::icompare(pair.value, "true") == 0, true);
    for (const agentdata__Pair &pair :
         jobs::GetPairsFromCustomInfo(job.customInfo, "NumberOfDaysToKeepArchivedOracleLogs"))
    {
        int32_t days = 0;
        if (!DaysToKeep(pair.value, &days))
            Fail(-Status::BAD_PARAMETER_VALUE, pair.value);
        file.SetNumeric(jobs::key::ORACLE_DAYS_TO_KEEP, days, true);
    }
}

// The source's application-aware settings of vSphere machines. A Save that
// fails has already dropped machine keys from the file object, which then
// must never be written back.
void WriteVsphereSettings(VTaskData &file, const agentdata__JobSource &source, const std::string &jobId)
{
    for (const agentdata__CustomObject &object : source.customInfo)
    {
        if (object.objectIdValue != CustomObjectTypes::vCenterVMsAppAwareSettings)
            continue;
        vazurar_notificationProxy context;
        agentdata__vCenterVMsAppAwareSettings settings;
        settings.soap_default(&context);
        std::istringstream in(object.xmlObject);
        in >> settings;
        if (context.error != SOAP_OK || !settings.Save(file))
            Fail(-Status::CANNOT_SAVE_JOB_CONFIG, jobId);
    }
}

// Selector strings of a source in the file's encoding; a text that does not
// convert is UNKNOWN_ERROR.
std::vector<std::string> Selections(const VTaskData &file, const std::vector<agentdata__ObjectSelector> &selectors,
                                    Type type, NameEncodingType::values encoding)
{
    std::vector<std::string> items = agentdata__ObjectSelector::to_selectors(selectors, type);
    for (std::string &item : items)
    {
        try
        {
            item = jobs::ToFileText(file, item, encoding);
        }
        catch (const zoze::VAZurarException &)
        {
            throw QVTRACE_THROW(zoze::VAZurarException(-Status::UNKNOWN_ERROR));
        }
    }
    return items;
}

void Append(std::vector<std::string> &to, const std::vector<std::string> &items)
{
    to.insert(to.end(), items.begin(), items.end());
}

// The include and exclude keys of every source, and the keys that tell
// which kinds of sources the job has.
void WriteSources(VTaskData &file, agentdata__JobConfig &job, bool newJob)
{
    const NameEncodingType::values encoding = job.processing.nameEncodingValue;
    std::vector<std::string> includes, excludes;
    std::set<Type> met;
    for (agentdata__JobSource &source : job.sources)
    {
        const Type type = source.dataSourceValue;
        agentdata__JobConfig::EmitTrace("Include Selections", source.include);
        agentdata__JobConfig::EmitTrace("Exclude Selections", source.exclude);
        std::vector<std::string> in = Selections(file, source.include, type, encoding);
        std::vector<std::string> out = Selections(file, source.exclude, type, encoding);
        switch (type)
        {
        case DataSourceType::LOCAL_FILE:
        case DataSourceType::UNC_FILE:
        case DataSourceType::NFS_FILE:
        case DataSourceType::VAULT:
        case DataSourceType::VMWARE:
        case DataSourceType::VSPHERE:
        case DataSourceType::MAP_FILE:
            Append(includes, in);
            Append(excludes, out);
            if (type == DataSourceType::NFS_FILE)
                file.SetBool(jobs::key::NFS_JOB, true, true);
            else
                file.SetBool(jobs::key::MAP_JOB, type == DataSourceType::MAP_FILE, true);
            if (type == DataSourceType::VSPHERE)
            {
                file.SetBool(jobs::key::VERIFY_BACKUP, job.verifyBackupEnabled, true);
                WriteVsphereSettings(file, source, job.jobId);
            }
            break;
        case DataSourceType::SYSTEM_STATE:
            file.SetBool(jobs::key::SYSTEM_STATE, true, true);
            break;
        case DataSourceType::RSM:
            includes.push_back(OBJ_RSM_INCLUDE);
            break;
        case DataSourceType::EVENT_LOGS:
            includes.push_back(OBJ_EVENTLOG_INCLUDE);
            break;
        case DataSourceType::TERMINAL_SERVICES:
            includes.push_back(OBJ_TS_INCLUDE);
            break;
        case DataSourceType::EXCH:
            jobs::SaveExchItems(file, source.topLevelContainer.name, in);
            break;
        case DataSourceType::EXCHMAPI:
            jobs::SaveExchMapiItems(file, in, out);
            Append(includes, in);
            Append(excludes, out);
            break;
        // Their items are names of their own kind, kept as they are, in the
        // keys their load reads.
        case DataSourceType::EXCHANGE_VSS:
        case DataSourceType::EXCHANGE_2010:
        case DataSourceType::VOLUMEIMAGE:
            Append(includes, in);
            Append(excludes, out);
            break;
        case DataSourceType::ORACLE:
            WriteOracle(file, source, job, encoding);
            break;
        default:
            break;
        }
        met.insert(type);
        jobs::writeParameters(&file, source, FieldScopeType::JOB, encoding);
        file.SetBool(jobs::key::RANSOMWARE_DETECTION, job.ransomwareDetectionParameters.ransomware_detection_enabled,
                     true);
        if (!newJob && type == DataSourceType::SQL_2012)
        {
            std::string user;
            if (file.GetString(3501, user) <= 0 || user.empty())
                for (int key : {3501, 3502, 3503})
                    file.DeleteKey(key);
        }
        WriteCredentials(file, source);
    }

    // Selection items are escaped unless a source whose items are names of
    // its own kind was met.
    const bool escape = !(met.count(DataSourceType::EXCHANGE_VSS) || met.count(DataSourceType::EXCHANGE_2010) ||
                          met.count(DataSourceType::VOLUMEIMAGE) || met.count(DataSourceType::SQL_2012));
    for (auto [key, items] : {std::pair{jobs::key::INCLUDES, &includes}, std::pair{jobs::key::EXCLUDES, &excludes}})
    {
        if (escape)
            for (std::string &item : *items)
                item = zoze::TQCEncodeString()(item);
        jobs::WriteItemList(file, key, *items, true);
    }

    if (!met.count(DataSourceType::VAULT))
        file.SetString(jobs::key::BACKUP_TYPE, "FULL", true);
    if (met.count(DataSourceType::LOCAL_FILE) || met.count(DataSourceType::NFS_FILE))
        file.SetBool(jobs::key::PRESCAN, !job.processing.disablePrescan, true);

    if (!met.count(DataSourceType::SYSTEM_STATE))
        file.SetBool(jobs::key::SYSTEM_STATE, false, true);
    if (!met.count(DataSourceType::NFS_FILE))
        file.SetBool(jobs::key::NFS_JOB, false, true);
    file.SetBool(jobs::key::BMR, met.count(DataSourceType::BMR) != 0, true);
    // The lowest plug-in type met names the job's plug-in.
    for (Type type : met)
    {
        if (!In(type, {DataSourceType::EXCH, DataSourceType::EXCHMAPI, DataSourceType::ORACLE, DataSourceType::VAULT,
                       DataSourceType::VMWARE, DataSourceType::EXCHANGE_VSS, DataSourceType::EXCHANGE_2010,
                       DataSourceType::VSPHERE, DataSourceType::SQL_2012, DataSourceType::VOLUMEIMAGE}))
            continue;
        const Plugins::PluginCode code = zoze::DataSources::value2code(type);
        if (const Plugins::Descriptor *plugin = Plugins::Info(code))
            file.SetString(jobs::key::PLUGIN, plugin->name, true);
        break;
    }
}

// Key 1001: the slot reference of the job's vault, else a tape device's
// name, else the destination as a path.
void WriteDestination(VTaskData &file, agentdata__JobConfig &job, zoze::AgentInfo *agent)
{
    std::string &destination = job.processing.destination;
    if (destination.empty())
        destination = job.vaultComputerId;
    std::string text = agentdata__VaultSettings::findServer(destination, agent);
    if (text.empty())
    {
        std::vector<agentdata__DeviceInfo> devices;
        zoze::DeviceManager(agent).list({DeviceType::TAPE, DeviceType::TAPE_LIBRARY}, devices);
        text = FilenameHelper::join(destination, "", "");
        for (const agentdata__DeviceInfo &device : devices)
            if (qvccl::string::icompare(device.name, destination) == 0)
                text = destination;
    }
    file.SetString(jobs::key::DESTINATION, text, true);
}

// Key 104 of a new job without a password: the global configuration's.
void TakeGlobalPassword(VTaskData &file, agentdata__JobConfig &job, zoze::AgentInfo *agent)
{
    const std::unique_ptr<VTaskData> global = zoze::GlobalConfigOf(agent);
    std::string password;
    if (global->GetPassword(104, password) <= 0 || password.empty())
        Fail(-Status::BAD_PARAMETER_VALUE, "104");
    job.encryption.password = password;
    file.SetPassword(104, password, true, kPasswordMode);
}

// A status as its catalog message of the ransomware module.
void LogStatus(const zoze::VAZurarException &error)
{
    I18NMessage::Message message(static_cast<int>(Status::i18n_message_id_for(error.code)),
                                 msg_mod2str(kRansomwareModule), I18NMessage::SEVERITY_ERROR);
    for (const std::string &argument : error.arguments)
        message.AddParameter(argument);
    I18NMessage::Message::LogMsg(message);
}

[[noreturn]] void RetryFailure(const agentdata__JobConfig &job, const char *trace)
{
    QVTRACE(csl::tZOZE, "%s", trace);
    I18NMessage::Message::LogMsg(kRetryMessage, msg_mod2str(kRetryModule), I18NMessage::SEVERITY_ERROR,
                                 I18NMessage::Parameter(job.jobId));
    Fail(-Status::CANNOT_SAVE_RETRY_SETTINGS, job.jobId);
}

void WriteRetrySettings(VTaskData &file, const agentdata__JobConfig &job)
{
    const std::vector<agentdata__Pair> retries = jobs::GetPairsFromCustomInfo(job.customInfo, "NumberOfRetries");
    const std::vector<agentdata__Pair> delays = jobs::GetPairsFromCustomInfo(job.customInfo, "DelayBeforeRetry");
    if (retries.empty() && delays.empty())
        return;
    if (retries.size() != 1 || delays.size() != 1)
        RetryFailure(job, "An unexpected number of retry settings were received.");
    const csl::SchedulerSettings &settings = *csl::SchedulerSettings::instance();
    if (!settings.IsValidUIntSetting("NumberOfRetries", retries[0].value))
        RetryFailure(job, "NumberOfRetries setting is not a valid value");
    if (!settings.IsValidUIntSetting("DelayBeforeRetry", delays[0].value))
        RetryFailure(job, "DelayBeforeRetry setting is not a valid value");
    file.SetString(1491, retries[0].value, true);
    file.SetString(1492, delays[0].value, true);
}

// The job as XML beside its job file, for a new job: every password blanked
// (the job file keeps them protected), owner-only, written whole or not at
// all.
void WriteXmlCopy(const agentdata__JobConfig &job, const std::string &path, struct soap *context)
{
    agentdata__JobConfig copy(job);
    copy.encryption.password.clear();
    copy.encryption.passwordChanged = false;
    for (agentdata__JobSource &source : copy.sources)
    {
        for (agentdata__Credentials &credential : source.credentials)
        {
            credential.password.clear();
            credential.passwordChanged = false;
        }
        for (agentdata__CustomObject &object : source.customInfo)
            object.xmlObject = jobs::XmlWithoutPasswords(object);
    }
    copy.soap = context;
    std::ostringstream text;
    text << copy;
    copy.soap = nullptr;
    if (context->error != SOAP_OK || csl::WriteFileAtomically(path, text.str(), 0600, nullptr, true) <= 0)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::UNKNOWN_ERROR));
}

// Removes a new job whose save failed after its first write. The save's own
// failure is what the caller gets: a failing removal is only logged. A job
// whose first write failed has no file to remove.
void RemoveFailedJob(agentdata__JobConfig &job)
{
    try
    {
        job.remove();
    }
    catch (const zoze::VAZurarException &error)
    {
        if (error.code == -Status::JOB_DOES_NOT_EXIST)
        {
            QVTRACE(csl::tZOZE, "no job file [%s] to remove", job.name.c_str());
            return;
        }
        I18NMessage::Message::LogMsg(kOperationFailed, msg_mod2str(3), I18NMessage::SEVERITY_WARNING,
                                     I18NMessage::Parameter(error.code), I18NMessage::Parameter("remove"));
    }
    catch (...)
    {
        I18NMessage::Message::LogMsg(kOperationFailed, msg_mod2str(3), I18NMessage::SEVERITY_WARNING,
                                     I18NMessage::Parameter(-Status::UNKNOWN_ERROR), I18NMessage::Parameter("remove"));
    }
}

// The XML copy of a new job goes again unless the save succeeds.
class CopyGuard
{
public:
    explicit CopyGuard(std::string path) : path_(std::move(path)) {}
    ~CopyGuard()
    {
        if (!path_.empty())
            sys_delete(path_, false);
    }
    CopyGuard(const CopyGuard &) = delete;
    CopyGuard &operator=(const CopyGuard &) = delete;
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

// A new job's name also stands in its schedule lines (no white space), in
// the job list's XML (UTF-8 only) and names its folder beside the folders
// the agent keeps for itself. Job files of such names that exist still load.
bool NewJobNameAllowed(const std::string &name)
{
    return name.find_first_of(qvccl::string::WHITESPACE) == std::string::npos && qvccl::string::is_utf8(name) &&
           qvccl::string::icompare(name, csl::Files::SCHEDULE_SCRIPTS_FOLDER_NAME) != 0;
}

void SaveFile(VTaskData &file, const std::string &jobId)
{
    const int saved = file.SaveToFile();
    if (saved == -3)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::AGENT_DISK_IS_FULL, {file.GetFileName(), "", ""}));
    if (saved < 1)
        Fail(-Status::CANNOT_SAVE_JOB_CONFIG, jobId);
}

}  // namespace

int agentdata__JobConfig::save(bool withSchedule, bool newJob, bool xmlCopy)
{
    QVTRACE_SCOPE(csl::tZOZE);
    vazurar_notificationProxy proxy;

    if (newJob)
    {
        if (!IsPluginSupported(typeValue))
            Fail(-Status::UNSUPPORTED_PLUGIN, JobTypeName::to_str(typeValue));
    }
    std::string jobName = name;
    if (name.empty() || !nativeJob)
        jobName = jobs::NameFromJobId(jobId);
    if (!validJobName(jobName) || (newJob && !NewJobNameAllowed(jobName)))
        Fail(-Status::BAD_PARAMETER_VALUE, jobName);
    // The vault task, the binding folder and the job id the registration
    // returns are named as the job file is.
    if (newJob)
        name = jobName;
    if (agentInfo == nullptr)
        Fail(-Status::CANNOT_SAVE_JOB_CONFIG, jobName);
    // One save of a job at a time, whatever the case of its name, from the
    // reads that decide what is written to the last rename. A new job named
    // by its id alone would otherwise be written over the file of that name.
    // A job whose own file is missing is written under its id's name (below):
    // that name is locked too. Saves of other jobs never wait for this one.
    std::vector<std::string> locked{agentInfo->jobConfigFile(jobName)};
    if (const std::string::size_type colon = jobId.find(':'); !newJob && colon != std::string::npos)
    {
        const std::string idName = jobId.substr(0, colon);
        if (idName != jobName && validJobName(idName))
            locked.push_back(agentInfo->jobConfigFile(idName));
    }
    const csl::FileSaveLock jobLock(locked, csl::SaveLockRank::kJob);
    jobLock.RemoveLeftovers(agentInfo->jobConfigFile(jobName) + ".xml");
    if (newJob && (jobs::NewJobNameTaken(jobName, agentInfo) || (idToName(name) != jobName && jobExists(name, agentInfo))))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_ALREADY_EXISTS));

    agentdata__VaultSettings vault;
    vault.AgentInfo(agentInfo);
    if (const int loaded = vault.load(vaultComputerId, true); loaded != 0)
        return loaded;

    std::string path = agentInfo->jobConfigFile(jobName);
    std::unique_ptr<VTaskData> file(new VTaskData(path));
    CopyGuard copyGuard(newJob && xmlCopy ? path + ".xml" : std::string());
    if (!newJob)
    {
        agentdata__JobConfig stored;
        stored.AgentInfo(agentInfo);
        stored.soap = &proxy;
        if (jobId.empty())
            stored.load(jobName, withSchedule, false);
        else
            stored.loadByJobId(jobId, withSchedule, false);
        local.jobGuid = stored.local.jobGuid;
        local.vaultGuid = stored.local.vaultGuid;
        if (stored.ransomwareDetectionParameters.ransomware_detection_enabled &&
            !ransomwareDetectionParameters.ransomware_detection_enabled)
        {
            try
            {
                ClearRansomwareDetections(agentInfo, jobName, local.jobGuid, vault);
            }
            catch (const zoze::VAZurarException &error)
            {
                LogStatus(error);
            }
            catch (VI18NError *error)
            {
                error->LogShow();
                delete error;
            }
            catch (const VI18NError &error)
            {
                error.LogShow();
            }
            catch (...)
            {
                QVTRACE(csl::tZOZE, "clearing the ransomware detections of [%s] failed", jobName.c_str());
            }
        }
        if (Signature() != stored.Signature())
            throw QVTRACE_THROW(zoze::VAZurarException(-Status::SIGNATURE_MISMATCH));
        if (!qvccl::File::exists(path))
        {
            const std::string::size_type colon = jobId.find(':');
            if (colon == std::string::npos)
                throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_DOES_NOT_EXIST));
            jobName = jobId.substr(0, colon);
            if (!validJobName(jobName))
                Fail(-Status::BAD_PARAMETER_VALUE, jobName);
            path = agentInfo->jobConfigFile(jobName);
        }
        file.reset(agentInfo->loadConfigFromFile(path));
        if (!file)
            Fail(-Status::CANNOT_LOAD_JOB_CONFIG, path);
        // The stored job was read by its id: a name that names the file of
        // another job would have this job written over that one.
        if (jobId.find(':') != std::string::npos && idToName(jobId) != jobName)
        {
            std::string guid;
            file->GetString(jobs::key::JOB_GUID, guid);
            throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_ID_MISMATCH,
                                                       std::vector<std::string>{jobId, makeId(jobName, guid)}));
        }
    }
    else if (xmlCopy)
    {
        WriteXmlCopy(*this, path + ".xml", &proxy);
    }

    file->SetVersionText(jobs::JOB_FILE_VERSION_TEXT);
    file->SetVersion(jobs::JOB_FILE_VERSION);
    file->SetComment(jobs::JobFileHeader(jobName, zoze::to_str(zoze::now(), false)));
    if (description.empty())
        file->DeleteKey(jobs::key::DESCRIPTION);
    else
        file->SetString(jobs::key::DESCRIPTION, description, true);

    // The member rows first: the destination row is overwritten below.
    jobs::SaveFileKeys(*file, *this, newJob);
    WriteDestination(*file, *this, agentInfo);
    WriteSources(*file, *this, newJob);
    if (newJob && encryption.password.empty() && !encryption.passwordChanged)
        TakeGlobalPassword(*file, *this, agentInfo);
    WriteRetrySettings(*file, *this);

    int result = 0;
    // Until its registration is saved, this thread alone loads the new job.
    std::optional<jobs::CreationUnderWay> creation;
    if (newJob)
        creation.emplace(path);
    try
    {
        if (newJob)
        {
            // Until the vault registers the job, its id is the one its file
            // holds: the removal after a failure then reaches this file and
            // never the job of an id the caller's object carried.
            jobId = makeId(jobName, jobs::NULL_GUID);
            for (int key : {jobs::key::JOB_GUID, jobs::key::VAULT_COMPUTER_ID, jobs::key::VAULT_GUID})
                file->SetString(key, jobs::NULL_GUID, true);
            SaveFile(*file, jobId);
            result = RegisterNewJob(vault, file.get());
        }
        else
        {
            file->SetString(jobs::key::JOB_GUID, local.jobGuid, true);
            file->SetString(jobs::key::VAULT_GUID, local.vaultGuid, true);
            file->SetString(jobs::key::VAULT_COMPUTER_ID, vaultComputerId, true);
        }
        SaveFile(*file, jobId);
        // The file is written: a schedule failure after this must not leave
        // the object with the signature of the file it replaced.
        configSignature = qvccl::Signature::of(*file);
        if (withSchedule && saveSchedule() != 0)
            throw QVTRACE_THROW(
                zoze::VAZurarException(newJob ? -Status::SAVE_JOB_SCHEDULE_FAILED : Status::SAVE_JOB_SCHEDULE_FAILED));
    }
    catch (const zoze::VAZurarException &)
    {
        if (newJob)
            RemoveFailedJob(*this);
        throw;
    }
    catch (...)
    {
        if (newJob)
            RemoveFailedJob(*this);
        Fail(-Status::CANNOT_SAVE_JOB_CONFIG, jobId);
    }
    copyGuard.Keep();
    return result;
}
