// The data classes that hold a parsed time beside its wire text (job status,
// dataset summary, activity event, date filter), the dataset classes around
// the summary, and their copies. Each time lives in the object's own
// zoze::time_holder and the isotime* member points there: soap_default may
// null the pointer at any moment without losing memory, a new time simply
// overwrites the old one, and every copy points at a time of its own.
//
// Hooks report faults on the context they are given, which is the context
// whose error the generated writer or reader returns; an object built in
// code has no context of its own.
#include <string>
#include <vector>

#include "agentbase/convert.h"
#include "dataH.h"
#include "schema/data_copy.h"

namespace {

using data_copy::rebuild_in;

isotime *hold_parsed(zoze::time_holder &holder, const std::string &text)
{
    const isotime parsed = zoze::to_isotime(text);
    return holder.hold(&parsed);
}

// An entry that was read without an object type gets one.
void default_type(agentdata__ObjectSpec &spec, ObjectType::values type)
{
    if (spec.typeValue == ObjectType::unknown_value && spec.type.empty())
    {
        spec.typeValue = type;
        spec.type = ObjectType::to_str(type);
    }
}

void default_type(agentdata__DatasetFolder &folder, ObjectType::values type)
{
    if (folder.typeValue == ObjectType::unknown_value && folder.type.empty())
    {
        folder.typeValue = type;
        folder.type = ObjectType::to_str(type);
    }
}

}  // namespace

// ---- Job status -----------------------------------------------------------------

agentdata__JobStatus::~agentdata__JobStatus()
{
    dateTimeTime = nullptr;
}

int agentdata__JobStatus::set(struct soap *)
{
    type = JobStatusType::to_str(typeValue);
    result = JobStatusResults::to_str(resultValue);
    dateTime = zoze::to_str(dateTimeTime ? *dateTimeTime : NULL_ISOTIME, false);
    return 0;
}

int agentdata__JobStatus::get(struct soap *)
{
    typeValue = JobStatusType::to_value(type);
    resultValue = JobStatusResults::to_value(result);
    dateTimeTime = hold_parsed(dateTimeHolder, dateTime);
    return 0;
}

agentdata__JobStatus::agentdata__JobStatus(const agentdata__JobStatus &other) : agentdata__JobStatus()
{
    init(&other);
}

agentdata__JobStatus &agentdata__JobStatus::operator=(const agentdata__JobStatus &other)
{
    init(&other);
    return *this;
}

void agentdata__JobStatus::init(const agentdata__JobStatus &source)
{
    init(&source);
}

// The typed values follow the copied texts and the time is parsed anew from
// the copied dateTime; this object keeps its context and agent information,
// and the custom objects are made anew in that context.
void agentdata__JobStatus::init(const agentdata__JobStatus *source)
{
    if (!source || source == this)
        return;
    jobId = source->jobId;
    type = source->type;
    typeValue = JobStatusType::to_value(type);
    result = source->result;
    resultValue = JobStatusResults::to_value(result);
    dateTime = source->dateTime;
    dateTimeTime = hold_parsed(dateTimeHolder, dateTime);
    originalSize = source->originalSize;
    errors = source->errors;
    warnings = source->warnings;
    logFile = source->logFile;
    rebuild_in(soap, customInfo, source->customInfo);
}

const isotime *agentdata__JobStatus::ParsedDateTime() const
{
    return dateTimeTime;
}

// ---- Datasets -------------------------------------------------------------------

int agentdata__DatasetSummary::set(struct soap *ctx)
{
    if (!lastUpdatedTime)
        return soap_receiver_fault(ctx, "DatasetSummary::LastUpdated cannot be empty", nullptr);
    lastUpdated = zoze::to_str(*lastUpdatedTime, false);
    return 0;
}

int agentdata__DatasetSummary::get(struct soap *ctx)
{
    if (lastUpdated.empty())
        return soap_sender_fault(ctx, "DatasetSummary::lastUpdated cannot be empty", nullptr);
    lastUpdatedTime = hold_parsed(lastUpdatedHolder, lastUpdated);
    return 0;
}

agentdata__DatasetSummary::agentdata__DatasetSummary(const agentdata__DatasetSummary &other)
    : agentdata__DatasetSummary(other.soap, other)
{
}

agentdata__DatasetSummary::agentdata__DatasetSummary(struct soap *ctx, const agentdata__DatasetSummary &other)
    : agentdata__DatasetSummary()
{
    soap_default(ctx);
    *this = other;
}

agentdata__DatasetSummary &agentdata__DatasetSummary::operator=(const agentdata__DatasetSummary &other)
{
    if (this == &other)
        return *this;
    id = other.id;
    name = other.name;
    localizeName = other.localizeName;
    description = other.description;
    version = other.version;
    lastUpdated = other.lastUpdated;
    lastUpdatedTime = lastUpdatedHolder.hold(other.lastUpdatedTime);
    deleted = other.deleted;
    readonly = other.readonly;
    visible = other.visible;
    flags = other.flags;
    userDefined = other.userDefined;
    dirty = other.dirty;
    rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

int agentdata__DatasetSelections::set(struct soap *)
{
    selectionMode = DatasetSelectionMode::to_str(selectionModeValue);
    return 0;
}

// Entries that the document gave no object type get the side's default:
// folders and the locations of selections are directories, names files.
int agentdata__DatasetSelections::get(struct soap *)
{
    selectionModeValue = DatasetSelectionMode::to_value(selectionMode);
    for (agentdata__DatasetFolder &folder : folders)
        default_type(folder, ObjectType::DIRECTORY);
    for (agentdata__ObjectSpec &spec : extensions)
        default_type(spec, ObjectType::FILE);
    for (agentdata__ObjectSelector &selector : standardSelections)
    {
        for (agentdata__ObjectSpec &spec : selector.displayLocation)
            default_type(spec, ObjectType::DIRECTORY);
        for (agentdata__ObjectSpec &spec : selector.containerSpecs)
            default_type(spec, ObjectType::DIRECTORY);
        for (agentdata__ObjectSpec &spec : selector.specs)
            default_type(spec, ObjectType::FILE);
    }
    return 0;
}

agentdata__DatasetSelections::agentdata__DatasetSelections(const agentdata__DatasetSelections &other)
    : agentdata__DatasetSelections(other.soap, other)
{
}

agentdata__DatasetSelections::agentdata__DatasetSelections(struct soap *ctx, const agentdata__DatasetSelections &other)
    : agentdata__DatasetSelections()
{
    soap_default(ctx);
    *this = other;
}

agentdata__DatasetSelections &agentdata__DatasetSelections::operator=(const agentdata__DatasetSelections &other)
{
    if (this == &other)
        return *this;
    rebuild_in(soap, folders, other.folders);
    rebuild_in(soap, extensions, other.extensions);
    rebuild_in(soap, standardSelections, other.standardSelections);
    selectionMode = other.selectionMode;
    selectionModeValue = other.selectionModeValue;
    rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

agentdata__Dataset::agentdata__Dataset(const agentdata__Dataset &other) : agentdata__Dataset(other.soap, other) {}

agentdata__Dataset::agentdata__Dataset(struct soap *ctx, const agentdata__Dataset &other) : agentdata__Dataset()
{
    soap_default(ctx);
    *this = other;
}

// The parts are reset into this dataset's context before they take the
// other's content, so everything nested belongs to this context.
agentdata__Dataset &agentdata__Dataset::operator=(const agentdata__Dataset &other)
{
    if (this == &other)
        return *this;
    info.soap_default(soap);
    info = other.info;
    include.soap_default(soap);
    include = other.include;
    exclude.soap_default(soap);
    exclude = other.exclude;
    rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

// ---- Activity events ------------------------------------------------------------

agentdata__AgentActivityEvent::~agentdata__AgentActivityEvent()
{
    timestampTime = nullptr;
}

// The body of every constructor: this object reset into ctx (or left
// without one), the unknown event, its own copy of the time, and the texts
// that are given.
void agentdata__AgentActivityEvent::init(struct soap *ctx, const isotime *time, const std::string &name,
                                         const std::string &instance)
{
    const std::string new_name = name, new_instance = instance;  // may be this object's own
    if (ctx)
        soap_default(ctx);
    else
        soap = nullptr;
    eventValue = AgentActivityEvents::unknown_value;
    SetTimestamp(time);
    if (!new_name.empty())
        this->name = new_name;
    if (!new_instance.empty())
        this->instance = new_instance;
}

// event and timestamp stay empty: set writes them from the copied values.
agentdata__AgentActivityEvent::agentdata__AgentActivityEvent(const agentdata__AgentActivityEvent &other)
    : agentdata__AgentActivityEvent(other.soap, other)
{
}

agentdata__AgentActivityEvent::agentdata__AgentActivityEvent(struct soap *ctx, const agentdata__AgentActivityEvent &other)
    : agentdata__AgentActivityEvent()
{
    init(ctx, other.timestampTime, other.name, other.instance);
    eventValue = other.eventValue;
    parameters = other.parameters;
    customInfo = other.customInfo;
}

agentdata__AgentActivityEvent &agentdata__AgentActivityEvent::operator=(const agentdata__AgentActivityEvent &other)
{
    if (this == &other)
        return *this;
    event = other.event;
    eventValue = other.eventValue;
    instance = other.instance;
    name = other.name;
    timestamp = other.timestamp;
    timestampTime = timestampHolder.hold(other.timestampTime);
    parameters = other.parameters;
    customInfo = other.customInfo;
    soap = other.soap;
    return *this;
}

void agentdata__AgentActivityEvent::SetTimestamp(const isotime *time)
{
    timestampTime = timestampHolder.hold(time);
}

void agentdata__AgentActivityEvent::SetTimestamp(const isotime &time)
{
    SetTimestamp(&time);
}

int agentdata__AgentActivityEvent::set(struct soap *ctx)
{
    if (!timestampTime)
        return soap_receiver_fault(ctx, "AgentActivityEvent.timestamp cannot be empty", nullptr);
    timestamp = zoze::to_str(*timestampTime, false);
    if (timestamp == zoze::BAD_TIME)
        return soap_receiver_fault(ctx, "AgentActivityEvent.timestamp is invalid.", nullptr);
    event = AgentActivityEvents::to_str(eventValue);
    return 0;
}

int agentdata__AgentActivityEvent::get(struct soap *ctx)
{
    if (timestamp.empty())
        return soap_sender_fault(ctx, "AgentActivityEvent.timestamp cannot be empty", nullptr);
    SetTimestamp(zoze::to_isotime(timestamp));
    eventValue = AgentActivityEvents::to_value(event);
    return 0;
}

// ---- Date filters -----------------------------------------------------------------

agentdata__DateFilter::~agentdata__DateFilter()
{
    fromTime = nullptr;
    toTime = nullptr;
}

agentdata__DateFilter::agentdata__DateFilter(const agentdata__DateFilter &other) : agentdata__DateFilter(other.soap, other) {}

agentdata__DateFilter::agentdata__DateFilter(struct soap *ctx, const agentdata__DateFilter &other) : agentdata__DateFilter()
{
    soap_default(ctx);
    *this = other;
}

agentdata__DateFilter &agentdata__DateFilter::operator=(const agentdata__DateFilter &other)
{
    if (this == &other)
        return *this;
    from = other.from;
    fromTime = fromHolder.hold(other.fromTime);
    to = other.to;
    toTime = toHolder.hold(other.toTime);
    type = other.type;
    typeValue = other.typeValue;
    rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

// A bad lower bound is written as BAD_TIME; a bad or missing upper bound as
// an open end.
int agentdata__DateFilter::set(struct soap *ctx)
{
    if (!fromTime)
        return soap_receiver_fault(ctx, "DateFilter.from cannot be empty", nullptr);
    from = zoze::to_str(*fromTime, false);
    to = toTime ? zoze::to_str(*toTime, false) : std::string();
    if (to == zoze::BAD_TIME)
        to.clear();
    type = DateFilterType::to_str(typeValue);
    return 0;
}

// An empty text leaves its bound as it was.
int agentdata__DateFilter::get(struct soap *)
{
    if (!from.empty())
        fromTime = hold_parsed(fromHolder, from);
    if (!to.empty())
        toTime = hold_parsed(toHolder, to);
    typeValue = DateFilterType::to_value(type);
    return 0;
}
