/*
 * Tests that agentdata__ScheduleEntry reads schedule lines and writes them back. Each case parses
 * a line, checks the fields, writes it, then parses the written line again and expects the same
 * text. The other tests check the codes returned or thrown for comments, empty lines, bad triggers
 * and bad counts, and check that to_str refuses identifiers, retentions, job names and cycles that
 * hold control bytes or blanks. Trace output is captured through a sink so the messages can be
 * checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "jobs/schedule_options.h"
#include "messages/vi18n_error.h"
#include "platform/trace/trace.h"

namespace {

// The option words options.to_str writes when a line sets only /compression=normal: every other
// option appears with its default, so a line read with few options is written back with all of
// them.
const std::string kOpts = "/deferafter=0 /delta=false /quickscan=false /retention= /compression=NORMAL /type=FULL";

class ScheduleEntryTest : public ::testing::Test {
protected:
    // Entries keep a pointer to this info, and the fixture outlives every entry of a test; its
    // folder is why scripts resolve under /var/agent/ScheduleScripts.
    zoze::AgentInfo info{"/var/agent", nullptr};

    // The info and the job type are set before parse, because Custom resolves the scripts folder
    // through the info and the option words written differ by job type, as the cases show.
    agentdata__ScheduleEntry Entry(JobTypeName::values type = JobTypeName::LOCAL_FILE)
    {
        agentdata__ScheduleEntry entry;
        entry.AgentInfo(&info);
        entry.JobType(type);
        return entry;
    }

    // The code VAZurarException carries, or 0.
    template <class F>
    int Code(F call)
    {
        // Only VAZurarException is caught; a VI18NError passes through, which is why the cycle
        // case further down catches it itself.
        try {
            call();
        } catch (const zoze::VAZurarException& e) {
            return e.code;
        }
        return 0;
    }
};

TEST_F(ScheduleEntryTest, LinesReadAndWrittenBack)
{
    struct Case {
        JobTypeName::values type;
        std::string line;
        ScheduleOperationType::values operation;
        std::string identifier;
        bool enabled;
        std::string trigger;
        // -1 on lines without a trigger: parse sets the count only on trigger lines, so this
        // checks the entry's default.
        int minutes;
        // Blanks become one space, "tq BACKUP" becomes "TQ backup", a cron before a Trigger word
        // is dropped, and a TQ line with too few words becomes a script under the scripts folder.
        // "/VAR/agent/schedulescripts/run.sh" matches join(folder, "run.sh") under tq_stricmp and
        // run.sh has no folder, so the identifier is "run.sh" and is written back as
        // /var/agent/ScheduleScripts/run.sh.
        std::string written;
    } cases[] = {
        {JobTypeName::LOCAL_FILE, "#!!30/19/*/*/1-6 TQ backup job1 /compression=normal", ScheduleOperationType::BACKUP,
         "job1", false, "", -1, "#!!30/19/*/*/1-6 TQ backup job1 " + kOpts},
        {JobTypeName::LOCAL_FILE, "#!! 30/19/*/*/1-6\tTQ backup job1 /compression=normal",
         ScheduleOperationType::BACKUP, "job1", false, "", -1, "#!!30/19/*/*/1-6 TQ backup job1 " + kOpts},
        {JobTypeName::LOCAL_FILE, "30/19/*/*/1-6 tq BACKUP job1 /compression=normal /delta=yes",
         ScheduleOperationType::BACKUP, "job1", true, "", -1,
         "30/19/*/*/1-6 TQ backup job1 /deferafter=0 /delta=true /quickscan=false /retention= /compression=NORMAL "
         "/type=FULL"},
        {JobTypeName::LOCAL_FILE, "Trigger:logon/60 TQ backup job1 /compression=normal", ScheduleOperationType::BACKUP,
         "job1", true, "LOGON", 60, "Trigger:LOGON/60 TQ backup job1 " + kOpts},
        {JobTypeName::LOCAL_FILE, "30/19/*/*/1-6 Trigger:SHUTDOWN/5 TQ backup job1 /compression=normal",
         ScheduleOperationType::BACKUP, "job1", true, "SHUTDOWN", 5, "Trigger:SHUTDOWN/5 TQ backup job1 " + kOpts},
        {JobTypeName::LOCAL_FILE, "30/19/*/*/1-6 TQ backup job1", ScheduleOperationType::CUSTOM, "TQ backup job1",
         true, "", -1, "30/19/*/*/1-6 /var/agent/ScheduleScripts/TQ backup job1"},
        {JobTypeName::LOCAL_FILE, "30/19/*/*/1-6 TQ synch job1 x", ScheduleOperationType::CUSTOM, "TQ synch job1 x",
         true, "", -1, "30/19/*/*/1-6 /var/agent/ScheduleScripts/TQ synch job1 x"},
        {JobTypeName::LOCAL_FILE, "0/3/*/*/* /VAR/agent/schedulescripts/run.sh", ScheduleOperationType::CUSTOM,
         "run.sh", true, "", -1, "0/3/*/*/* /var/agent/ScheduleScripts/run.sh"},
        {JobTypeName::LOCAL_FILE, "0/3/*/*/* /opt/x/run.sh -a b", ScheduleOperationType::CUSTOM, "/opt/x/run.sh -a b",
         true, "", -1, "0/3/*/*/* /opt/x/run.sh -a b"},
        // A command at the root, or one the path reader takes for a server
        // name, is run as it stands, also after writing it back; a line is
        // read up to a NUL.
        {JobTypeName::LOCAL_FILE, "0/3/*/*/* /run.sh -a", ScheduleOperationType::CUSTOM, "/run.sh -a", true, "", -1,
         "0/3/*/*/* /run.sh -a"},
        {JobTypeName::SQL_2012, std::string("0/3/*/*/* /\\\\x\\\0\\edb=yes", 24), ScheduleOperationType::CUSTOM,
         "/\\\\x\\", true, "", -1, "0/3/*/*/* /\\\\x\\"},
        {JobTypeName::LOCAL_FILE, "0/3/*/*/* /var/agent/ScheduleScripts/\\\\srv\\x\\",
         ScheduleOperationType::CUSTOM, "/var/agent/ScheduleScripts/\\\\srv\\x\\", true, "", -1,
         "0/3/*/*/* /var/agent/ScheduleScripts/\\\\srv\\x\\"},
        {JobTypeName::VAULT, "0/3/*/1-6/* TQ backup v /type=incr /compression=none", ScheduleOperationType::BACKUP,
         "v", true, "", -1,
         "0/3/*/1-6/* TQ backup v /deferafter=0 /delta=false /quickscan=false /retention= /compression=NONE "
         "/type=INCREMENTAL"},
        {JobTypeName::EXCH, "0/3/*/*/* TQ backup e /exchtype=incr /delexchlog=yes /compression=faster",
         ScheduleOperationType::BACKUP, "e", true, "", -1,
         "0/3/*/*/* TQ backup e /deferafter=0 /delta=false /quickscan=false /retention= /compression=FASTER "
         "/type=FULL /delEXCHlog=yes /EXCHtype=Incr"},
        {JobTypeName::EXCHANGE_2010, "0/3/*/*/* TQ backup e /validatedb=yes /compression=faster",
         ScheduleOperationType::BACKUP, "e", true, "", -1,
         "0/3/*/*/* TQ backup e /deferafter=0 /delta=false /quickscan=false /retention= /compression=FASTER "
         "/type=FULL /EXCHtype=Full /VALIDATEDB=true"},
        {JobTypeName::EXCHANGE_VSS, "0/3/*/*/* TQ backup e /compression=faster", ScheduleOperationType::BACKUP, "e",
         true, "", -1,
         "0/3/*/*/* TQ backup e /deferafter=0 /delta=false /quickscan=false /retention= /compression=FASTER "
         "/type=FULL /EXCHtype=Full /VALIDATEDB=false"},
        {JobTypeName::SQL_2012, "0/3/*/*/* TQ backup s /sqlbackuptype=incremental /sqltranslog=yes /compression=faster",
         ScheduleOperationType::BACKUP, "s", true, "", -1,
         "0/3/*/*/* TQ backup s /deferafter=0 /delta=false /quickscan=false /retention= /compression=FASTER "
         "/type=FULL /sqlbackuptype=Incremental /sqltranslog=true"},
        {JobTypeName::VOLUMEIMAGE, "0/3/*/*/* TQ backup i /sqltruncatelog=true /compression=faster",
         ScheduleOperationType::BACKUP, "i", true, "", -1,
         "0/3/*/*/* TQ backup i /deferafter=0 /delta=false /quickscan=false /retention= /compression=FASTER "
         "/type=FULL /sqltruncatelog=true"},
        {JobTypeName::LOCAL_FILE,
         "5/8,10,12/*/*/1-5 TQ backup j /compression=normal /schedulecycle=IntraDaily /starthour=8 /endHour=12 "
         "/intervalhour=2",
         ScheduleOperationType::BACKUP, "j", true, "", -1,
         "5/8,10,12/*/*/1-5 TQ backup j " + kOpts +
             " /schedulecycle=IntraDaily /starthour=8 /endHour=12 /intervalhour=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        agentdata__ScheduleEntry entry = Entry(c.type);
        // ASSERT ends the case on a failed parse, since the checks after it would read a
        // half-filled entry.
        ASSERT_EQ(entry.parse(c.line), 0);
        EXPECT_EQ(entry.operationValue, c.operation);
        EXPECT_EQ(entry.identifier, c.identifier);
        EXPECT_EQ(entry.enabled, c.enabled);
        EXPECT_EQ(entry.trigger, c.trigger);
        EXPECT_EQ(entry.timeBetweenTriggersInMinutes, c.minutes);
        std::string written = entry.to_str();
        EXPECT_EQ(written, c.written);
        // A fresh entry must read the written line and write the same text, so one round of
        // writing is stable.
        agentdata__ScheduleEntry again = Entry(c.type);
        ASSERT_EQ(again.parse(written), 0);
        EXPECT_EQ(again.to_str(), written);
    }
}

TEST_F(ScheduleEntryTest, AnswersAndRefusals)
{
    // The empty and comment answers are returned, not thrown, and are positive.
    EXPECT_EQ(Entry().parse(""), 100751);
    EXPECT_EQ(Entry().parse("# any comment"), 100750);
    // A comment is a disabled entry only when the marker starts it, since parse tests find(...) ==
    // 0.
    EXPECT_EQ(Entry().parse("#comment #!!"), 100750);
    for (const char *line : {"#!!", "Trigger:LOGON/0 TQ backup j /x=1", "Trigger:LOGON/60/1 TQ backup j /x=1",
                             "/19/*/*/1-6 TQ backup j /x=1", "0/3/*/*/*"}) {
        SCOPED_TRACE(line);
        // Each of these is thrown as -762 rather than returned, so Code catches it.
        EXPECT_EQ(Code([&] { Entry().parse(line); }), -762);
    }
    std::vector<std::string> lines;
    // SetSink hands back the previous sink, which is restored below before the three captured
    // traces are checked.
    auto old = csl::QVTrace::SetSink([&](csl::TraceCategory, const std::string& l) { lines.push_back(l); });
    csl::QVTrace::Enable(csl::TraceCategory::tZOZE, true);
    EXPECT_EQ(Code([&] { Entry().parse("Trigger:REBOOT/5 TQ backup j /x=1"); }), -763);

    agentdata__ScheduleEntry restore = Entry();
    // "restore" maps to UNKNOWN, not CUSTOM, and the line has enough words, so parse returns 0;
    // only to_str's default case refuses it with -751.
    ASSERT_EQ(restore.parse("30/19/*/*/1-6 TQ restore job1 x"), 0);
    EXPECT_EQ(restore.operationValue, ScheduleOperationType::UNKNOWN);
    EXPECT_EQ(Code([&] { restore.to_str(); }), -751);

    agentdata__ScheduleEntry bad = Entry();
    bad.parse("Trigger:LOGON/5 TQ backup j /compression=normal");
    // to_value maps "LOGON\n" to a value above SHUTDOWN, which the third trace shows as 5.
    bad.trigger = "LOGON\n";
    EXPECT_EQ(Code([&] { bad.to_str(); }), -763);
    csl::QVTrace::Enable(csl::TraceCategory::tZOZE, false);
    csl::QVTrace::SetSink(old);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("Read invalid triggers from file REBOOT"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Schedule retry settings have an invalid opration type"), std::string::npos);
    EXPECT_NE(lines[2].find("Schedule trigger is invalid 5"), std::string::npos) << lines[2];

    agentdata__ScheduleEntry unset = Entry();
    ASSERT_EQ(unset.parse("30/19/*/*/1-6 TQ backup job1 /delta=yes"), 0);
    // Reading a backup with /delta but no /compression succeeds, yet writing it is refused with
    // 752.
    EXPECT_EQ(Code([&] { unset.to_str(); }), 752);

}

TEST_F(ScheduleEntryTest, TriggerCountsReadBackAsWritten)
{
    // Counts are written as unsigned 32-bit numbers: the default -1 and the
    // counts from 2^31 on read back to the same entry and the same line.
    struct Case {
        int minutes;
        std::string word;
    } cases[] = {
        {60, "Trigger:LOGON/60"},
        {-1, "Trigger:LOGON/4294967295"},
        {static_cast<int>(2147483648u), "Trigger:LOGON/2147483648"},
        {2147483647, "Trigger:LOGON/2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        agentdata__ScheduleEntry entry = Entry();
        // The count is set directly afterwards, since parse yields only counts the line reader
        // takes.
        ASSERT_EQ(entry.parse("Trigger:LOGON/5 TQ backup j /compression=normal"), 0);
        entry.timeBetweenTriggersInMinutes = c.minutes;
        const std::string written = entry.to_str();
        EXPECT_EQ(written, c.word + " TQ backup j " + kOpts);
        agentdata__ScheduleEntry again = Entry();
        ASSERT_EQ(again.parse(written), 0);
        // 2147483648 is read as unsigned, becomes -2147483648 as int, and is cast back to
        // 2147483648 when written again.
        EXPECT_EQ(again.timeBetweenTriggersInMinutes, c.minutes);
        EXPECT_EQ(again.to_str(), written);
    }

    // A count of 0 is what the reader refuses, so it is refused when written,
    // disabled or not; an overflowing or trailing-text count is refused when read.
    for (bool enabled : {true, false}) {
        agentdata__ScheduleEntry zero = Entry();
        ASSERT_EQ(zero.parse("Trigger:LOGON/5 TQ backup j /compression=normal"), 0);
        zero.enabled = enabled;
        zero.timeBetweenTriggersInMinutes = 0;
        // to_str checks the count before it looks at enabled, so a disabled entry is refused too.
        EXPECT_EQ(Code([&] { zero.to_str(); }), -762);
    }
    // 4294967296 is one past the unsigned 32-bit range.
    for (const char *word : {"Trigger:LOGON/4294967296", "Trigger:LOGON/99999999999", "Trigger:LOGON/60abc"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(Code([&] { Entry().parse(std::string(word) + " TQ backup j /compression=normal"); }), -762);
    }
}

TEST_F(ScheduleEntryTest, NothingWrittenAddsALineOrAWord)
{
    // Each case starts from a fresh valid backup so that only one field is made bad.
    auto backup = [&] {
        agentdata__ScheduleEntry entry = Entry();
        EXPECT_EQ(entry.parse("0/3/*/*/* TQ backup job1 /compression=normal"), 0);
        return entry;
    };
    // Custom also switches the operation to CUSTOM; the newline, CR and DEL bytes are caught by
    // HasControl.
    for (const char *command : {"run.sh\n0/1/*/*/* rm", "a\rb", "a\x7f"}) {
        agentdata__ScheduleEntry entry = backup();
        entry.Custom(command);
        EXPECT_EQ(Code([&] { entry.to_str(); }), -762);
    }
    {
        agentdata__ScheduleEntry entry = backup();
        // An explicit length keeps the NUL, which a char pointer would end on; byte 0 is below
        // 0x20.
        entry.Custom(std::string("a\0b", 3));
        EXPECT_EQ(Code([&] { entry.to_str(); }), -762);
    }
    // A blank or tab in the retention would add an option word; a newline would add a line.
    for (const char *retention : {"r\n0/1/*/*/* rm", "r /type=x", "r\t"}) {
        agentdata__ScheduleEntry entry = backup();
        entry.options.retention = retention;
        EXPECT_EQ(Code([&] { entry.to_str(); }), -762);
    }
    // These are refused with -760 through validJobName or HasBlank, before the retention check.
    for (const char *name : {"job 1", "job\n1", "job\t1"}) {
        agentdata__ScheduleEntry entry = backup();
        entry.identifier = name;
        EXPECT_EQ(Code([&] { entry.to_str(); }), -760);
    }
    agentdata__ScheduleEntry custom = backup();
    custom.cycle.typeValue = ScheduleCycleType::CUSTOM;
    custom.cycle.custom = "0/3/*/*/*\n0/1/*/*/*";
    try {
        // The cycle writer refuses the newline with VI18NError 7602, not VAZurarException, so Code
        // cannot be used here.
        custom.to_str();
        // Reached only if to_str wrote the two-line cycle.
        ADD_FAILURE();
    } catch (const VI18NError& e) {
        EXPECT_EQ(e.GetNumber(), 7602);
    }
    agentdata__ScheduleEntry validate = Entry(JobTypeName::EXCHANGE_2010);
    validate.parse("0/3/*/*/* TQ backup e /compression=faster");
    AddOptionValueToCustomInfo(validate.options.customInfo, "ValidateExchangeDB", "yes\n/type=x");
    // The custom-info value holds a newline and option text; the written line has neither and
    // carries /VALIDATEDB=false.
    std::string line = validate.to_str();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("/VALIDATEDB=false"), std::string::npos);
}

}  // namespace
