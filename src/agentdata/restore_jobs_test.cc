// Restore job requests: the check of an entry, the gaps filled from the
// public options, the merge of PairList custom information and the folding
// of equal entries; the request as sent is well-formed and reads back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "agentbase/exception.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/pair_list_text.h"
#include "schema/data_stream.h"
#include "agentdata/round_trip_test.h"
#include "schema/data_test_support.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Builds a selector with only a start location set; the fold and read-back tests compare selectors
// through Locations, so the start location is the only field they look at.
agentdata__ObjectSelector Selector(const std::string &location)
{
    agentdata__ObjectSelector s;
    s.startLocation = location;
    return s;
}

// Adds the includes and then the parameters in the order given; MergePublicOptions compares
// parameter lists as field=value text in list order, so the order given here is the order expected
// after a merge.
agentdata__JobSource Source(DataSourceType::values type, std::vector<std::string> includes, Pairs parameters)
{
    agentdata__JobSource s;
    s.dataSourceValue = type;
    for (const std::string &location : includes)
        s.addInclude(Selector(location));
    for (const auto &[name, value] : parameters)
        s.addParameter(name, value);
    return s;
}

// The two parameters every acceptable source carries; the "CreateSubdirs missing" case pops the
// second one and expects -6, while changing the first one's value still passes.
const Pairs kRestoreParameters = {{"useoriginaldirectories", "true"}, {"CREATESUBDIRS", "false"}};

// An entry that passes the check.
agentdata__jobRestoreEntry Acceptable()
{
    // Every ValidateJobOptions case starts from this entry and changes one thing, so each field
    // the check requires must be filled here or the "passing entry" case fails.
    agentdata__jobRestoreEntry e;
    e.jobId = "job-1";
    e.options.destination = "/restore";
    e.options.existingFileActionValue = RestoreCollisionAction::RENAME_INCOMING;
    // The text must match the value exactly: the lower-case spelling in the "collision text in
    // lower case" case gives -6.
    e.options.existingFileAction = "RENAME_INCOMING";
    // A safeset id of 0 gives -6, so the passing entry needs a nonzero id.
    e.options.safesetId = 7;
    e.options.dataSources.push_back(Source(DataSourceType::LOCAL_FILE, {"/data"}, kRestoreParameters));
    return e;
}

// The object's text is what jobs::WritePairList produces, and PairsOf reads that text back, so
// tests compare pairs rather than raw XML.
agentdata__CustomObject PairListObject(const Pairs &pairs)
{
    return agentdata__CustomObject(CustomObjectTypes::PairList, jobs::WritePairList(pairs));
}

// Pairs as field=value.
std::vector<std::string> Texts(const std::vector<agentdata__Pair> &pairs)
{
    // Each pair is joined as field=value, so a whole list compares as one vector with its order
    // and the case of each field kept.
    std::vector<std::string> out;
    for (const agentdata__Pair &p : pairs)
        out.push_back(p.field + "=" + p.value);
    return out;
}

std::vector<std::string> ParameterFields(const agentdata__JobSource &source)
{
    return Texts(source.parameters);
}

// The pairs of one PairList object's text.
std::vector<std::string> PairsOf(const agentdata__CustomObject &object)
{
    // The proxy gives the list a context to read with; the unique_ptr destroys it when PairsOf
    // returns, after the entries have been copied into plain strings.
    auto proxy = std::make_unique<vazurar_notificationProxy>();
    agentdata__PairList list;
    // Binds the list to the proxy's context and resets its fields before the read.
    list.soap_default(proxy.get());
    // No read error is checked here: the result is only the entries the read produced, possibly
    // none.
    std::istringstream in(object.xmlObject);
    in >> list;
    return Texts(list.entries);
}

// Gives the start locations in selector order, which is how the fold tests see which selectors
// moved into which source.
std::vector<std::string> Locations(const std::vector<agentdata__ObjectSelector> &selectors)
{
    std::vector<std::string> out;
    for (const agentdata__ObjectSelector &s : selectors)
        out.push_back(s.startLocation);
    return out;
}

// Returns the code of a thrown agent exception, or 0 when f returns normally; any other exception
// passes through and fails the test.
int CodeOf(const std::function<void()> &f)
{
    try
    {
        f();
    }
    catch (const zoze::VAZurarException &e)
    {
        return e.code;
    }
    return 0;
}

// Each case applies one change to an acceptable entry; validateJobOptions must return true exactly
// when the expected status is 0 and must write that status into the result.
TEST(RestoreRequest, ValidateJobOptions)
{
    struct Case
    {
        const char *name;
        std::function<void(agentdata__jobRestoreEntry &)> change;
        int status;
    };
    // The case with a second NFS source that has no parameters also expects -6, so every source is
    // checked, not only the first.
    const std::vector<Case> cases = {
        {"passing entry", [](agentdata__jobRestoreEntry &) {}, 0},
        {"no job id", [](agentdata__jobRestoreEntry &e) { e.jobId.clear(); }, -6},
        {"no destination", [](agentdata__jobRestoreEntry &e) { e.options.destination.clear(); }, -6},
        {"collision text in lower case", [](agentdata__jobRestoreEntry &e) { e.options.existingFileAction = "rename_incoming"; }, -6},
        {"another collision value",
         [](agentdata__jobRestoreEntry &e) { e.options.existingFileActionValue = RestoreCollisionAction::OVERWRITE_EXISTING; }, -6},
        {"safeset 0", [](agentdata__jobRestoreEntry &e) { e.options.safesetId = 0; }, -6},
        {"no data source", [](agentdata__jobRestoreEntry &e) { e.options.dataSources.clear(); }, -6},
        {"second source without parameters",
         [](agentdata__jobRestoreEntry &e) { e.options.dataSources.push_back(Source(DataSourceType::NFS_FILE, {"/n"}, {})); }, -6},
        {"source without includes", [](agentdata__jobRestoreEntry &e) { e.options.dataSources[0].include.clear(); }, -6},
        {"CreateSubdirs missing",
         [](agentdata__jobRestoreEntry &e) { e.options.dataSources[0].parameters.pop_back(); }, -6},
        {"values are not looked at",
         [](agentdata__jobRestoreEntry &e) { e.options.dataSources[0].parameters[0].value = "nonsense"; }, 0},
    };
    // validateJobOptions is called on a const request, so one default request serves every case.
    const agentdata__startJobsRestoreRequest request;
    for (const Case &k : cases)
    {
        agentdata__jobRestoreEntry e = Acceptable();
        k.change(e);
        agentdata__Result result;
        // 99 is preset because no case expects it; the second assertion then proves the check
        // writes the status on success (0) as well as on failure.
        result.status = 99;
        // Comparing with k.status == 0 checks both directions: true for the passing cases, false
        // for each -6 case.
        EXPECT_EQ(request.validateJobOptions(e, result), k.status == 0) << k.name;
        EXPECT_EQ(result.status, k.status) << k.name;
    }
}

// The gaps of an entry filled from the public options, one case a row: what
// the public options and the entry hold, and what the entry holds after.
TEST(RestoreRequest, MergePublicOptions)
{
    // Log settings are compared by address: the cases expect the entry's pointer to be set to the
    // public object, not pointed at a copy of it.
    agentdata__JobLogSettings publicLog, ownLog;
    // The credentials differ only by username, which is all the credential case compares.
    agentdata__Credentials pubCred1, pubCred2, ownCred;
    pubCred1.username = "public-1";
    pubCred2.username = "public-2";
    ownCred.username = "own";

    struct Case
    {
        const char *name;
        std::function<void(agentdata__RestoreOptions &pub, agentdata__RestoreOptions &own)> setup;
        std::function<void(const agentdata__RestoreOptions &own)> check;
        // The code of the agent exception the merge is expected to throw; 0, the default, means it
        // returns normally.
        int code = 0;
    };
    const std::vector<Case> cases = {
        {"public destination fills an empty one",
         [](auto &pub, auto &) { pub.destination = "/public"; },
         [](const auto &own) { EXPECT_EQ(own.destination, "/public"); }},
        {"own destination kept",
         [](auto &pub, auto &own) { pub.destination = "/public"; own.destination = "/own"; },
         [](const auto &own) { EXPECT_EQ(own.destination, "/own"); }},
        {"collision action filled as value and text",
         [](auto &pub, auto &) { pub.existingFileActionValue = RestoreCollisionAction::RENAME_INCOMING; },
         [](const auto &own) {
             EXPECT_EQ(own.existingFileActionValue, RestoreCollisionAction::RENAME_INCOMING);
             // Filling the value also fills the text, in the upper-case spelling that
             // validateJobOptions accepts.
             EXPECT_EQ(own.existingFileAction, "RENAME_INCOMING");
         }},
        {"own collision action kept",
         [](auto &pub, auto &own) {
             pub.existingFileActionValue = RestoreCollisionAction::RENAME_INCOMING;
             // The loop below resets the entry's action to UNSET, so UNSET counts as a gap and any
             // other value is kept.
             own.existingFileActionValue = RestoreCollisionAction::SKIP_INCOMING;
         },
         [](const auto &own) { EXPECT_EQ(own.existingFileActionValue, RestoreCollisionAction::SKIP_INCOMING); }},
        {"password filled, own kept",
         [](auto &pub, auto &) { pub.password = "secret"; },
         [](const auto &own) { EXPECT_EQ(own.password, "secret"); }},
        {"log settings shared, own kept",
         [&](auto &pub, auto &own) {
             pub.logSettings = &publicLog;
             // A null pointer counts as a gap; the next case shows that a non-null one is kept.
             own.logSettings = nullptr;
         },
         [&](const auto &own) { EXPECT_EQ(own.logSettings, &publicLog); }},
        {"own log settings kept",
         [&](auto &pub, auto &own) { pub.logSettings = &publicLog; own.logSettings = &ownLog; },
         [&](const auto &own) { EXPECT_EQ(own.logSettings, &ownLog); }},
        {"public parameter once per source, not when present in other case",
         [](auto &pub, auto &own) {
             // The single public source reaches both entry sources even though its NFS type
             // differs from their LOCAL_FILE type; a field is skipped wherever the source already
             // has that name in any case.
             pub.dataSources.push_back(Source(DataSourceType::NFS_FILE, {}, {{"Extra", "1"}, {"createsubdirs", "x"}}));
             own.dataSources.push_back(Source(DataSourceType::LOCAL_FILE, {}, {{"EXTRA", "own"}}));
         },
         [](const auto &own) {
             // Source 0 already has CREATESUBDIRS, so only Extra=1 is appended, after the existing
             // parameters.
             EXPECT_EQ(ParameterFields(own.dataSources[0]),
                       (std::vector<std::string>{"useoriginaldirectories=true", "CREATESUBDIRS=false", "Extra=1"}));
             // Source 1 has EXTRA, so Extra is skipped, and createsubdirs=x is appended in the
             // public spelling.
             EXPECT_EQ(ParameterFields(own.dataSources[1]),
                       (std::vector<std::string>{"EXTRA=own", "createsubdirs=x"}));
         }},
        {"a=1, b=2 against a=5 gives one new PairList b=2",
         [](auto &pub, auto &own) {
             pub.customInfo.push_back(PairListObject({{"a", "1"}, {"b", "2"}}));
             own.customInfo.push_back(PairListObject({{"a", "5"}}));
         },
         [](const auto &own) {
             // The entry's own object is left as it was, and the pair it lacks, b=2, goes into one
             // new object appended after it; a=1 is not added because a is present.
             ASSERT_EQ(own.customInfo.size(), 2u);
             EXPECT_EQ(PairsOf(own.customInfo[0]), std::vector<std::string>{"a=5"});
             EXPECT_EQ(own.customInfo[1].objectIdValue, CustomObjectTypes::PairList);
             // The appended object has no context attached.
             EXPECT_EQ(own.customInfo[1].soap, nullptr);
             EXPECT_EQ(PairsOf(own.customInfo[1]), std::vector<std::string>{"b=2"});
         }},
        {"every source pair to an entry without custom information, in one object",
         [](auto &pub, auto &) {
             // With no objects in the entry, the pairs of both public objects are collected into
             // one new object, in source order.
             pub.customInfo.push_back(PairListObject({{"a", "1"}}));
             pub.customInfo.push_back(PairListObject({{"b", "2"}}));
         },
         [](const auto &own) {
             ASSERT_EQ(own.customInfo.size(), 1u);
             EXPECT_EQ(PairsOf(own.customInfo[0]), (std::vector<std::string>{"a=1", "b=2"}));
         }},
        {"field names match exactly",
         [](auto &pub, auto &own) {
             // Field names of custom pairs compare case-sensitively, unlike parameter names: A=1
             // is added beside a=5.
             pub.customInfo.push_back(PairListObject({{"A", "1"}}));
             own.customInfo.push_back(PairListObject({{"a", "5"}}));
         },
         [](const auto &own) {
             ASSERT_EQ(own.customInfo.size(), 2u);
             EXPECT_EQ(PairsOf(own.customInfo[1]), std::vector<std::string>{"A=1"});
         }},
        {"nothing missing adds nothing",
         [](auto &pub, auto &own) {
             // When nothing is missing, no new object, empty or otherwise, is appended.
             pub.customInfo.push_back(PairListObject({{"a", "1"}}));
             own.customInfo.push_back(PairListObject({{"a", "1"}}));
         },
         [](const auto &own) { EXPECT_EQ(own.customInfo.size(), 1u); }},
        {"a text that does not read merges what was read",
         [](auto &pub, auto &) {
             // The read stops before any entry, so nothing is appended and no exception is thrown.
             pub.customInfo.push_back(agentdata__CustomObject(CustomObjectTypes::PairList, "<PairList><entries"));
         },
         [](const auto &own) { EXPECT_TRUE(own.customInfo.empty()); }},
        {"public custom object of another type: -510, earlier gaps filled, target unchanged",
         [](auto &pub, auto &own) {
             // This destination is filled before the -510 is raised, which the check shows; the
             // entry's custom information is left as it was.
             pub.destination = "/public";
             pub.customInfo.push_back(agentdata__CustomObject(CustomObjectTypes::NamedList, "<NamedList/>"));
             own.customInfo.push_back(PairListObject({{"a", "5"}}));
         },
         [](const auto &own) {
             EXPECT_EQ(own.destination, "/public");
             ASSERT_EQ(own.customInfo.size(), 1u);
             EXPECT_EQ(PairsOf(own.customInfo[0]), std::vector<std::string>{"a=5"});
         },
         -510},
        {"entry custom object of another type: -510",
         [](auto &pub, auto &own) {
             pub.customInfo.push_back(PairListObject({{"a", "1"}}));
             // A non-PairList object in the entry also gives -510; its list keeps its one object.
             own.customInfo.push_back(agentdata__CustomObject(CustomObjectTypes::Version, "<Version/>"));
         },
         [](const auto &own) { EXPECT_EQ(own.customInfo.size(), 1u); },
         -510},
        {"credentials paired by position, own kept, types not compared",
         [&](auto &pub, auto &own) {
             // Public source 0 pairs with the entry's source 0 from Acceptable, which has no
             // credentials; public source 1 pairs with the LOCAL_FILE source added below.
             pub.dataSources.push_back(Source(DataSourceType::NFS_FILE, {}, {}));
             pub.dataSources.push_back(Source(DataSourceType::VMWARE, {}, {}));
             pub.dataSources[0].credentials.push_back(pubCred1);
             pub.dataSources[1].credentials.push_back(pubCred2);
             own.dataSources.push_back(Source(DataSourceType::LOCAL_FILE, {"/b"}, {}));
             own.dataSources[1].credentials.push_back(ownCred);
         },
         [](const auto &own) {
             // The entry's source 0 had no credentials, so it receives exactly public-1.
             ASSERT_EQ(own.dataSources[0].credentials.size(), 1u);
             EXPECT_EQ(own.dataSources[0].credentials[0].username, "public-1");
             ASSERT_EQ(own.dataSources[1].credentials.size(), 1u);
             // Source 1 keeps only its own credential; public-2 is not added beside it.
             EXPECT_EQ(own.dataSources[1].credentials[0].username, "own");
         }},
    };
    for (const Case &k : cases)
    {
        // The check lambdas cannot stream the case name, so the trace attaches it to every failure
        // raised inside them.
        SCOPED_TRACE(k.name);
        // A fresh request for each case, so public options set by one case do not reach the next.
        agentdata__startJobsRestoreRequest request;
        agentdata__jobRestoreEntry entry = Acceptable();
        // The fields the cases treat as gaps are cleared; Acceptable's source and parameters stay,
        // and the parameter and credential cases rely on that source.
        entry.options.destination.clear();
        entry.options.existingFileActionValue = RestoreCollisionAction::UNSET;
        entry.options.existingFileAction.clear();
        k.setup(request.publicOptions, entry.options);
        // The check runs even after a throw, which is how the -510 cases show what had already
        // been filled.
        EXPECT_EQ(CodeOf([&] { request.mergePublicOptions(entry); }), k.code);
        k.check(entry.options);
    }
}

// The gate is the request's own public custom information, whatever the
// source list is.
TEST(RestoreRequest, MergeCustomInfoGate)
{
    // The request starts with no public custom information.
    agentdata__startJobsRestoreRequest request;
    const std::vector<agentdata__CustomObject> source = {
        PairListObject({{"a", "1"}}), agentdata__CustomObject(CustomObjectTypes::NamedList, "<NamedList/>")};
    std::vector<agentdata__CustomObject> target;
    // With the request's own public custom information empty nothing is merged, and the NamedList
    // in the source raises nothing.
    request.mergeCustomInfo(source, target);
    EXPECT_TRUE(target.empty());

    // One public object opens the gate: the same source now gives -510, and the a=1 pair ahead of
    // the NamedList is not written to the target either.
    request.publicOptions.customInfo.push_back(PairListObject({{"z", "9"}}));
    EXPECT_EQ(CodeOf([&] { request.mergeCustomInfo(source, target); }), -510);
    EXPECT_TRUE(target.empty());
}

// Entries of one job (ignoring case) and safeset with the same options fold
// into the first, in order of first appearance; each source's selectors go
// to the source it paired with.
TEST(RestoreRequest, MergeJobEntries)
{
    agentdata__startJobsRestoreRequest request;
    agentdata__jobRestoreEntry a = Acceptable();
    a.jobId = "Job-A";
    a.options.dataSources[0].include = {Selector("/a1")};
    a.options.dataSources.push_back(Source(DataSourceType::NFS_FILE, {"/n1"}, kRestoreParameters));
    // Called before c, d and e are copied from a; the checks at the end read createLog through the
    // folded entry's and the last entry's pointers.
    a.setLogSettingsPointer();
    agentdata__jobRestoreEntry b = Acceptable();
    // A job id that matches no other entry, so it stays an entry of its own.
    b.jobId = "JOB-1";
    agentdata__jobRestoreEntry c = a;
    // This id differs from a's only in case, so c folds into a.
    c.jobId = "job-a";
    c.options.destination = "/elsewhere";  // not compared
    // The same two sources in the other order: selectors follow their type.
    std::swap(c.options.dataSources[0], c.options.dataSources[1]);
    c.options.dataSources[0].include = {Selector("/n2")};
    c.options.dataSources[0].exclude = {Selector("/n2/tmp")};
    c.options.dataSources[1].include = {Selector("/a2"), Selector("/a3")};
    agentdata__jobRestoreEntry d = a;
    // This entry differs from a only in the safeset, which keeps it separate.
    d.options.safesetId = 8;
    agentdata__jobRestoreEntry e = a;
    // This entry differs from a only in the collision action, so the action is part of the
    // comparison.
    e.options.existingFileActionValue = RestoreCollisionAction::SKIP_INCOMING;
    request.addJobEntry(a);
    request.addJobEntry(b);
    request.addJobEntry(c);
    // The overload that takes an id and options places d in order like the other entries.
    request.addJobEntry(d.jobId, d.options);
    request.addJobEntry(e);

    // Four entries remain in order of first appearance: a with c folded in, b, d, e.
    request.mergeJobEntries();
    ASSERT_EQ(request.restoreRequests.size(), 4u);
    const agentdata__jobRestoreEntry &first = request.restoreRequests[0];
    EXPECT_EQ(first.jobId, "Job-A");
    // The first entry's destination is kept; c's /elsewhere is dropped.
    EXPECT_EQ(first.options.destination, "/restore");
    // c's LOCAL_FILE selectors sat at index 1 of c but are appended to a's LOCAL_FILE source after
    // /a1, so sources pair by type, not by position.
    EXPECT_EQ(Locations(first.options.dataSources[0].include), (std::vector<std::string>{"/a1", "/a2", "/a3"}));
    EXPECT_EQ(Locations(first.options.dataSources[1].include), (std::vector<std::string>{"/n1", "/n2"}));
    // Excludes move with the includes.
    EXPECT_EQ(Locations(first.options.dataSources[1].exclude), std::vector<std::string>{"/n2/tmp"});
    EXPECT_EQ(request.restoreRequests[1].jobId, "JOB-1");
    EXPECT_EQ(request.restoreRequests[2].options.safesetId, 8u);
    EXPECT_EQ(request.restoreRequests[3].options.existingFileActionValue, RestoreCollisionAction::SKIP_INCOMING);
    // Log settings that were an entry's own are that entry's own after the
    // fold (ASan sees a pointer into a discarded entry).
    ASSERT_NE(first.options.logSettings, nullptr);
    EXPECT_TRUE(first.options.logSettings->createLog);
    // e is a copy of a that was not folded; its log settings are still readable after the fold.
    EXPECT_EQ(request.restoreRequests[3].options.logSettings->createLog, true);

    // Entries without data sources fold with nothing to move.
    agentdata__startJobsRestoreRequest empty;
    agentdata__jobRestoreEntry bare = Acceptable();
    // Two identical entries with no data sources.
    bare.options.dataSources.clear();
    empty.addJobEntry(bare);
    empty.addJobEntry(bare);
    empty.mergeJobEntries();
    // They fold into one entry with nothing to move.
    EXPECT_EQ(empty.restoreRequests.size(), 1u);

    // clear removes the remaining entries.
    empty.clear();
    EXPECT_TRUE(empty.restoreRequests.empty());
}

// A filled and folded request as sent: well-formed, and it reads back with
// its entries, selectors and the merged custom information.
TEST(RestoreRequest, DocumentReadsBack)
{
    schema_test::Context c;
    agentdata__startJobsRestoreRequest request;
    // Public pairs a=1 and b=2, against a=5 in the entry.
    request.publicOptions.customInfo.push_back(PairListObject({{"a", "1"}, {"b", "2"}}));
    agentdata__jobRestoreEntry a = Acceptable();
    a.options.customInfo.push_back(PairListObject({{"a", "5"}}));
    request.addJobEntry(a);
    // The second entry differs only in its include, so the fold below leaves one entry whose
    // source holds both locations.
    a.options.dataSources[0].include = {Selector("/second")};
    request.addJobEntry(a);
    // Each entry gets its own b=2 object before the fold; the fold keeps the first entry's custom
    // information, so one entry with two objects remains.
    for (agentdata__jobRestoreEntry &entry : request.restoreRequests)
        request.mergePublicOptions(entry);
    request.mergeJobEntries();
    ASSERT_EQ(request.restoreRequests.size(), 1u);

    schema_test::Documents docs;
    // Index 1 is the object the merge created; its text must be a well-formed document by itself,
    // apart from the request around it.
    docs.Add("merged PairList", request.restoreRequests[0].options.customInfo.at(1).xmlObject);
    docs.ExpectWellFormed();
    // The object read back is owned by c.ctx and is null when the document does not read.
    agentdata__startJobsRestoreRequest *back =
        agentdatatest::RoundTrip(c.ctx, request, soap_get_agentdata__startJobsRestoreRequest, "request");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->restoreRequests.size(), 1u);
    const agentdata__RestoreOptions &options = back->restoreRequests[0].options;
    EXPECT_EQ(options.existingFileActionValue, RestoreCollisionAction::RENAME_INCOMING);
    ASSERT_EQ(options.dataSources.size(), 1u);
    EXPECT_EQ(Locations(options.dataSources[0].include), (std::vector<std::string>{"/data", "/second"}));
    ASSERT_EQ(options.customInfo.size(), 2u);
    // The merged text survives the write and read as the second custom object.
    EXPECT_EQ(PairsOf(options.customInfo[1]), std::vector<std::string>{"b=2"});
}

}  // namespace
