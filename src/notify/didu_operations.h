#pragma once
// The notification service's 28 operations in their fixed order, as an
// X-macro: X(Name) for each, so code that must cover every operation (its
// request struct didu__Name, its reply didu__NameResponse) names them once.
#define DIDU_OPERATIONS(X)                                                                                           \
    X(WhoAmI) X(StartRegistration) X(UploadSystemInfo) X(UpdateJobStatusXml) X(UpdateJobStatus) X(UploadJobEvent)     \
    X(UploadAutoUpgradeEvent) X(UploadJobList) X(UploadFeatureOptions) X(UploadJobTypes) X(GetAMPServers)             \
    X(RegisterByUser) X(DeleteAgentRegistration) X(GetChallenge) X(setAPIVersions) X(APIVersion) X(ResolveAPIVersion) \
    X(UploadDatasetSummary) X(UploadDatasetFolders) X(SetOnlineStatus) X(CheckForUpdate) X(UploadPrivateAgentData)    \
    X(UploadvCenterInventory) X(UploadSafesetInfoForVMs) X(CheckForAutoUpgrade) X(GetUpdatedVaultSettings)            \
    X(UpdateAgentCertificate) X(Junk)
