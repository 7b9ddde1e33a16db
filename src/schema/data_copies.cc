// Hand-written copies of the data classes whose implicit member-wise copy is
// not what they need, the partial copies (init), and the comparisons that
// sorting and key look-ups use.
//
// Which context a copy belongs to: an assignment keeps the target's context
// and rebuilds nested objects in it where a class says so; a (context,
// source) constructor resets the object into the given context and then
// assigns; a copy constructor does the same with the source's context.
// Every assignment and init returns at once when given the object itself:
// rebuilding a list in place would destroy the source before it is read.
#include <functional>
#include <map>

#include "dataH.h"
#include "schema/data_copy.h"

using data_copy::plain_copy;
using data_copy::rebuild_in;

namespace {

// Copies the bytes of a certificate into the blob of an object of context
// ctx. A blob without a context first takes ctx, or the source blob's when
// the object has none; the blob's own assignment then copies the bytes into
// its context (or, when neither side has one, refers to the same bytes).
void copy_certificate(xsd__base64Binary &to, struct soap *ctx, const xsd__base64Binary &from)
{
    if (&to == &from)
        return;
    if (!to.soap)
        to.soap_default(ctx ? ctx : from.soap);
    to = from;
}

}  // namespace

// ---- Version --------------------------------------------------------------

agentdata__Version::agentdata__Version(const agentdata__Version &other) : agentdata__Version(other.soap, other) {}

agentdata__Version::agentdata__Version(struct soap *ctx, const agentdata__Version &other) : agentdata__Version()
{
    soap_default(ctx);
    *this = other;
}

// The custom fields describe the target, not the version number it takes.
agentdata__Version &agentdata__Version::operator=(const agentdata__Version &other)
{
    if (this == &other)
        return *this;
    Major = other.Major;
    Minor = other.Minor;
    Patch = other.Patch;
    Build = other.Build;
    return *this;
}

// ---- Management-server records ----------------------------------------------

agentdata__AMPReconnection::agentdata__AMPReconnection(const agentdata__AMPReconnection &other)
    : retryAttempts(other.retryAttempts),
      retryWait(other.retryWait),
      customInfo(other.customInfo),
      soap(other.soap)
{}

agentdata__AMPReconnection::agentdata__AMPReconnection(struct soap *ctx, const agentdata__AMPReconnection &other)
    : agentdata__AMPReconnection()
{
    soap_default(ctx);
    *this = other;
}

agentdata__AMPReconnection &agentdata__AMPReconnection::operator=(const agentdata__AMPReconnection &other)
{
    if (this == &other)
        return *this;
    retryAttempts = other.retryAttempts;
    retryWait = other.retryWait;
    rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

void agentdata__AMPReconnection::init(const agentdata__AMPReconnection *other)
{
    if (other)
        init(*other);
}

void agentdata__AMPReconnection::init(const agentdata__AMPReconnection &other)
{
    if (this == &other)
        return;
    retryAttempts = other.retryAttempts;
    retryWait = other.retryWait;
}

// Member-wise: the certificate blob shares its bytes with the source's.
agentdata__AMPServer::agentdata__AMPServer(const agentdata__AMPServer &other)
    : name(other.name),
      address(other.address),
      port(other.port),
      connectionMode(other.connectionMode),
      connectionModeValue(other.connectionModeValue),
      certificate(other.certificate),
      certificateChanged(other.certificateChanged),
      soap(other.soap)
{}

agentdata__AMPServer::agentdata__AMPServer(struct soap *ctx, const agentdata__AMPServer &other)
    : agentdata__AMPServer()
{
    soap_default(ctx);
    *this = other;
}

agentdata__AMPServer &agentdata__AMPServer::operator=(const agentdata__AMPServer &other)
{
    if (this == &other)
        return *this;
    name = other.name;
    address = other.address;
    port = other.port;
    connectionMode = other.connectionMode;
    connectionModeValue = other.connectionModeValue;
    copy_certificate(certificate, soap, other.certificate);
    certificateChanged = other.certificateChanged;
    return *this;
}

void agentdata__AMPServer::init(const agentdata__AMPServer *other, bool force)
{
    if (other)
        init(*other, force);
}

// The connection mode's text follows the typed value at the next write.
void agentdata__AMPServer::init(const agentdata__AMPServer &other, bool force)
{
    if (this == &other)
        return;
    name = other.name;
    address = other.address;
    port = other.port;
    connectionModeValue = other.connectionModeValue;
    if (force || other.certificateChanged)
        copy_certificate(certificate, soap, other.certificate);
}

// ---- Credentials --------------------------------------------------------------

// Takes over what the credentials say, not their state: the method and
// consumer texts follow at the next write and the password counts as
// unchanged. Custom objects of an object with a context are made in it.
void agentdata__Credentials::init(const agentdata__Credentials &other)
{
    if (this == &other)
        return;
    if (soap)
        soap_default(soap);
    methodValue = other.methodValue;
    consumerValue = other.consumerValue;
    username = other.username;
    password = other.password;
    domain = other.domain;
    profile = other.profile;
    if (soap)
        rebuild_in(soap, customInfo, other.customInfo);
    else
        plain_copy(customInfo, other.customInfo);
}

// ---- Fields ---------------------------------------------------------------------

bool agentdata__Field::operator==(const agentdata__Field &other) const
{
    return name == other.name;
}

int agentdata__Field::Key(FieldScopeType::values scope) const
{
    switch (scope)
    {
    case FieldScopeType::JOB:
        return jobKey;
    case FieldScopeType::BACKUP:
        return backupKey;
    case FieldScopeType::RESTORE:
        return restoreKey;
    default:
        return 0;
    }
}

void agentdata__Field::Key(FieldScopeType::values scope, int key)
{
    switch (scope)
    {
    case FieldScopeType::JOB:
        jobKey = key;
        break;
    case FieldScopeType::BACKUP:
        backupKey = key;
        break;
    case FieldScopeType::RESTORE:
        restoreKey = key;
        break;
    default:
        break;
    }
}

// ---- Datasets -----------------------------------------------------------------

agentdata__DatasetFolder::agentdata__DatasetFolder(const agentdata__DatasetFolder &other)
    : agentdata__DatasetFolder(other.soap, other)
{}

agentdata__DatasetFolder::agentdata__DatasetFolder(struct soap *ctx, const agentdata__DatasetFolder &other)
    : agentdata__DatasetFolder()
{
    soap_default(ctx);
    *this = other;
}

agentdata__DatasetFolder &agentdata__DatasetFolder::operator=(const agentdata__DatasetFolder &other)
{
    if (this == &other)
        return *this;
    location = other.location;
    rebuild_in(soap, locationParts, other.locationParts);
    rebuild_in(soap, customInfo, other.customInfo);
    type = other.type;
    typeValue = other.typeValue;
    folderMacro = other.folderMacro;
    return *this;
}

agentdata__DatasetSummaryFolders::agentdata__DatasetSummaryFolders(const agentdata__DatasetSummaryFolders &other)
    : agentdata__DatasetSummaryFolders(other.soap, other)
{}

agentdata__DatasetSummaryFolders::agentdata__DatasetSummaryFolders(struct soap *ctx,
                                                                   const agentdata__DatasetSummaryFolders &other)
    : agentdata__DatasetSummaryFolders()
{
    soap_default(ctx);
    *this = other;
}

agentdata__DatasetSummaryFolders &agentdata__DatasetSummaryFolders::operator=(
    const agentdata__DatasetSummaryFolders &other)
{
    if (this == &other)
        return *this;
    id = other.id;
    rebuild_in(soap, folders, other.folders);
    rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

// ---- Browse results -------------------------------------------------------------

agentdata__DataSourceLiveObject::agentdata__DataSourceLiveObject(const agentdata__DataSourceLiveObject &other)
    : agentdata__DataSourceLiveObject(other.soap, other)
{}

agentdata__DataSourceLiveObject::agentdata__DataSourceLiveObject(struct soap *ctx,
                                                                 const agentdata__DataSourceLiveObject &other)
    : agentdata__DataSourceLiveObject()
{
    soap_default(ctx);
    *this = other;
}

agentdata__DataSourceLiveObject &agentdata__DataSourceLiveObject::operator=(const agentdata__DataSourceLiveObject &other)
{
    if (this == &other)
        return *this;
    name = other.name;
    localizeName = other.localizeName;
    id = other.id;
    type = other.type;
    plain_copy(attributes, other.attributes);
    plain_copy(customFields, other.customFields);
    plain_copy(customListFields, other.customListFields);
    plain_copy(customObjects, other.customObjects);
    return *this;
}

// ---- Virtualisation settings and inventory ----------------------------------------
// Member-wise copies that belong to the given context; their lists are
// copied as they are.

agentdata__HyperVAppAwareSettings::agentdata__HyperVAppAwareSettings(struct soap *ctx,
                                                                     const agentdata__HyperVAppAwareSettings &other)
    : agentdata__HyperVAppAwareSettings(other)
{
    soap = ctx;
}

agentdata__HyperVPerVMAppAwareSettings::agentdata__HyperVPerVMAppAwareSettings(
    struct soap *ctx, const agentdata__HyperVPerVMAppAwareSettings &other)
    : agentdata__HyperVPerVMAppAwareSettings(other)
{
    soap = ctx;
}

agentdata__vCenterCluster::agentdata__vCenterCluster(struct soap *ctx, const agentdata__vCenterCluster &other)
    : agentdata__vCenterCluster(other)
{
    soap = ctx;
}

agentdata__vCenterHost::agentdata__vCenterHost(struct soap *ctx, const agentdata__vCenterHost &other)
    : agentdata__vCenterHost(other)
{
    soap = ctx;
}

agentdata__vCenterObject::agentdata__vCenterObject(struct soap *ctx, const agentdata__vCenterObject &other)
    : agentdata__vCenterObject(other)
{
    soap = ctx;
}

agentdata__vCenterVirtualMachine::agentdata__vCenterVirtualMachine(struct soap *ctx,
                                                                   const agentdata__vCenterVirtualMachine &other)
    : agentdata__vCenterVirtualMachine(other)
{
    soap = ctx;
}

// ---- Backup options ---------------------------------------------------------------

// Fewer sources first; equal counts are not less, so a stable sort keeps
// their order.
bool agentdata__BackupOptions::operator<(const agentdata__BackupOptions &other) const
{
    return sources.size() < other.sources.size();
}

// ---- Restore entries --------------------------------------------------------------
// An entry's options may point their log settings at the entry's own. A copy
// that kept that pointer would refer into its source, which a growing list
// of entries destroys; the copy points at its own log settings instead.
// Log settings held elsewhere are shared as they are.

agentdata__jobRestoreEntry::agentdata__jobRestoreEntry(const agentdata__jobRestoreEntry &other)
    : agentdata__jobRestoreEntry()
{
    *this = other;
}

agentdata__jobRestoreEntry &agentdata__jobRestoreEntry::operator=(const agentdata__jobRestoreEntry &other)
{
    if (this == &other)
        return *this;
    jobId = other.jobId;
    options = other.options;
    soap = other.soap;
    ownLogSettings = other.ownLogSettings;
    if (options.logSettings == &other.ownLogSettings)
        options.logSettings = &ownLogSettings;
    return *this;
}

void agentdata__jobRestoreEntry::setLogSettingsPointer()
{
    if (!options.logSettings)
        options.logSettings = &ownLogSettings;
}

// ---- Job events -------------------------------------------------------------------
// The processing of a backup item may point into the event's own processing
// records; in a copy it points at the same record of the copy's records.

agentdata__JobEvent::agentdata__JobEvent(const agentdata__JobEvent &other) : agentdata__JobEvent()
{
    *this = other;
}

agentdata__JobEvent &agentdata__JobEvent::operator=(const agentdata__JobEvent &other)
{
    if (this == &other)
        return *this;
    eventJobStatus = other.eventJobStatus;
    eventJobStatusValue = other.eventJobStatusValue;
    agentId = other.agentId;
    jobId = other.jobId;
    DateTime = other.DateTime;
    operationType = other.operationType;
    operationTypeValue = other.operationTypeValue;
    eventGuid = other.eventGuid;
    processId = other.processId;
    jobType = other.jobType;
    jobTypeValue = other.jobTypeValue;
    jobTrigger = other.jobTrigger;
    jobTriggerValue = other.jobTriggerValue;
    ScheduleEntry = other.ScheduleEntry;
    backup = other.backup;
    restore = other.restore;
    safesetId = other.safesetId;
    logFile = other.logFile;
    originalSize = other.originalSize;
    deltizedBytesProcessed = other.deltizedBytesProcessed;
    compressedBytesProcessed = other.compressedBytesProcessed;
    approximateBytesDeferred = other.approximateBytesDeferred;
    errors = other.errors;
    warnings = other.warnings;
    MissedSinceTime = other.MissedSinceTime;
    customInfo = other.customInfo;
    soap = other.soap;
    streamingMode = other.streamingMode;
    processingRecords = other.processingRecords;

    // The store's entries are not contiguous: find each by its address.
    std::map<const agentdata__JobProcessing *, size_t> index;
    for (size_t k = 0; k < other.processingRecords.size(); ++k)
        index.emplace(&other.processingRecords[k], k);
    for (agentdata__BackupOptions &item : backup)
    {
        const auto found = index.find(item.processing);
        if (found != index.end())
            item.processing = &processingRecords[found->second];
    }
    return *this;
}
