// The job object: names and the files they lead to, nativeness, the XML
// form, the custom-information pairs, the schedule link and the last status.
#include "jobs/job_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/agent_settings.h"
#include "agent/vault_slots.h"
#include "agentbase/code_of_test.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/trace/trace.h"
#include "schema/data_stream.h"

namespace {

using agentbasetest::CodeOf;

// Every file under dir with its bytes, to show that nothing changed.
std::vector<std::string> Snapshot(const std::string &dir)
{
    std::vector<std::string> items;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
        items.push_back(entry.path().string() +
                        (entry.is_regular_file() ? "=" + clienttest::ReadFile(entry.path().string()) : "/"));
    // Sorted because recursive_directory_iterator promises no order; unsorted, two identical trees
    // could compare unequal. Each entry is "path=bytes" for a file and "path/" for a folder, so
    // any added, removed or rewritten file changes the result.
    std::sort(items.begin(), items.end());
    return items;
}

// Trace lines of one category while f runs, with only that category on.
std::vector<std::string> Traced(csl::TraceCategory category, const std::function<void()> &f)
{
    std::vector<std::string> lines;
    // Every category is switched off first, so the sink sees only lines of the one category under
    // test.
    csl::QVTrace::EnableAll(false);
    csl::QVTrace::Enable(category, true);
    auto old = csl::QVTrace::SetSink([&](csl::TraceCategory, const std::string &line) { lines.push_back(line); });
    f();
    csl::QVTrace::SetSink(old);
    // The previous sink is put back first, and tracing is then left fully off rather than as it
    // was before.
    csl::QVTrace::EnableAll(false);
    return lines;
}

class JobConfigTest : public ::testing::Test
{
protected:
    // Writes the agent's global settings file with a retention name and the vault entries that the
    // nativeness rows rely on. It then writes empty job files A.tqc and B.tqc: they exist for
    // jobExists but hold nothing a load accepts, so loads of A and B fail with
    // CANNOT_LOAD_JOB_CONFIG.
    void SetUp() override
    {
        VTaskData global(dir_ / "Global.tqc", true);
        global.SetString(zoze::agent_settings::kRetentionName, "daily");
        global.SetString(zoze::vault_slots::kVaultComputerId + 3, "VC-3");
        global.SetString(zoze::vault_slots::kServerName + 4, "no id in this slot");
        ASSERT_GT(global.SaveToFile(""), 0);
        for (const char *job : {"A", "B"})
            clienttest::WriteFile(dir_ / (std::string(job) + ".tqc"), "");
    }

    // Builds a job bound to the fixture's agent without loading anything, unlike the name
    // constructor, which loads at once.
    agentdata__JobConfig Job(const std::string &name, const std::string &id = "")
    {
        agentdata__JobConfig job;
        job.AgentInfo(&info_);
        job.name = name;
        job.jobId = id;
        job.typeValue = JobTypeName::LOCAL_FILE;
        return job;
    }

    clienttest::TempDir dir_;
    // Declared after dir_ so that the temporary folder exists when its path, with a trailing
    // slash, is handed over as the folder the agent's job files resolve into.
    zoze::AgentInfo info_{dir_.path() + "/", nullptr};
};

TEST(JobModelConstants, IncludeTextsAndBackupTypes)
{
    // The backslashes are appended one by one to show that each is a single character in the
    // stored text.
    EXPECT_EQ(OBJ_RSM_INCLUDE, std::string("$RSM$:") + '\\' + ".\\*.*");
    EXPECT_EQ(OBJ_EVENTLOG_INCLUDE, "$EVTL$:\\.\\*.*");
    EXPECT_EQ(OBJ_TS_INCLUDE, "$TS$:\\.\\*.*");
    EXPECT_EQ(OBJ_TS_INCLUDE.size(), 4u + 7u);
    EXPECT_EQ(BackupType::convert("FULL"), BackupType::FULL);
    EXPECT_EQ(BackupType::convert("incr"), BackupType::INCREMENTAL);
    EXPECT_EQ(BackupType::convert("TRANSACTION_LOG"), BackupType::TRANSACTION_LOG);
    // An unknown word and the empty text both give the raw value 5, the unset value of the
    // header's rule.
    EXPECT_EQ(static_cast<int>(BackupType::convert("weekly")), 5);
    EXPECT_EQ(static_cast<int>(BackupType::convert("")), 5);
}

TEST(JobConfigLocal, ClearEmptiesEverything)
{
    agentdata__JobConfigLocal local;
    local.jobGuid = "g";
    local.vaultGuid = "v";
    local.vaultComputerId = "c";
    local.buildVersion = "9.41";
    local.customInfo.emplace_back(CustomObjectTypes::PairList, "<x/>");
    local.clear();
    EXPECT_EQ(local.jobGuid + local.vaultGuid + local.vaultComputerId + local.buildVersion, "");
    EXPECT_TRUE(local.customInfo.empty());
}

TEST_F(JobConfigTest, ConstructorsAndLoadEntries)
{
    // An empty name loads nothing, so the default values stay.
    const agentdata__JobConfig empty("");
    EXPECT_EQ(empty.name, "");
    EXPECT_TRUE(empty.nativeJob);
    EXPECT_EQ(static_cast<int>(empty.typeValue), 23);
    EXPECT_EQ(empty.scheduleLoadedValue, JobScheduleLoadResults::NOT_LOADED);

    // A named job is loaded at once, before any environment can be given.
    std::string argument;
    // With no agent bound, the error's argument is the bare name, not a file path.
    EXPECT_EQ(CodeOf([] { agentdata__JobConfig job("A"); }, &argument), -Status::CANNOT_LOAD_JOB_CONFIG);
    EXPECT_EQ(argument, "A");

    agentdata__JobConfig job = Job("");
    EXPECT_EQ(CodeOf([&] { job.load(false, false); }), -Status::JOB_NOT_PROVIDED);
    // The name is stored even though the load fails, and the argument is then the job file path
    // that the bound agent gives for it.
    EXPECT_EQ(CodeOf([&] { job.load("B", true, false); }, &argument), -Status::CANNOT_LOAD_JOB_CONFIG);
    EXPECT_EQ(job.name, "B");
    EXPECT_EQ(argument, info_.jobConfigFile("B"));
    // Loading by id clears the name and finds the file from the part before the colon: "A:1234"
    // leads to A's file, while the id is kept whole.
    EXPECT_EQ(CodeOf([&] { job.loadByJobId("A:1234", true, false); }, &argument), -Status::CANNOT_LOAD_JOB_CONFIG);
    EXPECT_EQ(job.name, "");
    EXPECT_EQ(job.jobId, "A:1234");
    EXPECT_EQ(argument, info_.jobConfigFile("A"));
    EXPECT_EQ(CodeOf([&] { job.loadByJobId("", true, false); }), -Status::JOB_NOT_PROVIDED);
}

TEST_F(JobConfigTest, RefusedNamesTouchNoFile)
{
    std::filesystem::create_directory(dir_ / "A");
    clienttest::WriteFile(dir_ / "A/BackupStatus.xml", "<JobStatus/>\n");
    // Taken before any refused call and compared after the loop, to show that no call created,
    // removed or altered a file.
    const std::vector<std::string> before = Snapshot(dir_.path());
    const std::string long_name(201, 'n');
    // The settings file's name in three letter cases, wildcards, dot names, both path separators,
    // a tab, a climb out of the folder and a 201-character name.
    for (const std::string name : {"Global", "GLOBAL", "global", "*", "a?b", "..", ".", "a/b", "a\\b", "a\tb",
                                   "../Global", long_name.c_str()})
    {
        SCOPED_TRACE(name);
        std::string argument;
        agentdata__JobConfig job = Job("");
        EXPECT_EQ(CodeOf([&] { job.load(name, true, false); }, &argument), -Status::BAD_PARAMETER_VALUE);
        EXPECT_EQ(argument, name);
        EXPECT_EQ(CodeOf([&] { agentdata__JobConfig named(name); }), -Status::BAD_PARAMETER_VALUE);
        // Seeded so that the check below shows lastStatus clears its output before refusing the
        // name.
        std::string xml = "stale";
        job.name = name;
        EXPECT_EQ(CodeOf([&] { job.lastStatus(JobStatusType::BACKUP, xml); }), -Status::BAD_PARAMETER_VALUE);
        EXPECT_EQ(xml, "");
        agentdata__JobStatus status;
        // The status object goes by the id: "a/b:guid" is job "b".
        job.jobId = name + ":guid";
        // Only checked when the name taken from the id is still refused, since for names like
        // "a/b" the id yields a different name.
        if (!agentdata__JobConfig::validJobName(agentdata__JobConfig::idToName(job.jobId))) {
            EXPECT_EQ(CodeOf([&] { job.lastStatus(JobStatusType::BACKUP, status); }), -Status::BAD_PARAMETER_VALUE);
        }
        agentdata__VaultSettings vault;
        // Registration with the refused name fails with the same code, here with empty vault
        // settings and a null second argument.
        EXPECT_EQ(CodeOf([&] { job.RegisterNewJob(vault, nullptr); }), -Status::BAD_PARAMETER_VALUE);
        // The static checks answer false: jobExists tests the name before building any path from
        // it, and jobHasWorkingFiles goes through jobExists.
        EXPECT_FALSE(agentdata__JobConfig::jobExists(name, &info_));
        EXPECT_FALSE(agentdata__JobConfig::jobHasWorkingFiles(name, &info_));
    }
    // A name with a colon loses its tail as an id: "a:b" is job "a".
    agentdata__JobConfig job = Job("");
    EXPECT_EQ(CodeOf([&] { job.load("a:b", true, false); }), -Status::BAD_PARAMETER_VALUE);
    // Compared after the colon case too, so none of the refused calls left anything behind.
    EXPECT_EQ(Snapshot(dir_.path()), before);
}

TEST_F(JobConfigTest, NativenessAndJobFiles)
{
    struct
    {
        const char *destination;
        const char *vaultComputerId;
        bool native;
    } rows[] = {
        {"/backups/a", "VC-9", true}, {"Server3", "", true},      {"server3:", "", true},
        {"Server3:", "VC-3", true},    {"Server3:", "vc-3", false}, {"Server3:", "VC-4", false},
        {"Server3:", "", false},       {"Server4:", "", false},     {"Server5:", "VC-3", false},
    };
    // "/backups/a", "Server3" and the lowercase "server3:" are not server destinations, so each is
    // native whatever the id. For "Server3:" the stored id is VC-3, and the match is
    // case-sensitive. "Server4:" stays non-native even for an empty job id, because an empty
    // stored id never matches.
    for (const auto &row : rows)
        EXPECT_EQ(agentdata__JobConfig::isNativeJob(row.destination, row.vaultComputerId, &info_), row.native)
            << row.destination << " " << row.vaultComputerId;

    std::filesystem::create_directory(dir_ / "A");
    std::filesystem::create_directory(dir_ / "Z");
    // jobExists looks only for the job file: A has one, while Z has only a folder. The ":0f-guid"
    // tail of an id is dropped on the way to the name.
    EXPECT_TRUE(agentdata__JobConfig::jobExists("A", &info_));
    EXPECT_TRUE(agentdata__JobConfig::jobExists("A:0f-guid", &info_));
    EXPECT_FALSE(agentdata__JobConfig::jobExists("Z", &info_));
    EXPECT_FALSE(agentdata__JobConfig::jobExists("A", nullptr));
    // Working files need both the job file and its folder.
    EXPECT_TRUE(agentdata__JobConfig::jobHasWorkingFiles("A:0f-guid", &info_));
    EXPECT_FALSE(agentdata__JobConfig::jobHasWorkingFiles("B", &info_));  // file, no folder
    EXPECT_FALSE(agentdata__JobConfig::jobHasWorkingFiles("Z", &info_));  // folder, no file
}

TEST(JobConfigXml, WrittenJobReadsBackWithSignaturesAndTypes)
{
    auto context = std::make_unique<vazurar_notificationProxy>();
    agentdata__JobConfig job;
    // A job without a context writes nothing, and the operator still returns the same stream.
    std::ostringstream none;
    EXPECT_EQ(&(none << job), &none);
    EXPECT_EQ(none.str(), "");

    job.soap_default(context.get());
    job.name = "Daily";
    job.jobId = "Daily:0f";
    job.signature = "conf-sig~sched~sig";
    job.get(context.get());
    EXPECT_EQ(job.Signature(), "conf-sig~sched~sig");
    job.typeValue = JobTypeName::LOCAL_FILE;
    job.scheduleLoadedValue = JobScheduleLoadResults::LOADED;
    std::ostringstream out;
    out << job;
    // The context reports any failure of the write, and the text must hold the JobConfig element.
    ASSERT_EQ(context->error, SOAP_OK);
    EXPECT_NE(out.str().find("JobConfig"), std::string::npos);

    auto readContext = std::make_unique<vazurar_notificationProxy>();
    agentdata__JobConfig read;
    read.soap_default(readContext.get());
    std::istringstream in(out.str());
    data_stream::read(in, read, data_stream::kTree);
    ASSERT_EQ(readContext->error, SOAP_OK) << out.str();
    EXPECT_EQ(read.name, "Daily");
    EXPECT_EQ(read.Signature(), "conf-sig~sched~sig");
    // Both the type's text and its enum value come back filled from the written type.
    EXPECT_EQ(read.type, JobTypeName::to_str(JobTypeName::LOCAL_FILE));
    EXPECT_EQ(read.typeValue, JobTypeName::LOCAL_FILE);
    EXPECT_EQ(read.scheduleLoadedValue, JobScheduleLoadResults::LOADED);
}

TEST(JobConfigTrace, SelectionsOnlyUnderTheJobModelCategory)
{
    agentdata__ObjectSelector selector;
    selector.startLocation = "/home";
    agentdata__ObjectSpec spec;
    spec.name = "*.doc";
    spec.displayName = "documents";
    selector.specs.push_back(spec);
    selector.containerSpecs.push_back(spec);
    selector.displayLocation.push_back(spec);
    const std::vector<agentdata__ObjectSelector> selectors{selector};
    const auto emit = [&] { agentdata__JobConfig::EmitTrace("Include Selections", selectors); };
    // The lines come in EmitTrace's order: label, start location, display location, specs,
    // container specs, with each spec labelled by its list.
    EXPECT_EQ(Traced(csl::tZOZE, emit), (std::vector<std::string>{
                                            "[Include Selections]",
                                            "Start Location: [/home]",
                                            "Display location name: [*.doc], display name: [documents]",
                                            "Specs name: [*.doc], display name: [documents]",
                                            "Container Specs name: [*.doc], display name: [documents]",
                                        }));
    // EmitTrace returns at once unless the tZOZE category is on, so enabling only tJOB yields
    // nothing.
    EXPECT_TRUE(Traced(csl::tJOB, emit).empty());
}

// The pairs named name in the job's pair lists, as "field=value".
std::vector<std::string> Pairs(const agentdata__JobConfig &job, const std::string &name)
{
    std::vector<std::string> texts;
    for (const agentdata__Pair &pair : jobs::GetPairsFromCustomInfo(job.customInfo, name))
        texts.push_back(pair.field + "=" + pair.value + (pair.localizeField && !pair.localizeValue ? "" : " (flags)"));
    return texts;
}

TEST(JobConfigPairs, AppendedNeverReplaced)
{
    agentdata__JobConfig job;
    const agentdata__CustomObject other(CustomObjectTypes::NamedList, "<NamedList/>");
    job.customInfo.push_back(other);

    EXPECT_TRUE(job.EnableVsphereApplicationAwareness(true));
    // The first pair added creates one PairList object beside the other object.
    ASSERT_EQ(job.customInfo.size(), 2u);
    EXPECT_TRUE(job.EnableVsphereApplicationAwareness(false));
    EXPECT_TRUE(job.EnableVolumeImageApplicationAwareness(true));
    // Empty counts and delays add no pair, as the empty DelayBeforeRetry list below shows.
    EXPECT_TRUE(job.LoadJobRetrySettings("", ""));
    EXPECT_TRUE(job.LoadJobRetrySettings("3", ""));
    // Later pairs go into that same object, so there are still two objects.
    ASSERT_EQ(job.customInfo.size(), 2u);
    EXPECT_EQ(job.customInfo[0].xmlObject, other.xmlObject);
    EXPECT_EQ(job.customInfo[0].objectIdValue, CustomObjectTypes::NamedList);

    EXPECT_EQ(Pairs(job, "EnableApplicationAwareness"),
              (std::vector<std::string>{"EnableApplicationAwareness=true", "EnableApplicationAwareness=false"}));
    EXPECT_EQ(Pairs(job, "ENABLE_SQL_SERVER_AWARENESS"), (std::vector<std::string>{"ENABLE_SQL_SERVER_AWARENESS=true"}));
    EXPECT_EQ(Pairs(job, "NumberOfRetries"), (std::vector<std::string>{"NumberOfRetries=3"}));
    EXPECT_TRUE(Pairs(job, "DelayBeforeRetry").empty());
    EXPECT_TRUE(Pairs(job, "enableapplicationawareness").empty());

    EXPECT_TRUE(job.LoadJobRetrySettings("5", "60"));
    // A second retry count is appended after the first instead of replacing it.
    EXPECT_EQ(Pairs(job, "NumberOfRetries"), (std::vector<std::string>{"NumberOfRetries=3", "NumberOfRetries=5"}));
    EXPECT_EQ(Pairs(job, "DelayBeforeRetry"), (std::vector<std::string>{"DelayBeforeRetry=60"}));

    agentdata__VaultSettings vault;
    EXPECT_EQ(job.ClearRansomwareDetections(nullptr, "A:1", "VC", vault), 0);
}

TEST(JobConfigPairs, UnreadablePairListLeavesCustomInfoAsItWas)
{
    // An empty text, text that is no XML, and XML cut off inside an element.
    for (const char *text : {"", "not xml", "<PairList><entries><field>x</field>"})
    {
        SCOPED_TRACE(text);
        agentdata__JobConfig job;
        job.customInfo.emplace_back(CustomObjectTypes::PairList, text);
        EXPECT_FALSE(job.EnableVsphereApplicationAwareness(true));
        EXPECT_FALSE(job.LoadJobRetrySettings("3", "5"));
        // The helper swallows its failure: still true.
        EXPECT_TRUE(job.EnableVolumeImageApplicationAwareness(true));
        // A failed addition adds no second object and leaves the text as it was.
        ASSERT_EQ(job.customInfo.size(), 1u);
        EXPECT_EQ(job.customInfo[0].xmlObject, text);
        // Reading the pairs throws UNKNOWN_ERROR for each of these texts.
        EXPECT_EQ(CodeOf([&] { jobs::GetPairsFromCustomInfo(job.customInfo, "x"); }), -Status::UNKNOWN_ERROR);
    }
}

class JobScheduleLink : public JobConfigTest
{
protected:
    void SetUp() override
    {
        JobConfigTest::SetUp();
        clienttest::WriteFile(schedule(), a_ + "\n" + b_ + "\n");
    }
    std::string schedule() const { return dir_ / "Schedule.Cfg"; }
    // The lines of the schedule file that are no comments.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(clienttest::ReadFile(schedule()));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                lines.push_back(line);
        return lines;
    }
    // The job's schedule signature as a fresh list loads it.
    std::string ListSignature(const std::string &name)
    {
        agentdata__ScheduleEntryList list;
        list.AgentInfo(&info_);
        list.load(name, JobTypeName::LOCAL_FILE);
        return list.Signature();
    }

    const std::string opts_ = " /deferafter=0 /delta=false /quickscan=false /retention=daily /compression=NORMAL /type=FULL";
    const std::string a_ = "30/19/*/*/1-6 TQ backup A" + opts_;
    const std::string b_ = "0/4/*/*/* TQ backup B" + opts_;
};

TEST_F(JobScheduleLink, LoadSaveAndRemove)
{
    agentdata__JobConfig job = Job("A");
    ASSERT_EQ(job.loadSchedule(), 0);
    ASSERT_EQ(job.schedule.size(), 1u);
    // The job's own part before "~" is empty here, and after it comes the schedule list's
    // signature.
    EXPECT_EQ(job.Signature(), "~" + ListSignature("A"));
    EXPECT_NE(ListSignature("A"), ListSignature("B"));

    // A failing load keeps the entries but takes the list's signature.
    std::filesystem::rename(schedule(), dir_ / "moved");
    // A missing file is reported by a positive returned code, not thrown.
    EXPECT_EQ(job.loadSchedule(), Status::SCHEDULE_FILE_MISSING);
    EXPECT_EQ(job.schedule.size(), 1u);
    EXPECT_EQ(job.Signature(), "~" + ListSignature("A"));
    std::filesystem::rename(dir_ / "moved", schedule());

    agentdata__ScheduleEntry extra = job.schedule[0];
    extra.parse("0/2/*/*/0 TQ backup A" + opts_);
    job.schedule.push_back(extra);
    ASSERT_EQ(job.saveSchedule(), 0);
    const std::vector<std::string> saved = Lines();
    ASSERT_EQ(saved.size(), 3u);
    // The other job's line comes first, and A's two lines follow it.
    EXPECT_EQ(saved[0], b_);
    // After the save, the job carries the signature of the file as now written.
    EXPECT_EQ(job.Signature(), "~" + ListSignature("A"));

    ASSERT_EQ(job.removeSchedule(), 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{b_});
    EXPECT_EQ(job.Signature(), "~" + ListSignature("A"));

    // No lines of its own: the file is still saved, the other job's line kept.
    clienttest::WriteFile(schedule(), "# only a comment\n" + b_ + "\n");
    agentdata__JobConfig none = Job("A");
    // Even with no line of its own to drop, the file is rewritten with the generated header.
    EXPECT_EQ(none.removeSchedule(), 0);
    EXPECT_NE(clienttest::ReadFile(schedule()).find("Do NOT manually edit"), std::string::npos);
    EXPECT_EQ(Lines(), std::vector<std::string>{b_});
}

TEST_F(JobConfigTest, LastStatusText)
{
    std::filesystem::create_directory(dir_ / "A");
    // Lines end in both CRLF and LF, to check that both line-break forms go.
    clienttest::WriteFile(dir_ / "A/BackupStatus.xml", "<JobStatus>\r\n  <result>OK</result>\n</JobStatus>\n");
    std::string xml;
    // The id decides which job's status is read: the name "ignored" with the id "A:0f" reads A's
    // file.
    agentdata__JobConfig byId = Job("ignored", "A:0f");
    EXPECT_EQ(byId.lastStatus(JobStatusType::BACKUP, xml), 0);
    // Line breaks are removed, not replaced, while the indentation before <result> stays.
    EXPECT_EQ(xml, "<JobStatus>  <result>OK</result></JobStatus>");

    agentdata__JobConfig byName = Job("A");
    xml = "stale";
    EXPECT_EQ(byName.lastStatus(JobStatusType::BACKUP, xml), 0);
    EXPECT_EQ(xml, "<JobStatus>  <result>OK</result></JobStatus>");

    xml = "stale";
    // A missing status file throws the positive NO_JOB_STATUS and still empties the output.
    EXPECT_EQ(CodeOf([&] { byName.lastStatus(JobStatusType::RESTORE, xml); }), Status::NO_JOB_STATUS);
    EXPECT_EQ(xml, "");
    std::filesystem::create_directory(dir_ / "A/RestoreStatus.xml");
    // A folder in the file's place gives the negative code instead.
    EXPECT_EQ(CodeOf([&] { byName.lastStatus(JobStatusType::RESTORE, xml); }), -Status::NO_JOB_STATUS);
    EXPECT_EQ(xml, "");

    std::string argument;
    EXPECT_EQ(CodeOf([&] { byName.lastStatus(JobStatusType::MOUNT, xml); }, &argument),
              -Status::JOB_STATUS_TYPE_INVALID);
    EXPECT_EQ(argument, JobStatusType::to_str(JobStatusType::MOUNT));
}

TEST_F(JobConfigTest, LastStatusObjectTakesTheJobsId)
{
    agentdata__JobConfig job = Job("A", "A:0f");
    agentdata__JobStatus status;
    status.jobId = "other";
    // Even when no file exists and -1 comes back, the object has taken the job's id in place of
    // "other".
    EXPECT_EQ(job.lastStatus(JobStatusType::BACKUP, status), -1);  // no file
    EXPECT_EQ(status.jobId, "A:0f");
}

}  // namespace
