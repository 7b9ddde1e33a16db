// Settings of a job that have no member of their own travel as name/value
// pairs in the first PairList custom object of its customInfo. Pairs are
// appended, never replaced: a name set twice is there twice, the older
// first. Pair-list texts are outside input (job files, requests): they are
// read through a context of their own with the data reader bounds.
#include <algorithm>
#include <memory>
#include <sstream>

#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_config.h"
#include "jobs/job_pairs.h"
#include "platform/trace/trace.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"

namespace jobs {
namespace {

// Raises the agent exception with the negated unknown-error status; WriteList and ToPairList call
// it when a list has no context or a text cannot be read.
[[noreturn]] void Fail()
{
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::UNKNOWN_ERROR));
}

// Each call makes a fresh context with the data reader bounds applied, so a pair-list text is
// parsed under those limits and what it allocates goes when the last shared owner drops the
// context.
std::shared_ptr<vazurar_notificationProxy> ThrowAwayContext()
{
    auto proxy = std::make_shared<vazurar_notificationProxy>();
    data_limits::apply(proxy.get());
    return proxy;
}

// A pair list on a context of its own; the list goes before the context.
struct OwnedPairList
{
    // Declared before list so it is constructed first and destroyed last, because list's members
    // are allocated in this context.
    std::shared_ptr<vazurar_notificationProxy> context = ThrowAwayContext();
    agentdata__PairList list;
    // soap_default binds the list to the context; WriteList needs that binding to write the list.
    OwnedPairList() { list.soap_default(context.get()); }
};

// The list's text; throws -1 when it cannot be written.
std::string WriteList(const agentdata__PairList &list)
{
    // A list with no context cannot be written, and Fail turns that into the exception.
    if (!list.soap)
        Fail();
    std::ostringstream out;
    data_stream::write_or_throw(out, list, "PairList", data_stream::kUtf8Tree);
    return out.str();
}

// With a context the object is built in it; a null ctx takes the constructor without one.
agentdata__CustomObject PairListObject(struct soap *ctx, std::string text)
{
    if (ctx)
        return agentdata__CustomObject(ctx, CustomObjectTypes::PairList, std::move(text));
    return agentdata__CustomObject(CustomObjectTypes::PairList, std::move(text));
}

// Appends the pair (name, "true" or "false"), or the named pairs of the
// retry settings, to the job's pair list through a throw-away context.
agentdata__PairList MakeList(const std::vector<std::pair<std::string, std::string>> &pairs, struct soap *context)
{
    // One pair is reused as a template and copied into the list for each input, so every entry has
    // localizeField set. For example, {{"a","1"},{"b","2"}} gives the entries a=1 then b=2, in
    // input order.
    agentdata__Pair pair;
    pair.soap_default(context);
    pair.localizeField = true;
    agentdata__PairList list;
    list.soap_default(context);
    list.foolDotNet = true;
    for (const auto &[field, value] : pairs)
    {
        pair.field = field;
        pair.value = value;
        list.entries.push_back(pair);
    }
    return list;
}

}  // namespace

void AddPairs(std::vector<agentdata__CustomObject> &customInfo, const std::vector<std::pair<std::string, std::string>> &pairs,
              struct soap *ctx)
{
    // The context must outlive the list, whose members live in it; both go at the end of the
    // function, after AddToCustomInfoPairList has written the list's text.
    const auto context = ThrowAwayContext();
    const agentdata__PairList list = MakeList(pairs, context.get());
    // An empty input leaves customInfo untouched, so no empty pair list is created.
    if (!list.entries.empty())
        AddToCustomInfoPairList(customInfo, list, ctx);
}

void EnableApplicationAwarenessHelper(std::vector<agentdata__CustomObject> &customInfo, const std::string &name, bool on,
                                      struct soap *ctx)
{
    // Failures are traced and not rethrown, so the caller sees no exception from here.
    try
    {
        AddPairs(customInfo, {{name, zoze::to_str(on)}}, ctx);
    }
    catch (...)
    {
        QVTRACE(csl::tZOZE, "ERROR: Couldn't store application awareness state in customInfo");
    }
}

bool IsPairList(const agentdata__CustomObject &object)
{
    // Only the object id decides; the text is checked only when ToPairList reads it.
    return object.objectIdValue == CustomObjectTypes::PairList;
}

std::shared_ptr<agentdata__PairList> ToPairList(const agentdata__CustomObject &object)
{
    if (!IsPairList(object))
        return {};
    // The list and its context share one allocation, and the context is always created first.
    auto owned = std::make_shared<OwnedPairList>();
    std::istringstream in(object.xmlObject);
    in >> owned->list;
    // A text that cannot be read throws instead of returning a partly filled list.
    if (owned->context->error != SOAP_OK)
        Fail();
    // The aliasing constructor shares ownership of owned, so the context lives as long as the
    // caller holds the returned list.
    return std::shared_ptr<agentdata__PairList>(owned, &owned->list);
}

std::vector<agentdata__Pair> GetPairsFromCustomInfo(const std::vector<agentdata__CustomObject> &customInfo,
                                                    const std::string &name)
{
    std::vector<agentdata__Pair> found;
    // Every pair-list object is searched, not only the first, and matches come in the order of
    // objects and then entries. A name set twice gives two pairs, the older first.
    for (const agentdata__CustomObject &object : customInfo)
    {
        const auto list = ToPairList(object);
        if (!list)
            continue;
        for (const agentdata__Pair &pair : list->entries)
            if (pair.field == name)
            {
                // Not tied to the list's context, which goes with the list.
                agentdata__Pair copy(pair.field, pair.value);
                // The two-argument constructor takes only field and value, so the localize flags
                // are copied by hand.
                copy.localizeField = pair.localizeField;
                copy.localizeValue = pair.localizeValue;
                found.push_back(copy);
            }
    }
    return found;
}

agentdata__CustomObject NewPairListObject(const std::vector<std::pair<std::string, std::string>> &pairs,
                                          struct soap *ctx)
{
    const auto context = ThrowAwayContext();
    return PairListObject(ctx, WriteList(MakeList(pairs, context.get())));
}

void AddToCustomInfoPairList(std::vector<agentdata__CustomObject> &customInfo, const agentdata__PairList &list,
                             struct soap *ctx)
{
    // Only the first pair-list object takes appended pairs.
    const auto found = std::find_if(customInfo.begin(), customInfo.end(), IsPairList);
    if (found == customInfo.end())
    {
        customInfo.push_back(PairListObject(ctx, WriteList(list)));
        QVTRACE(csl::tZOZE, "Create a new pair list for jobconfig");
        return;
    }
    // found is a pair list, so ToPairList returns a list here or throws.
    const auto merged = ToPairList(*found);
    for (const agentdata__Pair &pair : list.entries)
        merged->entries.emplace_back(merged->soap, pair);
    *found = PairListObject(ctx, WriteList(*merged));
    QVTRACE(csl::tZOZE, "Append more pairs to existing jobconfig pair list");
}

}  // namespace jobs

bool agentdata__JobConfig::EnableVsphereApplicationAwareness(bool on)
{
    try
    {
        const std::string name =
            VSpherePluginSettingsPairListItems::to_str(VSpherePluginSettingsPairListItems::EnableApplicationAwareness);
        // Unlike EnableApplicationAwarenessHelper, this call lets errors reach the catch below, so
        // a failure returns false.
        jobs::AddPairs(customInfo, {{name, zoze::to_str(on)}}, soap);
        return true;
    }
    catch (...)
    {
        QVTRACE(csl::tZOZE, "ERROR: Couldn't store application awareness state in customInfo");
        return false;
    }
}

bool agentdata__JobConfig::EnableVolumeImageApplicationAwareness(bool on)
{
    try
    {
        const std::string name =
            VolumeImageConfigPairListItems::to_str(VolumeImageConfigPairListItems::ENABLE_SQL_SERVER_AWARENESS);
        // The helper catches its own errors, so this call does not throw.
        jobs::EnableApplicationAwarenessHelper(customInfo, name, on, soap);
        return true;
    }
    catch (...)
    {
        QVTRACE(csl::tZOZE, "ERROR: Couldn't store VolumeImage application awareness state in customInfo");
        return false;
    }
}

bool agentdata__JobConfig::LoadJobRetrySettings(const std::string &retries, const std::string &delay)
{
    try
    {
        std::vector<std::pair<std::string, std::string>> pairs;
        // An empty string adds no pair. When both strings are empty, AddPairs stores nothing and
        // the method still returns true.
        if (!retries.empty())
            pairs.emplace_back(JobConfigPairListItems::to_str(JobConfigPairListItems::NumberOfRetries), retries);
        if (!delay.empty())
            pairs.emplace_back(JobConfigPairListItems::to_str(JobConfigPairListItems::DelayBeforeRetry), delay);
        jobs::AddPairs(customInfo, pairs, soap);
        return true;
    }
    catch (...)
    {
        QVTRACE(csl::tZOZE, "ERROR: Couldn't store job retry settings in customInfo");
        return false;
    }
}

int agentdata__JobConfig::ClearRansomwareDetections(zoze::AgentInfo *, const std::string &, const std::string &,
                                                    agentdata__VaultSettings &)
{
    return 0;
}

std::string jobs::XmlWithoutPasswords(const agentdata__CustomObject &object)
{
    // Objects of any other type are returned with their text unchanged.
    if (object.objectIdValue != CustomObjectTypes::vCenterVMsAppAwareSettings)
        return object.xmlObject;
    vazurar_notificationProxy context;
    agentdata__vCenterVMsAppAwareSettings settings;
    settings.soap_default(&context);
    std::istringstream in(object.xmlObject);
    in >> settings;
    // A text that cannot be read gives an empty string, so the original text with its passwords is
    // not returned.
    if (context.error != SOAP_OK)
        return std::string();
    // Both the shared password and each machine's own password are cleared before the settings are
    // written back.
    settings.generic_password.clear();
    for (agentdata__vCenterPerVMAppAwareSettings &machine : settings.vm_settings)
        machine.password.clear();
    std::ostringstream out;
    out << settings;
    // A write error also gives an empty string instead of partial text.
    return context.error == SOAP_OK ? out.str() : std::string();
}
