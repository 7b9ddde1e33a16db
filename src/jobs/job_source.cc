// Job model: the include and exclude selectors and the parameters of a job
// source. Selectors added to a source with a context belong to that context.
#include "dataH.h"

namespace {

// A copy of the selector in ctx; without a context the copy keeps the
// selector's own.
void append_selector(struct soap *ctx, std::vector<agentdata__ObjectSelector> &list,
                     const agentdata__ObjectSelector &selector)
{
    if (ctx)
        list.emplace_back(ctx, selector);
    else
        list.push_back(selector);
}

void append_selections(struct soap *ctx, DataSourceType::values type, std::vector<agentdata__ObjectSelector> &list,
                       const std::vector<std::string> &selections)
{
    // Built in place: a selector has no move, and a job may select 100,000
    // items, each of which a copy would parse and rebuild once more.
    list.reserve(list.size() + selections.size());
    for (const std::string &text : selections)
    {
        agentdata__ObjectSelector &selector = list.emplace_back();
        try
        {
            selector.soap_default(ctx);
            selector.init(text, type);
        }
        catch (...)
        {
            list.pop_back();
            throw;
        }
    }
}

}  // namespace

void agentdata__JobSource::addInclude(const agentdata__ObjectSelector &selector)
{
    append_selector(soap, include, selector);
}

void agentdata__JobSource::addExclude(const agentdata__ObjectSelector &selector)
{
    append_selector(soap, exclude, selector);
}

void agentdata__JobSource::addIncludes(const std::vector<std::string> &selections)
{
    append_selections(soap, dataSourceValue, include, selections);
}

void agentdata__JobSource::addExcludes(const std::vector<std::string> &selections)
{
    append_selections(soap, dataSourceValue, exclude, selections);
}

void agentdata__JobSource::addParameter(const std::string &name, const std::string &value)
{
    parameters.emplace_back(name, value);
}
