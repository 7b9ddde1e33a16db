// Job model: the order of restore options and whether two restore requests
// are the same request, so that the restore-request merger may fold them.
//
// Both comparisons pair each element of one side with one element of the
// other that is not yet taken: a pair or a source of the other side answers
// at most one of this side, so requests that differ never compare equal
// (a list [A=x, a=y] is not [a=x, b=y]), and identical requests always do,
// also when a field or a data-source type repeats.
#include <memory>
#include <sstream>

#include <boost/algorithm/string/predicate.hpp>

#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/restore_options.h"
#include "schema/data_stream.h"

namespace {

// The entries of the first PairList object of customInfo, read in ctx; none
// without such an object. A text that does not read leaves the entries read
// so far.
void read_first_pair_list(struct soap *ctx, const std::vector<agentdata__CustomObject> &customInfo,
                          agentdata__PairList &list)
{
    list.soap_default(ctx);
    for (const agentdata__CustomObject &object : customInfo)
    {
        if (object.objectIdValue != CustomObjectTypes::PairList)
            continue;
        std::istringstream in(object.xmlObject);
        in >> list;
        return;
    }
}

}  // namespace

std::optional<std::vector<size_t>> jobs::PairDataSources(const agentdata__RestoreOptions &a,
                                                         const agentdata__RestoreOptions &b)
{
    if (a.dataSources.size() != b.dataSources.size())
        return std::nullopt;
    std::vector<size_t> pairs;
    pairs.reserve(a.dataSources.size());
    std::vector<bool> taken(b.dataSources.size(), false);
    for (const agentdata__JobSource &s : a.dataSources)
    {
        size_t j = 0;
        while (j < b.dataSources.size() && (taken[j] || b.dataSources[j].dataSourceValue != s.dataSourceValue))
            ++j;
        if (j == b.dataSources.size())
            return std::nullopt;
        taken[j] = true;
        pairs.push_back(j);
    }
    return pairs;
}

bool agentdata__RestoreOptions::operator<(const agentdata__RestoreOptions &other) const
{
    return safesetId < other.safesetId;
}

// Each pair of a, in order, takes the first pair of b not yet taken whose
// field equals its own; their values must then be equal. So pairs of
// different fields may come in any order, while the values of one field
// compare in their order.
bool agentdata__RestoreOptions::areSame(const std::vector<agentdata__Pair> &a, const std::vector<agentdata__Pair> &b)
{
    if (a.size() != b.size())
        return false;
    std::vector<bool> taken(b.size(), false);
    for (const agentdata__Pair &p : a)
    {
        size_t j = 0;
        while (j < b.size() && (taken[j] || !boost::algorithm::iequals(b[j].field, p.field)))
            ++j;
        if (j == b.size())
            return false;
        taken[j] = true;
        if (!boost::algorithm::iequals(b[j].value, p.value))
            return false;
    }
    return true;
}

bool agentdata__RestoreOptions::operator==(const agentdata__RestoreOptions &other) const
{
    if (existingFileActionValue != other.existingFileActionValue)
        return false;
    if (customInfo.size() != other.customInfo.size())
        return false;
    // Only the parameters of paired sources are compared.
    const std::optional<std::vector<size_t>> pairs = jobs::PairDataSources(*this, other);
    if (!pairs)
        return false;
    for (size_t i = 0; i < dataSources.size(); ++i)
        if (!areSame(dataSources[i].parameters, other.dataSources[(*pairs)[i]].parameters))
            return false;

    // The PairList texts come from the management server: they are read on a
    // context of their own, with the reader bounds, that ends here.
    try
    {
        auto proxy = std::make_unique<vazurar_notificationProxy>();
        agentdata__PairList mine;
        agentdata__PairList theirs;
        read_first_pair_list(proxy.get(), customInfo, mine);
        read_first_pair_list(proxy.get(), other.customInfo, theirs);
        return areSame(mine.entries, theirs.entries);
    }
    catch (...)
    {
        return false;
    }
}
