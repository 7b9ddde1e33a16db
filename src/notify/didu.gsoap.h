// Interface header of the notification service (XML prefix didu): its
// operations, their replies and the registration record. Input of soapcpp2,
// not of the C++ compiler: the build generates diduStub.h, diduH.h, diduC.cpp
// and the client proxy vazurar_notificationProxy from it (src/notify/
// CMakeLists.txt), then mends the generated code with postprocess.py.
// C++ code includes "diduvazurar_notificationProxy.h" or "diduH.h".
//
// The replies, the registration record and the request structs of the
// operations below belong to this module; the data classes come from the
// imported data module. Bounds are explicit on every member: the generator's
// defaults are not what the service's schema says.

//gsoap didu service name: vazurar_notification
//gsoap didu service namespace: urn:vazurar-notification
// The proxy stores this text as its endpoint when a call names none; it is
// no address, so such a call fails to connect.
//gsoap didu service location: fake_url_needed_for_class_initialization
//gsoap didu service style: document
//gsoap didu service encoding: literal
//gsoap didu schema namespace: urn:vazurar-notification
//gsoap didu schema elementForm: qualified
//gsoap didu schema attributeForm: unqualified

#import "data.gsoap.h"
#include "notify/didu_extern.h"

extern class X509;

// Registration record of a user-driven registration (RegisterByUser).
class didu__UserAgentRegistration
{
public:
    xsd__string userName 1;
    xsd__base64Binary certificate 1;
    xsd__base64Binary authKey 1;
    agentdata__SystemInfo systemInfo 1;
    xsd__base64Binary authorization 1;
    std::vector<agentdata__CustomObject> customInfo 0;
    struct soap *soap;
    didu__UserAgentRegistration();
    // The certificate as an X.509 object (the caller frees it) and from one.
    X509 *Certificate();
    int Certificate(X509 *cert);
};


class didu__WhoAmIResponse
{
public:
    agentdata__Result result 1:1;
    xsd__string identification 1;
    struct soap *soap;
};

class didu__StartRegistrationResponse
{
public:
    agentdata__Result result 1:1;
    xsd__base64Binary certificate 1;
    xsd__base64Binary challenge 1;
    struct soap *soap;
};

class didu__UploadSystemInfoResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UpdateJobStatusXmlResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UpdateJobStatusResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UploadJobEventResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UploadAutoUpgradeEventResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UploadJobListResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UploadFeatureOptionsResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UploadJobTypesResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__GetAMPServersResponse
{
public:
    agentdata__Result result 1:1;
    std::vector<agentdata__AMPServer> servers 1;
    struct soap *soap;
};

class didu__RegisterByUserResponse
{
public:
    agentdata__Result result 1:1;
    xsd__string agentId 1;
    struct soap *soap;
};

class didu__DeleteAgentRegistrationResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__GetChallengeResponse
{
public:
    agentdata__Result result 1:1;
    xsd__base64Binary challenge 0;
    struct soap *soap;
};

class didu__setAPIVersionsResponse
{
public:
    agentdata__Result result 1:1;
    std::vector<agentdata__Pair> versions 1;
    struct soap *soap;
};

class didu__APIVersionResponse
{
public:
    agentdata__Result result 1:1;
    xsd__unsignedInt supported 1;
    struct soap *soap;
};

class didu__ResolveAPIVersionResponse
{
public:
    agentdata__Result result 1:1;
    xsd__unsignedInt supported 1;
    struct soap *soap;
};

class didu__UploadDatasetSummaryResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UploadDatasetFoldersResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__SetOnlineStatusResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__CheckForUpdateResponse
{
public:
    agentdata__Result result 1:1;
    xsd__boolean is_available 1;
    agentdata__UpdateSummary update_summary 0;
    struct soap *soap;
};

class didu__UploadPrivateAgentDataResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UploadvCenterInventoryResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__UploadSafesetInfoForVMsResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__CheckForAutoUpgradeResponse
{
public:
    agentdata__Result result 1:1;
    xsd__string downloadUrl 1;
    std::vector<agentdata__KitSignature> kitSignatures 1;
    std::vector<agentdata__CertificateThumbprint> certificatesThumbprints 0;
    xsd__string kitVersion 1;
    std::vector<agentdata__CustomObject> customInfo 0;
    struct soap *soap;
};

class didu__GetUpdatedVaultSettingsResponse
{
public:
    agentdata__Result result 1:1;
    agentdata__VaultSettingsList vaultList 0;
    struct soap *soap;
};

class didu__UpdateAgentCertificateResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

class didu__JunkResponse
{
public:
    agentdata__Result result 1:1;
    struct soap *soap;
};

//gsoap didu service method-action: WhoAmI urn:vazurar-notification/WhoAmI
int didu__WhoAmI(void *_, didu__WhoAmIResponse &response);
//gsoap didu service method-action: StartRegistration urn:vazurar-notification/StartRegistration
int didu__StartRegistration(void *_, didu__StartRegistrationResponse &response);
//gsoap didu service method-action: UploadSystemInfo urn:vazurar-notification/UploadSystemInfo
int didu__UploadSystemInfo(agentdata__SystemInfo info 1, didu__UploadSystemInfoResponse &response);
//gsoap didu service method-action: UpdateJobStatusXml urn:vazurar-notification/UpdateJobStatusXml
int didu__UpdateJobStatusXml(xsd__string jobId 1, xsd__string statusType 1, xsd__string xmlJobStatus 1, didu__UpdateJobStatusXmlResponse &response);
//gsoap didu service method-action: UpdateJobStatus urn:vazurar-notification/UpdateJobStatus
int didu__UpdateJobStatus(xsd__string jobId 1, xsd__string statusType 1, agentdata__JobStatus jobStatus 1, didu__UpdateJobStatusResponse &response);
//gsoap didu service method-action: UploadJobEvent urn:vazurar-notification/UploadJobEvent
int didu__UploadJobEvent(agentdata__JobEvent jobEvent 1, didu__UploadJobEventResponse &response);
//gsoap didu service method-action: UploadAutoUpgradeEvent urn:vazurar-notification/UploadAutoUpgradeEvent
int didu__UploadAutoUpgradeEvent(agentdata__AutoUpgradeEvent autoUpgradeEvent 1, didu__UploadAutoUpgradeEventResponse &response);
//gsoap didu service method-action: UploadJobList urn:vazurar-notification/UploadJobList
int didu__UploadJobList(agentdata__JobInfoList jobs 1, didu__UploadJobListResponse &response);
//gsoap didu service method-action: UploadFeatureOptions urn:vazurar-notification/UploadFeatures
int didu__UploadFeatureOptions(agentdata__NamedListArray features 1, didu__UploadFeatureOptionsResponse &response);
//gsoap didu service method-action: UploadJobTypes urn:vazurar-notification/UploadJobTypes
int didu__UploadJobTypes(agentdata__JobTypeList jobTypes 1, didu__UploadJobTypesResponse &response);
//gsoap didu service method-action: GetAMPServers urn:vazurar-notification/GetAMPServers
int didu__GetAMPServers(void *_, didu__GetAMPServersResponse &response);
//gsoap didu service method-action: RegisterByUser urn:vazurar-notification/RegisterByUser
int didu__RegisterByUser(didu__UserAgentRegistration registration 1, didu__RegisterByUserResponse &response);
//gsoap didu service method-action: DeleteAgentRegistration urn:vazurar-notification/DeleteAgentRegistration
int didu__DeleteAgentRegistration(xsd__string agentId 1, xsd__base64Binary challenge 1, xsd__base64Binary authorization 1, didu__DeleteAgentRegistrationResponse &response);
//gsoap didu service method-action: GetChallenge urn:vazurar-notification/GetChallenge
int didu__GetChallenge(void *_, didu__GetChallengeResponse &response);
//gsoap didu service method-action: setAPIVersions urn:vazurar-management/setAPIVersions
int didu__setAPIVersions(std::vector<agentdata__Pair> versions 0, didu__setAPIVersionsResponse &response);
//gsoap didu service method-action: APIVersion urn:vazurar-management/APIVersion
int didu__APIVersion(xsd__string api 1, xsd__unsignedInt requested 1, didu__APIVersionResponse &response);
//gsoap didu service method-action: ResolveAPIVersion urn:vazurar-notification/ResolveAPIVersion
int didu__ResolveAPIVersion(xsd__string api 1, xsd__unsignedInt requested 1, didu__ResolveAPIVersionResponse &response);
//gsoap didu service method-action: UploadDatasetSummary urn:vazurar-notification/UploadDatasetSummary
int didu__UploadDatasetSummary(agentdata__DatasetSummaryList datasets 1, didu__UploadDatasetSummaryResponse &response);
//gsoap didu service method-action: UploadDatasetFolders urn:vazurar-notification/UploadDatasetFolders
int didu__UploadDatasetFolders(agentdata__DatasetSummaryFoldersList dataset_folders 1, didu__UploadDatasetFoldersResponse &response);
//gsoap didu service method-action: SetOnlineStatus urn:vazurar-notification/SetOnlineStatus
int didu__SetOnlineStatus(agentdata__AgentOnlineStatus agent_status 1, didu__SetOnlineStatusResponse &response);
//gsoap didu service method-action: CheckForUpdate urn:vazurar-notification/CheckForUpdate
int didu__CheckForUpdate(agentdata__SystemInfo *system 0, didu__CheckForUpdateResponse &response);
//gsoap didu service method-action: UploadPrivateAgentData urn:vazurar-notification/UploadPrivateAgentData
int didu__UploadPrivateAgentData(agentdata__CustomObject custom_object_data 1, didu__UploadPrivateAgentDataResponse &response);
//gsoap didu service method-action: UploadvCenterInventory urn:vazurar-notification/UploadvCenterInventory
int didu__UploadvCenterInventory(agentdata__VCenterObjectList inventory 1, didu__UploadvCenterInventoryResponse &response);
//gsoap didu service method-action: UploadSafesetInfoForVMs urn:vazurar-notification/UploadSafesetInfoForVMs
int didu__UploadSafesetInfoForVMs(std::vector<agentdata__DiduVirtualMachineSafesetInfo> safesetInfosForVM 0, didu__UploadSafesetInfoForVMsResponse &response);
//gsoap didu service method-action: CheckForAutoUpgrade urn:vazurar-notification/CheckForAutoUpgrade
int didu__CheckForAutoUpgrade(agentdata__CheckForAutoUpgradeRequest autoUpgradeRequest 1, didu__CheckForAutoUpgradeResponse &response);
//gsoap didu service method-action: GetUpdatedVaultSettings urn:vazurar-notification/GetUpdatedVaultSettings
int didu__GetUpdatedVaultSettings(void *_, didu__GetUpdatedVaultSettingsResponse &response);
//gsoap didu service method-action: UpdateAgentCertificate urn:vazurar-notification/UpdateAgentCertificate
int didu__UpdateAgentCertificate(agentdata__UpdateAgentCertificateRequest agentCertificate 1, didu__UpdateAgentCertificateResponse &response);
//gsoap didu service method-action: Junk urn:vazurar-notification/Junk
int didu__Junk(agentdata__Junk junk 1, didu__JunkResponse &response);
