// Job model: copies of object specs and selectors. A copy made for another
// context holds nothing of the source's context: every nested spec, pair,
// date filter and custom object is re-created in the target's, so the copy
// stays valid when the source's context ends. Copying an object onto itself
// changes nothing.
#include "dataH.h"
#include "schema/data_copy.h"

using data_copy::rebuild_in;

agentdata__ObjectSpec::agentdata__ObjectSpec(const agentdata__ObjectSpec &other)
    : agentdata__ObjectSpec(other.soap, other)
{
}

agentdata__ObjectSpec::agentdata__ObjectSpec(struct soap *ctx, const agentdata__ObjectSpec &other)
    : agentdata__ObjectSpec()
{
    soap_default(ctx);
    *this = other;
}

agentdata__ObjectSpec &agentdata__ObjectSpec::operator=(const agentdata__ObjectSpec &other)
{
    if (this == &other)
        return *this;
    name = other.name;
    displayName = other.displayName;
    localize = other.localize;
    type = other.type;
    typeValue = other.typeValue;
    rebuild_in(soap, alternates, other.alternates);
    rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

agentdata__ObjectSelector::agentdata__ObjectSelector(const agentdata__ObjectSelector &other)
    : agentdata__ObjectSelector(other.soap, other)
{
}

agentdata__ObjectSelector::agentdata__ObjectSelector(struct soap *ctx, const agentdata__ObjectSelector &other)
    : agentdata__ObjectSelector()
{
    soap_default(ctx);
    init(other);
}

agentdata__ObjectSelector &agentdata__ObjectSelector::operator=(const agentdata__ObjectSelector &other)
{
    init(other);
    return *this;
}

void agentdata__ObjectSelector::init(const agentdata__ObjectSelector &source)
{
    if (this == &source)
        return;
    startLocation = source.startLocation;
    separator = source.separator;
    returnType = source.returnType;
    returnTypeValue = source.returnTypeValue;
    recursive = source.recursive;
    rebuild_in(soap, displayLocation, source.displayLocation);
    rebuild_in(soap, containerSpecs, source.containerSpecs);
    rebuild_in(soap, specs, source.specs);
    rebuild_in(soap, dateFilters, source.dateFilters);
    rebuild_in(soap, customInfo, source.customInfo);
}
