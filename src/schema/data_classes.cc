// Hand-written half of the data classes: the default constructors, whose
// values are the defaults of objects that code creates (objects that a reader
// creates are reset by soap_default afterwards), the destructors that run
// first in their classes' virtual tables, and the hooks that keep every typed
// twin in step with its wire text: set renders the typed value as text before
// a write, get parses the text after a read (unknown text gives the type's
// unknown value). Hooks that do more than that are marked where they differ;
// those that exchange state kept beside the wire (signatures, slots, agent
// information) are with their subsystem's accessors in config_members.cc,
// job_members.cc and event_members.cc.
#include "dataH.h"
#include "agentbase/convert.h"
#include "agentbase/status.h"
#include "platform/trace/trace.h"


// Every default constructor in this file starts with soap null. A context is attached only by a
// constructor that takes one and calls soap_default, or by whatever reads the object.
// localizeField and localizeValue are value-initialized.
agentdata__Pair::agentdata__Pair()
    : localizeField(),
      localizeValue(),
      soap(nullptr)
{}

// foolDotNet is value-initialized. Nothing else in the list needs a starting value.
agentdata__PairList::agentdata__PairList()
    : foolDotNet(),
      soap(nullptr)
{}

// Both typed values start at their unknown values. A set on a freshly built object therefore
// writes the unknown text for each field, not an empty string.
agentdata__CustomObject::agentdata__CustomObject()
    : objectIdValue(CustomObjectTypes::unknown_value),
      binaryFormatValue(CustomObjectBinaryFormats::unknown_value),
      soap(nullptr)
{}

// The two fields convert independently, so an unknown objectIdValue still leaves binaryFormat
// rendered from its own value. The hook has no failure path: it always returns 0, which lets the
// write go on.
int agentdata__CustomObject::set(struct soap *)
{
    objectId = CustomObjectTypes::to_str(objectIdValue);
    binaryFormat = CustomObjectBinaryFormats::to_str(binaryFormatValue);
    return 0;
}

// Each text parses on its own and the hook still returns 0. An unrecognized objectId or
// binaryFormat therefore does not fail the read; it only leaves that typed field at its unknown
// value.
int agentdata__CustomObject::get(struct soap *)
{
    objectIdValue = CustomObjectTypes::to_value(objectId);
    binaryFormatValue = CustomObjectBinaryFormats::to_value(binaryFormat);
    return 0;
}

agentdata__NamedListArray::agentdata__NamedListArray()
    : soap(nullptr)
{}

// The default version is 9.4.1.1020. The soap-context constructor below passes these same four
// numbers explicitly, so changing the default means changing both places.
agentdata__Version::agentdata__Version()
    : Major(9),
      Minor(4),
      Patch(1),
      Build(1020),
      soap(nullptr)
{}

agentdata__Version::agentdata__Version(unsigned long major, unsigned long minor, unsigned long patch,
                                       unsigned long build)
    : agentdata__Version()
{
    Major = major;
    Minor = minor;
    Patch = patch;
    Build = build;
}

// This constructor hands the default numbers to the five-argument form rather than relying on the
// default constructor. That form resets the object with soap_default before assigning, so the
// numbers must be supplied after the reset to survive.
agentdata__Version::agentdata__Version(struct soap *ctx) : agentdata__Version(ctx, 9, 4, 1, 1020) {}

agentdata__Version::agentdata__Version(struct soap *ctx, unsigned long major, unsigned long minor,
                                       unsigned long patch, unsigned long build)
    : agentdata__Version()
{
    // The reset runs before the four assignments, so the caller's numbers win over whatever
    // soap_default leaves in these fields. Reversing the order would let the reset discard them.
    soap_default(ctx);
    Major = major;
    Minor = minor;
    Patch = patch;
    Build = build;
}

// dateTime starts as the text form of NULL_ISOTIME, and timeZoneName as a readable placeholder.
// This type has no typed twin, so its set and get hooks below change nothing.
agentdata__DateTimeWithTimeZone::agentdata__DateTimeWithTimeZone()
    : dateTime(zoze::to_str(NULL_ISOTIME, false)),
      timeZoneName("timezone not set"),
      isDaylightSaving(),
      soap(nullptr)
{}

// There is no typed value to render. The hook returns 0 only so the write proceeds.
int agentdata__DateTimeWithTimeZone::set(struct soap *)
{
    return 0;
}

int agentdata__DateTimeWithTimeZone::get(struct soap *)
{
    return 0;
}

// typeValue starts at the enumeration's zero value rather than its unknown value. A freshly built
// object and one read from unrecognized text can therefore hold different typeValues.
agentdata__resetAgentCertificatePinsParameters::agentdata__resetAgentCertificatePinsParameters()
    : typeValue(static_cast<CertificatePinningResetType::values>(0)),
      soap(nullptr)
{}

int agentdata__resetAgentCertificatePinsParameters::set(struct soap *)
{
    type = CertificatePinningResetType::to_str(typeValue);
    return 0;
}

int agentdata__resetAgentCertificatePinsParameters::get(struct soap *)
{
    typeValue = CertificatePinningResetType::to_value(type);
    return 0;
}

// This type and KitSignature both map through SignatureAlgorithm, so the same algorithm text gives
// the same typed value in either one.
agentdata__CertificateThumbprint::agentdata__CertificateThumbprint()
    : certificateAlgorithmValue(SignatureAlgorithm::unknown_value),
      soap(nullptr)
{}

int agentdata__CertificateThumbprint::set(struct soap *)
{
    certificateAlgorithm = SignatureAlgorithm::to_str(certificateAlgorithmValue);
    return 0;
}

int agentdata__CertificateThumbprint::get(struct soap *)
{
    certificateAlgorithmValue = SignatureAlgorithm::to_value(certificateAlgorithm);
    return 0;
}

agentdata__KitSignature::agentdata__KitSignature()
    : algorithmValue(SignatureAlgorithm::unknown_value),
      soap(nullptr)
{}

int agentdata__KitSignature::set(struct soap *)
{
    algorithm = SignatureAlgorithm::to_str(algorithmValue);
    return 0;
}

int agentdata__KitSignature::get(struct soap *)
{
    algorithmValue = SignatureAlgorithm::to_value(algorithm);
    return 0;
}

// Neither hook has anything to synchronize; both return 0 so reading and writing go on unchanged.
agentdata__UpdateAgentCertificateRequest::agentdata__UpdateAgentCertificateRequest()
    : soap(nullptr)
{}

int agentdata__UpdateAgentCertificateRequest::set(struct soap *)
{
    return 0;
}

int agentdata__UpdateAgentCertificateRequest::get(struct soap *)
{
    return 0;
}

// autoUpgrade is value-initialized. The hooks below are no-ops that return 0.
agentdata__AutoUpgradeSettings::agentdata__AutoUpgradeSettings()
    : autoUpgrade(),
      soap(nullptr)
{}

int agentdata__AutoUpgradeSettings::set(struct soap *)
{
    return 0;
}

int agentdata__AutoUpgradeSettings::get(struct soap *)
{
    return 0;
}

// Port 8021 is both the constructor default and the fallback the hooks apply to a zero port, so
// the two must stay equal. Both mode fields start at DirectConsoleMode's unknown value.
agentdata__DirectConsoleConnection::agentdata__DirectConsoleConnection()
    : port(8021),
      listenerModeValue(DirectConsoleMode::unknown_value),
      notifyModeValue(DirectConsoleMode::unknown_value),
      soap(nullptr)
{}

// listenerMode and notifyMode share one enumeration, so the same text means the same mode in
// either field.
int agentdata__DirectConsoleConnection::set(struct soap *)
{
    listenerMode = DirectConsoleMode::to_str(listenerModeValue);
    notifyMode = DirectConsoleMode::to_str(notifyModeValue);
    // A connection never leaves a write or a read without a port.
    if (port == 0)
        port = 8021;
    return 0;
}

// On a read, a zero port is replaced after the modes are parsed. For example, a document carrying
// port 0 yields port 8021, while port 9000 is kept as is.
int agentdata__DirectConsoleConnection::get(struct soap *)
{
    listenerModeValue = DirectConsoleMode::to_value(listenerMode);
    notifyModeValue = DirectConsoleMode::to_value(notifyMode);
    if (port == 0)
        port = 8021;
    return 0;
}

// port starts at zero and certificateChanged is value-initialized. connectionModeValue starts at
// AMPConnectionMode's zero value rather than its unknown value, so a fresh object and one read
// from unrecognized text can differ.
agentdata__AMPServer::agentdata__AMPServer()
    : port(),
      connectionModeValue(static_cast<AMPConnectionMode::values>(0)),
      certificateChanged(),
      soap(nullptr)
{}

int agentdata__AMPServer::set(struct soap *)
{
    connectionMode = AMPConnectionMode::to_str(connectionModeValue);
    return 0;
}

int agentdata__AMPServer::get(struct soap *)
{
    connectionModeValue = AMPConnectionMode::to_value(connectionMode);
    return 0;
}

// The granular-restore flag and both sizes start value-initialized. No hooks for this type appear
// in this file.
agentdata__vCenterVirtualMachine::agentdata__vCenterVirtualMachine()
    : isGranularRestoreSupported(),
      usedSizeMB(),
      allottedSizeMB(),
      soap(nullptr)
{}

// Both space figures and isOnline start value-initialized until a read or the caller fills them.
// The hooks below are no-ops.
agentdata__vCenterDatastore::agentdata__vCenterDatastore()
    : availableSpaceInMegaBytes(),
      capacityInMegaBytes(),
      isOnline(),
      soap(nullptr)
{}

int agentdata__vCenterDatastore::set(struct soap *)
{
    return 0;
}

int agentdata__vCenterDatastore::get(struct soap *)
{
    return 0;
}

// availableForRestores is value-initialized. This type has no hooks here.
agentdata__vCenterCluster::agentdata__vCenterCluster()
    : availableForRestores(),
      soap(nullptr)
{}

// This type has no typed twins; set and get only return 0 so serialization proceeds.
int agentdata__VirtualMachinvEzedoTaskInfo::set(struct soap *)
{
    return 0;
}

int agentdata__VirtualMachinvEzedoTaskInfo::get(struct soap *)
{
    return 0;
}

// Each of the three strings is copied in; every other member is default-constructed. soap stays
// null, so the object is not tied to any context until something resets or reads it.
agentdata__VirtualMachinvEzedoTaskInfo::agentdata__VirtualMachinvEzedoTaskInfo(const std::string &jobName,
                                                                             const std::string &jobId,
                                                                             const std::string &computerId)
    : jobName(jobName), jobId(jobId), computerId(computerId), soap(nullptr)
{
}

// Only soap needs a starting value here. Both hooks below are no-ops that return 0.
agentdata__DiduVirtualMachineSafesetInfo::agentdata__DiduVirtualMachineSafesetInfo()
    : soap(nullptr)
{}

int agentdata__DiduVirtualMachineSafesetInfo::set(struct soap *)
{
    return 0;
}

int agentdata__DiduVirtualMachineSafesetInfo::get(struct soap *)
{
    return 0;
}

// Only soap needs a starting value. Both hooks below simply return 0.
agentdata__VirtualMachineSafesetInfo::agentdata__VirtualMachineSafesetInfo()
    : soap(nullptr)
{}

int agentdata__VirtualMachineSafesetInfo::set(struct soap *)
{
    return 0;
}

int agentdata__VirtualMachineSafesetInfo::get(struct soap *)
{
    return 0;
}

// This type uses RVMRMigrationOperationType, an enumeration separate from the one the vSphere
// variant below uses. Their operation texts are therefore mapped independently.
agentdata__RVMRMigrateOperationParameters::agentdata__RVMRMigrateOperationParameters()
    : operationValue(RVMRMigrationOperationType::unknown_value),
      soap(nullptr)
{}

int agentdata__RVMRMigrateOperationParameters::set(struct soap *)
{
    operation = RVMRMigrationOperationType::to_str(operationValue);
    return 0;
}

int agentdata__RVMRMigrateOperationParameters::get(struct soap *)
{
    operationValue = RVMRMigrationOperationType::to_value(operation);
    return 0;
}

agentdata__vSphereRVMRMigrateOperationParameters::agentdata__vSphereRVMRMigrateOperationParameters()
    : operationValue(vSphereRVMRMigrationOperationType::unknown_value),
      soap(nullptr)
{}

int agentdata__vSphereRVMRMigrateOperationParameters::set(struct soap *)
{
    operation = vSphereRVMRMigrationOperationType::to_str(operationValue);
    return 0;
}

int agentdata__vSphereRVMRMigrateOperationParameters::get(struct soap *)
{
    operationValue = vSphereRVMRMigrationOperationType::to_value(operation);
    return 0;
}

// logLevelValue starts at FATAL while logInfoValue starts unknown. The three notification defaults
// 3, 5 and 12 equal NotificationConfiguration's retryAttempts, retryWait and refresh defaults, so
// keep them in step. agentInfo and the three environment members are value-initialized.
agentdata__VAZurarConfiguration::agentdata__VAZurarConfiguration()
    : useAMPConsole(),
      useDirectConsole(),
      consoleCertificateChanged(),
      logInfoValue(LogInfoType::unknown_value),
      logLevelValue(LogInfoLevel::FATAL),
      defaultNotificationRetryAttempts(3),
      defaultNotificationRetryWait(5),
      defaultNotificationRefresh(12),
      soap(nullptr),
      agentInfo(),
      environment1(),
      environment2(),
      environment3()
{}

// Unlike NotificationConfiguration, this type starts both retry fields at zero rather than 3 and
// 5.
agentdata__AMPReconnection::agentdata__AMPReconnection()
    : retryAttempts(),
      retryWait(),
      soap(nullptr)
{}

// maximumJobCount starts at zero while maximumVaultCount starts at 10. modeValue starts at
// AgentManagementModes' unknown value.
agentdata__ManagementConfiguration::agentdata__ManagementConfiguration()
    : modeValue(AgentManagementModes::unknown_value),
      maximumJobCount(),
      maximumVaultCount(10),
      soap(nullptr)
{}

int agentdata__ManagementConfiguration::set(struct soap *)
{
    mode = AgentManagementModes::to_str(modeValue);
    return 0;
}

int agentdata__ManagementConfiguration::get(struct soap *)
{
    modeValue = AgentManagementModes::to_value(mode);
    return 0;
}

// The retry and refresh numbers here match the notification defaults in VAZurarConfiguration.
// callTypeValue starts unknown, so a fresh object writes the unknown call-type text.
agentdata__NotificationConfiguration::agentdata__NotificationConfiguration()
    : callTypeValue(NotificationCallType::unknown_value),
      retryAttempts(3),
      retryWait(5),
      refresh(12),
      soap(nullptr)
{}

int agentdata__NotificationConfiguration::set(struct soap *)
{
    callType = NotificationCallType::to_str(callTypeValue);
    return 0;
}

int agentdata__NotificationConfiguration::get(struct soap *)
{
    callTypeValue = NotificationCallType::to_value(callType);
    return 0;
}

// All three typed fields start unknown, and port starts at 25.
agentdata__MailServerSettings::agentdata__MailServerSettings()
    : typeValue(MailServerType::unknown_value),
      connectionModeValue(MailConnectionMode::unknown_value),
      authenticationMethodValue(MailAuthenticationMethod::unknown_value),
      port(25),
      soap(nullptr)
{}

// Each of the three texts is rendered from its own value. One unknown enumeration does not affect
// the others, and the hook always returns 0.
int agentdata__MailServerSettings::set(struct soap *)
{
    type = MailServerType::to_str(typeValue);
    connectionMode = MailConnectionMode::to_str(connectionModeValue);
    authenticationMethod = MailAuthenticationMethod::to_str(authenticationMethodValue);
    return 0;
}

int agentdata__MailServerSettings::get(struct soap *)
{
    typeValue = MailServerType::to_value(type);
    connectionModeValue = MailConnectionMode::to_value(connectionMode);
    authenticationMethodValue = MailAuthenticationMethod::to_value(authenticationMethod);
    return 0;
}

// The constructors form a chain: default, then context, then status, then reasons. Each step adds
// one assignment to the step before it, so a caller gets the same reset however many arguments it
// passes.
agentdata__AgentOnlineStatus::agentdata__AgentOnlineStatus()
    : statusValue(AgentOnlineStatus::unknown_value),
      soap(nullptr)
{}

agentdata__AgentOnlineStatus::agentdata__AgentOnlineStatus(struct soap *ctx)
    : agentdata__AgentOnlineStatus()
{
    // soap_default runs after the default member initializers, so its reset and context binding
    // take precedence over them.
    soap_default(ctx);
}

agentdata__AgentOnlineStatus::agentdata__AgentOnlineStatus(struct soap *ctx, AgentOnlineStatus::values status)
    : agentdata__AgentOnlineStatus(ctx)
{
    // statusValue is assigned only after the context constructor's soap_default has run. Whatever
    // that reset does therefore cannot override it.
    statusValue = status;
}

agentdata__AgentOnlineStatus::agentdata__AgentOnlineStatus(struct soap *ctx, AgentOnlineStatus::values status,
                                                         const std::vector<std::string> *reasons)
    : agentdata__AgentOnlineStatus(ctx, status)
{
    // A null pointer leaves reasons as the reset left it. Otherwise the vector is copied element
    // by element, so the caller keeps its own vector and may change or free it afterwards.
    if (reasons)
        this->reasons = *reasons;
}

int agentdata__AgentOnlineStatus::set(struct soap *)
{
    status = AgentOnlineStatus::to_str(statusValue);
    return 0;
}

int agentdata__AgentOnlineStatus::get(struct soap *)
{
    statusValue = AgentOnlineStatus::to_value(status);
    return 0;
}

// Only soap needs a starting value for this type.
agentdata__LiveFeatures::agentdata__LiveFeatures()
    : soap(nullptr)
{}

// encryptionEnabled starts true, while forceTls and passwordChanged start value-initialized.
// vaultSlot starts at -1 rather than zero, and agentInfo is value-initialized.
agentdata__VaultSettings::agentdata__VaultSettings()
    : passwordChanged(),
      tcpBufferSize(),
      retryDelay(),
      retryPeriod(),
      encryptionEnabled(true),
      forceTls(),
      soap(nullptr),
      agentInfo(),
      vaultSlot(-1)
{}

// Both typed fields start unknown and passwordChanged is value-initialized. The hooks below map
// each field independently.
agentdata__Credentials::agentdata__Credentials()
    : methodValue(CredentialMethod::unknown_value),
      consumerValue(CredentialConsumer::unknown_value),
      passwordChanged(),
      soap(nullptr)
{}

int agentdata__Credentials::set(struct soap *)
{
    method = CredentialMethod::to_str(methodValue);
    consumer = CredentialConsumer::to_str(consumerValue);
    return 0;
}

int agentdata__Credentials::get(struct soap *)
{
    methodValue = CredentialMethod::to_value(method);
    consumerValue = CredentialConsumer::to_value(consumer);
    return 0;
}

// statusValue starts at NodeStatus' unknown value.
agentdata__Node::agentdata__Node()
    : statusValue(NodeStatus::unknown_value),
      soap(nullptr)
{}

int agentdata__Node::set(struct soap *)
{
    status = NodeStatus::to_str(statusValue);
    return 0;
}

int agentdata__Node::get(struct soap *)
{
    statusValue = NodeStatus::to_value(status);
    return 0;
}

// This type has no typed twins; its hooks only return 0.
agentdata__NodeCredentials::agentdata__NodeCredentials()
    : soap(nullptr)
{}

int agentdata__NodeCredentials::set(struct soap *)
{
    return 0;
}

int agentdata__NodeCredentials::get(struct soap *)
{
    return 0;
}

// nativeJob starts true, as in JobInfo. scheduleLoadedValue starts at NOT_LOADED rather than an
// unknown value, and the filter and verify flags are value-initialized.
agentdata__JobConfig::agentdata__JobConfig()
    : typeValue(JobTypeName::unknown_value),
      nativeJob(true),
      allCommonFilters(),
      scheduleLoadedValue(JobScheduleLoadResults::NOT_LOADED),
      verifyBackupEnabled(),
      soap(nullptr),
      agentInfo()
{}

// All six tape flags start value-initialized. This type has no hooks here.
agentdata__JobTapeSettings::agentdata__JobTapeSettings()
    : operatorAssisted(),
      ignoreLabel(),
      initializeTape(),
      unloadAfterCompletion(),
      useEOD(),
      useNewTape(),
      soap(nullptr)
{}

// methodValue starts at EncryptionType's unknown value, and passwordChanged is value-initialized.
agentdata__JobEncryption::agentdata__JobEncryption()
    : methodValue(EncryptionType::unknown_value),
      passwordChanged(),
      soap(nullptr)
{}

int agentdata__JobEncryption::set(struct soap *)
{
    method = EncryptionType::to_str(methodValue);
    return 0;
}

int agentdata__JobEncryption::get(struct soap *)
{
    methodValue = EncryptionType::to_value(method);
    return 0;
}

// createLog starts true, while level and format both start unknown. purgeExpiredOnly and
// maxLogCopies are value-initialized.
agentdata__JobLogSettings::agentdata__JobLogSettings()
    : createLog(true),
      levelValue(JobLogLevel::unknown_value),
      formatValue(JobLogFormat::unknown_value),
      purgeExpiredOnly(),
      maxLogCopies(),
      soap(nullptr)
{}

int agentdata__JobLogSettings::set(struct soap *)
{
    level = JobLogLevel::to_str(levelValue);
    format = JobLogFormat::to_str(formatValue);
    return 0;
}

int agentdata__JobLogSettings::get(struct soap *)
{
    levelValue = JobLogLevel::to_value(level);
    formatValue = JobLogFormat::to_value(format);
    return 0;
}

// nameEncodingValue starts at UTF8 while compressionLevelValue starts unknown. A write from a
// fresh object therefore carries UTF8 text for the encoding and unknown text for the compression.
agentdata__JobProcessing::agentdata__JobProcessing()
    : compressionLevelValue(CompressionLevelType::unknown_value),
      nameEncodingValue(NameEncodingType::UTF8),
      deltaBlockSize(),
      deferAfter(),
      deltaProcessing(),
      quickFileScan(),
      backupOpenFiles(),
      createLocalCatalog(),
      disablePrescan(),
      soap(nullptr)
{}

// The body is empty; the members' own destructors still run after it, in reverse order of
// declaration.
agentdata__JobProcessing::~agentdata__JobProcessing()
{
}

int agentdata__JobProcessing::set(struct soap *)
{
    compressionLevel = CompressionLevelType::to_str(compressionLevelValue);
    nameEncoding = NameEncodingType::to_str(nameEncodingValue);
    return 0;
}

int agentdata__JobProcessing::get(struct soap *)
{
    compressionLevelValue = CompressionLevelType::to_value(compressionLevel);
    nameEncodingValue = NameEncodingType::to_value(nameEncoding);
    return 0;
}

agentdata__JobSource::agentdata__JobSource()
    : dataSourceValue(DataSourceType::unknown_value),
      soap(nullptr)
{}

// clear() runs before any member destructor, so it still sees every member intact.
agentdata__JobSource::~agentdata__JobSource()
{
    clear();
}

// Only dataSource is synchronized by these hooks. The hook returns 0 whatever dataSourceValue
// holds.
int agentdata__JobSource::set(struct soap *)
{
    dataSource = DataSourceType::to_str(dataSourceValue);
    return 0;
}

int agentdata__JobSource::get(struct soap *)
{
    dataSourceValue = DataSourceType::to_value(dataSource);
    return 0;
}

// returnTypeValue starts at ALL rather than an unknown value, and recursive is value-initialized.
agentdata__ObjectSelector::agentdata__ObjectSelector()
    : returnTypeValue(ObjectReturnType::ALL),
      recursive(),
      soap(nullptr)
{}

int agentdata__ObjectSelector::set(struct soap *)
{
    returnType = ObjectReturnType::to_str(returnTypeValue);
    return 0;
}

int agentdata__ObjectSelector::get(struct soap *)
{
    returnTypeValue = ObjectReturnType::to_value(returnType);
    return 0;
}

// localize is value-initialized, and typeValue starts at ObjectType's unknown value.
agentdata__ObjectSpec::agentdata__ObjectSpec()
    : localize(),
      typeValue(ObjectType::unknown_value),
      soap(nullptr)
{}

int agentdata__ObjectSpec::set(struct soap *)
{
    type = ObjectType::to_str(typeValue);
    return 0;
}

int agentdata__ObjectSpec::get(struct soap *)
{
    typeValue = ObjectType::to_value(type);
    return 0;
}

// nativeJob starts true, as in JobConfig. typeValue shares the JobTypeName mapping used by
// JobType, JobConfig and JobEvent.
agentdata__JobInfo::agentdata__JobInfo()
    : typeValue(JobTypeName::unknown_value),
      nativeJob(true),
      soap(nullptr)
{}

int agentdata__JobInfo::set(struct soap *)
{
    type = JobTypeName::to_str(typeValue);
    return 0;
}

int agentdata__JobInfo::get(struct soap *)
{
    typeValue = JobTypeName::to_value(type);
    return 0;
}

// nameValue maps through JobTypeName, the same enumeration JobInfo's typeValue uses, so one
// job-type text means the same thing in both.
agentdata__JobType::agentdata__JobType()
    : nameValue(JobTypeName::unknown_value),
      soap(nullptr)
{}

int agentdata__JobType::set(struct soap *)
{
    name = JobTypeName::to_str(nameValue);
    return 0;
}

int agentdata__JobType::get(struct soap *)
{
    nameValue = JobTypeName::to_value(name);
    return 0;
}

// The three capability flags start value-initialized. nameValue uses DataSourceType, like
// JobSource and SafesetEntryInfo.
agentdata__DataSource::agentdata__DataSource()
    : nameValue(DataSourceType::unknown_value),
      configured(),
      browseable(),
      searchable(),
      soap(nullptr)
{}

int agentdata__DataSource::set(struct soap *)
{
    name = DataSourceType::to_str(nameValue);
    return 0;
}

int agentdata__DataSource::get(struct soap *)
{
    nameValue = DataSourceType::to_value(name);
    return 0;
}

// display starts true, while required and readOnly start value-initialized. backupKey, restoreKey
// and jobKey are value-initialized, and the hooks below touch only typeValue.
agentdata__Field::agentdata__Field()
    : typeValue(FieldValueType::unknown_value),
      required(),
      readOnly(),
      display(true),
      soap(nullptr),
      backupKey(),
      restoreKey(),
      jobKey()
{}

int agentdata__Field::set(struct soap *)
{
    type = FieldValueType::to_str(typeValue);
    return 0;
}

int agentdata__Field::get(struct soap *)
{
    typeValue = FieldValueType::to_value(type);
    return 0;
}

// There is nothing to synchronize; both hooks return 0.
agentdata__clearJobsRansomwareDetectionsParameters::agentdata__clearJobsRansomwareDetectionsParameters()
    : soap(nullptr)
{}

int agentdata__clearJobsRansomwareDetectionsParameters::set(struct soap *)
{
    return 0;
}

int agentdata__clearJobsRansomwareDetectionsParameters::get(struct soap *)
{
    return 0;
}

// timeBetweenTriggersInMinutes starts at -1 rather than zero. jobTypeValue and agentInfo are set
// here, but the hooks below touch only operation.
agentdata__ScheduleEntry::agentdata__ScheduleEntry()
    : operationValue(ScheduleOperationType::unknown_value),
      legacy(),
      timeBetweenTriggersInMinutes(-1),
      enabled(),
      soap(nullptr),
      agentInfo(),
      jobTypeValue(JobTypeName::unknown_value)
{}

int agentdata__ScheduleEntry::set(struct soap *)
{
    operation = ScheduleOperationType::to_str(operationValue);
    return 0;
}

int agentdata__ScheduleEntry::get(struct soap *)
{
    operationValue = ScheduleOperationType::to_value(operation);
    return 0;
}

// hour and minute start at zero and lastDayOfMonth is value-initialized. As in ScheduleEntry, the
// hooks touch only the cycle type, not jobTypeValue.
agentdata__ScheduleCycle::agentdata__ScheduleCycle()
    : typeValue(ScheduleCycleType::unknown_value),
      hour(),
      minute(),
      lastDayOfMonth(),
      soap(nullptr),
      agentInfo(),
      jobTypeValue(JobTypeName::unknown_value)
{}

int agentdata__ScheduleCycle::set(struct soap *)
{
    type = ScheduleCycleType::to_str(typeValue);
    return 0;
}

int agentdata__ScheduleCycle::get(struct soap *)
{
    typeValue = ScheduleCycleType::to_value(type);
    return 0;
}

// Two typed fields, compression level and backup type, start unknown. The hooks below keep both of
// them in step with their text, and leave jobTypeValue as it is.
agentdata__ScheduleOptions::agentdata__ScheduleOptions()
    : deferAfter(),
      deltaProcessing(),
      quickFileScan(),
      compressionLevelValue(CompressionLevelType::unknown_value),
      backupTypeValue(BackupType::unknown_value),
      deleteDataSourceLogs(),
      soap(nullptr),
      agentInfo(),
      jobTypeValue(JobTypeName::unknown_value)
{}

int agentdata__ScheduleOptions::set(struct soap *)
{
    compressionLevel = CompressionLevelType::to_str(compressionLevelValue);
    backupType = BackupType::to_str(backupTypeValue);
    return 0;
}

int agentdata__ScheduleOptions::get(struct soap *)
{
    compressionLevelValue = CompressionLevelType::to_value(compressionLevel);
    backupTypeValue = BackupType::to_value(backupType);
    return 0;
}

// resultValue starts at JobStatusResults' zero value, while typeValue starts unknown. The time,
// size and counts are value-initialized.
agentdata__JobStatus::agentdata__JobStatus()
    : typeValue(JobStatusType::unknown_value),
      resultValue(static_cast<JobStatusResults::values>(0)),
      dateTimeTime(),
      originalSize(),
      errors(),
      warnings(),
      soap(nullptr),
      agentInfo()
{}

// Only soap needs a starting value here.
agentdata__Dataset::agentdata__Dataset()
    : soap(nullptr)
{}

// Every flag and counter in the summary starts value-initialized.
agentdata__DatasetSummary::agentdata__DatasetSummary()
    : localizeName(),
      version(),
      lastUpdatedTime(),
      deleted(),
      readonly(),
      visible(),
      userDefined(),
      dirty(),
      soap(nullptr)
{}

// selectionModeValue starts at DatasetSelectionMode's unknown value.
agentdata__DatasetSelections::agentdata__DatasetSelections()
    : selectionModeValue(DatasetSelectionMode::unknown_value),
      soap(nullptr)
{}

// typeValue starts at DIRECTORY, not unknown. folderMacro is a typed value even though its name
// lacks the Value suffix, and it starts unknown.
agentdata__DatasetFolder::agentdata__DatasetFolder()
    : typeValue(ObjectType::DIRECTORY),
      folderMacro(FolderMacros::unknown_value),
      soap(nullptr)
{}

// For example, a folder whose typeValue is FOLDER_MACRO writes the macro type text and replaces
// location with the macro's name. A directory's location is written as the caller gave it.
int agentdata__DatasetFolder::set(struct soap *)
{
    type = ObjectType::to_str(typeValue);
    // A macro folder's location is the macro's name.
    if (typeValue == ObjectType::FOLDER_MACRO)
        location = FolderMacros::to_str(folderMacro);
    return 0;
}

int agentdata__DatasetFolder::get(struct soap *)
{
    // An absent type keeps the folder a directory.
    if (!type.empty())
        typeValue = ObjectType::to_value(type);
    // location is parsed into folderMacro only for macro folders. For any other type, folderMacro
    // keeps the value it had before the read.
    if (typeValue == ObjectType::FOLDER_MACRO)
        folderMacro = FolderMacros::to_value(location);
    return 0;
}

agentdata__DatasetSummaryFolders::agentdata__DatasetSummaryFolders()
    : soap(nullptr)
{}

// The context form resets and binds the object through soap_default after the default
// initializers.
agentdata__DatasetSummaryFolders::agentdata__DatasetSummaryFolders(struct soap *ctx)
    : agentdata__DatasetSummaryFolders()
{
    soap_default(ctx);
}

// pageSize starts at 50, the same page size the two log browse types use. page, search and
// sortDescending are value-initialized, and loadTypeValue starts unknown.
agentdata__ObjectBrowseInfo::agentdata__ObjectBrowseInfo()
    : search(),
      loadTypeValue(BrowseLoadType::unknown_value),
      page(),
      pageSize(50),
      sortDescending(),
      soap(nullptr)
{}

int agentdata__ObjectBrowseInfo::get(struct soap *)
{
    loadTypeValue = BrowseLoadType::to_value(loadType);
    return 0;
}

// Both typed fields start unknown, and safesetId and size are value-initialized.
agentdata__SafesetEntryInfo::agentdata__SafesetEntryInfo()
    : safesetId(),
      dataSourceValue(DataSourceType::unknown_value),
      size(),
      typeValue(ObjectType::unknown_value),
      soap(nullptr)
{}

// dataSource and type are rendered independently. An unknown value in one does not change the
// other's text.
int agentdata__SafesetEntryInfo::set(struct soap *)
{
    dataSource = DataSourceType::to_str(dataSourceValue);
    type = ObjectType::to_str(typeValue);
    return 0;
}

int agentdata__SafesetEntryInfo::get(struct soap *)
{
    dataSourceValue = DataSourceType::to_value(dataSource);
    typeValue = ObjectType::to_value(type);
    return 0;
}

// size and both flags are value-initialized, and typeValue starts at ObjectType's unknown value.
agentdata__ObjectEntryInfo::agentdata__ObjectEntryInfo()
    : size(),
      typeValue(ObjectType::unknown_value),
      browseable(),
      selectable(),
      soap(nullptr)
{}

int agentdata__ObjectEntryInfo::set(struct soap *)
{
    type = ObjectType::to_str(typeValue);
    return 0;
}

int agentdata__ObjectEntryInfo::get(struct soap *)
{
    typeValue = ObjectType::to_value(type);
    return 0;
}

// more and pageNumber start value-initialized. The hooks below are no-ops.
agentdata__BrowsePosition::agentdata__BrowsePosition()
    : more(),
      pageNumber(),
      soap(nullptr)
{}

int agentdata__BrowsePosition::set(struct soap *)
{
    return 0;
}

int agentdata__BrowsePosition::get(struct soap *)
{
    return 0;
}

// All counts, sizes and flags start value-initialized. The backup type, media type and status
// start at their unknown values.
agentdata__SafesetInfo::agentdata__SafesetInfo()
    : safesetId(),
      copiesNearline(),
      copiesOnline(),
      daysNearline(),
      daysOffline(),
      daysOnline(),
      compressed(),
      encrypted(),
      backupTypeValue(BackupType::unknown_value),
      mediaTypeValue(SafesetMediaType::unknown_value),
      statusValue(SafesetStatusType::unknown_value),
      compressedSize(),
      deltaSize(),
      originalSize(),
      hasCatalog(),
      soap(nullptr)
{}

// The three texts are rendered independently, and the hook returns 0 even when all three are
// unknown.
int agentdata__SafesetInfo::set(struct soap *)
{
    backupType = BackupType::to_str(backupTypeValue);
    mediaType = SafesetMediaType::to_str(mediaTypeValue);
    status = SafesetStatusType::to_str(statusValue);
    return 0;
}

int agentdata__SafesetInfo::get(struct soap *)
{
    backupTypeValue = BackupType::to_value(backupType);
    mediaTypeValue = SafesetMediaType::to_value(mediaType);
    statusValue = SafesetStatusType::to_value(status);
    return 0;
}

// searchFlag starts at 1, while the date-range flag is value-initialized.
agentdata__catalogSearchRequest::agentdata__catalogSearchRequest()
    : searchFlag(1),
      searchAllSafesetsWithinDatesRange(),
      soap(nullptr)
{}

int agentdata__catalogSearchRequest::set(struct soap *)
{
    return 0;
}

int agentdata__catalogSearchRequest::get(struct soap *)
{
    return 0;
}

agentdata__RestoreCatalogInfo::agentdata__RestoreCatalogInfo()
    : soap(nullptr)
{}

int agentdata__RestoreCatalogInfo::set(struct soap *)
{
    return 0;
}

int agentdata__RestoreCatalogInfo::get(struct soap *)
{
    return 0;
}

// localizeName is value-initialized. The hooks below are no-ops.
agentdata__DataSourceLiveObject::agentdata__DataSourceLiveObject()
    : localizeName(),
      soap(nullptr)
{}

int agentdata__DataSourceLiveObject::set(struct soap *)
{
    return 0;
}

int agentdata__DataSourceLiveObject::get(struct soap *)
{
    return 0;
}

// selectable starts true, while hidden and size are value-initialized. type is a plain member with
// no typed twin, so it has no hooks.
agentdata__BrowseLiveObject::agentdata__BrowseLiveObject()
    : type(),
      hidden(),
      selectable(true),
      size(),
      soap(nullptr)
{}

// typeValue starts at DeviceType's unknown value.
agentdata__DeviceInfo::agentdata__DeviceInfo()
    : typeValue(DeviceType::unknown_value),
      soap(nullptr)
{}

// Passing an empty description lets the four-argument constructor apply its cluster-disk default.
agentdata__DeviceInfo::agentdata__DeviceInfo(struct soap *ctx, const std::string &name, DeviceType::values type)
    : agentdata__DeviceInfo(ctx, name, type, std::string())
{
}

agentdata__DeviceInfo::agentdata__DeviceInfo(struct soap *ctx, const std::string &name, DeviceType::values type,
                                           const std::string &description)
    : agentdata__DeviceInfo()
{
    // The reset comes first, so the assignments after it are not overwritten by soap_default.
    soap_default(ctx);
    this->name = name;
    typeValue = type;
    // A caller's description always wins. With an empty description, a CLUSTER_DISK gets "cluster
    // shared drive", and any other type keeps whatever the reset left. For example, a cluster disk
    // with an empty description reads "cluster shared drive", but the same disk built with
    // "quorum" keeps "quorum".
    if (!description.empty())
        this->description = description;
    else if (type == DeviceType::CLUSTER_DISK)
        this->description = "cluster shared drive";
}

int agentdata__DeviceInfo::set(struct soap *)
{
    type = DeviceType::to_str(typeValue);
    return 0;
}

int agentdata__DeviceInfo::get(struct soap *)
{
    typeValue = DeviceType::to_value(type);
    return 0;
}

// typeValue starts at VolumeType's zero value rather than its unknown value, and the flag and
// sizes are value-initialized.
agentdata__Volume::agentdata__Volume()
    : isLocal(),
      capacityInBytes(),
      availableSpaceInBytes(),
      typeValue(static_cast<VolumeType::values>(0)),
      soap(nullptr)
{}

int agentdata__Volume::set(struct soap *)
{
    type = VolumeType::to_str(typeValue);
    return 0;
}

int agentdata__Volume::get(struct soap *)
{
    typeValue = VolumeType::to_value(type);
    return 0;
}

// The CSV flag and both sizes start value-initialized. The hooks below are no-ops.
agentdata__Drive::agentdata__Drive()
    : isCSV(),
      capacityInBytes(),
      availableSpaceInBytes(),
      soap(nullptr)
{}

int agentdata__Drive::set(struct soap *)
{
    return 0;
}

int agentdata__Drive::get(struct soap *)
{
    return 0;
}

// Process and CompositeProcess share the same defaults and the same ProcessCommandType mapping.
agentdata__Process::agentdata__Process()
    : processId(),
      commandValue(ProcessCommandType::unknown_value),
      registered(),
      soap(nullptr)
{}

int agentdata__Process::set(struct soap *)
{
    command = ProcessCommandType::to_str(commandValue);
    return 0;
}

int agentdata__Process::get(struct soap *)
{
    commandValue = ProcessCommandType::to_value(command);
    return 0;
}

agentdata__CompositeProcess::agentdata__CompositeProcess()
    : processId(),
      commandValue(ProcessCommandType::unknown_value),
      registered(),
      soap(nullptr)
{}

int agentdata__CompositeProcess::set(struct soap *)
{
    command = ProcessCommandType::to_str(commandValue);
    return 0;
}

int agentdata__CompositeProcess::get(struct soap *)
{
    commandValue = ProcessCommandType::to_value(command);
    return 0;
}

// The object status and process status start unknown. All counters, sizes and alive are
// value-initialized.
agentdata__Progress::agentdata__Progress()
    : objectStatusValue(ProgressObjectStatus::unknown_value),
      totalObjects(),
      objectSize(),
      objectProgress(),
      totalBytes(),
      safesetBytes(),
      totalSelectionBytes(),
      alive(),
      statusValue(ProcessStatusType::unknown_value),
      soap(nullptr)
{}

// The two status texts come from two different enumerations, ProgressObjectStatus and
// ProcessStatusType. They are rendered independently.
int agentdata__Progress::set(struct soap *)
{
    objectStatus = ProgressObjectStatus::to_str(objectStatusValue);
    status = ProcessStatusType::to_str(statusValue);
    return 0;
}

int agentdata__Progress::get(struct soap *)
{
    objectStatusValue = ProgressObjectStatus::to_value(objectStatus);
    statusValue = ProcessStatusType::to_value(status);
    return 0;
}

// operationValue starts at JobOperationTypes' unknown value, and scan is value-initialized.
agentdata__StartProcessParameters::agentdata__StartProcessParameters()
    : operationValue(JobOperationTypes::unknown_value),
      scan(),
      soap(nullptr)
{}

int agentdata__StartProcessParameters::set(struct soap *)
{
    operation = JobOperationTypes::to_str(operationValue);
    return 0;
}

int agentdata__StartProcessParameters::get(struct soap *)
{
    operationValue = JobOperationTypes::to_value(operation);
    return 0;
}

// dataset is value-initialized.
agentdata__ScanParameters::agentdata__ScanParameters()
    : dataset(),
      soap(nullptr)
{}

// requestId is value-initialized, and the three single typed fields start unknown. The choice and
// option lists start empty.
agentdata__OperatorAction::agentdata__OperatorAction()
    : requestId(),
      severityValue(OperatorActionSeverity::unknown_value),
      messageTypeValue(OperatorActionMessages::unknown_value),
      defaultChoiceValue(OperatorActionChoices::unknown_value),
      soap(nullptr)
{}

int agentdata__OperatorAction::set(struct soap *)
{
    severity = OperatorActionSeverity::to_str(severityValue);
    messageType = OperatorActionMessages::to_str(messageTypeValue);
    // Each write rebuilds the whole choices and options text lists from the typed lists rather
    // than appending to them.
    choices = OperatorActionChoices::to_string_vector(choiceValues);
    defaultChoice = OperatorActionChoices::to_str(defaultChoiceValue);
    options = OperatorActionOptions::to_string_vector(optionValues);
    return 0;
}

int agentdata__OperatorAction::get(struct soap *)
{
    severityValue = OperatorActionSeverity::to_value(severity);
    messageTypeValue = OperatorActionMessages::to_value(messageType);
    // Each read rebuilds both typed lists from the text lists, replacing any earlier contents.
    choiceValues = OperatorActionChoices::to_vector(choices);
    defaultChoiceValue = OperatorActionChoices::to_value(defaultChoice);
    optionValues = OperatorActionOptions::to_vector(options);
    return 0;
}

// processing and disablePrescan are value-initialized. The destructor below has an empty body.
agentdata__BackupOptions::agentdata__BackupOptions()
    : processing(),
      disablePrescan(),
      soap(nullptr)
{}

agentdata__BackupOptions::~agentdata__BackupOptions()
{
}

// existingFileActionValue starts at UNSET rather than an unknown value, so a fresh object writes
// the UNSET text.
agentdata__RestoreOptions::agentdata__RestoreOptions()
    : safesetId(),
      disablePrescan(),
      logSettings(),
      existingFileActionValue(RestoreCollisionAction::UNSET),
      soap(nullptr)
{}

int agentdata__RestoreOptions::set(struct soap *)
{
    existingFileAction = RestoreCollisionAction::to_str(existingFileActionValue);
    return 0;
}

int agentdata__RestoreOptions::get(struct soap *)
{
    existingFileActionValue = RestoreCollisionAction::to_value(existingFileAction);
    return 0;
}

agentdata__startJobsRestoreRequest::agentdata__startJobsRestoreRequest()
    : soap(nullptr)
{}

agentdata__jobRestoreEntry::agentdata__jobRestoreEntry()
    : soap(nullptr)
{}

// safesetId and processId start value-initialized.
agentdata__jobRestoreResult::agentdata__jobRestoreResult()
    : safesetId(),
      processId(),
      soap(nullptr)
{}

agentdata__NewVirtualServer::agentdata__NewVirtualServer()
    : soap(nullptr)
{}

// statusValue starts at VirtualServerStatus' unknown value.
agentdata__VirtualServerInfo::agentdata__VirtualServerInfo()
    : statusValue(VirtualServerStatus::unknown_value),
      soap(nullptr)
{}

int agentdata__VirtualServerInfo::set(struct soap *)
{
    status = VirtualServerStatus::to_str(statusValue);
    return 0;
}

int agentdata__VirtualServerInfo::get(struct soap *)
{
    statusValue = VirtualServerStatus::to_value(status);
    return 0;
}

// vssSyncOptionValue starts at HyperVVSSSyncType's unknown value.
agentdata__HyperVAppAwareSettings::agentdata__HyperVAppAwareSettings()
    : vssSyncOptionValue(HyperVVSSSyncType::unknown_value),
      soap(nullptr)
{}

int agentdata__HyperVAppAwareSettings::set(struct soap *)
{
    vssSyncOptionValue = HyperVVSSSyncType::to_value(vss_sync_option);
    return 0;
}

int agentdata__HyperVAppAwareSettings::get(struct soap *)
{
    vssSyncOptionValue = HyperVVSSSyncType::to_value(vss_sync_option);
    return 0;
}

agentdata__HyperVPerVMAppAwareSettings::agentdata__HyperVPerVMAppAwareSettings()
    : soap(nullptr)
{}

int agentdata__HyperVPerVMAppAwareSettings::set(struct soap *)
{
    return 0;
}

int agentdata__HyperVPerVMAppAwareSettings::get(struct soap *)
{
    return 0;
}

// This type and the per-VM vCenter type both start vssSyncOptionValue at vCenterVSSSyncType's
// unknown value.
agentdata__vCenterVMsAppAwareSettings::agentdata__vCenterVMsAppAwareSettings()
    : vssSyncOptionValue(vCenterVSSSyncType::unknown_value),
      soap(nullptr)
{}

int agentdata__vCenterVMsAppAwareSettings::set(struct soap *)
{
    return 0;
}

int agentdata__vCenterVMsAppAwareSettings::get(struct soap *)
{
    return 0;
}

agentdata__vCenterPerVMAppAwareSettings::agentdata__vCenterPerVMAppAwareSettings()
    : vssSyncOptionValue(vCenterVSSSyncType::unknown_value),
      soap(nullptr)
{}

int agentdata__vCenterPerVMAppAwareSettings::set(struct soap *)
{
    vssSyncOptionValue = vCenterVSSSyncType::to_value(vss_sync_option);
    return 0;
}

int agentdata__vCenterPerVMAppAwareSettings::get(struct soap *)
{
    vssSyncOptionValue = vCenterVSSSyncType::to_value(vss_sync_option);
    return 0;
}

// inventoryObjectTypeValue starts unknown, and the granular-restore flag and sizes are
// value-initialized.
agentdata__vCenterObject::agentdata__vCenterObject()
    : inventoryObjectTypeValue(vCenterObjectType::unknown_value),
      isGranularRestoreSupported(),
      usedSizeMB(),
      allottedSizeMB(),
      soap(nullptr)
{}

int agentdata__vCenterObject::set(struct soap *)
{
    inventoryObjectType = vCenterObjectType::to_str(inventoryObjectTypeValue);
    return 0;
}

int agentdata__vCenterObject::get(struct soap *)
{
    inventoryObjectTypeValue = vCenterObjectType::to_value(inventoryObjectType);
    return 0;
}

// connectionStateValue starts unknown, and the three flags are value-initialized.
agentdata__vCenterHost::agentdata__vCenterHost()
    : availableForRestores(),
      connectionStateValue(vCenterHostConnectionState::unknown_value),
      isClustered(),
      inMaintenanceMode(),
      soap(nullptr)
{}

int agentdata__vCenterHost::set(struct soap *)
{
    connectionState = vCenterHostConnectionState::to_str(connectionStateValue);
    return 0;
}

int agentdata__vCenterHost::get(struct soap *)
{
    connectionStateValue = vCenterHostConnectionState::to_value(connectionState);
    return 0;
}

// availabilityValue starts at OFFLINE rather than an unknown value, so a fresh object writes the
// offline text.
agentdata__VirtualMachineGuestInformation::agentdata__VirtualMachineGuestInformation()
    : availabilityValue(VirtualMachineState::OFFLINE),
      soap(nullptr)
{}

int agentdata__VirtualMachineGuestInformation::set(struct soap *)
{
    availability = VirtualMachineState::to_str(availabilityValue);
    return 0;
}

int agentdata__VirtualMachineGuestInformation::get(struct soap *)
{
    availabilityValue = VirtualMachineState::to_value(availability);
    return 0;
}

// Only soap needs a starting value. Both hooks below return 0.
agentdata__RestorableVirtualMachine::agentdata__RestorableVirtualMachine()
    : soap(nullptr)
{}

int agentdata__RestorableVirtualMachine::set(struct soap *)
{
    return 0;
}

int agentdata__RestorableVirtualMachine::get(struct soap *)
{
    return 0;
}

// size is value-initialized. The hooks below are no-ops.
agentdata__VirtualMachine::agentdata__VirtualMachine()
    : size(),
      soap(nullptr)
{}

int agentdata__VirtualMachine::set(struct soap *)
{
    return 0;
}

int agentdata__VirtualMachine::get(struct soap *)
{
    return 0;
}

// osTypeValue starts unknown, and the cluster flag and OS version numbers are value-initialized.
agentdata__Environment::agentdata__Environment()
    : isCluster(),
      osTypeValue(OperatingSystemType::unknown_value),
      osMajorVersion(),
      osMinorVersion(),
      soap(nullptr)
{}

int agentdata__Environment::set(struct soap *)
{
    osType = OperatingSystemType::to_str(osTypeValue);
    return 0;
}

int agentdata__Environment::get(struct soap *)
{
    osTypeValue = OperatingSystemType::to_value(osType);
    return 0;
}

agentdata__EnvironmentRegistration::agentdata__EnvironmentRegistration()
    : soap(nullptr)
{}

// The agent version parts 9, 4 and 1 match the major, minor and patch of Version's default
// 9.4.1.1020. osTypeValue and typeValue start unknown.
agentdata__SystemInfo::agentdata__SystemInfo()
    : runningAsSystem(),
      osTypeValue(OperatingSystemType::unknown_value),
      osMajorVersion(),
      osMinorVersion(),
      agentMajorVersion(9),
      agentMinorVersion(4),
      agentPatchVersion(1),
      pid(),
      typeValue(AgentType::unknown_value),
      soap(nullptr)
{}

// The OS type and agent type texts are rendered from two separate enumerations.
int agentdata__SystemInfo::set(struct soap *)
{
    osType = OperatingSystemType::to_str(osTypeValue);
    type = AgentType::to_str(typeValue);
    return 0;
}

int agentdata__SystemInfo::get(struct soap *)
{
    osTypeValue = OperatingSystemType::to_value(osType);
    typeValue = AgentType::to_value(type);
    return 0;
}

// eventValue starts unknown, and timestampTime is value-initialized.
agentdata__AgentActivityEvent::agentdata__AgentActivityEvent()
    : eventValue(AgentActivityEvents::unknown_value),
      timestampTime(),
      soap(nullptr)
{}

// The status text and the status value both start from UNKNOWN, so they already agree before any
// set. streamingMode starts at the same number as JobEvent's.
agentdata__AutoUpgradeEvent::agentdata__AutoUpgradeEvent()
    : autoEventUpgradeStatus(AutoUpgradeStatusResults::to_str(AutoUpgradeStatusResults::UNKNOWN)),
      autoEventUpgradeStatusValue(AutoUpgradeStatusResults::UNKNOWN),
      agentId("UndefinedAgentId"),
      brandName("UndefinedBrandName"),
      oldVersion("0.0.0"),
      newVersion("0.0.0"),
      soap(nullptr),
      streamingMode(0x22000)
{}

int agentdata__AutoUpgradeEvent::set(struct soap *)
{
    autoEventUpgradeStatus = AutoUpgradeStatusResults::to_str(autoEventUpgradeStatusValue);
    return 0;
}

int agentdata__AutoUpgradeEvent::get(struct soap *)
{
    autoEventUpgradeStatusValue = AutoUpgradeStatusResults::to_value(autoEventUpgradeStatus);
    return 0;
}

// This type has no typed twins; both hooks return 0.
int agentdata__CheckForAutoUpgradeRequest::set(struct soap *)
{
    return 0;
}

int agentdata__CheckForAutoUpgradeRequest::get(struct soap *)
{
    return 0;
}

// actionValue starts unknown, and size is value-initialized.
agentdata__UpdateSummary::agentdata__UpdateSummary()
    : actionValue(UpdateActionType::unknown_value),
      size(),
      soap(nullptr)
{}

int agentdata__UpdateSummary::set(struct soap *)
{
    action = UpdateActionType::to_str(actionValue);
    return 0;
}

int agentdata__UpdateSummary::get(struct soap *)
{
    actionValue = UpdateActionType::to_value(action);
    return 0;
}

// customerLocationId is value-initialized.
agentdata__VaultComputer::agentdata__VaultComputer()
    : customerLocationId(),
      soap(nullptr)
{}

agentdata__MAPIVerifyOptions::agentdata__MAPIVerifyOptions()
    : verifyTypeValue(MAPIVerifyType::unknown_value),
      soap(nullptr)
{}

int agentdata__MAPIVerifyOptions::set(struct soap *)
{
    verifyType = MAPIVerifyType::to_str(verifyTypeValue);
    return 0;
}

int agentdata__MAPIVerifyOptions::get(struct soap *)
{
    verifyTypeValue = MAPIVerifyType::to_value(verifyType);
    return 0;
}

// status starts at zero. defaultMagnitude starts at 1, so a status built in code outside the
// common codes is written as -1 or 1.
agentdata__Result::agentdata__Result()
    : status(),
      soap(nullptr),
      defaultMagnitude(1)
{}

// A status outside the common codes travels as the default magnitude with
// its sign. A message-argument count that does not fit the status is only
// traced: the result is written as it is.
int agentdata__Result::set(struct soap *)
{
    // For example, an uncommon status of -57 is written as -1 and 57 as 1 with the default
    // magnitude. A zero status matches neither branch and stays zero.
    if (!Status::isCommon(status))
    {
        if (status < 0)
            status = -defaultMagnitude;
        else if (status > 0)
            status = defaultMagnitude;
    }
    // The expected count is computed after the status is normalized, so it checks the arguments
    // against the status actually written.
    const int expected = Status::argument_count(status);
    // IsOn is tested first, so when tracing is off the count comparison and message building are
    // skipped entirely.
    if (csl::QVTrace::IsOn(csl::tZOZE) && messageParams.size() != static_cast<size_t>(expected))
    {
        try
        {
            csl::QVTrace::Write(csl::tZOZE, "***** Invalid exception arguments " +
                                                csl::TraceValue("Status::to_str(status)", Status::to_str(status)) +
                                                csl::TraceValue("status", status) + ". Have " +
                                                csl::TraceValue("messageParams.size()", messageParams.size()) +
                                                "args, and should have " +
                                                csl::TraceValue("Status::argument_count(status)", expected));
        }
        catch (...)
        {
            // A diagnostic must not stop the write.
        }
    }
    return 0;
}

int agentdata__Result::get(struct soap *)
{
    // After a read, defaultMagnitude is zero. If the same object is later written with an uncommon
    // status, set replaces that status with 0. For example, a read status of 77 that is not common
    // would be written back as 0.
    defaultMagnitude = 0;
    return 0;
}

// localizeField and localizeValues are value-initialized.
agentdata__NamedList::agentdata__NamedList()
    : localizeField(),
      localizeValues(),
      soap(nullptr)
{}

// number is value-initialized. Both hooks below return 0.
agentdata__LogLine::agentdata__LogLine()
    : number(),
      soap(nullptr)
{}

int agentdata__LogLine::set(struct soap *)
{
    return 0;
}

int agentdata__LogLine::get(struct soap *)
{
    return 0;
}

// estimate, current and more start value-initialized. The hooks below are no-ops.
agentdata__LogPage::agentdata__LogPage()
    : estimate(),
      current(),
      more(),
      soap(nullptr)
{}

int agentdata__LogPage::set(struct soap *)
{
    return 0;
}

int agentdata__LogPage::get(struct soap *)
{
    return 0;
}

// pageSize starts at 50, as in ObjectBrowseInfo. filterLevelValue is set from a plain 3, and the
// hooks below never touch it; they sync only the load type.
agentdata__LogBrowseInfo::agentdata__LogBrowseInfo()
    : loadTypeValue(BrowseLoadType::unknown_value),
      pageSize(50),
      page(),
      filterLevelValue(3),
      soap(nullptr)
{}

int agentdata__LogBrowseInfo::set(struct soap *)
{
    loadType = BrowseLoadType::to_str(loadTypeValue);
    return 0;
}

int agentdata__LogBrowseInfo::get(struct soap *)
{
    loadTypeValue = BrowseLoadType::to_value(loadType);
    return 0;
}

// Both typed fields start at their enumeration's zero value rather than an unknown value. The
// paging counters are value-initialized.
agentdata__FilteredLogPage::agentdata__FilteredLogPage()
    : formatValue(static_cast<LogFormatType::values>(0)),
      filterValue(static_cast<LogFilterType::values>(0)),
      estimate(),
      current(),
      more(),
      soap(nullptr)
{}

int agentdata__FilteredLogPage::set(struct soap *)
{
    format = LogFormatType::to_str(formatValue);
    filter = LogFilterType::to_str(filterValue);
    return 0;
}

int agentdata__FilteredLogPage::get(struct soap *)
{
    formatValue = LogFormatType::to_value(format);
    filterValue = LogFilterType::to_value(filter);
    return 0;
}

// loadTypeValue starts unknown, but typeValue starts at LogFilterType's zero value. pageSize is
// 50, and page, before and after are value-initialized.
agentdata__FilteredLogBrowseInfo::agentdata__FilteredLogBrowseInfo()
    : loadTypeValue(BrowseLoadType::unknown_value),
      pageSize(50),
      page(),
      typeValue(static_cast<LogFilterType::values>(0)),
      before(),
      after(),
      soap(nullptr)
{}

int agentdata__FilteredLogBrowseInfo::set(struct soap *)
{
    loadType = BrowseLoadType::to_str(loadTypeValue);
    type = LogFilterType::to_str(typeValue);
    return 0;
}

int agentdata__FilteredLogBrowseInfo::get(struct soap *)
{
    loadTypeValue = BrowseLoadType::to_value(loadType);
    typeValue = LogFilterType::to_value(type);
    return 0;
}

// formatValue starts at LogFormatType's zero value, and filterable is value-initialized.
agentdata__ExtendedLogFileInfo::agentdata__ExtendedLogFileInfo()
    : formatValue(static_cast<LogFormatType::values>(0)),
      filterable(),
      soap(nullptr)
{}

int agentdata__ExtendedLogFileInfo::set(struct soap *)
{
    format = LogFormatType::to_str(formatValue);
    return 0;
}

int agentdata__ExtendedLogFileInfo::get(struct soap *)
{
    formatValue = LogFormatType::to_value(format);
    return 0;
}

agentdata__FileInfo::agentdata__FileInfo()
    : size(),
      soap(nullptr)
{}

// Both times are value-initialized, and typeValue starts at DateFilterType's unknown value.
agentdata__DateFilter::agentdata__DateFilter()
    : fromTime(),
      toTime(),
      typeValue(DateFilterType::unknown_value),
      soap(nullptr)
{}

// servicePriority, verifyBackupEnabled and agentInfo start value-initialized.
agentdata__AgentConfiguration::agentdata__AgentConfiguration()
    : servicePriority(),
      verifyBackupEnabled(),
      soap(nullptr),
      agentInfo()
{}

// The online and archive retention numbers all start value-initialized.
agentdata__RetentionSettings::agentdata__RetentionSettings()
    : onlineDays(),
      onlineCopies(),
      archiveDays(),
      soap(nullptr)
{}

agentdata__PluginSettings::agentdata__PluginSettings()
    : retryTimeout(),
      soap(nullptr)
{}

agentdata__NotificationSettings::agentdata__NotificationSettings()
    : mailOnSuccess(),
      mailOnFailure(),
      soap(nullptr)
{}

// The timeout, cache size and wait period start value-initialized. Both typed fields start
// unknown.
agentdata__FileLockManagerSettings::agentdata__FileLockManagerSettings()
    : activityTimeout(),
      cacheSize(),
      quiescentWaitPeriod(),
      cacheFileLocationValue(FileLockManagerCacheLocation::unknown_value),
      abortOptionsValue(FileLockManagerAbortAction::unknown_value),
      soap(nullptr)
{}

int agentdata__FileLockManagerSettings::set(struct soap *)
{
    cacheFileLocation = FileLockManagerCacheLocation::to_str(cacheFileLocationValue);
    abortOptions = FileLockManagerAbortAction::to_str(abortOptionsValue);
    return 0;
}

int agentdata__FileLockManagerSettings::get(struct soap *)
{
    cacheFileLocationValue = FileLockManagerCacheLocation::to_value(cacheFileLocation);
    abortOptionsValue = FileLockManagerAbortAction::to_value(abortOptions);
    return 0;
}

// Every behavior flag and the network detection interval start value-initialized.
agentdata__AgentBehaviorSettings::agentdata__AgentBehaviorSettings()
    : restartMissedJobs(),
      promptRestartMissedJobs(),
      restartFailedJobs(),
      promptRestartFailedJobs(),
      promptForBackupOnShutdown(),
      preventShutdown(),
      promptPreventShutdown(),
      preventSleep(),
      useBackupController(),
      networkDetectionInterval(),
      soap(nullptr)
{}

// disabled starts true, while maxBandwidth is value-initialized.
agentdata__BandwidthThrottlingSettings::agentdata__BandwidthThrottlingSettings()
    : disabled(true),
      maxBandwidth(),
      soap(nullptr)
{}

agentdata__CoordinatorConfiguration::agentdata__CoordinatorConfiguration()
    : soap(nullptr)
{}

int agentdata__CoordinatorConfiguration::set(struct soap *)
{
    return 0;
}

int agentdata__CoordinatorConfiguration::get(struct soap *)
{
    return 0;
}

agentdata__FileLockManager::agentdata__FileLockManager()
    : soap(nullptr)
{}

// Each write rebuilds the whole features text list from featureValues. The read below does the
// reverse, rebuilding featureValues from the text.
int agentdata__FileLockManager::set(struct soap *)
{
    features = FileLockManagerFeature::to_string_vector(featureValues);
    return 0;
}

int agentdata__FileLockManager::get(struct soap *)
{
    featureValues = FileLockManagerFeature::to_vector(features);
    return 0;
}

// The identifiers and log file start as readable placeholders. eventJobStatusValue starts at
// JobStatusResults' zero value, and the other three typed fields start unknown. streamingMode
// matches AutoUpgradeEvent's.
agentdata__JobEvent::agentdata__JobEvent()
    : eventJobStatusValue(static_cast<JobStatusResults::values>(0)),
      agentId("UndefinedAgentId"),
      jobId("UndefinedJobId"),
      operationTypeValue(JobStatusType::unknown_value),
      eventGuid("00000000-0000-0000-0000-000000000000"),
      processId(),
      jobTypeValue(JobTypeName::unknown_value),
      jobTriggerValue(JobTriggerType::unknown_value),
      safesetId(),
      logFile("Undefined log file"),
      originalSize(),
      deltizedBytesProcessed(),
      compressedBytesProcessed(),
      approximateBytesDeferred(),
      errors(),
      warnings(),
      soap(nullptr),
      streamingMode(0x22000)
{
    // The constructor renders the four texts at once, so a new event's text matches its typed
    // values even before any set. These four lines repeat set's body, so any change to one needs
    // the same change to the other.
    eventJobStatus = JobStatusResults::to_str(eventJobStatusValue);
    operationType = JobStatusType::to_str(operationTypeValue);
    jobType = JobTypeName::to_str(jobTypeValue);
    jobTrigger = JobTriggerType::to_str(jobTriggerValue);
}

int agentdata__JobEvent::set(struct soap *)
{
    eventJobStatus = JobStatusResults::to_str(eventJobStatusValue);
    operationType = JobStatusType::to_str(operationTypeValue);
    jobType = JobTypeName::to_str(jobTypeValue);
    jobTrigger = JobTriggerType::to_str(jobTriggerValue);
    return 0;
}

int agentdata__JobEvent::get(struct soap *)
{
    eventJobStatusValue = JobStatusResults::to_value(eventJobStatus);
    operationTypeValue = JobStatusType::to_value(operationType);
    jobTypeValue = JobTypeName::to_value(jobType);
    jobTriggerValue = JobTriggerType::to_value(jobTrigger);
    return 0;
}

agentdata__VCenterObjectList::agentdata__VCenterObjectList()
    : soap(nullptr)
{}

// Each list type below only value-initializes foolDotNet where present and starts with soap null.
// Their elements start empty.
agentdata__AgentActivityEventList::agentdata__AgentActivityEventList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__DatasetSummaryFoldersList::agentdata__DatasetSummaryFoldersList()
    : soap(nullptr)
{}

// As with the folder type, the context form resets and binds the list through soap_default after
// default construction.
agentdata__DatasetSummaryFoldersList::agentdata__DatasetSummaryFoldersList(struct soap *ctx)
    : agentdata__DatasetSummaryFoldersList()
{
    soap_default(ctx);
}

agentdata__DatasetSummaryList::agentdata__DatasetSummaryList()
    : soap(nullptr)
{}

agentdata__MAPIVerifyOptionsList::agentdata__MAPIVerifyOptionsList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__BackupOptionsList::agentdata__BackupOptionsList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__RestoreOptionsList::agentdata__RestoreOptionsList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__SafesetEntryInfoList::agentdata__SafesetEntryInfoList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__VaultComputerList::agentdata__VaultComputerList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__VaultSettingsList::agentdata__VaultSettingsList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__FileInfoList::agentdata__FileInfoList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__ObjectEntryInfoList::agentdata__ObjectEntryInfoList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__DeviceInfoList::agentdata__DeviceInfoList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__ProcessList::agentdata__ProcessList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__FileLockManagerList::agentdata__FileLockManagerList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__JobTypeList::agentdata__JobTypeList()
    : soap(nullptr)
{}

agentdata__JobInfoList::agentdata__JobInfoList()
    : soap(nullptr)
{}

agentdata__DatasetList::agentdata__DatasetList()
    : foolDotNet(),
      soap(nullptr)
{}

agentdata__LogLineList::agentdata__LogLineList()
    : foolDotNet(),
      soap(nullptr)
{}

// soap and agentInfo start value-initialized.
agentdata__ScheduleEntryList::agentdata__ScheduleEntryList()
    : soap(nullptr),
      agentInfo()
{}
