// Requests of the management server that page through the agent's logs and
// backup catalogs: the checks of the browse and search requests, the lines of
// a log page, and the jobs a catalog search runs over. A check throws
// VAZurarException by value and changes nothing.
#include <locale>
#include <string>
#include <utility>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/client/isotime.h"
#include "platform/trace/trace.h"

namespace {

[[noreturn]] void Fail(int magnitude)
{
    throw QVTRACE_THROW(zoze::VAZurarException(-magnitude));
}

// A page of a log: a set size, and a page number unless the last page is
// asked for.
int ValidatePage(xsd__unsignedInt pageSize, xsd__unsignedInt page, BrowseLoadType::values loadType)
{
    if (pageSize == 0)
        Fail(Status::BROWSE_SET_SIZE_INVALID);
    if (page != 0 || loadType == BrowseLoadType::LAST)
        return 0;
    Fail(Status::BROWSE_MISSING_PAGE_NUMBER);
}

}  // namespace

int agentdata__LogBrowseInfo::validate() const
{
    return ValidatePage(pageSize, page, loadTypeValue);
}

int agentdata__FilteredLogBrowseInfo::validate() const
{
    return ValidatePage(pageSize, page, loadTypeValue);
}

// A search needs a filter; a browse exactly one, not recursive (none at all
// is refused as a filter fault too).
int agentdata__ObjectBrowseInfo::validate() const
{
    if (pageSize == 0)
        Fail(Status::BROWSE_SET_SIZE_INVALID);
    if (search ? filters.empty() : (filters.size() != 1 || filters.front().recursive))
        Fail(Status::INVALID_FILTERS);
    return ValidatePage(pageSize, page, loadTypeValue);
}

agentdata__LogLine::agentdata__LogLine(std::string lineText) : agentdata__LogLine(0, std::move(lineText)) {}

agentdata__LogLine::agentdata__LogLine(unsigned long lineNumber) : agentdata__LogLine(lineNumber, std::string()) {}

agentdata__LogLine::agentdata__LogLine(unsigned long lineNumber, std::string lineText) : agentdata__LogLine()
{
    number = lineNumber;
    text = std::move(lineText);
}

void agentdata__LogLineList::add(unsigned long lineNumber, std::string lineText)
{
    lines.push_back(agentdata__LogLine(lineNumber, std::move(lineText)));
}

void agentdata__LogLineList::add(unsigned long lineNumber)
{
    lines.push_back(agentdata__LogLine(lineNumber));
}

void agentdata__LogLineList::add(std::string lineText)
{
    lines.push_back(agentdata__LogLine(std::move(lineText)));
}

// Patterns first; then each date given must be a valid time, and a range
// must not end before it starts (equal ends pass).
int agentdata__catalogSearchRequest::validateCatalogSearchRequestInputs() const
{
    if (filenamePatterns.empty())
        Fail(Status::INVALID_FILTERS);
    const isotime from = qvccl::to_isotime(safesetDate.from);
    const isotime to = qvccl::to_isotime(safesetDate.to);
    if (!safesetDate.from.empty() && !dat_isvalid(&from))
        Fail(Status::INVALID_FILTERS);
    if (safesetDate.to.empty())
        return 0;
    if (!dat_isvalid(&to))
        Fail(Status::INVALID_FILTERS);
    if (safesetDate.from.empty())
        return 0;
    if (dat_compare(&from, &to) < 0)
        Fail(Status::INVALID_FILTERS);
    return 0;
}

// The job list of the agent replaces nothing in jobIds: the ids of the jobs
// of the type are appended. Whatever getJobList throws passes on.
bool agentdata__catalogSearchRequest::InitializeJobInfos(JobTypeName::values type, zoze::AgentInfo *info,
                                                         std::vector<std::string> *jobIds)
{
    info->getJobList(std::string(), jobInfos, soap);
    for (const agentdata__JobInfo &job : jobInfos)
        if (job.typeValue == type)
            jobIds->push_back(job.jobId);
    return !jobInfos.empty();
}

const agentdata__JobInfo *agentdata__catalogSearchRequest::getJobInfoFromCatalog(const std::string &jobId) const
{
    for (const agentdata__JobInfo &job : jobInfos)
        if (boost::algorithm::iequals(job.jobId, jobId, std::locale()))
            return &job;
    return nullptr;
}
