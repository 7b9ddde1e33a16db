// Process-parameter and update-summary files: names, round trips through the
// file, deep copies that own what they make, failures that keep the last
// good file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "agentbase/exception.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/client/filefaults.h"
#include "platform/client/isotime.h"
#include "platform/client/testutil_test.h"
#include "schema/data_stream.h"
#include "schema/data_test_support.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;
using clienttest::WriteFile;

// A throw-away context, as the agent's callers make one.
using Context = std::unique_ptr<vazurar_notificationProxy>;
// Each call makes a separate context, so a test can destroy a source context and still check a
// copy that lives in another one.
Context NewContext()
{
    return std::make_unique<vazurar_notificationProxy>();
}

// Runs body and gives the code of the agent exception it threw, 0 for none.
template <class F>
int ThrownCode(F body)
{
    // Only the agent's own exception type is caught; any other exception escapes and fails the
    // test instead of passing as a code.
    try
    {
        body();
    }
    catch (const zoze::VAZurarException &e)
    {
        return e.code;
    }
    // A body that returns normally gives 0; every code these tests expect from a throw is nonzero,
    // so here 0 means no throw.
    return 0;
}

// soap_default first sets every field to its default with ctx as the context, so only the start
// and the recursive flag differ from a default selector.
agentdata__ObjectSelector Selector(struct soap *ctx, const std::string &start)
{
    agentdata__ObjectSelector selector;
    selector.soap_default(ctx);
    selector.startLocation = start;
    selector.recursive = true;
    return selector;
}

// Parameters of a scan with one include, one exclude, a dataset and a custom
// object, all in ctx.
agentdata__StartProcessParameters ScanParameters(struct soap *ctx)
{
    // Every nested object below is created in ctx, through soap_new_ or a ctx-taking constructor,
    // so the deep-copy test can check that no part of a copy still belongs to this context.
    agentdata__StartProcessParameters parameters(ctx);
    parameters.operationValue = JobOperationTypes::BACKUP;
    auto *scan = soap_new_agentdata__ScanParameters(ctx);
    scan->soap_default(ctx);
    scan->jobId = "nightly:0f4e";
    scan->include.push_back(Selector(ctx, "/data"));
    scan->exclude.push_back(Selector(ctx, "/data/tmp"));
    scan->dataset = soap_new_agentdata__Dataset(ctx);
    scan->dataset->soap_default(ctx);
    scan->dataset->info.id = "dataset-7";
    scan->dataset->info.lastUpdated = "2026-01-27T15:41:37.25+01:00";
    scan->dataset->info.get(ctx);
    scan->customInfo.emplace_back(ctx, CustomObjectTypes::PairList, "<PairList/>");
    parameters.scan = scan;
    parameters.customInfo.emplace_back(ctx, CustomObjectTypes::NamedList, "<NamedList/>");
    return parameters;
}

// Tests compare these texts instead of field by field, so any field that a copy or a reload loses
// or changes shows as a text difference.
std::string Written(const agentdata__StartProcessParameters &parameters)
{
    std::ostringstream out;
    out << parameters;
    return out.str();
}

// make_name takes the clock's current instant and zone. The two cases reach the same local time
// through UTC instants that differ by the gap between their offsets. So only the suffix changes:
// the fraction is kept as two hundredths digits (.25 s gives 25), and the offset as sign, hours
// and minutes (-90 minutes gives -0130).
TEST(ProcessParameters, NameIsTheLocalTimeInFileNameForm)
{
    struct Case
    {
        int64_t utc_micros;
        int zone_minutes;
        const char *name;
    };
    // 27 January 2026 15:41:37.25 local time.
    const Case cases[] = {
        {1769524897250000, 60, "proc-2026012715413725+0100.vsppx"},
        {1769533897250000, -90, "proc-2026012715413725-0130.vsppx"},
    };
    for (const Case &c : cases)
    {
        // Both seams stay set until the reset after the loop; EXPECT failures do not leave the
        // loop early, so the reset is always reached.
        agent_clock::SetNow(c.utc_micros);
        agent_clock::SetZone(c.zone_minutes);
        EXPECT_EQ(agentdata__StartProcessParameters::make_name(), c.name);
    }
    // nullopt returns the clock to the real time and zone for later tests.
    agent_clock::SetNow(std::nullopt);
    agent_clock::SetZone(std::nullopt);
}

// The first save happens in a context destroyed before the load, so the load into another context
// proves that the file alone carries the data.
TEST(ProcessParameters, SavedAndLoadedIntoAnotherContext)
{
    TempDir dir;
    const std::string path = dir / "proc.vsppx";
    {
        Context ctx = NewContext();
        agentdata__StartProcessParameters backup(ctx.get());
        backup.operationValue = JobOperationTypes::BACKUP;
        EXPECT_EQ(backup.save(path), 0);
    }
    const std::string file = ReadFile(path);
    // The saved text must contain a PairList element and must never mention the
    // StartProcessParameters type name.
    EXPECT_NE(file.find("<PairList"), std::string::npos) << file;
    EXPECT_EQ(file.find("StartProcessParameters"), std::string::npos) << file;

    Context other = NewContext();
    agentdata__StartProcessParameters loaded(other.get());
    ASSERT_EQ(loaded.load(path), 0);
    EXPECT_EQ(loaded.operationValue, JobOperationTypes::BACKUP);
    // load fills both the enum value and its text form.
    EXPECT_EQ(loaded.operation, "BACKUP");
    // A file saved without a scan loads with scan null, not with an empty scan object.
    EXPECT_EQ(loaded.scan, nullptr);

    // A scan comes back whole, also from a file whose lines were joined.
    Context source = NewContext();
    const agentdata__StartProcessParameters scan = ScanParameters(source.get());
    // A temporary copy is saved, so `scan`, later compared with the reload, is only read.
    ASSERT_EQ(agentdata__StartProcessParameters(scan).save(path), 0);
    agentdata__StartProcessParameters again(other.get());
    ASSERT_EQ(again.load(path), 0);
    ASSERT_NE(again.scan, nullptr);
    EXPECT_EQ(again.scan->jobId, "nightly:0f4e");
    ASSERT_EQ(again.scan->include.size(), 1u);
    EXPECT_EQ(again.scan->include[0].startLocation, "/data");
    ASSERT_NE(again.scan->dataset, nullptr);
    EXPECT_EQ(again.scan->dataset->info.id, "dataset-7");
    // Comparing the written texts also covers what is not checked one by one above: exclude, both
    // custom objects and the dataset's other fields.
    EXPECT_EQ(Written(again), Written(scan));

    // `file` still holds the scan-less save read before the path was overwritten, so both forms go
    // through the well-formedness check.
    schema_test::Documents docs;
    docs.Add("process parameters without a scan", file);
    docs.Add("process parameters with a scan", ReadFile(path));
    docs.ExpectWellFormed();
}

// The source context lives only in the inner block, so the final write shows that nothing in the
// copy refers to it.
TEST(ProcessParameters, DeepCopiesBelongToTheirOwnContext)
{
    Context target = NewContext();
    agentdata__StartProcessParameters copy(target.get());
    std::string expected;
    {
        Context source = NewContext();
        agentdata__StartProcessParameters original = ScanParameters(source.get());
        expected = Written(original);
        // init makes a deep copy owned by the target's context; the assignment below then does the
        // same again.
        copy.init(original);
        // A second init replaces (and deletes) the scan the first one made.
        copy = original;
        ASSERT_NE(copy.scan, nullptr);
        // Distinct pointers, and the target's context on every nested object including vector
        // elements, show that the copy owns all of them.
        EXPECT_NE(copy.scan, original.scan);
        EXPECT_EQ(copy.scan->soap, target.get());
        ASSERT_NE(copy.scan->dataset, nullptr);
        EXPECT_NE(copy.scan->dataset, original.scan->dataset);
        EXPECT_EQ(copy.scan->dataset->soap, target.get());
        EXPECT_EQ(copy.scan->include.at(0).soap, target.get());
        EXPECT_EQ(copy.scan->customInfo.at(0).soap, target.get());
        EXPECT_EQ(copy.customInfo.at(0).soap, target.get());

        // Edits to the original after copying must not reach the copy; `expected` was taken before
        // them.
        original.scan->include[0].startLocation = "/elsewhere";
        original.scan->dataset->info.id = "changed";
        original.customInfo.clear();
    }
    // The source's context is gone; the copy still writes what it copied.
    EXPECT_EQ(Written(copy), expected);

    // From itself nothing changes; an implicit copy shares and frees nothing.
    const agentdata__ScanParameters *const scan = copy.scan;
    // Initialising from itself must keep the existing scan pointer rather than free it and copy
    // again.
    copy.init(copy);
    EXPECT_EQ(copy.scan, scan);
    {
        // The copy constructor keeps the same scan pointer, unlike init and assignment; leaving
        // the block must not free it, which the write after it confirms.
        const agentdata__StartProcessParameters shared(copy);
        EXPECT_EQ(shared.scan, scan);
    }
    EXPECT_EQ(Written(copy), expected);
    // Initialising from a scan-less object drops the copied scan and leaves null.
    copy.init(agentdata__StartProcessParameters(target.get()));
    EXPECT_EQ(copy.scan, nullptr);
}

TEST(ProcessParameters, MissingFileDirectoryAndNoContext)
{
    TempDir dir;
    Context ctx = NewContext();
    agentdata__StartProcessParameters parameters(ctx.get());
    parameters.operationValue = JobOperationTypes::RESTORE;
    // A missing file gives a returned -1, while a directory path gives a thrown -1; neither
    // changes the fields.
    EXPECT_EQ(parameters.load(dir / "missing.vsppx"), -1);
    EXPECT_EQ(parameters.operationValue, JobOperationTypes::RESTORE);
    EXPECT_EQ(ThrownCode([&] { parameters.load(dir.path()); }), -1);
    EXPECT_EQ(parameters.operationValue, JobOperationTypes::RESTORE);

    // Without a context nothing is written or read.
    ASSERT_EQ(parameters.save(dir / "kept.vsppx"), 0);
    // Default-constructed, so it has no context: save and load both throw -1, save creates no file
    // and load leaves operationValue as it was.
    agentdata__StartProcessParameters detached;
    detached.operationValue = JobOperationTypes::BACKUP;
    EXPECT_EQ(ThrownCode([&] { detached.save(dir / "none.vsppx"); }), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.vsppx"));
    EXPECT_EQ(ThrownCode([&] { detached.load(dir / "kept.vsppx"); }), -1);
    EXPECT_EQ(detached.operationValue, JobOperationTypes::BACKUP);
}

// An empty path means update.xml in the current directory, so the test works inside a temporary
// directory and changes back at the end.
TEST(UpdateSummary, DefaultFileInTheCurrentDirectory)
{
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        Context ctx = NewContext();
        agentdata__UpdateSummary summary;
        summary.soap_default(ctx.get());
        // With a context and no file yet, load returns -24 instead of throwing.
        EXPECT_EQ(summary.load(""), -24);
        summary.actionValue = UpdateActionType::DOWNLOAD_UPDATE;
        summary.identifier = "kit-9.42";
        summary.url = "https://updates.example/kit-9.42";
        // The value is above 2^32, so a reload that truncates it to 32 bits would fail the size
        // check.
        summary.size = 5000000000UL;
        summary.customFields.emplace_back("notes", "line one\nline two");
        ASSERT_EQ(summary.save(""), 0);
        EXPECT_NE(ReadFile("update.xml").find("<UpdateSummary"), std::string::npos);
        schema_test::Documents docs;
        docs.Add("update summary", ReadFile("update.xml"));
        docs.ExpectWellFormed();

        agentdata__UpdateSummary loaded;
        loaded.soap_default(ctx.get());
        ASSERT_EQ(loaded.load(""), 0);
        EXPECT_EQ(loaded.actionValue, UpdateActionType::DOWNLOAD_UPDATE);
        EXPECT_EQ(loaded.url, summary.url);
        EXPECT_EQ(loaded.size, 5000000000UL);
        // Line breaks inside texts are lost on the way back.
        ASSERT_EQ(loaded.customFields.size(), 1u);
        EXPECT_EQ(loaded.customFields[0].value, "line oneline two");

        agentdata__UpdateSummary detached_reader;
        detached_reader.identifier = "mine";
        // Without a context, load throws the same -24 that a reader with a context returns, and
        // leaves identifier unchanged.
        EXPECT_EQ(ThrownCode([&] { detached_reader.load(""); }), -24);
        EXPECT_EQ(detached_reader.identifier, "mine");

        // The static remove takes the same empty-path default; afterwards load returns -24 again,
        // and `loaded` keeps the values it already had.
        EXPECT_TRUE(agentdata__UpdateSummary::remove(""));
        EXPECT_FALSE(std::filesystem::exists("update.xml"));
        EXPECT_EQ(loaded.load(""), -24);
        EXPECT_EQ(loaded.identifier, "kit-9.42");

        agentdata__UpdateSummary detached;
        // A save without a context throws -25 and creates no file.
        EXPECT_EQ(ThrownCode([&] { detached.save(""); }), -25);
        EXPECT_FALSE(std::filesystem::exists("update.xml"));
    }
    std::filesystem::current_path(previous);
}

// Contexts are kept, not switched. The copy constructor keeps a's context on the summary and b's
// on its items; the two-argument form puts the summary in b; assignment into a context-less
// summary leaves it without one.
TEST(UpdateSummary, CopiesKeepTheirContextsAndItemsTheirs)
{
    Context a = NewContext();
    Context b = NewContext();
    agentdata__UpdateSummary summary;
    summary.soap_default(a.get());
    summary.identifier = "kit";
    summary.customFields.emplace_back(b.get(), agentdata__Pair("k", "v"));
    summary.customListFields.emplace_back(b.get(), "disks", true);

    const agentdata__UpdateSummary copied(summary);
    EXPECT_EQ(copied.soap, a.get());
    EXPECT_EQ(copied.identifier, "kit");
    EXPECT_EQ(copied.customFields.at(0).soap, b.get());

    agentdata__UpdateSummary placed(b.get(), summary);
    EXPECT_EQ(placed.soap, b.get());
    agentdata__UpdateSummary assigned;
    assigned = summary;
    EXPECT_EQ(assigned.soap, nullptr);
    EXPECT_EQ(assigned.customListFields.at(0).field, "disks");
    agentdata__UpdateSummary &self = assigned;
    // Assigning a summary to itself must keep its single item, not clear it or duplicate it.
    assigned = self;
    EXPECT_EQ(assigned.customFields.size(), 1u);
}

// Each write fault at the final save: the save reports it and the file keeps
// its last good content, with no temporary file left beside it.
TEST(SavedFiles, WriteFaultsKeepTheLastGoodFile)
{
    // Each kind is tested in turn on a fresh directory and context.
    const csl::FileFaults::Kind faults[] = {csl::FileFaults::kDiskFull, csl::FileFaults::kIoError,
                                            csl::FileFaults::kRenameError};
    for (const csl::FileFaults::Kind fault : faults)
    {
        // Labels any failure in this pass with the fault kind's number.
        SCOPED_TRACE(static_cast<int>(fault));
        TempDir dir;
        Context ctx = NewContext();
        agentdata__StartProcessParameters parameters(ctx.get());
        parameters.operationValue = JobOperationTypes::BACKUP;
        agentdata__UpdateSummary summary;
        summary.soap_default(ctx.get());
        summary.identifier = "good";
        // The good saves run before the fault is armed and set the content that must survive.
        ASSERT_EQ(parameters.save(dir / "p.vsppx"), 0);
        ASSERT_EQ(summary.save(dir / "update.xml"), 0);
        const std::string good_parameters = ReadFile(dir / "p.vsppx");
        const std::string good_summary = ReadFile(dir / "update.xml");

        parameters.operationValue = JobOperationTypes::RESTORE;
        summary.identifier = "newer";
        {
            // The fault holds only inside this block and only for dir; the reads below run after
            // it is disarmed.
            csl::ScopedFileFault armed(fault, dir.path());
            // The parameters report a fault as a thrown -1 and the summary as a thrown -25, the
            // same codes as their failures without a context.
            EXPECT_EQ(ThrownCode([&] { parameters.save(dir / "p.vsppx"); }), -1);
            EXPECT_EQ(ThrownCode([&] { summary.save(dir / "update.xml"); }), -25);
        }
        EXPECT_EQ(ReadFile(dir / "p.vsppx"), good_parameters);
        EXPECT_EQ(ReadFile(dir / "update.xml"), good_summary);
        // Exactly two entries, the two saved files, so neither failed save left a temporary or
        // partial file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    }
}

}  // namespace
