// Requests to start restores of several jobs: each entry checked, its gaps
// filled from the request's public options, and entries that restore the
// same safeset of the same job with the same options folded into one.
//
// PairList texts of custom objects come from the management server: they
// are read on a context of their own, with the reader bounds, that ends with
// the call; nothing made on it is kept.
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/restore_options.h"
#include "platform/trace/trace.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"
#include "vault/matcher.h"

namespace {

// Whether a parameter of the source is named name, ignoring case.
bool HasParameter(const agentdata__JobSource &source, const std::string &name)
{
    return std::any_of(source.parameters.begin(), source.parameters.end(), zoze::Matcher(name, true));
}

bool AcceptableEntry(const agentdata__jobRestoreEntry &entry)
{
    const agentdata__RestoreOptions &options = entry.options;
    if (entry.jobId.empty() || options.destination.empty())
        return false;
    const std::string renameIncoming = RestoreCollisionAction::to_str(RestoreCollisionAction::RENAME_INCOMING);
    if (options.existingFileActionValue != RestoreCollisionAction::RENAME_INCOMING ||
        options.existingFileAction != renameIncoming)
        return false;
    if (options.safesetId == 0 || options.dataSources.empty())
        return false;
    const std::string useOriginal = FieldNames::to_str(FieldNames::UseOriginalDirectories);
    const std::string createSubdirs = FieldNames::to_str(FieldNames::CreateSubdirs);
    for (const agentdata__JobSource &source : options.dataSources)
    {
        if (source.include.empty() || source.parameters.empty())
            return false;
        if (!HasParameter(source, useOriginal) || !HasParameter(source, createSubdirs))
            return false;
    }
    return true;
}

[[noreturn]] void ThrowInvalidParameters()
{
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::START_JOB_INVALID_PARAMETERS));
}

// The pairs of a PairList object, read on ctx; a text that does not read
// gives the pairs read so far. Any other object throws -510.
std::vector<agentdata__Pair> ReadPairs(struct soap *ctx, const agentdata__CustomObject &object)
{
    if (object.objectIdValue != CustomObjectTypes::PairList)
        ThrowInvalidParameters();
    agentdata__PairList list;
    list.soap_default(ctx);
    std::istringstream in(object.xmlObject);
    in >> list;
    return list.entries;
}

}  // namespace

void agentdata__startJobsRestoreRequest::clear()
{
    restoreRequests.clear();
}

void agentdata__startJobsRestoreRequest::addJobEntry(const agentdata__jobRestoreEntry &entry)
{
    restoreRequests.push_back(entry);
}

// The options are copied member by member: the log settings pointer is
// shared, not copied.
void agentdata__startJobsRestoreRequest::addJobEntry(const std::string &jobId,
                                                     const agentdata__RestoreOptions &options)
{
    agentdata__jobRestoreEntry entry;
    entry.jobId = jobId;
    entry.options = options;
    restoreRequests.push_back(entry);
}

bool agentdata__startJobsRestoreRequest::validateJobOptions(const agentdata__jobRestoreEntry &entry,
                                                            agentdata__Result &result) const
{
    result.status = AcceptableEntry(entry) ? 0 : -Status::BAD_PARAMETER_VALUE;
    return result.status == 0;
}

// Every public parameter goes to every source of the entry that lacks it,
// whatever the sources' types; credentials pair by position.
void agentdata__startJobsRestoreRequest::mergePublicOptions(agentdata__jobRestoreEntry &entry)
{
    const agentdata__RestoreOptions &pub = publicOptions;
    agentdata__RestoreOptions &own = entry.options;

    if (!pub.destination.empty() && own.destination.empty())
        own.destination = pub.destination;
    if (pub.existingFileActionValue != RestoreCollisionAction::UNSET &&
        own.existingFileActionValue == RestoreCollisionAction::UNSET)
    {
        own.existingFileActionValue = pub.existingFileActionValue;
        own.existingFileAction = RestoreCollisionAction::to_str(own.existingFileActionValue);
    }
    if (!pub.password.empty() && own.password.empty())
        own.password = pub.password;
    if (pub.logSettings && !own.logSettings)
        own.logSettings = pub.logSettings;

    for (const agentdata__JobSource &pubSource : pub.dataSources)
        for (const agentdata__Pair &q : pubSource.parameters)
            for (agentdata__JobSource &source : own.dataSources)
                if (!HasParameter(source, q.field))
                    source.addParameter(q.field, q.value);

    mergeCustomInfo(pub.customInfo, own.customInfo);

    const size_t common = std::min(own.dataSources.size(), pub.dataSources.size());
    for (size_t i = 0; i < common; ++i)
        if (own.dataSources[i].credentials.empty() && !pub.dataSources[i].credentials.empty())
            own.dataSources[i].credentials = pub.dataSources[i].credentials;
}

// Runs only when the request has public custom information. The pairs of
// source that no PairList of target names (exactly, case matters) go into
// one new PairList object appended to target; existing objects are never
// changed, and a field already present wins whatever its value.
void agentdata__startJobsRestoreRequest::mergeCustomInfo(const std::vector<agentdata__CustomObject> &source,
                                                         std::vector<agentdata__CustomObject> &target)
{
    if (publicOptions.customInfo.empty())
        return;

    const std::unique_ptr<vazurar_notificationProxy> context = std::make_unique<vazurar_notificationProxy>();
    data_limits::apply(context.get());
    agentdata__PairList missing;
    missing.soap_default(context.get());

    // The target's fields are read once, when the first source pair needs
    // them: a target object that is no PairList fails only then.
    std::optional<std::set<std::string>> targetFields;
    for (const agentdata__CustomObject &object : source)
    {
        for (const agentdata__Pair &pair : ReadPairs(context.get(), object))
        {
            if (!targetFields)
            {
                targetFields.emplace();
                for (const agentdata__CustomObject &existing : target)
                    for (const agentdata__Pair &held : ReadPairs(context.get(), existing))
                        targetFields->insert(held.field);
            }
            if (!targetFields->count(pair.field))
                missing.entries.push_back(pair);
        }
    }
    if (missing.entries.empty())
        return;

    std::ostringstream text;
    data_stream::write_or_throw(text, missing, "PairList", data_stream::kUtf8Tree);
    target.push_back(agentdata__CustomObject(CustomObjectTypes::PairList, text.str()));
}

// Entries of the same job (ignoring case) and safeset whose options are the
// same request fold into the first: the selectors of each data source go to
// the source of the first entry that it was paired with. Entries without
// data sources fold with nothing to move.
void agentdata__startJobsRestoreRequest::mergeJobEntries()
{
    std::vector<agentdata__jobRestoreEntry> merged;
    for (const agentdata__jobRestoreEntry &e : restoreRequests)
    {
        bool folded = false;
        for (agentdata__jobRestoreEntry &m : merged)
        {
            if (!boost::algorithm::iequals(e.jobId, m.jobId) || e.options.safesetId != m.options.safesetId ||
                !(e.options == m.options))
                continue;
            const std::optional<std::vector<size_t>> pairs = jobs::PairDataSources(e.options, m.options);
            if (!pairs)
                continue;
            for (size_t i = 0; i < pairs->size(); ++i)
            {
                const agentdata__JobSource &from = e.options.dataSources[i];
                agentdata__JobSource &to = m.options.dataSources[(*pairs)[i]];
                for (const agentdata__ObjectSelector &selector : from.include)
                    to.addInclude(selector);
                for (const agentdata__ObjectSelector &selector : from.exclude)
                    to.addExclude(selector);
            }
            folded = true;
            break;
        }
        if (!folded)
            merged.push_back(e);
    }
    clear();
    // The entries keep their places: log settings pointing at an entry's own
    // stay valid.
    restoreRequests = std::move(merged);
}
