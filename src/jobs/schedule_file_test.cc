// The schedule file over a temporary agent data directory: job files, the
// retentions of the global configuration and a scripts folder on disk.
#include "jobs/schedule_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/agent_settings.h"
#include "agentbase/code_of_test.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/client/cron_scan_test.h"
#include "platform/client/filefaults.h"
#include "platform/client/isotime.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "records/save_lock.h"

namespace {

using agentbasetest::CodeOf;
using List = agentdata__ScheduleEntryList;

// The text to_str writes for a LOCAL_FILE entry with default options and NORMAL compression, so
// lines built from it come back byte for byte after a save. kDaily differs only in naming "daily",
// the retention SetUp stores.
const std::string kOpts = "/deferafter=0 /delta=false /quickscan=false /retention= /compression=NORMAL /type=FULL";
const std::string kDaily = "/deferafter=0 /delta=false /quickscan=false /retention=daily /compression=NORMAL /type=FULL";

// Microseconds since the epoch of a UTC time.
int64_t Micros(int y, int mo, int d, int h, int mi)
{
    // Seconds are 0; the microsecond result is what agent_clock::SetNow takes.
    isotime t = clienttest::MakeIsotime(y, mo, d, h, mi, 0);
    return dat_iso2micros(&t);
}

// Every line, the last included, ends in "\n", so Lines({}) is empty and matches a body with no
// entries.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

class ScheduleFile : public ::testing::Test {
protected:
    // Every test starts with the "daily" retention, empty job files for A and B only (a line for
    // job C is dropped), and two scripts: backup.sh executable and notes.sh not. That mode decides
    // the legacy flag in the custom-scripts case.
    void SetUp() override
    {
        VTaskData global(dir_ / "Global.tqc", true);
        global.SetString(zoze::agent_settings::kRetentionName, "daily");
        ASSERT_GT(global.SaveToFile(""), 0);
        for (const char *job : {"A", "B"})
            clienttest::WriteFile(dir_ / (std::string(job) + ".tqc"), "");
        std::filesystem::create_directory(dir_ / "ScheduleScripts");
        clienttest::WriteFile(scripts() + "backup.sh", "#!/bin/sh\n");
        clienttest::WriteFile(scripts() + "notes.sh", "#!/bin/sh\n");
        // scripts() returns a fresh string, so append builds the script path without changing the
        // folder path.
        chmod(scripts().append("backup.sh").c_str(), 0755);
        chmod(scripts().append("notes.sh").c_str(), 0644);
        // A fixed clock gives the same header date and zone offset on every run; TearDown passes
        // nullopt to leave the fixed time behind.
        agent_clock::SetNow(Micros(2027, 1, 15, 9, 30));
    }
    void TearDown() override { agent_clock::SetNow(std::nullopt); }

    std::string path() const { return dir_ / "Schedule.Cfg"; }
    std::string scripts() const { return dir_ / "ScheduleScripts/"; }
    std::string bytes() const { return clienttest::ReadFile(path()); }
    // The file after its 24 header lines.
    std::string body() const
    {
        // Each find starts just after the previous line feed, so after 24 rounds "at" is the first
        // byte after the header.
        std::string text = bytes();
        size_t at = 0;
        for (int n = 0; n < 24 && at != std::string::npos; ++n)
            at = text.find('\n', at) + 1;
        return text.substr(at);
    }
    // A list needs AgentInfo before load or save; without it both throw CANNOT_OPEN_SCHEDULE, as
    // the last test shows.
    List Fresh()
    {
        List list;
        list.AgentInfo(&info_);
        return list;
    }
    // A line that does not parse is reported with its text, but the entry is still returned.
    agentdata__ScheduleEntry Entry(const std::string& line)
    {
        agentdata__ScheduleEntry entry;
        entry.AgentInfo(&info_);
        entry.JobType(JobTypeName::LOCAL_FILE);
        EXPECT_EQ(entry.parse(line), 0) << line;
        return entry;
    }

    // A zone with summer time, so January and July saves carry different offsets in the header.
    crontest::ScopedZone zone_{"CET-1CEST,M3.5.0,M10.5.0/3"};
    clienttest::TempDir dir_;
    // Built from dir_.path(), so dir_ must stay declared above it: members are initialised in
    // declaration order.
    zoze::AgentInfo info_{dir_.path() + "/", nullptr};
};

// One string per entry in list order, with the legacy flag appended, so a single comparison checks
// order, identifiers and flags.
std::vector<std::string> Described(const List& list)
{
    std::vector<std::string> ids;
    for (const agentdata__ScheduleEntry& e : list.entries)
        ids.push_back(e.identifier + (e.legacy ? " (legacy)" : ""));
    return ids;
}

TEST_F(ScheduleFile, EdgeCases)
{
    // Lines already in written form, so the expected bodies can reuse them unchanged.
    const std::string a = "30/19/*/*/1-6 TQ backup A " + kOpts;
    const std::string b = "0/4/*/*/* TQ backup B " + kOpts;
    const std::string aTrigger = "Trigger:LOGON/60 TQ backup A " + kOpts;
    const std::string bTrigger = "Trigger:LOGON/60 TQ backup B " + kOpts;
    // Marks cases where the whole file, header included, must keep its old bytes.
    const std::string untouched = "(untouched)";
    struct Case {
        const char *name;
        std::optional<std::string> file;  // none: no schedule file; "@" stands for the scripts folder
        std::string job;
        // The load result expected: 0, or a Status value such as a missing file or a skipped bad
        // line.
        int loaded;
        std::vector<std::string> entries;
        std::vector<std::string> others;
        std::function<void(List&)> change;  // before the save
        int saved;                          // save's result, or the code it throws
        std::string after;                  // the file after the header, or untouched
    } cases[] = {
        {"missing file, then a save creates it", std::nullopt, "A", Status::SCHEDULE_FILE_MISSING, {}, {},
         [&](List& l) { l.entries.push_back(Entry(a)); }, 0, Lines({a})},
        {"header, comments and blank lines only", "# one\n\n#two\r\n\r\n\n# three", "A", 0, {}, {}, nullptr, 0,
         ""},
        {"two jobs, case ignored, the other job's line first after a save",
         Lines({"30/19/*/*/1-6 TQ backup A /compression=normal", b, aTrigger}), "a", 0, {"A", "A"}, {b}, nullptr, 0,
         Lines({b, a, aTrigger})},
        {"CRLF lines: parsed, another job's kept byte for byte", a + "\r\n" + b + "\r\n", "A", 0, {"A"}, {b + "\r"},
         nullptr, 0, Lines({b + "\r", a})},
        {"the last line needs no line feed", a + "\n\n" + b, "A", 0, {"A"}, {b}, nullptr, 0, Lines({b, a})},
        {"a missing job file drops the line without a fault", Lines({"0/3/*/*/* TQ backup C " + kOpts}), "C", 0, {},
         {}, nullptr, 0, ""},
        {"another job's bad line gives +762 and is gone after a save",
         Lines({"Trigger:FOO/5 TQ backup B " + kOpts, a}), "A", Status::SCHEDULE_BAD_ENTRY_SKIPPED_ON_LOAD, {"A"}, {},
         nullptr, 0, Lines({a})},
        {"a cycle the cron reader refuses is a bad line too",
         Lines({"99/3/*/*/* TQ backup B " + kOpts, a, "0/25/*/*/* TQ backup A " + kOpts}), "A",
         Status::SCHEDULE_BAD_ENTRY_SKIPPED_ON_LOAD, {"A"}, {}, nullptr, 0, Lines({a})},
        {"an enabled trigger while another job's trigger line exists", Lines({bTrigger, aTrigger}), "A", 0, {"A"},
         {bTrigger}, nullptr, -Status::SCHEDULE_ANOTHER_TRIGGER_PRESENT, untouched},
        {"a disabled trigger line of another job does not count", Lines({"#!!" + bTrigger, aTrigger}), "A", 0, {"A"},
         {"#!!" + bTrigger}, nullptr, 0, Lines({"#!!" + bTrigger, aTrigger})},
        {"a retention the configuration does not hold is refused", Lines({b, a}), "A", 0, {"A"}, {b},
         [](List& l) { l.entries[0].options.retention = "monthly"; }, -Status::SCHEDULE_UNKNOWN_RETENTION, untouched},
        {"a line with an unknown retention is dropped at load",
         Lines({"0/3/*/*/* TQ backup A /retention=Monthly /compression=normal",
                "0/5/*/*/* TQ backup A /retention=DAILY /compression=normal"}),
         "A", 0, {"A"}, {}, nullptr, 0,
         Lines({"0/5/*/*/* TQ backup A /deferafter=0 /delta=false /quickscan=false /retention=DAILY "
                "/compression=NORMAL /type=FULL"})},
        {"an unset compression: the other entries written, -1", Lines({a, aTrigger}), "A", 0, {"A", "A"}, {},
         [](List& l) { l.entries[0].options.compressionLevelValue = CompressionLevelType::UNKNOWN; }, -1,
         Lines({aTrigger})},
        {"a trigger count of 0 is refused at the save, not written for the next load to drop",
         Lines({a, aTrigger}), "A", 0, {"A", "A"}, {},
         [](List& l) { l.entries[1].timeBetweenTriggersInMinutes = 0; }, -1, Lines({a})},
        {"an identifier holding a line feed gets no line", Lines({a}), "A", 0, {"A"}, {},
         [&](List& l) {
             // The line parses as a custom script; its identifier then gets a line feed, so save
             // returns -1 and only line a is written, and "evil" never becomes a line.
             l.entries.push_back(Entry("0/3/*/*/* run.sh"));
             l.entries.back().identifier = "run.sh\n0/1/*/*/* evil";
         },
         -1, Lines({a})},
        {"remove: entries of one job go, the others keep their order", Lines({a, b, aTrigger}), "", 0,
         {"A", "B", "A"}, {}, [](List& l) { l.remove("a"); }, 0, Lines({b})},
        {"custom scripts: legacy unless an executable script of the folder",
         Lines({"0/3/*/*/* @BACKUP.sh", "0/4/*/*/* @notes.sh", "0/5/*/*/* /opt/x/run.sh -a"}), "", 0,
         {"BACKUP.sh", "notes.sh (legacy)", "/opt/x/run.sh -a (legacy)"}, {}, nullptr, 0,
         Lines({"0/3/*/*/* @BACKUP.sh", "0/4/*/*/* @notes.sh", "0/5/*/*/* /opt/x/run.sh -a"})},
    };
    // Searches again from the start after each replacement until no '@' is left; the folder path
    // ends in '/', so "@notes.sh" becomes a path inside the folder.
    auto place = [&](std::string text) {
        for (size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, scripts());
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's save left a file, so it is removed first; the nullopt case then
        // really has no file.
        std::filesystem::remove(path());
        if (c.file)
            clienttest::WriteFile(path(), place(*c.file));
        const std::string before = bytes();

        List list = Fresh();
        // Every case loads, changes and saves the same job, given by c.job; an empty name is used
        // with remove or with custom scripts.
        EXPECT_EQ(list.load(c.job, JobTypeName::LOCAL_FILE), c.loaded);
        EXPECT_EQ(Described(list), c.entries);
        EXPECT_EQ(list.OtherJobLines(), c.others);
        if (c.change)
            c.change(list);
        int saved = 0;
        // A thrown code takes precedence; otherwise save's return counts, where -1 means some
        // entries were not written.
        const int code = CodeOf([&] { saved = list.save(c.job, JobTypeName::LOCAL_FILE); });
        EXPECT_EQ(code != 0 ? code : saved, c.saved);
        if (c.after == untouched) {
            // A refused save must not rewrite the file at all, not even the header date.
            EXPECT_EQ(bytes(), before);
        } else {
            EXPECT_EQ(body(), place(c.after));
        }
    }
}

TEST_F(ScheduleFile, RemoveWithoutNameEmptiesTheListAndLeavesTheFile)
{
    clienttest::WriteFile(path(), Lines({"0/3/*/*/* TQ backup A " + kOpts}));
    List list = Fresh();
    ASSERT_EQ(list.load("A", JobTypeName::LOCAL_FILE), 0);
    // remove only changes the list in memory; the file changes only when save runs, so its bytes
    // stay as written.
    list.remove("");
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(bytes(), Lines({"0/3/*/*/* TQ backup A " + kOpts}));
    list.remove("");  // nothing left to remove
    EXPECT_TRUE(list.entries.empty());
}

// The daemon reads the file as bytes: the header, the other jobs' lines as
// they were, the job's own lines, each ending in "\n" alone; line 2 carries
// the zone offset of the save's date.
TEST_F(ScheduleFile, GoldenFiles)
{
    // B's line has extra spaces and lower-case compression; B's line is kept as it was while A's
    // lines are rewritten.
    const std::string input =
        Lines({"30/19/*/*/1-6 TQ backup A /compression=normal", "0/4/*/*/*   TQ backup B /compression=normal",
               "Trigger:LOGON/60 TQ backup A /retention=daily /compression=normal"});
    for (const auto& [month, golden] : {std::pair{1, "january.cfg"}, std::pair{7, "july.cfg"}}) {
        SCOPED_TRACE(golden);
        clienttest::WriteFile(path(), input);
        agent_clock::SetNow(Micros(2027, month, 15, month == 1 ? 9 : 8, 30));
        List list = Fresh();
        ASSERT_EQ(list.load("A", JobTypeName::LOCAL_FILE), 0);
        ASSERT_EQ(list.save("A", JobTypeName::LOCAL_FILE), 0);
        EXPECT_EQ(bytes(), clienttest::ReadFile(std::string(TESTDATA_DIR) + "/schedule_file/" + golden));
    }
}

TEST_F(ScheduleFile, SignatureFollowsTheJobsLinesOnly)
{
    const std::string a1 = "30/19/*/*/1-6 TQ backup A " + kOpts;
    const std::string a2 = "Trigger:LOGON/60 TQ backup A " + kDaily;
    const std::string b = "0/4/*/*/* TQ backup B " + kOpts;
    clienttest::WriteFile(path(), Lines({a1, b, a2}));
    // Reads the file from disk again on every call, so each edit below is seen.
    auto signature = [&] {
        List list = Fresh();
        EXPECT_EQ(list.load("A", JobTypeName::LOCAL_FILE), 0);
        return list.Signature();
    };
    List saved = Fresh();
    ASSERT_EQ(saved.load("A", JobTypeName::LOCAL_FILE), 0);
    ASSERT_EQ(saved.save("A", JobTypeName::LOCAL_FILE), 0);
    const std::string afterSave = saved.Signature();
    EXPECT_EQ(signature(), afterSave);
    // A copy of the list carries the same signature as the list it was copied from.
    EXPECT_EQ(signature(), List(saved).Signature());

    const std::string file = bytes();
    std::string changedB = file;
    // After the save, B's line sits first; moving B to 5 o'clock must leave A's signature as it
    // was.
    changedB.replace(changedB.rfind("0/4/"), 4, "0/5/");
    clienttest::WriteFile(path(), changedB);
    EXPECT_EQ(signature(), afterSave);

    std::string changedA = file;
    // Changing A's hour from 19 to 18 must change the signature.
    changedA.replace(changedA.rfind("30/19/"), 6, "30/18/");
    clienttest::WriteFile(path(), changedA);
    EXPECT_NE(signature(), afterSave);
}

// A write that fails leaves the file as it was and no temporary file beside
// it; the failure is reported, never success.
TEST_F(ScheduleFile, FailedWritesLeaveTheOldFile)
{
    const std::string old = Lines({"0/4/*/*/* TQ backup B " + kOpts, "30/19/*/*/1-6 TQ backup A " + kOpts});
    // Each kind of fault is injected on Schedule.Cfg alone, and every one must be reported as
    // CANNOT_OPEN_SCHEDULE.
    for (csl::FileFaults::Kind kind : {csl::FileFaults::kDiskFull, csl::FileFaults::kIoError,
                                       csl::FileFaults::kOpenError, csl::FileFaults::kRenameError}) {
        SCOPED_TRACE(kind);
        clienttest::WriteFile(path(), old);
        // A mode that differs from a new file's, so the final check shows a save keeps it.
        chmod(path().c_str(), 0640);
        // The saves' lock file is made once per folder.
        std::vector<std::string> before{csl::FileSaveLock::kLockFileName};
        for (const auto& item : std::filesystem::directory_iterator(dir_.path()))
            if (item.path().filename() != csl::FileSaveLock::kLockFileName)
                before.push_back(item.path().filename());
        List list = Fresh();
        ASSERT_EQ(list.load("A", JobTypeName::LOCAL_FILE), 0);
        {
            // The fault lasts only until the closing brace, so the final save outside the loop
            // runs without it.
            csl::ScopedFileFault fault(kind, "Schedule.Cfg");
            EXPECT_EQ(CodeOf([&] { list.save("A", JobTypeName::LOCAL_FILE); }), -Status::CANNOT_OPEN_SCHEDULE);
        }
        EXPECT_EQ(bytes(), old);
        std::vector<std::string> after;
        for (const auto& item : std::filesystem::directory_iterator(dir_.path()))
            after.push_back(item.path().filename());
        // directory_iterator gives no fixed order, so both lists are sorted before they are
        // compared.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
    // A successful save keeps the file's mode.
    List list = Fresh();
    ASSERT_EQ(list.load("A", JobTypeName::LOCAL_FILE), 0);
    ASSERT_EQ(list.save("A", JobTypeName::LOCAL_FILE), 0);
    struct stat st {};
    ASSERT_EQ(stat(path().c_str(), &st), 0);
    // 07777 keeps only the permission and special bits, so file-type bits do not affect the
    // comparison.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ScheduleFile, WithoutAgentInformationNothingIsRead)
{
    List list;
    // A list without AgentInfo cannot find the file: load and save both throw instead of reading
    // or writing.
    EXPECT_EQ(CodeOf([&] { list.load("A", JobTypeName::LOCAL_FILE); }), -Status::CANNOT_OPEN_SCHEDULE);
    EXPECT_EQ(CodeOf([&] { list.save("A", JobTypeName::LOCAL_FILE); }), -Status::CANNOT_OPEN_SCHEDULE);
}

}  // namespace
