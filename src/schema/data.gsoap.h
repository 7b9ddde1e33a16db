// Interface header of the generated module "data": the classes of the
// agent's data model in the namespace urn:agent-management-data-structures
// (XML prefix agentdata). Input of soapcpp2, not of the C++ compiler: the
// build generates dataStub.h, dataH.h and dataC.cpp from it. C++ code
// includes "dataH.h" (never dataStub.h alone).
//
// This header is the class definition: every hand-written member of a data
// class is declared here, grouped by the subsystem that defines it. Members
// of types the generator does not know (typed twins of enumeration texts)
// are left alone by soap_default and never serialised; private members are
// not serialised but are reset by soap_default.

//gsoap agentdata schema namespace: urn:agent-management-data-structures
//gsoap agentdata schema elementForm: qualified
//gsoap agentdata schema attributeForm: unqualified

#module "data"
#import "type.gsoap.h"
#import "stlvector.h"
#import "stldeque.h"
#include "schema/data_extern.h"

extern class isotime;
extern class zoze::AgentInfo;
extern class zoze::VAZurarException;
extern class VTaskData;
extern class zoze::CertVerifyResults;
extern class csl::EventRecord;
extern class zoze::time_holder;
extern class zoze::owned_object;
extern class qvccl::IntervalSet;
extern class agent_opaque_int;
extern class X509;
extern class EVP_PKEY;

extern class AMPConnectionMode::values;
extern class AgentActivityEvents::values;
extern class AgentManagementModes::values;
extern class AgentOnlineStatus::values;
extern class AgentType::values;
extern class AutoUpgradeStatusResults::values;
extern class BackupType::values;
extern class BrowseLoadType::values;
extern class CertificatePinningResetType::values;
extern class CompressionLevelType::values;
extern class CredentialConsumer::values;
extern class CredentialMethod::values;
extern class CustomObjectBinaryFormats::values;
extern class CustomObjectTypes::values;
extern class DataSourceType::values;
extern class DatasetSelectionMode::values;
extern class DateFilterType::values;
extern class DeviceType::values;
extern class DirectConsoleMode::values;
extern class EncryptionType::values;
extern class FieldScopeType::values;
extern class FieldValueType::values;
extern class FileLockManagerAbortAction::values;
extern class FileLockManagerCacheLocation::values;
extern class FileLockManagerFeature::values;
extern class FolderMacros::values;
extern class HyperVVSSSyncType::values;
extern class JobLogFormat::values;
extern class JobLogLevel::values;
extern class JobOperationTypes::values;
extern class JobScheduleLoadResults::values;
extern class JobStatusResults::values;
extern class JobStatusType::values;
extern class JobTriggerType::values;
extern class JobTypeFeatures::values;
extern class JobTypeName::values;
extern class LogFilterType::values;
extern class LogFormatType::values;
extern class LogInfoLevel::values;
extern class LogInfoType::values;
extern class MAPIVerifyType::values;
extern class MailAuthenticationMethod::values;
extern class MailConnectionMode::values;
extern class MailServerType::values;
extern class NameEncodingType::values;
extern class NodeStatus::values;
extern class NotificationCallType::values;
extern class ObjectReturnType::values;
extern class ObjectType::values;
extern class OperatingSystemType::values;
extern class OperatorActionChoices::values;
extern class OperatorActionMessages::values;
extern class OperatorActionOptions::values;
extern class OperatorActionSeverity::values;
extern class ProcessCommandType::values;
extern class ProcessStatusType::values;
extern class ProgressObjectStatus::values;
extern class RVMRMigrationOperationType::values;
extern class RestoreCollisionAction::values;
extern class SafesetMediaType::values;
extern class SafesetStatusType::values;
extern class ScheduleCycleType::values;
extern class ScheduleOperationType::values;
extern class SignatureAlgorithm::values;
extern class SystemInfoProperties::values;
extern class UpdateActionType::values;
extern class VirtualMachineState::values;
extern class VirtualServerStatus::values;
extern class VolumeType::values;
extern class vCenterHostConnectionState::values;
extern class vCenterObjectType::values;
extern class vCenterVSSSyncType::values;
extern class vSphereRVMRMigrationOperationType::values;

class agentdata__Pair;
class agentdata__PairList;
class agentdata__CustomObject;
class agentdata__NamedListArray;
class agentdata__Version;
class agentdata__DateTimeWithTimeZone;
class agentdata__resetAgentCertificatePinsParameters;
class agentdata__CertificateThumbprint;
class agentdata__KitSignature;
class agentdata__UpdateAgentCertificateRequest;
class agentdata__AutoUpgradeSettings;
class agentdata__DirectConsoleConnection;
class agentdata__AMPServer;
class agentdata__vCenterVirtualMachine;
class agentdata__vCenterDatastore;
class agentdata__vCenterCluster;
class agentdata__VirtualMachinvEzedoTaskInfo;
class agentdata__DiduVirtualMachineSafesetInfo;
class agentdata__VirtualMachineSafesetInfo;
class agentdata__RVMRMigrateOperationParameters;
class agentdata__vSphereRVMRMigrateOperationParameters;
class agentdata__VAZurarConfiguration;
class agentdata__AMPReconnection;
class agentdata__ManagementConfiguration;
class agentdata__NotificationConfiguration;
class agentdata__MailServerSettings;
class agentdata__AgentOnlineStatus;
class agentdata__LiveFeatures;
class agentdata__VaultSettings;
class agentdata__Credentials;
class agentdata__Node;
class agentdata__NodeCredentials;
class agentdata__JobConfig;
class agentdata__JobConfigLocal;
class agentdata__JobTapeSettings;
class agentdata__JobEncryption;
class agentdata__JobLogSettings;
class agentdata__JobProcessing;
class agentdata__JobSource;
class agentdata__ObjectSelector;
class agentdata__ObjectSpec;
class agentdata__JobInfo;
class agentdata__JobType;
class agentdata__DataSource;
class agentdata__Field;
class agentdata__RansomwareDetectionParameters;
class agentdata__clearJobsRansomwareDetectionsParameters;
class agentdata__ScheduleEntry;
class agentdata__ScheduleCycle;
class agentdata__ScheduleOptions;
class agentdata__JobStatus;
class agentdata__Dataset;
class agentdata__DatasetSummary;
class agentdata__DatasetSelections;
class agentdata__DatasetFolder;
class agentdata__DatasetSummaryFolders;
class agentdata__ObjectBrowseInfo;
class agentdata__SafesetEntryInfo;
class agentdata__ObjectEntryInfo;
class agentdata__BrowsePosition;
class agentdata__SafesetInfo;
class agentdata__catalogSearchRequest;
class agentdata__RestoreCatalogInfo;
class agentdata__DataSourceLiveObject;
class agentdata__BrowseLiveObject;
class agentdata__DeviceInfo;
class agentdata__Volume;
class agentdata__Drive;
class agentdata__Process;
class agentdata__CompositeProcess;
class agentdata__Progress;
class agentdata__StartProcessParameters;
class agentdata__ScanParameters;
class agentdata__OperatorAction;
class agentdata__BackupOptions;
class agentdata__RestoreOptions;
class agentdata__startJobsRestoreRequest;
class agentdata__jobRestoreEntry;
class agentdata__jobRestoreResult;
class agentdata__NewVirtualServer;
class agentdata__VirtualServerInfo;
class agentdata__HyperVAppAwareSettings;
class agentdata__HyperVPerVMAppAwareSettings;
class agentdata__vCenterVMsAppAwareSettings;
class agentdata__vCenterPerVMAppAwareSettings;
class agentdata__vCenterObject;
class agentdata__vCenterHost;
class agentdata__VirtualMachineGuestInformation;
class agentdata__RestorableVirtualMachine;
class agentdata__VirtualMachine;
class agentdata__Environment;
class agentdata__EnvironmentRegistration;
class agentdata__SystemInfo;
class agentdata__AgentActivityEvent;
class agentdata__AutoUpgradeEvent;
class agentdata__CheckForAutoUpgradeRequest;
class agentdata__UpdateSummary;
class agentdata__VaultComputer;
class agentdata__MAPIVerifyOptions;
class agentdata__Result;
class agentdata__NamedList;
class agentdata__LogLine;
class agentdata__LogPage;
class agentdata__LogBrowseInfo;
class agentdata__FilteredLogPage;
class agentdata__FilteredLogBrowseInfo;
class agentdata__ExtendedLogFileInfo;
class agentdata__FileInfo;
class agentdata__DateFilter;
class agentdata__Junk;
class agentdata__AgentConfiguration;
class agentdata__AgentConfigurationLocal;
class agentdata__RetentionSettings;
class agentdata__PluginSettings;
class agentdata__NotificationSettings;
class agentdata__FileLockManagerSettings;
class agentdata__AgentBehaviorSettings;
class agentdata__BandwidthThrottlingSettings;
class agentdata__CoordinatorConfiguration;
class agentdata__FileLockManager;
class agentdata__JobEvent;
class agentdata__VCenterObjectList;
class agentdata__AgentActivityEventList;
class agentdata__DatasetSummaryFoldersList;
class agentdata__DatasetSummaryList;
class agentdata__MAPIVerifyOptionsList;
class agentdata__BackupOptionsList;
class agentdata__RestoreOptionsList;
class agentdata__SafesetEntryInfoList;
class agentdata__VaultComputerList;
class agentdata__VaultSettingsList;
class agentdata__FileInfoList;
class agentdata__ObjectEntryInfoList;
class agentdata__DeviceInfoList;
class agentdata__ProcessList;
class agentdata__FileLockManagerList;
class agentdata__JobTypeList;
class agentdata__JobInfoList;
class agentdata__DatasetList;
class agentdata__LogLineList;
class agentdata__ScheduleEntryList;

class agentdata__Pair
{
public:
    xsd__string field;
    xsd__boolean localizeField;
    xsd__string value;
    xsd__boolean localizeValue;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Pair();
    // agent configuration and identity: custom information (custom_info.cc).
    // Copies keep their own context (a copy constructor takes the source's).
    agentdata__Pair(std::string field, std::string value);
    agentdata__Pair(const agentdata__Pair &);
    agentdata__Pair(struct soap *, const agentdata__Pair &);
    agentdata__Pair &operator=(const agentdata__Pair &);
    bool operator==(const agentdata__Pair &) const;
};

class agentdata__PairList
{
public:
    std::vector<agentdata__Pair> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__PairList();
};

class agentdata__CustomObject
{
public:
    @xsd__string objectId 1;
    CustomObjectTypes::values objectIdValue;
    xsd__string xmlObject;
    @xsd__string binaryFormat 0;
    CustomObjectBinaryFormats::values binaryFormatValue;
    xsd__base64Binary binaryObject 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__CustomObject();
    // schema: a copy made in the given context (its bytes in that context)
    agentdata__CustomObject(struct soap *, const agentdata__CustomObject &);
    int set(struct soap *);
    int get(struct soap *);
    // agent configuration and identity: custom information (custom_info.cc).
    // The format constructor without a context shares the blob's bytes: the
    // object must not outlive the blob's context. The one with a context, the
    // copies and operator= copy the bytes into this object's context.
    agentdata__CustomObject(CustomObjectTypes::values type, std::string xml);
    agentdata__CustomObject(struct soap *, CustomObjectTypes::values type, std::string xml);
    agentdata__CustomObject(CustomObjectBinaryFormats::values format, xsd__base64Binary blob);
    agentdata__CustomObject(struct soap *, CustomObjectBinaryFormats::values format, xsd__base64Binary blob);
    agentdata__CustomObject(const agentdata__CustomObject &);
    agentdata__CustomObject &operator=(const agentdata__CustomObject &);
};

class agentdata__NamedList
{
public:
    xsd__string field;
    xsd__boolean localizeField;
    std::vector<xsd__string> values 1;
    xsd__boolean localizeValues;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__NamedList();
    // agent configuration and identity: custom information (custom_info.cc)
    agentdata__NamedList(struct soap *);
    agentdata__NamedList(struct soap *, const std::string &name, bool localizeField);
    agentdata__NamedList(struct soap *, SystemInfoProperties::values property);
    agentdata__NamedList(const agentdata__NamedList &);
    agentdata__NamedList(struct soap *, const agentdata__NamedList &);
    agentdata__NamedList &operator=(const agentdata__NamedList &);
    bool operator==(const std::string &name) const;
    bool operator==(const agentdata__NamedList &) const;
    void push_back(const std::string &value);
};

class agentdata__NamedListArray
{
public:
    std::vector<agentdata__NamedList> entries;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__NamedListArray();
};

class agentdata__Version
{
public:
    xsd__unsignedInt Major;
    xsd__unsignedInt Minor;
    xsd__unsignedInt Patch;
    xsd__unsignedInt Build;
    std::vector<agentdata__Pair> customFields;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Version(xsd__unsignedInt major, xsd__unsignedInt minor, xsd__unsignedInt patch, xsd__unsignedInt build);
    agentdata__Version(struct soap *ctx);
    agentdata__Version(struct soap *ctx, xsd__unsignedInt major, xsd__unsignedInt minor, xsd__unsignedInt patch, xsd__unsignedInt build);
    agentdata__Version();
    // schema: copies (data_copies.cc): the four numbers only; a copy starts
    // without custom fields, an assignment keeps the target's
    agentdata__Version(const agentdata__Version &);
    agentdata__Version(struct soap *, const agentdata__Version &);
    agentdata__Version &operator=(const agentdata__Version &);
};

class agentdata__DateTimeWithTimeZone
{
public:
    xsd__string dateTime;
    xsd__string timeZoneName;
    xsd__boolean isDaylightSaving;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DateTimeWithTimeZone();
    int set(struct soap *);
    int get(struct soap *);
    // job model: the current time, and the time read from the items of an
    // event record (src/jobs)
    void SetToCurrent();
    void FromEventRecord(const csl::EventRecord *record, const std::string &dateKey, const std::string &zoneKey, const std::string &dstKey);
    void FromEventRecord(const csl::EventRecord *record, bool current);
};

class agentdata__resetAgentCertificatePinsParameters
{
public:
    xsd__string type;
    CertificatePinningResetType::values typeValue;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__resetAgentCertificatePinsParameters();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__CertificateThumbprint
{
public:
    xsd__string certificateAlgorithm;
    SignatureAlgorithm::values certificateAlgorithmValue;
    xsd__string thumbprint;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__CertificateThumbprint();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__KitSignature
{
public:
    xsd__string algorithm;
    SignatureAlgorithm::values algorithmValue;
    xsd__string signature;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__KitSignature();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__UpdateAgentCertificateRequest
{
public:
    xsd__base64Binary certificate;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__UpdateAgentCertificateRequest();
    int set(struct soap *);
    int get(struct soap *);
    // agent data: the certificate from an X.509 object
    // (src/agentdata/certificates.cc)
    int Certificate(X509 *cert);
};

class agentdata__AutoUpgradeSettings
{
public:
    xsd__boolean autoUpgrade;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__AutoUpgradeSettings();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__DirectConsoleConnection
{
public:
    xsd__int port;
    xsd__string listenerMode;
    DirectConsoleMode::values listenerModeValue;
    xsd__string notifyEndpoint;
    xsd__string notifyMode;
    DirectConsoleMode::values notifyModeValue;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DirectConsoleConnection();
    int set(struct soap *);
    int get(struct soap *);
    // agent configuration and identity: copies (config_members.cc). The
    // mode texts are not copied: the next write makes them from the values.
    agentdata__DirectConsoleConnection(struct soap *, const agentdata__DirectConsoleConnection &);
    agentdata__DirectConsoleConnection(const agentdata__DirectConsoleConnection &);
    agentdata__DirectConsoleConnection &operator=(const agentdata__DirectConsoleConnection &);
    void init(const agentdata__DirectConsoleConnection *other, bool all);
    void init(const agentdata__DirectConsoleConnection &other, bool all);
};

class agentdata__AMPServer
{
public:
    xsd__string name;
    xsd__string address;
    xsd__unsignedInt port;
    xsd__string connectionMode;
    AMPConnectionMode::values connectionModeValue;
    xsd__base64Binary certificate;
    xsd__boolean certificateChanged;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__AMPServer();
    int set(struct soap *);
    int get(struct soap *);
    // schema: copies (data_copies.cc). The copy constructor shares the
    // certificate bytes with its source; assignment copies them into this
    // object's blob. init takes the connection settings, and the
    // certificate when forced or changed at the source.
    agentdata__AMPServer(const agentdata__AMPServer &);
    agentdata__AMPServer(struct soap *, const agentdata__AMPServer &);
    agentdata__AMPServer &operator=(const agentdata__AMPServer &);
    void init(const agentdata__AMPServer *, bool force);
    void init(const agentdata__AMPServer &, bool force);
    // agent data: the certificate as an X.509 object (the caller frees it)
    // and from one (src/agentdata/certificates.cc)
    X509 *Certificate();
    int Certificate(X509 *cert);
};

class agentdata__vCenterVirtualMachine
{
public:
    xsd__string guestOSDisplayName;
    xsd__boolean isGranularRestoreSupported;
    xsd__long usedSizeMB;
    xsd__long allottedSizeMB;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__vCenterVirtualMachine();
    // schema: a member-wise copy that belongs to the given context
    agentdata__vCenterVirtualMachine(struct soap *, const agentdata__vCenterVirtualMachine &);
};

class agentdata__vCenterDatastore
{
public:
    xsd__long availableSpaceInMegaBytes;
    xsd__long capacityInMegaBytes;
    xsd__boolean isOnline;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__vCenterDatastore();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__vCenterCluster
{
public:
    xsd__boolean availableForRestores;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__vCenterCluster();
    // schema: a member-wise copy that belongs to the given context
    agentdata__vCenterCluster(struct soap *, const agentdata__vCenterCluster &);
};

class agentdata__VirtualMachinvEzedoTaskInfo
{
public:
    xsd__string jobName;
    xsd__string jobId;
    xsd__string computerId;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__VirtualMachinvEzedoTaskInfo(const xsd__string &jobName, const xsd__string &jobId, const xsd__string &computerId);
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__SafesetInfo
{
public:
    xsd__unsignedInt safesetId;
    xsd__unsignedInt copiesNearline;
    xsd__unsignedInt copiesOnline;
    xsd__unsignedInt daysNearline;
    xsd__unsignedInt daysOffline;
    xsd__unsignedInt daysOnline;
    xsd__boolean compressed;
    xsd__boolean encrypted;
    xsd__string backupTime;
    xsd__string backupType;
    BackupType::values backupTypeValue;
    xsd__string expiry;
    xsd__string location;
    xsd__string mediaType;
    SafesetMediaType::values mediaTypeValue;
    xsd__string status;
    SafesetStatusType::values statusValue;
    xsd__string tapeLabel;
    xsd__long compressedSize;
    xsd__long deltaSize;
    xsd__long originalSize;
    xsd__boolean hasCatalog;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__SafesetInfo();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__DiduVirtualMachineSafesetInfo
{
public:
    xsd__string vaultComputerId;
    xsd__string vmId;
    xsd__string vmName;
    std::vector<agentdata__SafesetInfo> safesets;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DiduVirtualMachineSafesetInfo();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__VirtualMachineSafesetInfo
{
public:
    xsd__string vaultComputerId;
    xsd__string vmId;
    xsd__string vmName;
    std::vector<agentdata__SafesetInfo> safesets;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__VirtualMachineSafesetInfo();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__RVMRMigrateOperationParameters
{
public:
    xsd__string operation;
    RVMRMigrationOperationType::values operationValue;
    std::vector<agentdata__Pair> parameters;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__RVMRMigrateOperationParameters();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__vSphereRVMRMigrateOperationParameters
{
public:
    xsd__string operation;
    vSphereRVMRMigrationOperationType::values operationValue;
    std::vector<agentdata__Pair> parameters;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__vSphereRVMRMigrateOperationParameters();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__AMPReconnection
{
public:
    xsd__unsignedInt retryAttempts;
    xsd__unsignedInt retryWait;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__AMPReconnection();
    // schema: copies (data_copies.cc); the copy constructor copies every
    // member as it is, init only the two numbers
    agentdata__AMPReconnection(const agentdata__AMPReconnection &);
    agentdata__AMPReconnection(struct soap *, const agentdata__AMPReconnection &);
    agentdata__AMPReconnection &operator=(const agentdata__AMPReconnection &);
    void init(const agentdata__AMPReconnection *);
    void init(const agentdata__AMPReconnection &);
};

class agentdata__ManagementConfiguration
{
public:
    xsd__string mode;
    AgentManagementModes::values modeValue;
    xsd__int maximumJobCount;
    xsd__int maximumVaultCount;
    std::vector<agentdata__NamedList> properties;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__ManagementConfiguration();
    int set(struct soap *);
    int get(struct soap *);
    // agent configuration and identity: copies and the update check
    // frequency property (config_members.cc)
    agentdata__ManagementConfiguration(const agentdata__ManagementConfiguration &);
    agentdata__ManagementConfiguration(struct soap *, const agentdata__ManagementConfiguration &);
    agentdata__ManagementConfiguration &operator=(const agentdata__ManagementConfiguration &);
    static unsigned int DefaultUpdateCheckFrequency();
    unsigned int updateCheckFrequency() const;
    bool hasUpdateCheckFrequency() const;
    void addDefaultUpdateCheckFrequency();
};

class agentdata__NotificationConfiguration
{
public:
    xsd__string callType;
    NotificationCallType::values callTypeValue;
    xsd__unsignedInt retryAttempts;
    xsd__unsignedInt retryWait;
    xsd__unsignedInt refresh;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__NotificationConfiguration();
    int set(struct soap *);
    int get(struct soap *);
    // agent configuration and identity: copies (config_members.cc); the copy
    // constructor keeps the source's context, the others this object's
    agentdata__NotificationConfiguration(const agentdata__NotificationConfiguration &);
    agentdata__NotificationConfiguration(struct soap *, const agentdata__NotificationConfiguration &);
    agentdata__NotificationConfiguration &operator=(const agentdata__NotificationConfiguration &);
};

class agentdata__DatasetSummary
{
public:
    xsd__string id;
    xsd__string name;
    xsd__boolean localizeName;
    xsd__string description;
    xsd__int version;
    xsd__string lastUpdated;
private:
    isotime *lastUpdatedTime;
    zoze::time_holder lastUpdatedHolder;
public:
    xsd__boolean deleted;
    xsd__boolean readonly;
    xsd__boolean visible;
    std::vector<agentdata__Pair> flags;
    xsd__boolean userDefined;
    xsd__boolean dirty;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DatasetSummary();
    int set(struct soap *);
    int get(struct soap *);
    // schema: copies (the parsed time copied, custom objects re-created here)
    agentdata__DatasetSummary(const agentdata__DatasetSummary &);
    agentdata__DatasetSummary(struct soap *, const agentdata__DatasetSummary &);
    agentdata__DatasetSummary &operator=(const agentdata__DatasetSummary &);
};

class agentdata__ObjectSpec
{
public:
    xsd__string name;
    xsd__string displayName;
    xsd__boolean localize;
    xsd__string type;
    ObjectType::values typeValue;
    std::vector<agentdata__Pair> alternates;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__ObjectSpec();
    int set(struct soap *);
    int get(struct soap *);
    // job model: copies (object_selector_copies.cc). The copy constructor
    // takes the source's context; operator= keeps the target's and re-creates
    // the alternates and custom objects in it.
    agentdata__ObjectSpec(const agentdata__ObjectSpec &);
    agentdata__ObjectSpec(struct soap *, const agentdata__ObjectSpec &);
    agentdata__ObjectSpec &operator=(const agentdata__ObjectSpec &);
};

class agentdata__DateFilter
{
public:
    virtual ~agentdata__DateFilter();
    xsd__string from 0;
private:
    isotime *fromTime;
    zoze::time_holder fromHolder;
public:
    xsd__string to 0;
private:
    isotime *toTime;
    zoze::time_holder toHolder;
public:
    xsd__string type;
    DateFilterType::values typeValue;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DateFilter();
    int set(struct soap *);
    int get(struct soap *);
    // schema: copies (the bounds copied, custom objects re-created here)
    agentdata__DateFilter(const agentdata__DateFilter &);
    agentdata__DateFilter(struct soap *, const agentdata__DateFilter &);
    agentdata__DateFilter &operator=(const agentdata__DateFilter &);
};

class agentdata__ObjectSelector
{
public:
    xsd__string startLocation 0;
    std::vector<agentdata__ObjectSpec> displayLocation;
    xsd__string separator 0;
    std::vector<agentdata__ObjectSpec> containerSpecs;
    std::vector<agentdata__ObjectSpec> specs;
    xsd__string returnType;
    ObjectReturnType::values returnTypeValue;
    xsd__boolean recursive;
    std::vector<agentdata__DateFilter> dateFilters;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__ObjectSelector();
    int set(struct soap *);
    int get(struct soap *);
    // job model: copies (object_selector_copies.cc). The copy constructor
    // takes the source's context; init(source) and operator= keep this
    // selector's and re-create every nested object in it.
    agentdata__ObjectSelector(const agentdata__ObjectSelector &);
    agentdata__ObjectSelector(struct soap *, const agentdata__ObjectSelector &);
    agentdata__ObjectSelector &operator=(const agentdata__ObjectSelector &);
    void init(const agentdata__ObjectSelector &source);
    // job model: selection strings (src/jobs/object_selector.cc). A selection
    // string is the selector's text form in job and parameter files.
    agentdata__ObjectSelector(const std::string &text, DataSourceType::values type);
    void init(const std::string &text, DataSourceType::values type);
    // The selection strings of this selector; throws the int -300 for an
    // empty start location with container patterns or without object patterns.
    std::vector<std::string> selectors(DataSourceType::values type) const;
    static std::vector<std::string> to_selectors(const std::vector<agentdata__ObjectSelector> &list, DataSourceType::values type);
    // Rebuilds displayLocation from startLocation.
    void fillDisplayLocation(DataSourceType::values type);
};

class agentdata__DatasetFolder
{
public:
    xsd__string location;
    std::vector<agentdata__ObjectSpec> locationParts 1;
    xsd__string type;
    ObjectType::values typeValue;
    FolderMacros::values folderMacro;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DatasetFolder();
    int set(struct soap *);
    int get(struct soap *);
    // schema: copies (data_copies.cc; nested objects re-created in this
    // object's context)
    agentdata__DatasetFolder(const agentdata__DatasetFolder &);
    agentdata__DatasetFolder(struct soap *, const agentdata__DatasetFolder &);
    agentdata__DatasetFolder &operator=(const agentdata__DatasetFolder &);
    // agent data: the folder at a selector's start location
    // (src/agentdata/dataset_folders.cc)
    agentdata__DatasetFolder(const agentdata__ObjectSelector &);
    agentdata__DatasetFolder(struct soap *, const agentdata__ObjectSelector &);
    agentdata__DatasetFolder &operator=(const agentdata__ObjectSelector &);
};

class agentdata__DatasetSelections
{
public:
    std::vector<agentdata__DatasetFolder> folders;
    std::vector<agentdata__ObjectSpec> extensions;
    std::vector<agentdata__ObjectSelector> standardSelections;
    xsd__string selectionMode;
    DatasetSelectionMode::values selectionModeValue;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DatasetSelections();
    int set(struct soap *);
    int get(struct soap *);
    // schema: copies (nested objects re-created in this object's context)
    agentdata__DatasetSelections(const agentdata__DatasetSelections &);
    agentdata__DatasetSelections(struct soap *, const agentdata__DatasetSelections &);
    agentdata__DatasetSelections &operator=(const agentdata__DatasetSelections &);
    // job model: the selection strings of the selection (src/jobs/dataset_selections.cc)
    void expand_selectors(std::vector<std::string> &out) const;
};

class agentdata__Dataset
{
public:
    agentdata__DatasetSummary info;
    agentdata__DatasetSelections include;
    agentdata__DatasetSelections exclude;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Dataset();
    // schema: copies (nested objects re-created in this object's context)
    agentdata__Dataset(const agentdata__Dataset &);
    agentdata__Dataset(struct soap *, const agentdata__Dataset &);
    agentdata__Dataset &operator=(const agentdata__Dataset &);
    // job model: identifiers and references (src/agent/dataset.cc)
    agentdata__Dataset(struct soap *, const agentdata__Dataset &other, bool newId);
    static std::string generate_id(const agentdata__DatasetSummary &summary);
    static bool match_all(const std::string &ref);
    bool match_id(const std::string &ref) const;
    bool operator==(const std::string &ref) const;
    bool validate() const;
};

class agentdata__VAZurarConfiguration
{
public:
    xsd__boolean useAMPConsole;
    std::vector<agentdata__AMPServer> servers;
    std::vector<agentdata__AMPReconnection> reconnectProfile;
    xsd__boolean useDirectConsole;
    agentdata__DirectConsoleConnection directConsole 0;
    std::vector<agentdata__DirectConsoleConnection> directConsoles;
    xsd__base64Binary consoleCertificate 0;
    xsd__boolean consoleCertificateChanged;
    xsd__base64Binary agentCertificate;
    xsd__base64Binary privateKey 0;
    xsd__base64Binary authKey;
    xsd__string serverSki 0;
    xsd__string skiAlgorithm 0;
    xsd__string agentId;
    xsd__string logInfo;
    LogInfoType::values logInfoValue;
    xsd__string logLevel;
    LogInfoLevel::values logLevelValue;
    std::vector<agentdata__Dataset> datasets 1;
    agentdata__ManagementConfiguration management;
    std::vector<agentdata__NotificationConfiguration> notificationOptions;
    xsd__unsignedInt defaultNotificationRetryAttempts;
    xsd__unsignedInt defaultNotificationRetryWait 0;
    xsd__unsignedInt defaultNotificationRefresh 0;
    std::vector<agentdata__Pair> customFields;
    std::vector<agentdata__NamedList> customListFields;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    zoze::AgentInfo *agentInfo;
    void *environment1;
    void *environment2;
    void *environment3;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__VAZurarConfiguration();
    // agent configuration and identity: the state beside the wire
    int set(struct soap *);
    int get(struct soap *);
    void AgentInfo(zoze::AgentInfo *info);
    void ConstructFromSoap(struct soap *ctx);
    // Writes a member-wise copy (its soap_serialize and soap_put): set splits
    // the copy's direct consoles, never this object's. Every writer of the
    // class goes through it.
    int PutCopy(struct soap *ctx, const char *tag, const char *type) const;
    // agent configuration and identity: the document (src/agent/agent_configuration.cc).
    // The copy groups empty this object's lists and refill them with copies
    // made in its context; only copyCertificates looks at all.
    agentdata__VAZurarConfiguration(struct soap *, zoze::AgentInfo *info);
    agentdata__VAZurarConfiguration(const agentdata__VAZurarConfiguration &other, struct soap *);
    void setDefaultReconnectProfile();
    void copyAMPConfig(const agentdata__VAZurarConfiguration *other, bool all);
    void copyAMPConfig(const agentdata__VAZurarConfiguration &other, bool all);
    void copyDirectConfig(const agentdata__VAZurarConfiguration *other, bool all);
    void copyDirectConfig(const agentdata__VAZurarConfiguration &other, bool all);
    void copyCertificates(const agentdata__VAZurarConfiguration *other, bool all);
    void copyCertificates(const agentdata__VAZurarConfiguration &other, bool all);
    void copyDatasets(const agentdata__VAZurarConfiguration *other, bool all);
    void copyDatasets(const agentdata__VAZurarConfiguration &other, bool all);
    void copyCustomInfo(const agentdata__VAZurarConfiguration *other, bool all);
    void copyCustomInfo(const agentdata__VAZurarConfiguration &other, bool all);
    void copyNotificationOptions(const agentdata__VAZurarConfiguration *other, bool all);
    void copyNotificationOptions(const agentdata__VAZurarConfiguration &other, bool all);
    void copyManagement(const agentdata__VAZurarConfiguration *other, bool all);
    void copyManagement(const agentdata__VAZurarConfiguration &other, bool all);
    void init(const agentdata__VAZurarConfiguration *other, bool all);
    void init(const agentdata__VAZurarConfiguration &other, bool all);
    void Copy(const agentdata__VAZurarConfiguration *other);
    void Copy(const agentdata__VAZurarConfiguration &other);
    // Key pair and certificate (src/agent/agent_secrets.cc). The getters
    // return new objects that the caller frees; they and the setters throw
    // zoze::VAZurarException(-1), undecodable bytes the int -1.
    X509 *ConsoleCertificate();
    int ConsoleCertificate(X509 *certificate);
    X509 *AgentCertificate();
    int AgentCertificate(X509 *certificate);
    EVP_PKEY *PrivateKey();
    int PrivateKey(EVP_PKEY *key);
    void generatePrivateKey();
    int generateCertificate();
    void generateAuthKey();
    void generateSecrets();
    // The file (src/agent/agent_configuration_file.cc).
    static std::string configPath(zoze::AgentInfo *info, std::string name);
    int load(std::string &signature, bool all, std::string name);
    int load(bool all, std::string name);
    int save(std::string &signature, bool force, std::string name);
};

class agentdata__Credentials
{
public:
    xsd__string method;
    CredentialMethod::values methodValue;
    xsd__string consumer 0;
    CredentialConsumer::values consumerValue;
    xsd__string username 0;
    xsd__string password 0;
    xsd__boolean passwordChanged;
    xsd__string domain 0;
    xsd__string profile 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Credentials();
    int set(struct soap *);
    int get(struct soap *);
    // schema: takes over the method, consumer, texts and custom information
    // of other credentials (data_copies.cc)
    void init(const agentdata__Credentials &);
};

class agentdata__MailServerSettings
{
public:
    xsd__string type;
    MailServerType::values typeValue;
    xsd__string connectionMode;
    MailConnectionMode::values connectionModeValue;
    xsd__string authenticationMethod;
    MailAuthenticationMethod::values authenticationMethodValue;
    xsd__string address;
    xsd__unsignedInt port;
    agentdata__Credentials credentials 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__MailServerSettings();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__AgentOnlineStatus
{
public:
    xsd__string status;
    AgentOnlineStatus::values statusValue;
    std::vector<xsd__string> reasons;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__AgentOnlineStatus();
    agentdata__AgentOnlineStatus(struct soap *ctx);
    agentdata__AgentOnlineStatus(struct soap *ctx, AgentOnlineStatus::values status);
    agentdata__AgentOnlineStatus(struct soap *ctx, AgentOnlineStatus::values status, const std::vector<xsd__string> *reasons);
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__LiveFeatures
{
public:
    std::vector<agentdata__NamedList> namedProperties;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__LiveFeatures();
};

class agentdata__VaultSettings
{
public:
    xsd__string vaultComputerId;
    xsd__string serverName;
    std::vector<xsd__string> networkAddresses 1;
    std::vector<xsd__int> ports 1;
    xsd__string account;
    xsd__string username;
    xsd__string password 0;
    xsd__boolean passwordChanged;
    xsd__int tcpBufferSize;
    xsd__string computerName;
    xsd__int retryDelay;
    xsd__int retryPeriod;
    xsd__boolean encryptionEnabled;
    xsd__string signature 0;
    xsd__string vaultGuid;
    xsd__boolean forceTls 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    zoze::AgentInfo *agentInfo;
    xsd__string storedSignature;
    xsd__int vaultSlot;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__VaultSettings();
    // agent configuration and identity: the state beside the wire
    int set(struct soap *);
    int get(struct soap *);
    void AgentInfo(zoze::AgentInfo *info);
    xsd__string Signature() const;
    int slot() const;
    // agent configuration and identity: the vault slots of the global
    // configuration (agent/vault_slots.cc, constants in agent/vault_slots.h).
    // The lookups never throw: any failure answers "not found" (-1, false,
    // ""). The rest throw zoze::VAZurarException.
    static int freeSlot(zoze::AgentInfo *info);
    static bool exist(int slot, zoze::AgentInfo *info);
    static int find(const std::string &vaultComputerId, zoze::AgentInfo *info);
    static std::string findServer(const std::string &vaultComputerId, zoze::AgentInfo *info);
    static bool isServer(const std::string &text);
    static std::string destination(const std::string &text, zoze::AgentInfo *info);
    static int updatvEzedos(const std::vector<agentdata__VaultSettings> &vaults, zoze::AgentInfo *info, bool removeOthers);
    int load(int slot, bool withPassword);
    int load(const std::string &vaultComputerId, bool withPassword);
    int save(bool checkSignature);
    int remove();
    int initialize(zoze::AgentInfo *info, struct soap *ctx, const std::string &vaultComputerId);
};

class agentdata__Node
{
public:
    xsd__string nodeId;
    std::vector<xsd__string> ipV4Addresses;
    std::vector<xsd__string> ipV6Addresses;
    xsd__string dnsHostName;
    xsd__string osName;
    xsd__string status;
    NodeStatus::values statusValue;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Node();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__NodeCredentials
{
public:
    agentdata__Node node;
    agentdata__Credentials credentials;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__NodeCredentials();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__JobConfigLocal
{
public:
    xsd__string jobGuid 0;
    xsd__string vaultGuid 0;
    xsd__string vaultComputerId 0;
    xsd__string buildVersion 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    // job model: empties the four texts and customInfo (jobs/job_config.cc)
    void clear();
};

class agentdata__JobTapeSettings
{
public:
    xsd__boolean operatorAssisted;
    xsd__boolean ignoreLabel;
    xsd__boolean initializeTape;
    xsd__boolean unloadAfterCompletion;
    xsd__boolean useEOD;
    xsd__boolean useNewTape;
    xsd__string tapeLabel 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__JobTapeSettings();
};

class agentdata__JobEncryption
{
public:
    xsd__string method 0;
    EncryptionType::values methodValue;
    xsd__string password 0;
    xsd__boolean passwordChanged;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__JobEncryption();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__JobLogSettings
{
public:
    xsd__boolean createLog;
    xsd__string level;
    JobLogLevel::values levelValue;
    xsd__string format;
    JobLogFormat::values formatValue;
    xsd__boolean purgeExpiredOnly;
    xsd__int maxLogCopies;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__JobLogSettings();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__JobProcessing
{
public:
    virtual ~agentdata__JobProcessing();
    xsd__string compressionLevel;
    CompressionLevelType::values compressionLevelValue;
    xsd__string nameEncoding;
    NameEncodingType::values nameEncodingValue;
    xsd__string destination;
    xsd__string retentionId;
    xsd__int deltaBlockSize;
    xsd__int deferAfter;
    xsd__boolean deltaProcessing;
    xsd__boolean quickFileScan;
    xsd__boolean backupOpenFiles;
    xsd__boolean createLocalCatalog;
    xsd__boolean disablePrescan;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__JobProcessing();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__JobSource
{
public:
    virtual ~agentdata__JobSource();
    xsd__string dataSource;
    DataSourceType::values dataSourceValue;
    agentdata__ObjectSpec topLevelContainer 0;
    std::vector<agentdata__ObjectSelector> include;
    std::vector<agentdata__ObjectSelector> exclude;
    std::vector<agentdata__Pair> parameters;
    std::vector<agentdata__Credentials> credentials;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__JobSource();
    int set(struct soap *);
    int get(struct soap *);
    // job model: construction and copies (job_source_copies.cc). The copy
    // constructor takes the source's context; operator= keeps the target's
    // and re-creates every selector, ObjectSpec, pair, credential and custom
    // object in it. clear (also run by the destructor) empties the lists
    // and keeps the data-source type and the top-level container.
    agentdata__JobSource(const std::string &dataSource);
    agentdata__JobSource(const agentdata__JobSource &);
    agentdata__JobSource &operator=(const agentdata__JobSource &);
    void clear();
    // job model: selectors and parameters (src/jobs/job_source.cc). The
    // selection strings are read by dataSourceValue, which must be set
    // first; each selector belongs to the source's context. addParameter
    // appends, keeping a pair of the same name.
    void addInclude(const agentdata__ObjectSelector &selector);
    void addExclude(const agentdata__ObjectSelector &selector);
    void addIncludes(const std::vector<std::string> &selections);
    void addExcludes(const std::vector<std::string> &selections);
    void addParameter(const std::string &name, const std::string &value);
};

class agentdata__RansomwareDetectionParameters
{
public:
    xsd__boolean ransomware_detection_enabled;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
};

class agentdata__ScheduleCycle
{
public:
    xsd__string type;
    ScheduleCycleType::values typeValue;
    xsd__int hour;
    xsd__int minute;
    xsd__string daysOfWeek 0;
    xsd__string daysOfMonth 0;
    xsd__boolean lastDayOfMonth;
    xsd__string custom 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    zoze::AgentInfo *agentInfo;
public:
    JobTypeName::values jobTypeValue;
    // schema: constructors and the text/typed-value hooks
    agentdata__ScheduleCycle();
    int set(struct soap *);
    int get(struct soap *);
    // job model: the state beside the wire
    void AgentInfo(zoze::AgentInfo *info);
    void JobType(JobTypeName::values type);
    // job model: the cycle word of a schedule line (schedule_cycle.cc)
    static bool isValidHour(int hour);
    static bool isValidIntervalHour(int hours);
    int parse(const std::string& cron, const std::string& options);
    std::string to_str(std::string& extra);
private:
    void parse_options(const std::string& options, qvccl::IntervalSet *intervals);
    std::string parse_an_option(const std::string& options, const std::string& name, bool optional);
    unsigned char parse_an_option_uint8(const std::string& options, const std::string& name);
    void parse_intra_daily_field(const std::string& name, const std::string& value, qvccl::IntervalSet *intervals, bool *hasStart, bool *hasEnd, bool *hasInterval);
    std::string intra_daily_to_str(std::string& extra);
};

class agentdata__ScheduleOptions
{
public:
    xsd__int deferAfter;
    xsd__boolean deltaProcessing;
    xsd__boolean quickFileScan;
    xsd__string retention;
    xsd__string compressionLevel;
    CompressionLevelType::values compressionLevelValue;
    xsd__string backupType 0;
    BackupType::values backupTypeValue;
    xsd__boolean deleteDataSourceLogs;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    zoze::AgentInfo *agentInfo;
public:
    JobTypeName::values jobTypeValue;
    // schema: constructors and the text/typed-value hooks
    agentdata__ScheduleOptions();
    int set(struct soap *);
    int get(struct soap *);
    // job model: the state beside the wire
    void AgentInfo(zoze::AgentInfo *info);
    void JobType(JobTypeName::values type);
    // job model: the option words of a schedule line (schedule_options.cc)
    int parse(const std::string& text);
    std::string to_str();
};

class agentdata__ScheduleEntry
{
public:
    xsd__string operation;
    ScheduleOperationType::values operationValue;
    xsd__string identifier 0;
    xsd__boolean legacy;
    xsd__string trigger;
    xsd__int timeBetweenTriggersInMinutes;
    agentdata__ScheduleCycle cycle;
    agentdata__ScheduleOptions options;
    xsd__boolean enabled;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    zoze::AgentInfo *agentInfo;
public:
    JobTypeName::values jobTypeValue;
    // schema: constructors and the text/typed-value hooks
    agentdata__ScheduleEntry();
    int set(struct soap *);
    int get(struct soap *);
    // job model: the state beside the wire
    void AgentInfo(zoze::AgentInfo *info);
    void JobType(JobTypeName::values type);    // job model: one line of the schedule file (schedule_entry.cc)
    void Custom(const std::string& command);
    int parse(const std::string& line);
    std::string to_str();
};

class agentdata__JobConfig
{
public:
    // job model: the virtual operations, first in the table. The table is
    // emitted with RegisterNewJob (jobs/job_register.cc), so every program
    // that links this module links the job model too (schema's interface).
    virtual int RegisterNewJob(agentdata__VaultSettings &vault, VTaskData *task);
    // The custom-information pairs (jobs/job_custom_info.cc).
    virtual bool EnableVsphereApplicationAwareness(bool on);
    virtual bool EnableVolumeImageApplicationAwareness(bool on);
    virtual bool LoadJobRetrySettings(const std::string &retries, const std::string &delay);
    // Nothing to clear here: 0.
    virtual int ClearRansomwareDetections(zoze::AgentInfo *info, const std::string &jobId, const std::string &vaultComputerId, agentdata__VaultSettings &vault);
    xsd__string name;
    xsd__string description;
    xsd__string type;
    JobTypeName::values typeValue;
    xsd__string jobId;
    xsd__boolean nativeJob;
    xsd__string computerName 0;
    xsd__string vaultComputerId 0;
    xsd__string originalVault 0;
    std::vector<xsd__string> commonFilters;
    xsd__boolean allCommonFilters;
    std::vector<agentdata__JobSource> sources;
    agentdata__JobProcessing processing;
    agentdata__JobEncryption encryption 0;
    agentdata__JobLogSettings log;
    agentdata__JobTapeSettings tape 0;
    xsd__string scheduleLoaded;
    JobScheduleLoadResults::values scheduleLoadedValue;
    std::vector<agentdata__ScheduleEntry> schedule;
    xsd__string signature;
    agentdata__JobConfigLocal local 0;
    agentdata__RansomwareDetectionParameters ransomwareDetectionParameters 0;
    xsd__boolean verifyBackupEnabled 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    zoze::AgentInfo *agentInfo;
    xsd__string configSignature;
    xsd__string scheduleSignature;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__JobConfig();
    // job model: the state beside the wire
    int set(struct soap *);
    int get(struct soap *);
    void AgentInfo(zoze::AgentInfo *info);
    xsd__string Signature() const;
    // job model: names and identifiers (job_names.cc)
    static std::string makeId(const std::string& name, const std::string& guid);
    static std::string idToName(const std::string& id);
    static bool validJobName(const std::string& name);
    // job model: construction, identity and the job's files
    // (jobs/job_config.cc). The name constructor loads the job at once, with
    // schedule and without passwords; as there can be no agent environment
    // yet, that load is refused (-610, the name).
    agentdata__JobConfig(const std::string &name);
    int load(std::string name, bool withSchedule, bool withPasswords);
    int loadByJobId(std::string id, bool withSchedule, bool withPasswords);
    // The job file's load (jobs/job_load.cc): by name, else by jobId.
    int load(bool withSchedule, bool withPasswords);
    static bool isNativeJob(const std::string &destination, const std::string &vaultComputerId, zoze::AgentInfo *info);
    static bool jobExists(const std::string &id, zoze::AgentInfo *info);
    static bool jobHasWorkingFiles(const std::string &id, zoze::AgentInfo *info);
    // Removes what killed saves and creations left in the data folder: the
    // temporary files of writers that no longer run and the job files named
    // in unlisted (names the job list did not list) that a creation left
    // without GUID, each while no save of it is under way in any process.
    // Files of a live writer or creation stay; nothing is reported.
    static void removeLeftovers(zoze::AgentInfo *info, const std::vector<std::string> &unlisted);
    // The selectors' start locations and specs to the trace (tZOZE).
    static void EmitTrace(const std::string &label, const std::vector<agentdata__ObjectSelector> &selectors);
    // job model: the schedule link and the last status (jobs/job_schedule_link.cc)
    int loadSchedule();
    int saveSchedule();
    int removeSchedule();
    int lastStatus(JobStatusType::values type, agentdata__JobStatus &status);
    int lastStatus(JobStatusType::values type, std::string &xml);
    // job model: the job file's summary and job type (jobs/job_load.cc)
    static int loadJobInfo(const std::string &name, agentdata__JobInfo &info, VTaskData *file, zoze::AgentInfo *agentInfo);
    static JobTypeName::values jobTypeOf(VTaskData *file);
    // job model: removing a job's files and schedule lines (jobs/job_remove.cc)
    int remove();
    // job model: writing the job file, registering a new job (jobs/job_save.cc)
    int save(bool withSchedule, bool newJob, bool xmlCopy);
    // job model: the restore and backup parameter files of one request
    // (jobs/job_parameters.cc). The job is reloaded from its file first.
    int saveParameters(std::vector<agentdata__RestoreOptions> &options, std::string &files, bool xmlCopy);
    int saveParameters(std::vector<agentdata__BackupOptions> &options, std::string &files, bool xmlCopy);
};

class agentdata__JobInfo
{
public:
    xsd__string name;
    xsd__string description;
    xsd__string type;
    JobTypeName::values typeValue;
    std::vector<xsd__string> plugins;
    xsd__string jobId;
    xsd__boolean nativeJob;
    xsd__string computerName 0;
    xsd__string vaultComputerId 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__JobInfo();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__Field
{
public:
    xsd__string name;
    std::vector<xsd__string> scope;
    std::vector<FieldScopeType::values> scopeValues;
    xsd__string type;
    FieldValueType::values typeValue;
    xsd__string defaultValue 0;
    std::vector<xsd__string> enumValues;
    xsd__boolean required;
    xsd__boolean readOnly;
    xsd__boolean display;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    xsd__int backupKey;
    xsd__int restoreKey;
    xsd__int jobKey;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__Field();
    int set(struct soap *);
    int get(struct soap *);
    // schema: comparison by name and the key numbers per scope (data_copies.cc)
    bool operator==(const agentdata__Field &) const;
    int Key(FieldScopeType::values scope) const;
    void Key(FieldScopeType::values scope, int key);
};

class agentdata__DataSource
{
public:
    xsd__string name;
    DataSourceType::values nameValue;
    xsd__boolean configured;
    xsd__boolean browseable;
    xsd__boolean searchable;
    std::vector<agentdata__Field> fields;
    std::vector<xsd__string> credentialConsumers;
    std::vector<CredentialConsumer::values> credentialConsumerValues;
    std::vector<xsd__string> features;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DataSource();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__JobType
{
public:
    xsd__string name;
    JobTypeName::values nameValue;
    std::vector<agentdata__DataSource> dataSources;
    std::vector<xsd__string> features;
    std::vector<JobTypeFeatures::values> featureValues;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__JobType();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__clearJobsRansomwareDetectionsParameters
{
public:
    xsd__string jobId;
    struct soap *soap;
    std::vector<agentdata__CustomObject> customInfo;
    // schema: constructors and the text/typed-value hooks
    agentdata__clearJobsRansomwareDetectionsParameters();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__JobStatus
{
public:
    virtual ~agentdata__JobStatus();
    xsd__string jobId;
    xsd__string type;
    JobStatusType::values typeValue;
    xsd__string result;
    JobStatusResults::values resultValue;
    xsd__string dateTime;
private:
    isotime *dateTimeTime;
    zoze::time_holder dateTimeHolder;
public:
    xsd__long originalSize 0;
    xsd__int errors;
    xsd__int warnings;
    xsd__string logFile;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    zoze::AgentInfo *agentInfo;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__JobStatus();
    int set(struct soap *);
    int get(struct soap *);
    // schema: copies (the held time parsed anew from the copied text)
    agentdata__JobStatus(const agentdata__JobStatus &);
    agentdata__JobStatus &operator=(const agentdata__JobStatus &);
    void init(const agentdata__JobStatus *);
    void init(const agentdata__JobStatus &);
    // schema: the parsed time, null when there is none (the stream reader checks it)
    const isotime *ParsedDateTime() const;
    // job model: the job's status files (jobs/job_status.cc)
    void SetDateTime(const isotime &);
    void AgentInfo(zoze::AgentInfo *);
    static std::string path_to(zoze::AgentInfo *info, const std::string &jobId, const JobStatusType::values &kind);
    int load(const std::string &jobId, const JobStatusType::values &kind);
    int save();
    int ClearRansomwareDetectionStatus(const std::string &jobId);
};

class agentdata__DatasetSummaryFolders
{
public:
    xsd__string id;
    std::vector<agentdata__DatasetFolder> folders;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DatasetSummaryFolders(struct soap *ctx);
    agentdata__DatasetSummaryFolders();
    // schema: copies (data_copies.cc; folders and custom objects re-created
    // in this object's context)
    agentdata__DatasetSummaryFolders(const agentdata__DatasetSummaryFolders &);
    agentdata__DatasetSummaryFolders(struct soap *, const agentdata__DatasetSummaryFolders &);
    agentdata__DatasetSummaryFolders &operator=(const agentdata__DatasetSummaryFolders &);
};

class agentdata__ObjectBrowseInfo
{
public:
    xsd__boolean search;
    xsd__string loadType;
    BrowseLoadType::values loadTypeValue;
    xsd__unsignedInt page;
    xsd__unsignedInt pageSize;
    std::vector<agentdata__ObjectSelector> filters;
    xsd__string sortKey 0;
    xsd__boolean sortDescending;
    agentdata__Credentials credentials 0;
    xsd__string jobId 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__ObjectBrowseInfo();
    int get(struct soap *);
    // agent data messages: 0, or throws -302, -300 or -301 for a request
    // that names no page (src/agentdata/browse_requests.cc)
    int validate() const;
};

class agentdata__SafesetEntryInfo
{
public:
    xsd__unsignedInt safesetId;
    xsd__string dataSource;
    DataSourceType::values dataSourceValue;
    agentdata__ObjectSpec spec;
    std::vector<agentdata__ObjectSpec> locationParts;
    xsd__long size;
    xsd__string date;
    xsd__string type;
    ObjectType::values typeValue;
    std::vector<xsd__string> attributes;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__SafesetEntryInfo();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__ObjectEntryInfo
{
public:
    agentdata__ObjectSpec spec;
    xsd__long size;
    xsd__string creationDate 0;
    xsd__string modifiedDate 0;
    xsd__string type;
    ObjectType::values typeValue;
    xsd__boolean browseable;
    xsd__boolean selectable;
    std::vector<xsd__string> attributes;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__ObjectEntryInfo();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__BrowsePosition
{
public:
    xsd__string location;
    std::vector<agentdata__ObjectSpec> locationParts;
    xsd__string separator 0;
    xsd__boolean more;
    xsd__unsignedInt pageNumber;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__BrowsePosition();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__catalogSearchRequest
{
public:
    agent_opaque_int searchFlag;
    std::vector<xsd__string> jobIds;
    agentdata__DateFilter safesetDate 0;
    xsd__boolean searchAllSafesetsWithinDatesRange 0;
    std::vector<xsd__string> filenamePatterns 1;
    struct soap *soap;
private:
    std::vector<agentdata__JobInfo> jobInfos;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__catalogSearchRequest();
    int set(struct soap *);
    int get(struct soap *);
    // agent data messages (src/agentdata/browse_requests.cc): 0, or throws
    // -300 for no patterns or a date range that is no range.
    // InitializeJobInfos gathers every job of the agent into jobInfos and
    // appends the ids of those of the type to jobIds; true when the agent
    // has jobs. getJobInfoFromCatalog finds a gathered job by id, ignoring
    // case; the pointer lives until jobInfos changes.
    int validateCatalogSearchRequestInputs() const;
    bool InitializeJobInfos(JobTypeName::values type, zoze::AgentInfo *info, std::vector<std::string> *jobIds);
    const agentdata__JobInfo *getJobInfoFromCatalog(const std::string &jobId) const;
};

class agentdata__RestoreCatalogInfo
{
public:
    std::vector<xsd__unsignedInt> safesetIds 1;
    xsd__string password;
    std::vector<agentdata__CustomObject> customObjects;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__RestoreCatalogInfo();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__DataSourceLiveObject
{
public:
    xsd__string name;
    xsd__boolean localizeName;
    xsd__string id;
    xsd__string type;
    std::vector<agentdata__Pair> attributes;
    std::vector<agentdata__Pair> customFields;
    std::vector<agentdata__NamedList> customListFields;
    std::vector<agentdata__CustomObject> customObjects;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DataSourceLiveObject();
    int set(struct soap *);
    int get(struct soap *);
    // schema: copies (data_copies.cc; list items copied as they are)
    agentdata__DataSourceLiveObject(const agentdata__DataSourceLiveObject &);
    agentdata__DataSourceLiveObject(struct soap *, const agentdata__DataSourceLiveObject &);
    agentdata__DataSourceLiveObject &operator=(const agentdata__DataSourceLiveObject &);
};

class agentdata__BrowseLiveObject
{
public:
    xsd__int type;
    xsd__boolean hidden;
    xsd__boolean selectable;
    xsd__string id;
    xsd__string displayName;
    xsd__string internalName;
    xsd__long size;
    std::vector<xsd__string> objects 1;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__BrowseLiveObject();
};

class agentdata__DeviceInfo
{
public:
    xsd__string name;
    xsd__string description;
    xsd__string type;
    DeviceType::values typeValue;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DeviceInfo();
    agentdata__DeviceInfo(struct soap *ctx, const xsd__string &name, DeviceType::values type);
    agentdata__DeviceInfo(struct soap *ctx, const xsd__string &name, DeviceType::values type, const xsd__string &description);
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__Volume
{
public:
    xsd__string volumeId;
    xsd__string ownerId;
    std::vector<xsd__string> userFriendlyNames 1;
    bool isLocal;
    xsd__unsignedLong capacityInBytes;
    xsd__unsignedLong availableSpaceInBytes;
    xsd__string type;
    VolumeType::values typeValue;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Volume();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__Drive
{
public:
    xsd__string driveId;
    xsd__string nodeId;
    xsd__string label;
    xsd__string path;
    xsd__boolean isCSV;
    xsd__int capacityInBytes;
    xsd__int availableSpaceInBytes;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Drive();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__Progress
{
public:
    xsd__string objectName 0;
    xsd__string statusMessage 0;
    xsd__string objectStatus;
    ProgressObjectStatus::values objectStatusValue;
    xsd__int totalObjects;
    xsd__long objectSize;
    xsd__long objectProgress;
    xsd__long totalBytes;
    xsd__long safesetBytes;
    xsd__long totalSelectionBytes 0;
    xsd__boolean alive;
    xsd__string status;
    ProcessStatusType::values statusValue;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Progress();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__Process
{
public:
    xsd__int processId;
    xsd__string jobName 0;
    xsd__string jobId 0;
    xsd__string command;
    ProcessCommandType::values commandValue;
    xsd__boolean registered;
    agentdata__Progress progress 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Process();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__CompositeProcess
{
public:
    xsd__int processId;
    xsd__string jobName 0;
    xsd__string jobId 0;
    xsd__string command;
    ProcessCommandType::values commandValue;
    xsd__boolean registered;
    agentdata__Progress progress 0;
    agentdata__JobStatus jobStatus;
    std::vector<agentdata__CompositeProcess> childItems 1;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__CompositeProcess();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__StartProcessParameters
{
public:
    xsd__string operation;
    JobOperationTypes::values operationValue;
    agentdata__ScanParameters* scan;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__StartProcessParameters();
    int set(struct soap *);
    int get(struct soap *);
    // agent data messages and events: deep copies into this object's context
    // (saved_members.cc); the scan that init made is deleted by the next
    // init or with this object, one a reader made never; the copy
    // constructor shares the scan and deletes it never
    agentdata__StartProcessParameters(struct soap *);
    agentdata__StartProcessParameters(struct soap *, const agentdata__StartProcessParameters &);
    agentdata__StartProcessParameters(const agentdata__StartProcessParameters &);
    agentdata__StartProcessParameters &operator=(const agentdata__StartProcessParameters &);
    void init(const agentdata__StartProcessParameters *);
    void init(const agentdata__StartProcessParameters &);
    // agent data messages and events: the process-parameter file (src/agentdata)
    static std::string make_name();
    int save(const std::string &path);
    int load(const std::string &path);
private:
    zoze::owned_object ownedScan;
};

class agentdata__ScanParameters
{
public:
    xsd__string jobId 0;
    std::vector<agentdata__ObjectSelector> include;
    std::vector<agentdata__ObjectSelector> exclude;
    agentdata__Dataset* dataset;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__ScanParameters();
    // agent data messages and events: deep copies into this object's context
    // (saved_members.cc); the dataset that init made is deleted by the next
    // init or with this object, one a reader made never; the copy
    // constructor shares the dataset and deletes it never
    agentdata__ScanParameters(struct soap *);
    agentdata__ScanParameters(struct soap *, const agentdata__ScanParameters &);
    agentdata__ScanParameters(const agentdata__ScanParameters &);
    agentdata__ScanParameters &operator=(const agentdata__ScanParameters &);
    void init(const agentdata__ScanParameters *);
    void init(const agentdata__ScanParameters &);
private:
    zoze::owned_object ownedDataset;
};

class agentdata__OperatorAction
{
public:
    xsd__unsignedInt requestId;
    xsd__string severity;
    OperatorActionSeverity::values severityValue;
    xsd__string messageType;
    OperatorActionMessages::values messageTypeValue;
    std::vector<xsd__string> parameters 1;
    std::vector<xsd__string> choices;
    std::vector<OperatorActionChoices::values> choiceValues;
    xsd__string defaultChoice 0;
    OperatorActionChoices::values defaultChoiceValue;
    xsd__string defaultText 0;
    std::vector<xsd__string> options;
    std::vector<OperatorActionOptions::values> optionValues;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__OperatorAction();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__BackupOptions
{
public:
    virtual ~agentdata__BackupOptions();
    std::vector<agentdata__JobSource> sources;
    agentdata__JobProcessing* processing;
    xsd__boolean disablePrescan;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__BackupOptions();
    // schema: fewer sources sort first (data_copies.cc)
    bool operator<(const agentdata__BackupOptions &) const;
};

class agentdata__RestoreOptions
{
public:
    xsd__unsignedInt safesetId;
    xsd__string source;
    xsd__string destination 0;
    std::vector<agentdata__JobSource> dataSources;
    xsd__boolean disablePrescan;
    agentdata__JobLogSettings* logSettings;
    xsd__string password 0;
    xsd__string existingFileAction 0;
    RestoreCollisionAction::values existingFileActionValue;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__RestoreOptions();
    int set(struct soap *);
    int get(struct soap *);
    // job model: order and sameness (src/jobs/restore_options.cc). Options
    // sort by safeset number. Two requests are the same for merging when
    // their collision actions, counts, per-source parameters and PairList
    // options agree; operator== never throws.
    bool operator<(const agentdata__RestoreOptions &other) const;
    bool operator==(const agentdata__RestoreOptions &other) const;
    // Pair lists equal ignoring order and letter case; each pair of b
    // answers at most one pair of a.
    static bool areSame(const std::vector<agentdata__Pair> &a, const std::vector<agentdata__Pair> &b);
};

class agentdata__jobRestoreEntry
{
public:
    xsd__string jobId;
    agentdata__RestoreOptions options;
    struct soap *soap;
private:
    agentdata__JobLogSettings ownLogSettings;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__jobRestoreEntry();
    // schema: copies point log settings that were the source's own at the
    // copy's own; setLogSettingsPointer points null log settings there
    // (data_copies.cc)
    agentdata__jobRestoreEntry(const agentdata__jobRestoreEntry &);
    agentdata__jobRestoreEntry &operator=(const agentdata__jobRestoreEntry &);
    void setLogSettingsPointer();
};

class agentdata__startJobsRestoreRequest
{
public:
    std::vector<agentdata__jobRestoreEntry> restoreRequests 1;
    agentdata__RestoreOptions publicOptions 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__startJobsRestoreRequest();
    // agent data messages (src/agentdata/restore_jobs.cc): entries checked
    // into a result, their gaps filled from the public options, and equal
    // entries folded. The merges of custom information throw -510 for a
    // custom object that is no PairList.
    void clear();
    void addJobEntry(const agentdata__jobRestoreEntry &entry);
    void addJobEntry(const std::string &jobId, const agentdata__RestoreOptions &options);
    bool validateJobOptions(const agentdata__jobRestoreEntry &entry, agentdata__Result &result) const;
    void mergePublicOptions(agentdata__jobRestoreEntry &entry);
    void mergeCustomInfo(const std::vector<agentdata__CustomObject> &source, std::vector<agentdata__CustomObject> &target);
    void mergeJobEntries();
};

class agentdata__Result
{
public:
    xsd__int status;
    std::vector<xsd__string> messageParams;
    std::vector<agentdata__Result> result;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    xsd__int defaultMagnitude;
public:
    // schema: constructors and the text/typed-value hooks; set traces a
    // message-argument count that does not fit the status
    agentdata__Result();
    int set(struct soap *);
    int get(struct soap *);
    // agent data messages (src/agentdata/result.cc): the magnitude set gives
    // a status outside the common codes (stored without sign), and the
    // result of an agent exception with its nested ones as nested results
    // after those already present
    void Default(int magnitude);
    int Default() const;
    void init(const zoze::VAZurarException &e);
};

class agentdata__jobRestoreResult
{
public:
    xsd__string jobId;
    xsd__unsignedInt safesetId;
    xsd__int processId 0;
    agentdata__Result result;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__jobRestoreResult();
};

class agentdata__NewVirtualServer
{
public:
    xsd__string systemName;
    xsd__string fqdn 0;
    xsd__string ipAddress;
    xsd__string location;
    xsd__string agentId;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__NewVirtualServer();
};

class agentdata__VirtualServerInfo
{
public:
    xsd__string status;
    VirtualServerStatus::values statusValue;
    xsd__string systemName;
    xsd__string fqdn 0;
    xsd__string ipAddress;
    xsd__string location 0;
    std::vector<xsd__string> locationChoices;
    xsd__string agentId 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__VirtualServerInfo();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__HyperVPerVMAppAwareSettings
{
public:
    xsd__string username 0;
    xsd__string password 0;
    xsd__string id;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__HyperVPerVMAppAwareSettings();
    int set(struct soap *);
    int get(struct soap *);
    // schema: a member-wise copy that belongs to the given context
    agentdata__HyperVPerVMAppAwareSettings(struct soap *, const agentdata__HyperVPerVMAppAwareSettings &);
};

class agentdata__HyperVAppAwareSettings
{
public:
    xsd__string generic_username 0;
    xsd__string generic_password 0;
    xsd__string vss_sync_option 0;
    HyperVVSSSyncType::values vssSyncOptionValue;
    std::vector<agentdata__HyperVPerVMAppAwareSettings> vm_settings 1;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__HyperVAppAwareSettings();
    int set(struct soap *);
    int get(struct soap *);
    // schema: a member-wise copy that belongs to the given context
    agentdata__HyperVAppAwareSettings(struct soap *, const agentdata__HyperVAppAwareSettings &);
};

class agentdata__vCenterPerVMAppAwareSettings
{
public:
    xsd__string username 0;
    xsd__string password 0;
    xsd__string id;
    xsd__string vss_sync_option;
    vCenterVSSSyncType::values vssSyncOptionValue;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__vCenterPerVMAppAwareSettings();
    int set(struct soap *);
    int get(struct soap *);
    // job model: copies (vsphere_settings_copies.cc). The copy constructor
    // takes the source's context, the other the given one; both re-create
    // the custom objects in it. operator= copies member by member.
    agentdata__vCenterPerVMAppAwareSettings(const agentdata__vCenterPerVMAppAwareSettings &);
    agentdata__vCenterPerVMAppAwareSettings(struct soap *, const agentdata__vCenterPerVMAppAwareSettings &);
    agentdata__vCenterPerVMAppAwareSettings &operator=(const agentdata__vCenterPerVMAppAwareSettings &);
    // job model: the machine's section `index` of a job file
    // (src/jobs/vsphere_settings.cc); neither loads nor saves the file.
    bool Load(unsigned index, VTaskData &file);
    bool Save(unsigned index, VTaskData &file);
};

class agentdata__vCenterVMsAppAwareSettings
{
public:
    xsd__string generic_username 0;
    xsd__string generic_password 0;
    xsd__string vss_sync_option 0;
    vCenterVSSSyncType::values vssSyncOptionValue;
    std::vector<agentdata__vCenterPerVMAppAwareSettings> vm_settings 1;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__vCenterVMsAppAwareSettings();
    int set(struct soap *);
    int get(struct soap *);
    // job model: copies (vsphere_settings_copies.cc). The copy constructor
    // takes the source's context, the other the given one; both re-create
    // every machine and custom object in it. operator= copies member by
    // member.
    agentdata__vCenterVMsAppAwareSettings(const agentdata__vCenterVMsAppAwareSettings &);
    agentdata__vCenterVMsAppAwareSettings(struct soap *, const agentdata__vCenterVMsAppAwareSettings &);
    agentdata__vCenterVMsAppAwareSettings &operator=(const agentdata__vCenterVMsAppAwareSettings &);
    // job model: the common keys and the machines' sections of a job file
    // (src/jobs/vsphere_settings.cc); none loads or saves the file. Load
    // gives every password empty; Save keeps a stored password for an empty
    // one and refuses more machines than the file has sections for.
    bool Load(VTaskData &file);
    bool ReadAllVMAppAwareSettings(VTaskData &file, std::vector<agentdata__vCenterPerVMAppAwareSettings> &list);
    bool Save(VTaskData &file);
};

class agentdata__vCenterObject
{
public:
    xsd__string inventoryObjectId;
    xsd__string inventoryObjectName;
    xsd__string inventoryObjectType;
    vCenterObjectType::values inventoryObjectTypeValue;
    xsd__string parentIdForVMsAndTemplates;
    xsd__string parentIdForHostsAndClusters;
    xsd__string guestOSDisplayName 0;
    xsd__boolean isGranularRestoreSupported 0;
    xsd__long usedSizeMB 0;
    xsd__long allottedSizeMB 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__vCenterObject();
    int set(struct soap *);
    int get(struct soap *);
    // schema: a member-wise copy that belongs to the given context
    agentdata__vCenterObject(struct soap *, const agentdata__vCenterObject &);
};

class agentdata__vCenterHost
{
public:
    xsd__boolean availableForRestores;
    xsd__string connectionState;
    vCenterHostConnectionState::values connectionStateValue;
    std::vector<xsd__string> datastoreIds 1;
    xsd__boolean isClustered;
    xsd__boolean inMaintenanceMode;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__vCenterHost();
    int set(struct soap *);
    int get(struct soap *);
    // schema: a member-wise copy that belongs to the given context
    agentdata__vCenterHost(struct soap *, const agentdata__vCenterHost &);
};

class agentdata__VirtualMachineGuestInformation
{
public:
    xsd__string osName 0;
    xsd__string osVersion 0;
    xsd__string availability 0;
    VirtualMachineState::values availabilityValue;
    xsd__string dnsFullyQualifiedName 0;
    xsd__string primaryAddress 0;
    std::vector<xsd__string> ipV4Addresses;
    std::vector<xsd__string> ipV6Addresses;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__VirtualMachineGuestInformation();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__RestorableVirtualMachine
{
public:
    xsd__string virtualMachineId;
    xsd__string name;
    std::vector<agentdata__VirtualMachinvEzedoTaskInfo> jobsInfos 1;
    agentdata__VirtualMachineGuestInformation guestInfo 0;
    agentdata__JobStatus backupStatus 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__RestorableVirtualMachine();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__VirtualMachine
{
public:
    xsd__string virtualMachineId;
    xsd__string name;
    xsd__long size;
    std::vector<agentdata__VirtualMachinvEzedoTaskInfo> jobsInfos;
    xsd__string parentEnvironmentId;
    agentdata__VirtualMachineGuestInformation guestInfo 0;
    agentdata__JobStatus backupStatus 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__VirtualMachine();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__Environment
{
public:
    xsd__string id;
    xsd__string agentId;
    xsd__boolean isCluster;
    xsd__string name;
    xsd__string osType;
    OperatingSystemType::values osTypeValue;
    xsd__string osVersion;
    xsd__short osMajorVersion;
    xsd__short osMinorVersion;
    std::vector<agentdata__CustomObject> customInfo;
    xsd__string fqdn 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__Environment();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__EnvironmentRegistration
{
public:
    xsd__string id;
    xsd__string name;
    agentdata__Credentials credentials;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__EnvironmentRegistration();
};

class agentdata__SystemInfo
{
public:
    xsd__string systemName;
    xsd__string fqdn 0;
    xsd__string ipAddress 0;
    xsd__boolean runningAsSystem;
    xsd__string user 0;
    xsd__string osType;
    OperatingSystemType::values osTypeValue;
    xsd__string osVersion 0;
    xsd__short osMajorVersion;
    xsd__short osMinorVersion;
    xsd__string agentVersion 0;
    xsd__string buildDate 0;
    xsd__short agentMajorVersion;
    xsd__short agentMinorVersion;
    xsd__short agentPatchVersion;
    xsd__int pid;
    xsd__string type;
    AgentType::values typeValue;
    std::vector<agentdata__NamedList> properties;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__SystemInfo();
    int set(struct soap *);
    int get(struct soap *);
    // agent data messages, events and inventory: system inventory
    // (agentdata/systeminfo.cc)
    int init(zoze::AgentInfo *info);
    int SetCertVerifyResults(const zoze::CertVerifyResults &results);
};

class agentdata__AgentActivityEvent
{
public:
    virtual ~agentdata__AgentActivityEvent();
    xsd__string event;
    AgentActivityEvents::values eventValue;
    xsd__string instance 0;
    xsd__string name 0;
    xsd__string timestamp;
private:
    isotime *timestampTime;
    zoze::time_holder timestampHolder;
public:
    std::vector<agentdata__Pair> parameters;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__AgentActivityEvent();
    int set(struct soap *);
    int get(struct soap *);
    // schema: the held time and copies (each event its own time)
    void init(struct soap *, const isotime *, const std::string &name, const std::string &instance);
    agentdata__AgentActivityEvent(const agentdata__AgentActivityEvent &);
    agentdata__AgentActivityEvent(struct soap *, const agentdata__AgentActivityEvent &);
    agentdata__AgentActivityEvent &operator=(const agentdata__AgentActivityEvent &);
    void SetTimestamp(const isotime *);
    void SetTimestamp(const isotime &);
    // agent data messages and events: constructors over init (src/agentdata)
    agentdata__AgentActivityEvent(struct soap *);
    agentdata__AgentActivityEvent(struct soap *, AgentActivityEvents::values event);
    agentdata__AgentActivityEvent(struct soap *, AgentActivityEvents::values event, const isotime *time);
    agentdata__AgentActivityEvent(struct soap *, AgentActivityEvents::values event, const std::string &name);
    agentdata__AgentActivityEvent(struct soap *, AgentActivityEvents::values event, const std::string &name, const isotime *time);
    agentdata__AgentActivityEvent(struct soap *, AgentActivityEvents::values event, const std::string &name, const std::string &instance);
    agentdata__AgentActivityEvent(struct soap *, AgentActivityEvents::values event, const std::string &name, const std::string &instance, const isotime *time);
};

class agentdata__AutoUpgradeEvent
{
public:
    xsd__string autoEventUpgradeStatus;
    AutoUpgradeStatusResults::values autoEventUpgradeStatusValue;
    xsd__string agentId;
    xsd__string brandName;
    agentdata__DateTimeWithTimeZone DateTime;
    xsd__string oldVersion 0;
    xsd__string newVersion 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    xsd__int streamingMode;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__AutoUpgradeEvent();
    int set(struct soap *);
    int get(struct soap *);
    // agent data messages and events: the state beside the wire
    void imode_for_streaming(int mode);
    int imode_for_streaming() const;
    // agent data messages and events: the event as the item
    // "AutoUpgradeEvent" of an event record, and appended to an event
    // record file (src/agentdata)
    bool ToEventRecord(csl::EventRecord *record);
    bool FromEventRecord(const csl::EventRecord *record);
    bool AppendToRecordFile(const std::string &path);
};

class agentdata__CheckForAutoUpgradeRequest
{
public:
    xsd__string agentId;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__UpdateSummary
{
public:
    xsd__string action;
    UpdateActionType::values actionValue;
    xsd__string identifier;
    xsd__string url;
    agentdata__Version version;
    xsd__unsignedInt size 0;
    std::vector<agentdata__Pair> customFields;
    std::vector<agentdata__NamedList> customListFields;
    std::vector<agentdata__CustomObject> customObjects;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__UpdateSummary();
    int set(struct soap *);
    int get(struct soap *);
    // agent data messages and events: copies (saved_members.cc); list items
    // keep the context of the item they copy, this object its own
    agentdata__UpdateSummary(const agentdata__UpdateSummary &);
    agentdata__UpdateSummary(struct soap *, const agentdata__UpdateSummary &);
    agentdata__UpdateSummary &operator=(const agentdata__UpdateSummary &);
    // agent data messages and events: the update summary file (src/agentdata)
    static const char *update_xml_name();
    int save(std::string path);
    int load(std::string path);
    static bool remove(std::string path);
};

class agentdata__VaultComputer
{
public:
    xsd__unsignedInt customerLocationId;
    xsd__string computerId;
    xsd__string ipAddress;
    xsd__string hostName;
    xsd__string domain;
    xsd__string os;
    xsd__string osVersion;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__VaultComputer();
};

class agentdata__MAPIVerifyOptions
{
public:
    xsd__string verifyType;
    MAPIVerifyType::values verifyTypeValue;
    agentdata__Credentials credentials 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__MAPIVerifyOptions();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__LogLine
{
public:
    xsd__unsignedInt number;
    xsd__string text;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__LogLine();
    int set(struct soap *);
    int get(struct soap *);
    // agent data messages: lines without context (src/agentdata/browse_requests.cc)
    agentdata__LogLine(std::string lineText);
    agentdata__LogLine(unsigned long lineNumber);
    agentdata__LogLine(unsigned long lineNumber, std::string lineText);
};

class agentdata__LogPage
{
public:
    xsd__string text;
    xsd__unsignedInt estimate;
    xsd__unsignedInt current;
    xsd__boolean more;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__LogPage();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__LogBrowseInfo
{
public:
    xsd__string loadType;
    BrowseLoadType::values loadTypeValue;
    xsd__unsignedInt pageSize;
    xsd__unsignedInt page;
    xsd__string filterLevel 0;
    agent_opaque_int filterLevelValue;
    xsd__string searchText 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__LogBrowseInfo();
    int set(struct soap *);
    int get(struct soap *);
    // agent data messages: 0, or throws -302 or -301 for a request that
    // names no page (src/agentdata/browse_requests.cc)
    int validate() const;
};

class agentdata__FilteredLogPage
{
public:
    xsd__string format;
    LogFormatType::values formatValue;
    xsd__string filter;
    LogFilterType::values filterValue;
    std::vector<agentdata__LogLine> lines 1;
    xsd__unsignedInt estimate;
    xsd__unsignedInt current;
    xsd__boolean more;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__FilteredLogPage();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__FilteredLogBrowseInfo
{
public:
    xsd__string loadType;
    BrowseLoadType::values loadTypeValue;
    xsd__unsignedInt pageSize;
    xsd__unsignedInt page;
    xsd__string type;
    LogFilterType::values typeValue;
    xsd__unsignedInt before 0;
    xsd__unsignedInt after 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__FilteredLogBrowseInfo();
    int set(struct soap *);
    int get(struct soap *);
    // agent data messages: 0, or throws -302 or -301 for a request that
    // names no page (src/agentdata/browse_requests.cc)
    int validate() const;
};

class agentdata__ExtendedLogFileInfo
{
public:
    xsd__string format;
    LogFormatType::values formatValue;
    xsd__boolean filterable;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__ExtendedLogFileInfo();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__FileInfo
{
public:
    xsd__string name;
    xsd__long size;
    xsd__string date;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__FileInfo();
};

class agentdata__Junk
{
public:
    agentdata__ExtendedLogFileInfo elfi;
    agentdata__MailServerSettings mss;
    agentdata__PairList pl;
    agentdata__vCenterCluster vcCluster;
    agentdata__vCenterHost vcHost;
    agentdata__vCenterVirtualMachine vcVirtualMachine;
    agentdata__vCenterDatastore vcDatastore;
    agentdata__vCenterVMsAppAwareSettings vCenterVMsAppAwareSettings;
    agentdata__HyperVAppAwareSettings HyperVAppAwareSettings;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
};

class agentdata__AgentConfigurationLocal
{
public:
    xsd__int agentType 0;
    xsd__string buildVersion 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    // agent configuration and identity: empties the build version and the
    // custom information; the agent type stays (agent/agent_settings.cc)
    void clear();
};

class agentdata__RetentionSettings
{
public:
    xsd__string id;
    xsd__string name;
    xsd__int onlineDays;
    xsd__int onlineCopies;
    xsd__int archiveDays;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__RetentionSettings();
};

class agentdata__PluginSettings
{
public:
    xsd__string id 0;
    agentdata__Credentials credentials 0;
    xsd__int retryTimeout;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__PluginSettings();
};

class agentdata__NotificationSettings
{
public:
    xsd__boolean mailOnSuccess;
    xsd__boolean mailOnFailure;
    xsd__string fromAddress;
    std::vector<xsd__string> recipients 1;
    xsd__string mailServerAddress;
    agentdata__Credentials credentials 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__NotificationSettings();
};

class agentdata__FileLockManagerSettings
{
public:
    xsd__string name 0;
    xsd__int activityTimeout;
    xsd__int cacheSize;
    xsd__int quiescentWaitPeriod;
    xsd__string cacheFileLocation 0;
    FileLockManagerCacheLocation::values cacheFileLocationValue;
    xsd__string abortOptions 0;
    FileLockManagerAbortAction::values abortOptionsValue;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__FileLockManagerSettings();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__AgentBehaviorSettings
{
public:
    xsd__boolean restartMissedJobs;
    xsd__boolean promptRestartMissedJobs;
    xsd__boolean restartFailedJobs;
    xsd__boolean promptRestartFailedJobs;
    xsd__boolean promptForBackupOnShutdown;
    xsd__boolean preventShutdown;
    xsd__boolean promptPreventShutdown;
    xsd__boolean preventSleep;
    xsd__boolean useBackupController;
    xsd__unsignedInt networkDetectionInterval;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__AgentBehaviorSettings();
};

class agentdata__BandwidthThrottlingSettings
{
public:
    xsd__boolean disabled;
    xsd__string daysOfWeek;
    xsd__string startTime;
    xsd__string endTime;
    xsd__int maxBandwidth;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__BandwidthThrottlingSettings();
};

class agentdata__AgentConfiguration
{
public:
    std::vector<agentdata__RetentionSettings> retentions;
    std::vector<agentdata__PluginSettings> plugins;
    agentdata__NotificationSettings notification;
    agentdata__FileLockManagerSettings fileLockManager;
    agentdata__AgentBehaviorSettings agentBehavior;
    agentdata__BandwidthThrottlingSettings bandwidthThrottling;
    agentdata__AutoUpgradeSettings autoUpgradeSettings 0;
    xsd__int servicePriority;
    agentdata__AgentConfigurationLocal local 0;
    std::vector<agentdata__CustomObject> customInfo;
    xsd__string signature;
    xsd__string type;
    xsd__boolean verifyBackupEnabled 0;
    struct soap *soap;
private:
    zoze::AgentInfo *agentInfo;
    xsd__string storedSignature;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__AgentConfiguration();
    // agent configuration and identity: the state beside the wire
    int set(struct soap *);
    int get(struct soap *);
    void AgentInfo(zoze::AgentInfo *info);
    xsd__string Signature() const;
    // the agent-wide settings of the global configuration
    // (agent/agent_settings.cc)
    int load(bool withPasswords);
    int save();
    bool validRetention(const std::string &name);
    bool dataSourceAvailable(const DataSourceType::values &type);
};

class agentdata__CoordinatorConfiguration
{
public:
    std::vector<agentdata__RetentionSettings> retentions;
    agentdata__NotificationSettings notification;
    agentdata__BandwidthThrottlingSettings bandwidthThrottling;
    std::vector<agentdata__NodeCredentials> nodeCredentials;
    std::vector<agentdata__CustomObject> customInfo;
    xsd__string signature;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__CoordinatorConfiguration();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__FileLockManager
{
public:
    xsd__string name 0;
    xsd__string description 0;
    xsd__string version 0;
    std::vector<xsd__string> features;
    std::vector<FileLockManagerFeature::values> featureValues;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__FileLockManager();
    int set(struct soap *);
    int get(struct soap *);
};

class agentdata__JobEvent
{
public:
    xsd__string eventJobStatus;
    JobStatusResults::values eventJobStatusValue;
    xsd__string agentId;
    xsd__string jobId;
    agentdata__DateTimeWithTimeZone DateTime;
    xsd__string operationType;
    JobStatusType::values operationTypeValue;
    xsd__string eventGuid;
    xsd__int processId;
    xsd__string jobType;
    JobTypeName::values jobTypeValue;
    xsd__string jobTrigger 0;
    JobTriggerType::values jobTriggerValue;
    agentdata__ScheduleEntry ScheduleEntry;
    std::vector<agentdata__BackupOptions> backup;
    std::vector<agentdata__RestoreOptions> restore;
    xsd__unsignedInt safesetId 0;
    xsd__string logFile 0;
    xsd__long originalSize 0;
    xsd__long deltizedBytesProcessed 0;
    xsd__long compressedBytesProcessed 0;
    xsd__long approximateBytesDeferred 0;
    xsd__long errors 0;
    xsd__long warnings 0;
    agentdata__DateTimeWithTimeZone MissedSinceTime 0;
    std::vector<agentdata__CustomObject> customInfo;
    struct soap *soap;
private:
    xsd__int streamingMode;
    // the processing objects that backup options point at: entries stay in
    // place as the store grows
    std::deque<agentdata__JobProcessing> processingRecords;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__JobEvent();
    int set(struct soap *);
    int get(struct soap *);
    // job model: the state beside the wire
    void imode_for_streaming(int mode);
    int imode_for_streaming() const;
    // schema: copies point the processing of backup items that aimed into
    // the source's processing records at the copy's records (data_copies.cc)
    agentdata__JobEvent(const agentdata__JobEvent &);
    agentdata__JobEvent &operator=(const agentdata__JobEvent &);
    // job model: the event as the item "JobEvent" of an event record (or
    // rebuilt from the older per-field items), a backup parameter added
    // without overwriting (src/jobs), and appended to an event record file
    // (src/agentdata)
    bool ToEventRecord(csl::EventRecord *record);
    bool FromEventRecord(const csl::EventRecord *record);
    bool AppendToRecordFile(const std::string &path);
    void SetBackupParameterDontOverwrite(const agentdata__Pair &pair, const agentdata__JobProcessing *processing);
    // job model: the record conversions' steps: what a read on another
    // context made moved to own, and the older per-field items read
    void Rehome(struct soap *own);
    void FromFieldItems(const csl::EventRecord *record);
};

class agentdata__VCenterObjectList
{
public:
    std::vector<agentdata__vCenterObject> entries;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__VCenterObjectList();
};

class agentdata__AgentActivityEventList
{
public:
    std::vector<agentdata__AgentActivityEvent> results;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__AgentActivityEventList();
};

class agentdata__DatasetSummaryFoldersList
{
public:
    std::vector<agentdata__DatasetSummaryFolders> dataset_folders;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DatasetSummaryFoldersList(struct soap *ctx);
    agentdata__DatasetSummaryFoldersList();
    // agent data: one summary per dataset appended
    // (src/agentdata/dataset_folders.cc)
    agentdata__DatasetSummaryFoldersList(struct soap *, const std::vector<agentdata__Dataset> &);
    agentdata__DatasetSummaryFoldersList &operator=(const std::vector<agentdata__Dataset> &);
};

class agentdata__DatasetSummaryList
{
public:
    std::vector<agentdata__DatasetSummary> datasets;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DatasetSummaryList();
};

class agentdata__MAPIVerifyOptionsList
{
public:
    std::vector<agentdata__MAPIVerifyOptions> results;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__MAPIVerifyOptionsList();
};

class agentdata__BackupOptionsList
{
public:
    std::vector<agentdata__BackupOptions> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__BackupOptionsList();
};

class agentdata__RestoreOptionsList
{
public:
    std::vector<agentdata__RestoreOptions> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__RestoreOptionsList();
};

class agentdata__SafesetEntryInfoList
{
public:
    std::vector<agentdata__SafesetEntryInfo> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__SafesetEntryInfoList();
};

class agentdata__VaultComputerList
{
public:
    std::vector<agentdata__VaultComputer> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__VaultComputerList();
};

class agentdata__VaultSettingsList
{
public:
    std::vector<agentdata__VaultSettings> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__VaultSettingsList();
};

class agentdata__FileInfoList
{
public:
    std::vector<agentdata__FileInfo> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__FileInfoList();
};

class agentdata__ObjectEntryInfoList
{
public:
    std::vector<agentdata__ObjectEntryInfo> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__ObjectEntryInfoList();
};

class agentdata__DeviceInfoList
{
public:
    std::vector<agentdata__DeviceInfo> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DeviceInfoList();
};

class agentdata__ProcessList
{
public:
    std::vector<agentdata__Process> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__ProcessList();
};

class agentdata__FileLockManagerList
{
public:
    std::vector<agentdata__FileLockManager> entries;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__FileLockManagerList();
};

class agentdata__JobTypeList
{
public:
    std::vector<agentdata__JobType> entries;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__JobTypeList();
};

class agentdata__JobInfoList
{
public:
    std::vector<agentdata__JobInfo> entries;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__JobInfoList();
};

class agentdata__DatasetList
{
public:
    std::vector<agentdata__Dataset> datasets;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__DatasetList();
};

class agentdata__LogLineList
{
public:
    std::vector<agentdata__LogLine> lines;
    xsd__boolean foolDotNet 0;
    struct soap *soap;
    // schema: constructors and the text/typed-value hooks
    agentdata__LogLineList();
    // agent data messages: appends one line (src/agentdata/browse_requests.cc)
    void add(unsigned long lineNumber, std::string lineText);
    void add(unsigned long lineNumber);
    void add(std::string lineText);
};

class agentdata__ScheduleEntryList
{
public:
    std::vector<agentdata__ScheduleEntry> entries 1;
    xsd__string signature;
    struct soap *soap;
private:
    zoze::AgentInfo *agentInfo;
    xsd__string storedSignature;
    std::vector<xsd__string> otherJobLines;
public:
    // schema: constructors and the text/typed-value hooks
    agentdata__ScheduleEntryList();
    // job model: the state beside the wire
    void AgentInfo(zoze::AgentInfo *info);
    xsd__string Signature() const;
    void Signature(const xsd__string &signature);
    // job model: the job's share of the schedule file (jobs/schedule_file.cc)
    int load(xsd__string jobName, JobTypeName::values jobType);
    int save(xsd__string jobName, JobTypeName::values jobType);
    void remove(xsd__string jobName);
    std::vector<xsd__string> OtherJobLines() const;
};
