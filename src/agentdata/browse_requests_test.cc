// Browse, log and search requests: the page and filter checks, log lines,
// the date range of a catalog search, and the jobs it runs over.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "agentdata/round_trip_test.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "schema/data_test_support.h"

namespace {

// A load type value that no row names. With it and page 0 the table expects -301, the same as
// GOTO; LAST is the only load type in the table that accepts page 0.
constexpr auto kUnset = static_cast<BrowseLoadType::values>(4);

// Returns the code of the VAZurarException that validate throws, or 0 when validate returns. A
// return other than 0 also fails the test through the EXPECT, so each request must either pass
// with 0 or throw.
template <class Request>
int CodeOfValidate(const Request &request)
{
    try
    {
        EXPECT_EQ(request.validate(), 0);
    }
    catch (const zoze::VAZurarException &e)
    {
        return e.code;
    }
    return 0;
}

// One row of the page table: the size, page and load type set on a fresh request, and the code
// validation must give.
struct PageCase
{
    unsigned long pageSize;
    unsigned long page;
    BrowseLoadType::values loadType;
    int code;
};

// As the rows read, a page size of 0 gives -302 in both rows whatever the page and load type. With
// a size, page 0 gives -301 unless the load type is LAST. For example, {50, 0, GOTO} expects -301
// but {50, 2, GOTO} expects 0.
const std::vector<PageCase> kPageCases = {
    {50, 0, kUnset, -301},
    {50, 0, BrowseLoadType::LAST, 0},
    {50, 0, BrowseLoadType::GOTO, -301},
    {50, 2, BrowseLoadType::GOTO, 0},
    {50, 2, kUnset, 0},
    {0, 2, BrowseLoadType::GOTO, -302},
    {0, 0, BrowseLoadType::LAST, -302},
};

// Runs every row on a default-built Request of the given type, so both log request types must give
// the same codes for the same table.
template <class Request>
void CheckPages()
{
    for (const PageCase &k : kPageCases)
    {
        Request request;
        // Pins the default page size of 50 before the row overwrites it.
        EXPECT_EQ(request.pageSize, 50u);
        request.pageSize = k.pageSize;
        request.page = k.page;
        request.loadTypeValue = k.loadType;
        // The streamed values identify the failing row, since the table has no names.
        EXPECT_EQ(CodeOfValidate(request), k.code) << k.pageSize << " " << k.page << " " << k.loadType;
    }
}

TEST(BrowseRequests, LogPages)
{
    CheckPages<agentdata__LogBrowseInfo>();
    CheckPages<agentdata__FilteredLogBrowseInfo>();
}

TEST(BrowseRequests, ObjectBrowse)
{
    // filters has one entry per selector, so its size is the selector count and each value is that
    // selector's recursive flag.
    struct Case
    {
        const char *name;
        bool search;
        std::vector<bool> filters;  // recursive flag of each selector
        unsigned long pageSize;
        unsigned long page;
        int code;
    };
    // As the rows show, a search needs at least one filter and any of them may be recursive. A
    // browse needs exactly one non-recursive selector, and both need a page other than 0. The
    // size-0 row has no filter yet expects -302, not -300, so the size is checked before the
    // filters.
    const std::vector<Case> cases = {
        {"search without filters", true, {}, 50, 2, -300},
        {"search with two filters, one recursive", true, {true, false}, 50, 2, 0},
        {"search without page", true, {false}, 50, 0, -301},
        {"browse with one selector", false, {false}, 50, 2, 0},
        {"browse recursive", false, {true}, 50, 2, -300},
        {"browse with two selectors", false, {false, false}, 50, 2, -300},
        {"browse without filter", false, {}, 50, 2, -300},
        {"browse without page", false, {false}, 50, 0, -301},
        {"set size first", false, {}, 0, 2, -302},
    };
    for (const Case &k : cases)
    {
        agentdata__ObjectBrowseInfo request;
        request.search = k.search;
        for (bool recursive : k.filters)
        {
            // Each selector is default-built; only its recursive flag is set.
            request.filters.emplace_back();
            request.filters.back().recursive = recursive;
        }
        request.pageSize = k.pageSize;
        request.page = k.page;
        EXPECT_EQ(CodeOfValidate(request), k.code) << k.name;
    }
}

TEST(BrowseRequests, CatalogSearchInputs)
{
    struct Case
    {
        const char *name;
        bool patterns;
        const char *from;
        const char *to;
        int code;
    };
    // Two times a month apart, both with an offset. kMarch has fractional seconds and kApril has
    // none, so both forms must parse.
    const char *const kMarch = "2024-03-05T07:08:09.10+01:00";
    const char *const kApril = "2024-04-05T07:08:09+01:00";
    // Without filename patterns the rows expect -300 even when the dates are empty or unparsable.
    // An empty date leaves that end of the range open. The last row writes one instant, 06:08:09
    // UTC, as 08:08:09+02:00 and 07:08:09+01:00; as text, from is later than to, yet the row
    // passes, so the ends are compared as instants.
    const std::vector<Case> cases = {
        {"no patterns, before the dates", false, "garbage", "", -300},
        {"no patterns, no dates", false, "", "", -300},
        {"patterns, no dates", true, "", "", 0},
        {"from later than to", true, kApril, kMarch, -300},
        {"range", true, kMarch, kApril, 0},
        {"equal dates", true, kMarch, kMarch, 0},
        {"only to", true, "", kApril, 0},
        {"only from", true, kMarch, "", 0},
        {"month 13", true, "2024-13-05T07:08:09.10+01:00", "", -300},
        {"to not a time", true, "", "yesterday", -300},
        {"from not a time", true, "yesterday", kApril, -300},
        {"same instant in two zones", true, "2024-03-05T08:08:09+02:00", "2024-03-05T07:08:09+01:00", 0},
    };
    for (const Case &k : cases)
    {
        agentdata__catalogSearchRequest request;
        // A single pattern is enough. The rows vary only whether patterns are present, not their
        // value.
        if (k.patterns)
            request.filenamePatterns = {"*.txt"};
        request.safesetDate.from = k.from;
        request.safesetDate.to = k.to;
        // Same scheme as CodeOfValidate, written inline because this request validates through a
        // differently named method.
        int code = 0;
        try
        {
            EXPECT_EQ(request.validateCatalogSearchRequestInputs(), 0);
        }
        catch (const zoze::VAZurarException &e)
        {
            code = e.code;
        }
        EXPECT_EQ(code, k.code) << k.name;
    }
}

TEST(BrowseRequests, LogLines)
{
    agentdata__LogLineList list;
    // add takes a number and text, a number alone, or text alone. A missing number reads back as 0
    // and missing text as empty, and no line added this way gets a context.
    list.add(12, "twelve");
    list.add(13);
    list.add("unnumbered");
    ASSERT_EQ(list.lines.size(), 3u);
    EXPECT_EQ(list.lines[0].number, 12u);
    EXPECT_EQ(list.lines[0].text, "twelve");
    EXPECT_EQ(list.lines[1].number, 13u);
    EXPECT_EQ(list.lines[1].text, "");
    EXPECT_EQ(list.lines[2].number, 0u);
    EXPECT_EQ(list.lines[2].text, "unnumbered");
    for (const agentdata__LogLine &line : list.lines)
        EXPECT_EQ(line.soap, nullptr);

    schema_test::Context c;
    agentdata__LogLine line(7, "seven");
    line.soap = c.ctx;
    // The copy keeps the context pointer along with the number and text.
    const agentdata__LogLine copy(line);
    EXPECT_EQ(copy.soap, c.ctx);
    EXPECT_EQ(copy.number, 7u);
    EXPECT_EQ(copy.text, "seven");

    // Written on c.ctx and read back; the line without text and the line without a number both
    // keep their values.
    agentdata__LogLineList *back = agentdatatest::RoundTrip(c.ctx, list, soap_get_agentdata__LogLineList, "log lines");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->lines.size(), 3u);
    EXPECT_EQ(back->lines[1].number, 13u);
    EXPECT_EQ(back->lines[2].text, "unnumbered");
}

// The environment with a job list of the test's own.
class Host : public zoze::AgentInfo
{
public:
    // getJobList is overridden below, so the job list comes from jobs rather than from the
    // directory given here.
    Host() : zoze::AgentInfo("/nonexistent", nullptr) {}
    // Records the context it is called with and hands back the test's jobs. The empty-filter check
    // means InitializeJobInfos asks for every job and picks the type itself.
    int getJobList(std::string filter, std::vector<agentdata__JobInfo> &list, soap *context) override
    {
        EXPECT_TRUE(filter.empty());
        seen = context;
        list = jobs;
        return 0;
    }
    std::vector<agentdata__JobInfo> jobs;
    soap *seen = nullptr;
};

agentdata__JobInfo Job(const std::string &id, JobTypeName::values type)
{
    agentdata__JobInfo job;
    job.jobId = id;
    job.typeValue = type;
    return job;
}

TEST(CatalogSearch, JobInfosFromTheJobList)
{
    schema_test::Context c;
    Host host;
    host.jobs = {Job("Files-1", JobTypeName::LOCAL_FILE), Job("Share-2", JobTypeName::NFS_FILE),
                 Job("Files-3", JobTypeName::LOCAL_FILE)};
    agentdata__catalogSearchRequest request;
    request.soap = c.ctx;
    // ids starts with an entry, to show that matching ids are appended after what is already
    // there.
    std::vector<std::string> ids = {"kept"};
    // Only the two LOCAL_FILE jobs are added, in list order, and getJobList receives the request's
    // context.
    EXPECT_TRUE(request.InitializeJobInfos(JobTypeName::LOCAL_FILE, &host, &ids));
    EXPECT_EQ(host.seen, c.ctx);
    EXPECT_EQ(ids, (std::vector<std::string>{"kept", "Files-1", "Files-3"}));

    // The lookup ignores case and needs the whole id. The NFS job is still found, although its id
    // was not added, and a prefix of an id finds nothing.
    const agentdata__JobInfo *found = request.getJobInfoFromCatalog("sHARE-2");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->jobId, "Share-2");
    EXPECT_EQ(request.getJobInfoFromCatalog("Share"), nullptr);

    host.jobs.clear();
    std::vector<std::string> none;
    // An empty job list returns false, adds no ids and empties the catalog, so a job found earlier
    // is no longer found.
    EXPECT_FALSE(request.InitializeJobInfos(JobTypeName::LOCAL_FILE, &host, &none));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(request.getJobInfoFromCatalog("Share-2"), nullptr);
}

// The same over the job files of an agent data directory: two file jobs, an
// NFS job and the global configuration, which is no job.
TEST(CatalogSearch, JobInfosFromTheJobFiles)
{
    clienttest::TempDir dir;
    // Every file gets the same version fields. A save that returns 0 or less fails the test.
    const auto save = [](VTaskData &file) {
        file.SetVersion(920);
        file.SetVersionText("9.41.1020");
        ASSERT_GT(file.SaveToFile(""), 0);
    };
    // The global file gets the vault computer id but no job fields, and the results must not list
    // it.
    VTaskData global(dir / "Global.tqc", true);
    global.SetString(zoze::vault_slots::kVaultComputerId, "VC0");
    save(global);
    for (const char *name : {"Files-A", "Files-B", "Share"})
    {
        VTaskData job(dir / (std::string(name) + ".tqc"), true);
        // Every job file gets the same slots. Only Share gets the extra flag, and that is the one
        // difference between the NFS job and the file jobs in the results below.
        job.SetString(211, "VC0");
        job.SetString(212, std::string("guid-") + name);
        job.SetString(1001, "Server0:");
        if (std::string(name) == "Share")
            job.SetBool(1035, true);
        save(job);
    }

    schema_test::Context c;
    zoze::AgentInfo host(dir.path() + "/", nullptr);
    agentdata__catalogSearchRequest request;
    request.soap = c.ctx;
    std::vector<std::string> files, shares;
    EXPECT_TRUE(request.InitializeJobInfos(JobTypeName::LOCAL_FILE, &host, &files));
    // Ids built from job files join the file's name and its guid with a colon.
    EXPECT_EQ(files, (std::vector<std::string>{"Files-A:guid-Files-A", "Files-B:guid-Files-B"}));
    EXPECT_TRUE(request.InitializeJobInfos(JobTypeName::NFS_FILE, &host, &shares));
    EXPECT_EQ(shares, std::vector<std::string>{"Share:guid-Share"});
    // Both halves of a joined id are matched ignoring case. The global file yields no job, so a
    // lookup by its name fails.
    const agentdata__JobInfo *found = request.getJobInfoFromCatalog("share:GUID-SHARE");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Share");
    EXPECT_EQ(request.getJobInfoFromCatalog("Global:"), nullptr);
}

}  // namespace
