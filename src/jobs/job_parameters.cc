// Restore and backup parameter files of one request (job_parameters.h), and
// the job's entries that reload the job before writing them.
#include "jobs/job_parameters.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "agent/agent_info.h"
#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "catalogs/catalog.h"
#include "diduvazurar_notificationProxy.h"
#include "features/devices.h"
#include "jobs/job_config.h"
#include "jobs/job_file_format.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/sysfile.h"
#include "platform/client/taskdata.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "records/save_lock.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"
#include "vault/codecs.h"
#include "vault/data_sources.h"
#include "vault/matcher.h"

namespace jobs {
namespace {

using Strings = std::vector<std::string>;
namespace DS = DataSourceType;

// Keys of a restore parameter file.
namespace vpr {
// Each constant is the numeric key under which VTaskData stores one setting in a .vpr file;
// WriteRestoreFile and WritePair write them through the file's Set calls.
constexpr int PASSWORD = 104;
constexpr int CREATE_LOG = 401;
constexpr int LOG_LEVEL = 402;
constexpr int LOG_FORMAT = 403;
constexpr int SOURCE = 2001;
constexpr int ORIGINAL_LOCATION = 2002;
constexpr int DESTINATION = 2003;
constexpr int INCLUDES = 2005;
constexpr int EXCLUDES = 2006;
constexpr int OVERWRITE = 2007;
constexpr int SYSTEM_STATE = 2017;
constexpr int EXCH_ITEMS = 2026;
constexpr int EXCH_CONTAINER = 2030;
constexpr int EXCHMAPI_CONTAINER = 2032;
constexpr int EXCHMAPI_TARGET = 2042;
constexpr int EXCHMAPI_MODE = 2043;
constexpr int COLLISION_ACTION = 2048;
constexpr int MOUNT_POINT = 2501;
constexpr int SHARE_USER = 2502;
constexpr int SHARE_PASSWORD = 2503;
constexpr int MOUNT_DRIVER = 2504;
constexpr int MOUNT_TIMEOUT = 2505;
constexpr int MOUNT_EXTENSIONS = 2507;
constexpr int RVMR_2508 = 2508;  // false for an RVMR mount
constexpr int ISCSI_INITIATORS = 2509;
constexpr int CACHE_BLOCK_SIZE = 2511;
constexpr int CACHE_SIZE = 2512;
constexpr int RVMR_MOUNT = 2517;
}  // namespace vpr

// Keys of a backup parameter file.
namespace vpb {
// Keys of the .vpb file. WriteProcessing and WriteRetry write them, and writeParameters adds the
// source-level ones.
constexpr int DESTINATION = 1001;
constexpr int RETENTION = 1012;
constexpr int DEFER_AFTER = 1016;
constexpr int QUICK_FILE_SCAN = 1019;
constexpr int USE_RETRY = 1021;
constexpr int RETRY_DELAY = 1022;
constexpr int DELTA_PROCESSING = 1026;
}  // namespace vpb

// Restore keys of the vSphere target fields.
constexpr int kVsphereHost = 1422;
constexpr int kVsphereDatastore = 1423;
constexpr int kVsphereFolder = 1424;
constexpr int kVsphereFallbackDatastore = 1426;
constexpr int kVsphereFallbackHost = 1427;

// The copies hold the request's settings, not its secrets: owner only.
constexpr unsigned kXmlCopyMode = 0600;

// Both overloads trace the exception and throw it. Callers pass a negated Status. Being
// [[noreturn]] lets ToCodePage end inside its catch block without a return.
[[noreturn]] void Throw(int code)
{
    throw QVTRACE_THROW(zoze::VAZurarException(code));
}

[[noreturn]] void Throw(int code, const std::string &argument)
{
    throw QVTRACE_THROW(zoze::VAZurarException(code, argument));
}

// Job names become file names: refused before any path is made.
void RequireUsableName(const std::string &name, zoze::AgentInfo *info)
{
    // The name is checked before info, so a bad name is reported with the name as its argument
    // even when info is also missing.
    if (!agentdata__JobConfig::validJobName(name))
        Throw(-Status::BAD_PARAMETER_VALUE, name);
    if (!info)
        Throw(-Status::CANNOT_LOAD_JOB_CONFIG, "load");
}

// The separator goes before every item except the first. For example, {"a","b","c"} with "," gives
// "a,b,c", one item gives that item, and no items give "".
std::string Join(const Strings &items, const char *separator)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : "") + items[i];
    return out;
}

// Equal ignoring the case of ASCII letters.
bool SameText(const std::string &a, const std::string &b)
{
    return qvccl::string::icompare(a, b) == 0;
}

// For an ANSI job the text in the system code page; a text that has no such
// form is refused (-1).
std::string ToCodePage(const std::string &text, bool ansi)
{
    // A non-ANSI job keeps the text exactly as given.
    if (!ansi)
        return text;
    try
    {
        return qvccl::FilenameHelper::UTF8_CodePage(text);
    }
    catch (const std::exception &)
    {
        // Any conversion failure becomes UNKNOWN_ERROR. Throw never returns, so no value is needed
        // after the catch.
        Throw(-Status::UNKNOWN_ERROR);
    }
}

void ToCodePage(Strings &items, bool ansi)
{
    // Converts in place. A failing item throws and leaves the items before it already converted.
    for (std::string &item : items)
        item = ToCodePage(item, ansi);
}

void Append(Strings &to, const Strings &items)
{
    to.insert(to.end(), items.begin(), items.end());
}

// A fresh keyed file for path: nothing of an older file is read, the save
// replaces it.
void InitParameterFile(VTaskData &file)
{
    file.SetVersion(JOB_FILE_VERSION);
    file.SetVersionText(JOB_FILE_VERSION_TEXT);
}

// Whether a tape drive or library of this machine is called name (letter
// case ignored).
bool IsTapeDevice(zoze::AgentInfo *info, const std::string &name)
{
    // An empty name matches nothing, so the device list is never queried for it.
    if (name.empty())
        return false;
    zoze::DeviceManager manager(info);
    std::vector<agentdata__DeviceInfo> devices;
    // Only tape drives and tape libraries are listed, so a disk or other device with the same name
    // does not count.
    manager.list({DeviceType::TAPE, DeviceType::TAPE_LIBRARY}, devices);
    const zoze::Matcher same(name, true);
    return std::any_of(devices.begin(), devices.end(), [&](const agentdata__DeviceInfo &device) { return same(device); });
}

// Puts back, in reverse order, every member it replaced when it goes.
class PutBack
{
public:
    PutBack() = default;
    PutBack(const PutBack &) = delete;
    PutBack &operator=(const PutBack &) = delete;
    // Undoing in reverse means a member replaced twice ends with the value it had before the first
    // Replace.
    ~PutBack()
    {
        for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo)
            (*undo)();
    }

    template <class T>
    void Replace(T &member, T value)
    {
        // Holds a reference to the member and a copy of its old value, so the member must outlive
        // this PutBack. The old value is captured before the new one is moved in.
        undo_.push_back([&member, old = member]() { member = old; });
        member = std::move(value);
    }

private:
    std::vector<std::function<void()>> undo_;
};

void BlankPasswords(PutBack &putBack, std::vector<agentdata__JobSource> &sources)
{
    for (agentdata__JobSource &source : sources)
    {
        for (agentdata__Credentials &credentials : source.credentials)
        {
            putBack.Replace<std::string>(credentials.password, std::string());
            putBack.Replace<bool>(credentials.passwordChanged, false);
        }
        for (agentdata__CustomObject &object : source.customInfo)
            putBack.Replace<std::string>(object.xmlObject, XmlWithoutPasswords(object));
    }
}

// The options as an XML document, written through a context of this call's
// own, atomically with mode 0600. Any failure is -1.
template <class Options>
void WriteXmlCopy(const std::string &path, Options &options)
{
    // The context is large: it lives on the heap.
    auto proxy = std::make_unique<vazurar_notificationProxy>();
    std::string text;
    bool written = false;
    {
        // Points options.soap at this call's context only while serializing. The closing brace
        // puts the old context back before proxy->destroy(), so the options never keep a pointer
        // to the destroyed context.
        PutBack context;
        context.Replace<struct soap *>(options.soap, proxy.get());
        std::ostringstream out;
        out << options;
        // Success needs both no context error and a non-empty document.
        written = proxy->error == SOAP_OK && !out.str().empty();
        text = out.str();
    }
    // Destroyed before the check, so the context is cleared on failure as well.
    proxy->destroy();
    if (!written)
        Throw(-Status::UNKNOWN_ERROR);
    // A result of zero or less counts as a failed write and is traced before throwing.
    if (csl::WriteFileAtomically(path, text, kXmlCopyMode, nullptr, true) <= 0)
    {
        QVTRACE(csl::tZOZE, "cannot write the copy %s", path.c_str());
        Throw(-Status::UNKNOWN_ERROR);
    }
}

std::string XmlCopyPath(zoze::AgentInfo *info, const std::string &fileName)
{
    // The program directory's text ends in its separator.
    return info->getAgentProgramDir() + fileName + ".xml";
}

// The parameter file itself goes in the agent's data directory. The XML copy, named the same plus
// ".xml", goes in the program directory.
std::string DataPath(zoze::AgentInfo *info, const std::string &fileName)
{
    return qvccl::FilenameHelper::join(info->getAgentDataDir(), fileName, "");
}

// ---- restore -------------------------------------------------------------

const char *CollisionText(RestoreCollisionAction::values action)
{
    // Both overwrite actions share "Overwrite"; WriteRestoreFile tells them apart through
    // vpr::OVERWRITE. Any other action returns nullptr, which makes the caller delete both
    // collision keys.
    switch (action)
    {
    case RestoreCollisionAction::OVERWRITE_EXISTING:
    case RestoreCollisionAction::PROMPT_OVERWRITE_EXISTING:
        return "Overwrite";
    case RestoreCollisionAction::SKIP_INCOMING:
        return "Skip";
    case RestoreCollisionAction::RENAME_INCOMING:
        return "Incoming";
    case RestoreCollisionAction::RENAME_EXISTING:
        return "Existing";
    default:
        return nullptr;
    }
}

void SetCollisionAction(agentdata__RestoreOptions &options, RestoreCollisionAction::values action)
{
    // The value and its text are set together so the copy written later shows the same action the
    // file uses.
    options.existingFileActionValue = action;
    options.existingFileAction = RestoreCollisionAction::to_str(action);
}

// The operation of the first JobOperationType object; none names the
// unknown operation.
JobOperationTypes::values OperationOf(const std::vector<agentdata__CustomObject> &customInfo)
{
    // Only the first JobOperationType object counts; later ones are ignored.
    for (const agentdata__CustomObject &object : customInfo)
        if (object.objectIdValue == CustomObjectTypes::JobOperationType)
            return JobOperationTypes::to_value(object.xmlObject);
    return JobOperationTypes::to_value("");
}

// The restore source: a vault's slot reference followed by the safeset's
// catalog base name, a tape device followed by "<base>.SSI", or a folder
// joined with "<base>.SSI".
std::string RestoreSource(const agentdata__JobConfig &job, zoze::AgentInfo *info, const std::string &jobName,
                          const agentdata__RestoreOptions &options)
{
    // A request without its own source falls back to the job's processing destination.
    const std::string source = options.source.empty() ? job.processing.destination : options.source;
    const std::string catalog = zoze::Safeset::Catalog::catalogFile(jobName, options.safesetId, info);
    const std::string base = VFileName(catalog).GetPart(VFileName::BASENAME);
    const std::string slot = agentdata__VaultSettings::findServer(source, info);
    // A vault slot is followed directly by the catalog's base name, without ".SSI" and without a
    // separator.
    if (!slot.empty())
        return slot + base;
    const std::string ssi = base + ".SSI";
    // A tape device is followed directly by "<base>.SSI", while a folder goes through join.
    if (IsTapeDevice(info, source))
        return source + ssi;
    return qvccl::FilenameHelper::join(source, ssi, "");
}

// The selector with marker as its data-source part; one that has it already
// stays as it is. With dotForAny, a selector of every server ("*:") also
// gets the directory ".".
std::string WithExchangeMarker(const std::string &selector, const std::string &marker, bool dotForAny)
{
    VFileName name(selector);
    if (std::string(name.GetPart(VFileName::MARKER)) == marker)
        return selector;
    // Whether the device part is "*" is read before the marker changes.
    const bool any = std::string(name.GetPart(VFileName::DEVICE)) == "*";
    name.SetPart(VFileName::MARKER, marker);
    // Only the DS::EXCH case asks for the "." directory; DS::EXCHMAPI passes false.
    if (dotForAny && any)
        name.SetPart(VFileName::DIRECTORY, ".");
    return name.GetFullName();
}

bool HasScope(const agentdata__Field &field, FieldScopeType::values scope)
{
    return std::find(field.scopeValues.begin(), field.scopeValues.end(), scope) != field.scopeValues.end();
}

// Keys 2002 and 2003 for a vSphere target named by the source's restore
// fields; true when they were written.
bool WriteVsphereTarget(VTaskData &file, const agentdata__JobSource &source, DS::values type)
{
    std::string host, datastore, folder;
    bool fallbackDatastore = false, fallbackHost = false;
    // With no details for the type, no field is read, so folder stays empty and the fallbacks stay
    // false, and the function returns false without writing.
    if (const agentdata__DataSource *details = zoze::DataSources::instance()->detailsFor(type))
        for (const agentdata__Field &field : details->fields)
        {
            if (!HasScope(field, FieldScopeType::RESTORE))
                continue;
            // The source parameter is found by the field's name with zoze::Matcher. A field that
            // the source leaves unset is skipped.
            const auto pair = std::find_if(source.parameters.begin(), source.parameters.end(),
                                           zoze::Matcher(field.name, true));
            if (pair == source.parameters.end())
                continue;
            switch (field.Key(FieldScopeType::RESTORE))
            {
            case kVsphereHost:
                host = pair->value;
                break;
            case kVsphereDatastore:
                datastore = pair->value;
                break;
            case kVsphereFolder:
                folder = pair->value;
                break;
            case kVsphereFallbackDatastore:
                fallbackDatastore = zoze::to_bool(pair->value);
                break;
            case kVsphereFallbackHost:
                fallbackHost = zoze::to_bool(pair->value);
                break;
            default:
                break;
            }
        }
    std::string target;
    // Either fallback flag takes precedence over the folder. For example, datastore "ds1", host
    // "h1" and fallbackHost on give "datastore=ds1&host=h1" even when a folder is set. Folder "f"
    // with no fallback gives "datastore=ds1&folder=f".
    if (fallbackDatastore || fallbackHost)
        target = "datastore=" + datastore + "&host=" + host;
    else if (!folder.empty())
        target = "datastore=" + datastore + "&folder=" + folder;
    else
        return false;
    // Writing a target also marks the restore as not to the original location. The caller then
    // skips its own destination handling.
    file.SetBool(vpr::ORIGINAL_LOCATION, false, true);
    file.SetRaw(vpr::DESTINATION, target, true);
    return true;
}

void WriteMountKeys(VTaskData &file, JobOperationTypes::values operation)
{
    // Only MOUNT and RVMR_MOUNT write mount keys; any other operation writes nothing here.
    if (operation == JobOperationTypes::MOUNT)
    {
        file.SetString(vpr::MOUNT_DRIVER, "EldosCbFS4VRA", true);
        file.SetString(vpr::MOUNT_EXTENSIONS, "vSphereMount", true);
    }
    else if (operation == JobOperationTypes::RVMR_MOUNT)
    {
        file.SetBool(vpr::RVMR_MOUNT, true, true);
        file.SetString(vpr::MOUNT_DRIVER, "EldosCbFS4VRA", true);
        file.SetString(vpr::MOUNT_EXTENSIONS, "IscsiTargetExtension,VraRvmrExtension", true);
        file.SetBool(vpr::RVMR_2508, false, true);
    }
}

// A NamedList object's list, read through a context of its own; a text that
// does not read throws.
struct OwnedNamedList
{
    // Members are built in declaration order, so the context exists before the list is defaulted
    // onto it in the constructor.
    std::unique_ptr<vazurar_notificationProxy> context = std::make_unique<vazurar_notificationProxy>();
    agentdata__NamedList list;

    explicit OwnedNamedList(const agentdata__CustomObject &object)
    {
        // The data limits are set on the context before any text is read through it.
        data_limits::apply(context.get());
        list.soap_default(context.get());
        std::istringstream in(object.xmlObject);
        in >> list;
        // A text that does not parse throws -1. WriteCustomInfo turns that into
        // CANNOT_SAVE_RESTORE_OPTIONS.
        if (context->error != SOAP_OK)
            Throw(-Status::UNKNOWN_ERROR);
    }
    // The list's pointer is cleared before the context is destroyed, so the list is never left
    // pointing at a destroyed context.
    ~OwnedNamedList()
    {
        list.soap = nullptr;
        context->destroy();
    }
};

void WritePair(VTaskData &file, const agentdata__Pair &pair, JobOperationTypes::values operation)
{
    // Any value other than "false" in any letter case turns throttling on; for example, "" or
    // "yes" give true. This test is separate from the switch, so every pair is checked against
    // both enumerations.
    if (JobConfigPairListItems::to_value(pair.field) == JobConfigPairListItems::EnableBandwidthThrottling)
        file.SetBool(key::BANDWIDTH_THROTTLING, !SameText(pair.value, "false"), true);
    switch (MountConfigPairListItems::to_value(pair.field))
    {
    case MountConfigPairListItems::MountPoint:
        file.SetString(vpr::MOUNT_POINT, pair.value, true);
        break;
    case MountConfigPairListItems::ShareUser:
        file.SetString(vpr::SHARE_USER, pair.value, true);
        break;
    case MountConfigPairListItems::SharePassword:
        file.SetPassword(vpr::SHARE_PASSWORD, pair.value, true, 9);
        break;
    case MountConfigPairListItems::MountTimeout:
        // The mount timeout is ignored for an RVMR mount.
        if (operation != JobOperationTypes::RVMR_MOUNT)
            file.SetNumeric(vpr::MOUNT_TIMEOUT, safe::StringToInt32(pair.value), true);
        break;
    case MountConfigPairListItems::SafesetReadCacheBlockSize:
        file.SetString(vpr::CACHE_BLOCK_SIZE, pair.value, true);
        break;
    case MountConfigPairListItems::SafesetReadCacheSize:
        file.SetNumeric(vpr::CACHE_SIZE, safe::StringToInt32(pair.value), true);
        break;
    default:
        break;
    }
}

// The pairs and named lists of the options' custom information; anything
// that does not read is -612.
void WriteCustomInfo(VTaskData &file, const agentdata__RestoreOptions &options, JobOperationTypes::values operation,
                     const std::string &jobId)
{
    // Every failure in this block, whether from ToPairList, OwnedNamedList or a Throw, is replaced
    // by CANNOT_SAVE_RESTORE_OPTIONS naming the job.
    try
    {
        for (const agentdata__CustomObject &object : options.customInfo)
        {
            if (object.objectIdValue == CustomObjectTypes::PairList)
            {
                const auto list = ToPairList(object);
                for (const agentdata__Pair &pair : list->entries)
                    WritePair(file, pair, operation);
            }
            else if (object.objectIdValue == CustomObjectTypes::NamedList)
            {
                const OwnedNamedList named(object);
                // Only the iScsiInitiatorsList named list is written, with its values joined by
                // ",". Other named lists are read and dropped.
                if (MountConfigNamedListItems::to_value(named.list.field) == MountConfigNamedListItems::iScsiInitiatorsList)
                    file.SetString(vpr::ISCSI_INITIATORS, Join(named.list.values, ","), true);
            }
        }
    }
    catch (...)
    {
        Throw(-Status::CANNOT_SAVE_RESTORE_OPTIONS, jobId);
    }
}

// The "SharePassword" pairs of the options' pair lists emptied, for the copy.
void BlankSharePasswords(PutBack &putBack, std::vector<agentdata__CustomObject> &customInfo)
{
    for (agentdata__CustomObject &object : customInfo)
    {
        // ToPairList gives an empty pointer for objects that are not pair lists, so those are left
        // alone.
        const auto list = ToPairList(object);
        if (!list)
            continue;
        // An object is written again only when a password was actually emptied, so untouched
        // objects keep their text exactly.
        bool blanked = false;
        for (agentdata__Pair &pair : list->entries)
            if (MountConfigPairListItems::to_value(pair.field) == MountConfigPairListItems::SharePassword &&
                !pair.value.empty())
            {
                pair.value.clear();
                blanked = true;
            }
        if (!blanked)
            continue;
        std::ostringstream out;
        out << *list;
        // list->soap is the context that ToPairList made for this list.
        if (list->soap->error != SOAP_OK)
            Throw(-Status::UNKNOWN_ERROR);
        // Recorded on putBack, so the original XML, passwords included, is back once the copy is
        // written.
        putBack.Replace<std::string>(object.xmlObject, out.str());
    }
}

// The restore parameter file of one options object; its name.
std::string WriteRestoreFile(const agentdata__JobConfig &job, zoze::AgentInfo *info, const std::string &jobName,
                             agentdata__RestoreOptions &options, bool xmlCopy)
{
    // A request with no data sources is refused before any file is made.
    if (options.dataSources.empty())
        Throw(-Status::CANNOT_SAVE_RESTORE_OPTIONS, job.jobId);
    const JobOperationTypes::values operation = OperationOf(options.customInfo);
    const NameEncodingType::values encoding = job.processing.nameEncodingValue;
    const bool ansi = encoding == NameEncodingType::ANSI;
    // The safeset id is padded to eight digits; for example, job name "J" and safeset 42 give
    // "J_00000042.vpr".
    const std::string fileName = qvccl::string::format_string("%s_%08lu.vpr", jobName.c_str(), static_cast<unsigned long>(options.safesetId));

    VTaskData file(DataPath(info, fileName), false);
    InitParameterFile(file);
    // The restore password is written only when one is given.
    if (!options.password.empty())
        file.SetPassword(vpr::PASSWORD, options.password, true, 9);
    // The resolved source is also what the XML copy shows in place of the request's own source.
    const std::string source = RestoreSource(job, info, jobName, options);
    file.SetString(vpr::SOURCE, source, true);

    Strings includes, excludes;
    // Set by DS::EXCHMAPI always, and by DS::VSPHERE when a target was written. It keeps the
    // generic destination block below from overwriting their keys.
    bool destinationHandled = false;
    for (agentdata__JobSource &dataSource : options.dataSources)
    {
        DS::values type = dataSource.dataSourceValue;
        // A source without a type takes the type of the job's first source.
        if (type == DS::UNKNOWN && !job.sources.empty())
            type = job.sources.front().dataSourceValue;
        Strings in, ex;
        if (!dataSource.include.empty())
            in = agentdata__ObjectSelector::to_selectors(dataSource.include, type);
        if (!dataSource.exclude.empty())
            ex = agentdata__ObjectSelector::to_selectors(dataSource.exclude, type);
        ToCodePage(in, ansi);
        ToCodePage(ex, ansi);

        switch (type)
        {
        case DS::LOCAL_FILE:
        case DS::UNC_FILE:
        case DS::NFS_FILE:
        case DS::ORACLE:
        case DS::VAULT:
        case DS::VMWARE:
        case DS::MAP_FILE:
        case DS::EXCHANGE_VSS:
            Append(includes, in);
            Append(excludes, ex);
            break;
        case DS::SYSTEM_STATE:
            file.SetBool(vpr::SYSTEM_STATE, true, true);
            break;
        case DS::RSM:
            // These three types add a fixed include and ignore the request's own selectors.
            includes.push_back(OBJ_RSM_INCLUDE);
            break;
        case DS::EVENT_LOGS:
            includes.push_back(OBJ_EVENTLOG_INCLUDE);
            break;
        case DS::TERMINAL_SERVICES:
            includes.push_back(OBJ_TS_INCLUDE);
            break;
        case DS::EXCH:
            if (!in.empty())
            {
                for (std::string &item : in)
                    item = WithExchangeMarker(zoze::TQCEncodeString()(item), "$EXCH$", true);
                WriteItemList(file, vpr::EXCH_ITEMS, in, true);
            }
            file.SetString(vpr::EXCH_CONTAINER, dataSource.topLevelContainer.name, true);
            // The collision action is forced on the options themselves, so the checks below and
            // the XML copy both see RENAME_EXISTING.
            SetCollisionAction(options, RestoreCollisionAction::RENAME_EXISTING);
            break;
        case DS::EXCHMAPI:
            for (std::string &item : in)
                item = WithExchangeMarker(item, "$EXCHMAPI$", false);
            for (std::string &item : ex)
                item = WithExchangeMarker(item, "$EXCHMAPI$", false);
            Append(includes, in);
            Append(excludes, ex);
            // The destination key holds fixed text. A requested destination switches the mode to
            // "PST" and goes, converted, to EXCHMAPI_TARGET.
            file.SetRaw(vpr::DESTINATION, "Exchange MAPI", true);
            if (!options.destination.empty())
            {
                file.SetString(vpr::EXCHMAPI_MODE, "PST", true);
                file.SetRaw(vpr::EXCHMAPI_TARGET, ToCodePage(options.destination, ansi), true);
            }
            else
                file.SetString(vpr::EXCHMAPI_MODE, "Original", true);
            if (job.nativeJob && !job.sources.empty())
                file.SetString(vpr::EXCHMAPI_CONTAINER, job.sources.front().topLevelContainer.name, true);
            SetCollisionAction(options, RestoreCollisionAction::RENAME_EXISTING);
            destinationHandled = true;
            break;
        case DS::VSPHERE:
            Append(includes, in);
            Append(excludes, ex);
            // A DS::VSPHERE source without a target still leaves the destination to the generic
            // block.
            if (WriteVsphereTarget(file, dataSource, type))
                destinationHandled = true;
            WriteMountKeys(file, operation);
            break;
        default:
            break;
        }
        // Each source's own restore parameters are written whatever its type, after the
        // type-specific keys.
        writeParameters(&file, dataSource, FieldScopeType::RESTORE, encoding);
    }

    // The merged includes and excludes are escaped only after every source has been gathered.
    const zoze::TQCEncodeString escape;
    for (std::string &item : includes)
        item = escape(item);
    for (std::string &item : excludes)
        item = escape(item);
    if (!includes.empty())
        WriteItemList(file, vpr::INCLUDES, includes, true);
    if (!excludes.empty())
        WriteItemList(file, vpr::EXCLUDES, excludes, true);

    // With a destination, it is written and the original location is off. Without one, any
    // destination key is removed and the original location is on.
    if (!destinationHandled)
    {
        if (!options.destination.empty())
        {
            file.SetRaw(vpr::DESTINATION, ToCodePage(options.destination, ansi), true);
            file.SetBool(vpr::ORIGINAL_LOCATION, false, true);
        }
        else
        {
            file.DeleteKey(vpr::DESTINATION);
            file.SetBool(vpr::ORIGINAL_LOCATION, true, true);
        }
    }

    // Log keys are written only when log settings are given. An unknown level writes "NONE" and an
    // unknown format writes "BRIEF".
    if (const agentdata__JobLogSettings *log = options.logSettings)
    {
        file.SetBool(vpr::CREATE_LOG, log->createLog, true);
        file.SetString(vpr::LOG_LEVEL,
                       log->levelValue == JobLogLevel::UNKNOWN ? "NONE" : JobLogLevel::to_str(log->levelValue), true);
        file.SetString(vpr::LOG_FORMAT,
                       log->formatValue == JobLogFormat::UNKNOWN ? "BRIEF" : JobLogFormat::to_str(log->formatValue), true);
    }

    if (const char *text = CollisionText(options.existingFileActionValue))
    {
        // Every action with a text enables overwrite except PROMPT_OVERWRITE_EXISTING; for
        // example, SKIP_INCOMING writes true and "Skip".
        file.SetBool(vpr::OVERWRITE, options.existingFileActionValue != RestoreCollisionAction::PROMPT_OVERWRITE_EXISTING,
                     true);
        file.SetString(vpr::COLLISION_ACTION, text, true);
    }
    else
    {
        file.DeleteKey(vpr::OVERWRITE);
        file.DeleteKey(vpr::COLLISION_ACTION);
    }

    // Custom information is written last, after every other key.
    WriteCustomInfo(file, options, operation, job.jobId);

    if (xmlCopy)
    {
        // The copy is written before the parameter file is saved. If WriteXmlCopy throws, putBack
        // still restores the options while unwinding, and no parameter file is saved.
        PutBack putBack;
        putBack.Replace<std::string>(options.source, source);
        putBack.Replace<std::string>(options.password, std::string());
        BlankPasswords(putBack, options.dataSources);
        BlankSharePasswords(putBack, options.customInfo);
        WriteXmlCopy(XmlCopyPath(info, fileName), options);
    }

    // A save result of -3 reports a full disk, and any other result of zero or less is a failure.
    const int saved = file.SaveToFile("");
    if (saved == -3)
    {
        QVTRACE(csl::tZOZE, "the disk of %s is full", file.GetFileName().c_str());
        Throw(-Status::AGENT_DISK_IS_FULL);
    }
    if (saved <= 0)
        Throw(-Status::CANNOT_SAVE_RESTORE_OPTIONS, job.jobId);
    return fileName;
}

// ---- backup --------------------------------------------------------------

// A destination that names neither a vault nor a tape device is a folder.
std::string BackupDestination(zoze::AgentInfo *info, const std::string &destination)
{
    // A vault or tape destination is kept as given; only a folder goes through join.
    if (!agentdata__VaultSettings::findServer(destination, info).empty() || IsTapeDevice(info, destination))
        return destination;
    return qvccl::FilenameHelper::join(destination, "", "");
}

void WriteProcessing(VTaskData &file, const agentdata__JobConfig &job, zoze::AgentInfo *info,
                     const agentdata__JobProcessing &processing)
{
    // Each key is written only when the request differs from the job's own processing, so the file
    // holds overrides only.
    const agentdata__JobProcessing &own = job.processing;
    if (processing.deferAfter != own.deferAfter)
        file.SetNumeric(vpb::DEFER_AFTER, processing.deferAfter, true);
    // The two Exchange job types always get QUICK_FILE_SCAN false, whatever the request says.
    if (job.typeValue == JobTypeName::EXCHANGE_VSS || job.typeValue == JobTypeName::EXCHANGE_2010)
        file.SetBool(vpb::QUICK_FILE_SCAN, false, true);
    else if (processing.quickFileScan != own.quickFileScan)
        file.SetBool(vpb::QUICK_FILE_SCAN, processing.quickFileScan, true);
    if (processing.retentionId != own.retentionId)
        file.SetString(vpb::RETENTION, processing.retentionId, true);
    if (processing.deltaProcessing != own.deltaProcessing)
        file.SetBool(vpb::DELTA_PROCESSING, processing.deltaProcessing, true);
    if (processing.destination != own.destination)
        file.SetString(vpb::DESTINATION, BackupDestination(info, processing.destination), true);
}

// Keys 1021 and 1022 from the sources' "UseRetry" and "RetryDelay"
// parameters; the last one given counts.
void WriteRetry(VTaskData &file, const std::vector<agentdata__JobSource> &sources)
{
    // The defaults are written first, so both keys are present even when no source gives them.
    file.SetNumeric(vpb::RETRY_DELAY, 0, true);
    file.SetBool(vpb::USE_RETRY, false, true);
    for (const agentdata__JobSource &source : sources)
        for (const agentdata__Pair &parameter : source.parameters)
        {
            // Unknown field names are traced and skipped; known names other than the two retry
            // fields are ignored.
            if (!FieldNames::is_known_value(parameter.field))
            {
                QVTRACE(csl::tZOZE, "Backup parameter [%s] not recognized.", parameter.field.c_str());
                continue;
            }
            if (SameText(parameter.field, FieldNames::to_str(FieldNames::UseRetry)))
                file.SetBool(vpb::USE_RETRY, SameText(parameter.value, "true"), true);
            else if (SameText(parameter.field, FieldNames::to_str(FieldNames::RetryDelay)))
                file.SetNumeric(vpb::RETRY_DELAY, safe::StringToInt32(parameter.value), true);
        }
}

// The backup parameter file at position; its name.
std::string WriteBackupFile(const agentdata__JobConfig &job, zoze::AgentInfo *info, agentdata__BackupOptions &options,
                            int position, bool xmlCopy)
{
    // Positions count from 1; for example, the first options of job "J" give "J_00000001.vpb".
    const std::string fileName = qvccl::string::format_string("%s_%08d.vpb", job.name.c_str(), position);
    VTaskData file(DataPath(info, fileName), false);
    InitParameterFile(file);
    if (options.processing)
        WriteProcessing(file, job, info, *options.processing);
    for (agentdata__JobSource &source : options.sources)
        writeParameters(&file, source, FieldScopeType::BACKUP, job.processing.nameEncodingValue);
    WriteRetry(file, options.sources);

    if (xmlCopy)
    {
        PutBack putBack;
        // In the copy, the destination becomes its vault slot, which is empty when the destination
        // names no vault.
        if (options.processing)
            putBack.Replace<std::string>(options.processing->destination,
                                         agentdata__VaultSettings::findServer(options.processing->destination, info));
        BlankPasswords(putBack, options.sources);
        WriteXmlCopy(XmlCopyPath(info, fileName), options);
    }

    if (file.SaveToFile("") <= 0)
        Throw(-Status::CANNOT_SAVE_BACKUP_OPTIONS, job.jobId);
    return fileName;
}

}  // namespace

int SaveRestoreParameters(const agentdata__JobConfig &job, zoze::AgentInfo *info,
                          std::vector<agentdata__RestoreOptions> &options, std::string &files, bool xmlCopy)
{
    // Restore files are named from the job id, and backup files from job.name.
    const std::string jobName = agentdata__JobConfig::idToName(job.jobId);
    RequireUsableName(jobName, info);
    // The sort uses the options' own ordering and keeps equal options in request order. The file
    // order, and for backups the positions, follow it.
    std::stable_sort(options.begin(), options.end());
    Strings names;
    for (agentdata__RestoreOptions &each : options)
        names.push_back(WriteRestoreFile(job, info, jobName, each, xmlCopy));
    // Names are joined with ","; for example, "J_00000001.vpb,J_00000002.vpb". SaveLocked splits
    // this text again to clear leftovers.
    files = Join(names, ",");
    // Failures throw, so reaching here always returns 0.
    return 0;
}

int SaveBackupParameters(const agentdata__JobConfig &job, zoze::AgentInfo *info,
                         std::vector<agentdata__BackupOptions> &options, std::string &files, bool xmlCopy)
{
    RequireUsableName(job.name, info);
    std::stable_sort(options.begin(), options.end());
    Strings names;
    int position = 0;
    for (agentdata__BackupOptions &each : options)
        names.push_back(WriteBackupFile(job, info, each, ++position, xmlCopy));
    files = Join(names, ",");
    return 0;
}

}  // namespace jobs

namespace {

// The job as its file holds it (unsaved changes are replaced).
void Reload(agentdata__JobConfig &job)
{
    // Any non-zero result of load becomes CANNOT_LOAD_JOB_CONFIG.
    if (job.load(true, false) != 0)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_LOAD_JOB_CONFIG, "load"));
}

// Writes a job's parameter files under the job's save lock, from the job as
// its file holds it then; the leftovers of interrupted writes of the same
// files go.
template <class Options>
int SaveLocked(agentdata__JobConfig &job, zoze::AgentInfo *info, std::vector<Options> &options, std::string &files,
               bool xmlCopy,
               int (*save)(const agentdata__JobConfig &, zoze::AgentInfo *, std::vector<Options> &, std::string &,
                           bool))
{
    const std::string jobName = job.name.empty() ? agentdata__JobConfig::idToName(job.jobId) : job.name;
    // With no info or an unusable name there is no lock. The name check in the save then throws,
    // and no leftovers are removed.
    std::optional<csl::FileSaveLock> lock;
    if (info != nullptr && agentdata__JobConfig::validJobName(jobName))
    {
        lock.emplace(info->jobConfigFile(jobName), true);
        // A job listed under another name than its file's (an older
        // version's, read in the code page): parameter files would take the
        // listed name, which no removal of the job reaches.
        if (info->jobFileName(jobName) != jobName)
            throw QVTRACE_THROW(zoze::VAZurarException(-Status::JOB_DOES_NOT_EXIST));
    }
    // The reload happens after the lock is taken, so the files come from the job as its file holds
    // it under the lock.
    Reload(job);
    const int result = save(job, info, options, files, xmlCopy);
    // Leftovers are cleared only after the save returns. Both the data file and its XML copy path
    // are cleared for each name, whether or not a copy was asked for.
    std::istringstream names(files);
    for (std::string name; lock && std::getline(names, name, ',');)
        for (const std::string &path : {jobs::DataPath(info, name), jobs::XmlCopyPath(info, name)})
            lock->RemoveLeftovers(path);
    return result;
}

}  // namespace

int agentdata__JobConfig::saveParameters(std::vector<agentdata__RestoreOptions> &options, std::string &files,
                                         bool xmlCopy)
{
    // The restore and backup entries differ only in the options type and the save function passed.
    return SaveLocked(*this, agentInfo, options, files, xmlCopy, &jobs::SaveRestoreParameters);
}

int agentdata__JobConfig::saveParameters(std::vector<agentdata__BackupOptions> &options, std::string &files,
                                         bool xmlCopy)
{
    return SaveLocked(*this, agentInfo, options, files, xmlCopy, &jobs::SaveBackupParameters);
}
