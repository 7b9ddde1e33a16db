// Reading a job file: the job's summary (the job list, the removal of a job
// and the load itself use it), the job type a file names, and the load of
// the whole job. Job files are outside input (edited or damaged files):
// names are checked before any path is made from them, and whatever a file
// holds ends in a result or an agent exception. The load never writes.
#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "features/job_types.h"
#include "jobs/job_config.h"
#include "jobs/job_file_format.h"
#include "messages/message.h"
#include "platform/ccl/signature.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/plugins/codes.h"
#include "platform/trace/trace.h"
#include "records/retry_settings.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"
#include "vault/codecs.h"
#include "vault/data_sources.h"
#include "vault/plugin_helper.h"
#include "vault/to_string.h"

namespace key = jobs::key;

namespace {

// Module of the load's own catalog message.
constexpr int kModule = 100;
// "The retry settings of {0} could not be read." (the job id)
constexpr int kRetrySettingsNotRead = 10443;

// The load core is a free function beside the data class (a member or a
// friend would change the class's declaration, which every library
// compiles): it reaches the job's agent environment and configuration
// signature through these two member pointers, which an explicit
// instantiation may name although the members are private.
template <class Tag, typename Tag::type Member>
struct Reach
{
    friend typename Tag::type Pointer(Tag) { return Member; }
};
struct JobAgentInfo
{
    using type = zoze::AgentInfo *agentdata__JobConfig::*;
    friend type Pointer(JobAgentInfo);
};
struct JobConfigSignature
{
    using type = std::string agentdata__JobConfig::*;
    friend type Pointer(JobConfigSignature);
};
template struct Reach<JobAgentInfo, &agentdata__JobConfig::agentInfo>;
template struct Reach<JobConfigSignature, &agentdata__JobConfig::configSignature>;

// Credentials of a source: user, password and domain keys (0: no domain).
struct CredentialKeys
{
    int user;
    int password;
    int domain;
};
constexpr CredentialKeys kLocalSystem{3501, 3502, 3503};
constexpr CredentialKeys kNetworkShare{3511, 3513, 3512};
constexpr CredentialKeys kSqlLocalSystem{3491, 3492, 3493};
constexpr CredentialKeys kSqlServer{12030, 12040, 0};
constexpr CredentialKeys kOracle{12130, 12140, 0};
constexpr CredentialKeys kVmware{1251, 1252, 1259};
// Set: the VMware credential is the vCenter's.
constexpr int kVmwareVcenterKey = 1258;

std::string Text(const VTaskData &file, int key)
{
    std::string value;
    file.GetString(key, &value);
    return value;
}

bool Flag(const VTaskData &file, int key, bool missing = false)
{
    bool value = missing;
    file.GetBool(key, &value, missing);
    return value;
}

agentdata__JobSource NewSource(struct soap *ctx, DataSourceType::values type)
{
    agentdata__JobSource source;
    source.soap_default(ctx);
    source.dataSourceValue = type;
    source.dataSource = DataSourceType::to_str(type);
    return source;
}

void LoadCredential(VTaskData *file, agentdata__JobSource &source, CredentialConsumer::values consumer,
                    CredentialMethod::values method, int userKey, int passwordKey, int domainKey, bool withPasswords)
{
    const std::string user = Text(*file, userKey);
    if (user.empty())
        return;
    agentdata__Credentials credential;
    credential.soap_default(source.soap);
    credential.consumerValue = consumer;
    credential.consumer = CredentialConsumer::to_str(consumer);
    credential.methodValue = method;
    credential.method = CredentialMethod::to_str(method);
    credential.username = user;
    if (withPasswords && file->GetPassword(passwordKey, &credential.password) <= 0)
        credential.password.clear();
    credential.passwordChanged = false;
    if (domainKey != 0)
        credential.domain = Text(*file, domainKey);
    source.credentials.push_back(credential);
}

void LoadCredential(VTaskData *file, agentdata__JobSource &source, CredentialConsumer::values consumer,
                    const CredentialKeys &keys, bool withPasswords)
{
    LoadCredential(file, source, consumer, CredentialMethod::PASSWORD, keys.user, keys.password, keys.domain,
                   withPasswords);
}

// The vSphere settings of the file as a custom object of the source (their
// passwords stay in the file).
void LoadVsphereSettings(VTaskData &file, agentdata__JobSource &source)
{
    vazurar_notificationProxy context;
    data_limits::apply(&context);
    agentdata__vCenterVMsAppAwareSettings settings;
    settings.soap_default(&context);
    if (!settings.Load(file))
        return;
    std::ostringstream text;
    data_stream::write_or_throw(text, settings, "vCenterVMsAppAwareSettings", data_stream::kUtf8Tree);
    if (source.soap)
        source.customInfo.emplace_back(source.soap, CustomObjectTypes::vCenterVMsAppAwareSettings, text.str());
    else
        source.customInfo.emplace_back(CustomObjectTypes::vCenterVMsAppAwareSettings, text.str());
}

// The credentials and protected settings of one source; passwords only
// withPasswords (else empty, and none is deciphered).
void readPasswords(VTaskData *file, agentdata__JobSource &source, bool withPasswords)
{
    switch (source.dataSourceValue)
    {
    case DataSourceType::UNC_FILE:
        LoadCredential(file, source, CredentialConsumer::NETWORK_SHARE, kNetworkShare, withPasswords);
        LoadCredential(file, source, CredentialConsumer::LOCAL_SYSTEM, kLocalSystem, withPasswords);
        break;
    case DataSourceType::MAP_FILE:
        LoadCredential(file, source, CredentialConsumer::LOCAL_SYSTEM, kLocalSystem, withPasswords);
        break;
    case DataSourceType::SQL_2012:
    case DataSourceType::VOLUMEIMAGE:
        if (source.dataSourceValue == DataSourceType::SQL_2012 || Flag(*file, key::SQL_AWARENESS))
            LoadCredential(file, source, CredentialConsumer::SQL_SERVER, kSqlServer, withPasswords);
        LoadCredential(file, source, CredentialConsumer::LOCAL_SYSTEM, kSqlLocalSystem, withPasswords);
        break;
    case DataSourceType::ORACLE:
        LoadCredential(file, source, CredentialConsumer::ORACLE, kOracle, withPasswords);
        break;
    case DataSourceType::VMWARE:
        LoadCredential(file, source,
                       Flag(*file, kVmwareVcenterKey) ? CredentialConsumer::VMWARE_VCENTER : CredentialConsumer::VMWARE,
                       kVmware, withPasswords);
        break;
    case DataSourceType::VSPHERE:
        LoadVsphereSettings(*file, source);
        break;
    default:
        break;
    }
}

// Whether the type's selection items are stored '^'-escaped.
bool Escaped(DataSourceType::values type)
{
    switch (type)
    {
    case DataSourceType::SQL_2012:
    case DataSourceType::VOLUMEIMAGE:
    case DataSourceType::EXCHMAPI:
    case DataSourceType::EXCHANGE_VSS:
    case DataSourceType::EXCHANGE_2010:
        return false;
    default:
        return true;
    }
}

// The items of the file's text to the job's: unescaped when stored escaped,
// converted from the code page of an ANSI job (-610 when they do not).
void ToJobItems(const VTaskData &file, std::vector<std::string> &items, bool escaped,
                NameEncodingType::values encoding)
{
    const zoze::TQCDecodeString decode;
    for (std::string &item : items)
    {
        if (escaped)
            item = decode(item);
        item = jobs::FromFileText(file, item, encoding);
    }
}

bool IsVssSyncOption(const std::string &text)
{
    switch (vCenterVSSSyncType::to_value(text))
    {
    case vCenterVSSSyncType::Quiesce_guest_file_system:
    case vCenterVSSSyncType::VSS_copy:
    case vCenterVSSSyncType::VSS_full_and_truncate:
        return true;
    default:
        return false;
    }
}

}  // namespace

JobTypeName::values agentdata__JobConfig::jobTypeOf(VTaskData *file)
{
    if (!file)
        return JobTypeName::BAD_JOB_FORMAT;
    const JobTypeName::values type = JobTypeName::to_value(Text(*file, jobs::key::PLUGIN));
    if (type != JobTypeName::UNKNOWN)
        return type;
    return Flag(*file, jobs::key::NFS_JOB) ? JobTypeName::NFS_FILE : JobTypeName::LOCAL_FILE;
}

int agentdata__JobConfig::loadJobInfo(const std::string &name, agentdata__JobInfo &info, VTaskData *file,
                                      zoze::AgentInfo *agentInfo)
{
    if (name.empty())
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_NOT_PROVIDED));
    if (!validJobName(name))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, name));
    if (!file)
    {
        const std::string bad = JobTypeName::to_str(JobTypeName::BAD_JOB_FORMAT);
        info.name = name;
        info.typeValue = JobTypeName::BAD_JOB_FORMAT;
        info.type = bad;
        info.jobId = makeId(name, bad);
        return 0;
    }

    const std::string ownerJobName = Text(*file, jobs::key::OWNER_JOB_NAME);
    info.name = ownerJobName.empty() ? name : ownerJobName;
    info.description = Text(*file, jobs::key::DESCRIPTION);
    info.vaultComputerId = Text(*file, jobs::key::VAULT_COMPUTER_ID);

    const std::string guid = Text(*file, jobs::key::JOB_GUID);
    if (guid == jobs::NULL_GUID)
    {
        // Not registered with a vault: not a job to list.
        info.typeValue = JobTypeName::BAD_JOB_FORMAT;
        return 0;
    }
    info.jobId = makeId(name, guid);
    const std::string plugin = Text(*file, jobs::key::PLUGIN);
    const Plugins::PluginCode code = Plugins::string2code(plugin);
    if (!plugin.empty())
        info.plugins.push_back(DataSourceType::to_str(zoze::DataSources::code2value(code)));
    info.nativeJob =
        isNativeJob(Text(*file, jobs::key::DESTINATION), info.vaultComputerId, agentInfo) && ownerJobName.empty();
    info.typeValue = jobTypeOf(file);
    info.type = JobTypeName::to_str(info.typeValue);

    if (!info.nativeJob)
    {
        info.computerName = Text(*file, jobs::key::OWNER_COMPUTER_NAME);
        return 0;
    }
    // Empty when no slot holds the vault or the global configuration cannot
    // be read: the job is listed all the same.
    info.computerName = zoze::vault_slots::ComputerNameOf(info.vaultComputerId, agentInfo);
    if (code == Plugins::PLUGIN_VOLUMEIMAGE)
    {
        const std::string pair =
            VolumeImageConfigPairListItems::to_str(VolumeImageConfigPairListItems::ENABLE_SQL_SERVER_AWARENESS);
        jobs::EnableApplicationAwarenessHelper(info.customInfo, pair, Flag(*file, jobs::key::SQL_AWARENESS), info.soap);
    }
    return 0;
}

int agentdata__JobConfig::load(bool withSchedule, bool withPasswords)
{
    std::string jobName = name;
    if (jobName.empty())
        jobName = jobs::NameFromJobId(jobId);
    if (!validJobName(jobName))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, jobName));
    // The name constructor loads before any environment can be given.
    if (!agentInfo)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, jobName));
    // A job file an older version named in the code page is found by the
    // name the job list gives it.
    const std::string path = agentInfo->jobConfigFile(agentInfo->jobFileName(jobName));
    std::unique_ptr<VTaskData> file;
    try
    {
        file.reset(agentInfo->loadConfigFromFile(path));
    }
    catch (const zoze::VAZurarException &e)
    {
        // A missing file is one that cannot be opened.
        if (e.code != -Status::JOB_DOES_NOT_EXIST)
            throw;
    }
    if (!file)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, path));
    // A job whose creation has not been registered (or never will be) is no
    // job yet: its id and what a save of it would do are not known.
    if (jobs::Unregistered(*file) && !jobs::CreationUnderWay::Here(path))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_DOES_NOT_EXIST, jobName));
    return jobs::LoadJobFrom(*this, *file, jobName, withSchedule, withPasswords);
}

int jobs::LoadJobFrom(agentdata__JobConfig &job, VTaskData &file, const std::string &jobName, bool withSchedule,
                      bool withPasswords)
try
{
    int result = 0;
    struct soap *const ctx = job.soap;
    zoze::AgentInfo *const agentInfo = job.*Pointer(JobAgentInfo{});

    // Identity from the summary.
    agentdata__JobInfo info;
    info.soap_default(ctx);
    agentdata__JobConfig::loadJobInfo(jobName, info, &file, agentInfo);
    job.name = info.name;
    job.description = info.description;
    job.typeValue = info.typeValue;
    job.type = info.type;
    job.nativeJob = info.nativeJob;
    job.computerName = info.computerName;
    job.local.vaultComputerId = info.vaultComputerId;
    job.vaultComputerId = job.nativeJob ? info.vaultComputerId : Text(file, key::VAULT_COMPUTER_ID);
    // Both ids come from the file: only a null GUID, which gives the summary
    // no id, fails here.
    if (job.jobId.empty())
        job.jobId = info.jobId;
    else if (agentdata__JobConfig::makeId(jobName, Text(file, key::JOB_GUID)) != info.jobId)
        throw QVTRACE_THROW(
            zoze::VAZurarException(-Status::JOB_ID_MISMATCH, std::vector<std::string>{job.jobId, info.jobId}));

    job.*Pointer(JobConfigSignature{}) = qvccl::Signature::of(file);
    job.local.buildVersion = file.GetVersionText();
    job.local.jobGuid = Text(file, key::JOB_GUID);
    job.local.vaultGuid = Text(file, key::VAULT_GUID);
    job.processing.disablePrescan = !Flag(file, key::PRESCAN);

    // The job's own settings, its name encoding among them.
    jobs::LoadFileKeys(file, job, withPasswords);
    const NameEncodingType::values encoding = job.processing.nameEncodingValue;

    // The main source and its selection lists. Everything that can refuse
    // the file (an EXCH list without item, text that does not convert) comes
    // before any source is added.
    DataSourceType::values mainType = zoze::DataSources::code2value(Plugins::string2code(Text(file, key::PLUGIN)));
    agentdata__JobSource mainSource = NewSource(ctx, mainType);
    std::vector<std::string> includes, excludes;
    std::vector<std::pair<std::string, std::string>> sourcePairs;
    switch (mainType)
    {
    case DataSourceType::VAULT:
    case DataSourceType::EXCHANGE_VSS:
    case DataSourceType::EXCHANGE_2010:
    case DataSourceType::VOLUMEIMAGE:
        includes = jobs::ReadItemList(file, key::INCLUDES, true);
        excludes = jobs::ReadItemList(file, key::EXCLUDES, true);
        break;
    case DataSourceType::EXCH:
        jobs::LoadExchItems(file, mainSource, includes);
        break;
    case DataSourceType::EXCHMAPI:
    {
        jobs::LoadExchMapiItems(file, mainSource, includes, excludes);
        int32_t number = 0;
        job.processing.disablePrescan = file.GetNumeric(key::EXCHMAPI_PRESCAN, &number) > 0;
        break;
    }
    case DataSourceType::ORACLE:
    {
        int32_t days = 180;
        if (file.GetNumeric(key::ORACLE_DAYS_TO_KEEP, &days) <= 0)
            days = 180;
        sourcePairs = {{"DeleteOracleArchiveLogs", zoze::ToString()(Flag(file, key::ORACLE_DELETE_LOGS))},
                       {"NumberOfDaysToKeepArchivedOracleLogs", std::to_string(days)}};
        break;
    }
    case DataSourceType::VSPHERE:
    {
        includes = jobs::ReadItemList(file, key::INCLUDES, true);
        excludes = jobs::ReadItemList(file, key::EXCLUDES, true);
        std::string option;
        job.EnableVsphereApplicationAwareness(file.GetString(key::VSPHERE_VSS_SYNC, &option) > 0 &&
                                              IsVssSyncOption(option));
        job.verifyBackupEnabled = Flag(file, key::VERIFY_BACKUP);
        break;
    }
    default:
        if (mainType == DataSourceType::UNKNOWN)
        {
            // A file job.
            includes = jobs::ReadItemList(file, key::INCLUDES, true);
            excludes = jobs::ReadItemList(file, key::EXCLUDES, true);
            mainType = Flag(file, key::NFS_JOB) ? DataSourceType::NFS_FILE : DataSourceType::LOCAL_FILE;
            mainSource.dataSourceValue = mainType;
            mainSource.dataSource = DataSourceType::to_str(mainType);
        }
        break;
    }
    if (!sourcePairs.empty())
        jobs::AddPairs(job.customInfo, sourcePairs, ctx);

    job.ransomwareDetectionParameters.ransomware_detection_enabled = Flag(file, key::RANSOMWARE_DETECTION);
    QVTRACE(csl::tZOZE, "Ransomware detection %s",
            job.ransomwareDetectionParameters.ransomware_detection_enabled ? "enabled" : "disabled");

    // Whole sources stand in the include list as markers.
    std::vector<DataSourceType::values> markerSources;
    for (const auto &[marker, markerType] :
         {std::pair{&OBJ_RSM_INCLUDE, DataSourceType::RSM}, std::pair{&OBJ_EVENTLOG_INCLUDE, DataSourceType::EVENT_LOGS},
          std::pair{&OBJ_TS_INCLUDE, DataSourceType::TERMINAL_SERVICES}})
    {
        const auto found = std::remove(includes.begin(), includes.end(), *marker);
        if (found == includes.end())
            continue;
        includes.erase(found, includes.end());
        markerSources.push_back(markerType);
    }
    ToJobItems(file, includes, Escaped(mainType), encoding);
    ToJobItems(file, excludes, Escaped(mainType), encoding);

    // Sources the object held before stay in front: the load appends.
    for (const DataSourceType::values type : markerSources)
        job.sources.push_back(NewSource(ctx, type));
    if (Flag(file, key::BMR))
        job.sources.push_back(NewSource(ctx, DataSourceType::BMR));
    else if (Flag(file, key::SYSTEM_STATE))
        job.sources.push_back(NewSource(ctx, DataSourceType::SYSTEM_STATE));

    if (mainType == DataSourceType::ORACLE)
    {
        agentdata__ObjectSpec &container = mainSource.topLevelContainer;
        container.name = Text(file, key::ORACLE_DATABASE);
        container.displayName = container.name;
        container.localize = false;
        container.typeValue = ObjectType::ORACLE_DATABASE;
        container.type = ObjectType::to_str(ObjectType::ORACLE_DATABASE);
    }
    // Appended before its selectors are added, so that they are not copied.
    job.sources.push_back(mainSource);
    agentdata__JobSource &added = job.sources.back();
    added.addIncludes(includes);
    added.addExcludes(excludes);
    if (const auto helper = zoze::PluginHelperFactory().Create(zoze::JobTypeManager::convert(job.typeValue)))
        helper->UpdateJobSource(&added);

    for (agentdata__JobSource &source : job.sources)
    {
        readPasswords(&file, source, withPasswords);
        jobs::readParameters(&file, source, encoding);
    }

    // The job's own retry settings.
    const csl::SchedulerSettings &settings = *csl::SchedulerSettings::instance();
    unsigned number = 0;
    std::string retries, delay;
    if (settings.ReadSettingFromJobFile(csl::SchedulerSettings::kNumberOfRetries, &file, &number))
        retries = std::to_string(number);
    if (settings.ReadSettingFromJobFile(csl::SchedulerSettings::kDelayBeforeRetry, &file, &number))
        delay = std::to_string(number);
    if (!job.LoadJobRetrySettings(retries, delay))
    {
        I18NMessage::Message::LogMsg(kRetrySettingsNotRead, msg_mod2str(kModule), I18NMessage::SEVERITY_WARNING,
                                     I18NMessage::Parameter(job.jobId));
        result = Status::CANNOT_LOAD_RETRY_SETTINGS;
    }

    if (withSchedule)
    {
        result = job.loadSchedule();
        job.scheduleLoadedValue = result < 0 ? JobScheduleLoadResults::FAILED : JobScheduleLoadResults::LOADED;
    }
    else
    {
        job.scheduleLoadedValue = JobScheduleLoadResults::NOT_LOADED;
    }
    job.scheduleLoaded = JobScheduleLoadResults::to_str(job.scheduleLoadedValue);

    std::string backupThreads, restoreThreads;
    if (file.GetString(key::BACKUP_THREAD_MODEL, &backupThreads) <= 0)
        backupThreads = "Default";
    if (file.GetString(key::RESTORE_THREAD_MODEL, &restoreThreads) <= 0)
        restoreThreads = "Default";
    const zoze::ToString text;
    jobs::AddPairs(job.customInfo,
                   {{"EnableBandwidthThrottling", text(Flag(file, key::BANDWIDTH_THROTTLING, true))},
                    {"BackupThreadModel", backupThreads},
                    {"RestoreThreadModel", restoreThreads},
                    {"SupportLegacyCompression", text(Flag(file, key::LEGACY_COMPRESSION))}},
                   ctx);
    return result;
}
catch (const std::exception &e)
{
    // Whatever a job file holds ends in the agent's exception.
    QVTRACE(csl::tZOZE, "Job file %s does not load: %s", file.GetFileName().c_str(), e.what());
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, file.GetFileName()));
}
