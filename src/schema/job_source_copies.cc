// Job model: construction, copies and clearing of job sources. They live
// beside the generated module because its list readers copy sources. A
// source assigned into another context holds nothing of its source's: every
// selector, ObjectSpec, pair, credential and custom object is re-created in the
// target's, so it stays valid when the source's context ends.
#include "dataH.h"
#include "schema/data_copy.h"

using data_copy::rebuild_in;

namespace {

// Credentials made in ctx with every member of `from`: init takes the values
// and the custom objects (re-created in ctx), the texts and the password
// state follow here.
void copy_credentials(struct soap *ctx, std::vector<agentdata__Credentials> &to,
                      const std::vector<agentdata__Credentials> &from)
{
    to.clear();
    to.reserve(from.size());
    for (const agentdata__Credentials &item : from)
    {
        agentdata__Credentials &copy = to.emplace_back();
        copy.soap_default(ctx);
        copy.init(item);
        copy.method = item.method;
        copy.consumer = item.consumer;
        copy.passwordChanged = item.passwordChanged;
    }
}

}  // namespace

agentdata__JobSource::agentdata__JobSource(const std::string &text)
    : agentdata__JobSource()
{
    dataSource = text;
    get(nullptr);
}

agentdata__JobSource::agentdata__JobSource(const agentdata__JobSource &other)
    : agentdata__JobSource()
{
    soap_default(other.soap);
    *this = other;
}

agentdata__JobSource &agentdata__JobSource::operator=(const agentdata__JobSource &other)
{
    if (this == &other)
        return *this;
    dataSource = other.dataSource;
    dataSourceValue = other.dataSourceValue;
    // The container is part of this source: it follows this source's context.
    topLevelContainer.soap = soap;
    topLevelContainer = other.topLevelContainer;
    rebuild_in(soap, include, other.include);
    rebuild_in(soap, exclude, other.exclude);
    rebuild_in(soap, parameters, other.parameters);
    copy_credentials(soap, credentials, other.credentials);
    rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

void agentdata__JobSource::clear()
{
    include.clear();
    exclude.clear();
    parameters.clear();
    credentials.clear();
    customInfo.clear();
}
