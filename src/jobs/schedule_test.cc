/*
 * Checks agentdata__ScheduleCycle and agentdata__ScheduleOptions without a schedule file: each
 * text is parsed, written back with to_str and compared, and most cases also show that the written
 * text reads back to itself. A cycle text is five fields split by '/' (minute, hour, day of month,
 * month, day of week), and option words are passed beside it. Intra-daily hours travel in the
 * cycle's custom info as pair lists. Failures arrive as VI18NError, and ExpectError checks their
 * module, number and parameters. Options are read by job type, so every Options call sets the type
 * before it parses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentbase/exception.h"
#include "dataH.h"
#include "jobs/pair_list_text.h"
#include "jobs/schedule_options.h"
#include "messages/vi18n_error.h"
#include "platform/trace/trace.h"

namespace {

// One expected error; types may be shorter than params, and only that many leading parameter types
// are compared.
struct Expected {
    int number;
    std::vector<std::string> params;  // parameter values in order
    std::vector<int> types = {};      // parameter types, when they matter
};

// Fails the test if the call returns normally; an exception of another type is not caught here, so
// it escapes and fails the test as well.
template <class F>
void ExpectError(F call, const Expected& want)
{
    try {
        call();
        ADD_FAILURE() << "no error, wanted " << want.number;
    } catch (const VI18NError& e) {
        EXPECT_EQ(e.GetModule(), 100);
        EXPECT_EQ(e.GetNumber(), want.number);
        const auto& params = e.GetMessage()->GetParameters();
        ASSERT_EQ(params.size(), want.params.size()) << want.number;
        for (size_t i = 0; i < params.size(); ++i) {
            EXPECT_EQ(params[i].GetValue(), want.params[i]) << i;
            if (i < want.types.size()) {
                EXPECT_EQ(params[i].GetType(), want.types[i]) << i;
            }
        }
    }
}

TEST(ScheduleCycle, HourRules)
{
    EXPECT_TRUE(agentdata__ScheduleCycle::isValidHour(0));
    EXPECT_TRUE(agentdata__ScheduleCycle::isValidHour(23));
    EXPECT_FALSE(agentdata__ScheduleCycle::isValidHour(24));
    EXPECT_FALSE(agentdata__ScheduleCycle::isValidHour(-1));
    // Scans from -1 to 25 so both ends are tried; the accepted values are exactly the divisors of
    // 24 that are below 24.
    std::vector<int> intervals;
    for (int h = -1; h <= 25; ++h)
        if (agentdata__ScheduleCycle::isValidIntervalHour(h))
            intervals.push_back(h);
    EXPECT_EQ(intervals, (std::vector<int>{1, 2, 3, 4, 6, 8, 12}));
}

TEST(ScheduleCycle, WeeklyMonthlyAndCustomTexts)
{
    // Each cron text must be written back unchanged and give no extra option words. A leading zero
    // ("00"), several hours, or a month other than '*' is not in the written form, so the text is
    // kept whole in custom.
    struct Case {
        std::string cron;
        ScheduleCycleType::values type;
        int hour, minute;
        std::string daysOfWeek, daysOfMonth;
        bool last;
    } cases[] = {
        {"30/22/*/*/1-5", ScheduleCycleType::WEEKLY, 22, 30, "1-5", "*", false},
        {"0/3/*/*/0,6", ScheduleCycleType::WEEKLY, 3, 0, "0,6", "*", false},
        {"15/1/1,15/*/*", ScheduleCycleType::MONTHLY, 1, 15, "*", "1,15", false},
        {"15/1/1,L/*/*", ScheduleCycleType::MONTHLY, 1, 15, "*", "1", true},
        // a month other than every month, or a text not in the written form
        {"0/3/*/1-6/*", ScheduleCycleType::CUSTOM, 0, 0, "", "", false},
        {"0/3,4/*/*/*", ScheduleCycleType::CUSTOM, 0, 0, "", "", false},
        {"00/3/*/*/*", ScheduleCycleType::CUSTOM, 0, 0, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cron);
        agentdata__ScheduleCycle cycle;
        // The option text names no cycle, so the type is guessed from the cron text alone.
        ASSERT_EQ(cycle.parse(c.cron, "x /retention=r"), 0);
        EXPECT_EQ(cycle.typeValue, c.type);
        EXPECT_EQ(cycle.hour, c.hour);
        EXPECT_EQ(cycle.minute, c.minute);
        EXPECT_EQ(cycle.daysOfWeek, c.daysOfWeek);
        EXPECT_EQ(cycle.daysOfMonth, c.daysOfMonth);
        EXPECT_EQ(cycle.lastDayOfMonth, c.last);
        EXPECT_EQ(cycle.custom, c.type == ScheduleCycleType::CUSTOM ? c.cron : "");
        std::string extra;
        EXPECT_EQ(cycle.to_str(extra), c.cron);
        EXPECT_EQ(extra, "");
    }
}

TEST(ScheduleCycle, CycleOptionOverridesTheGuess)
{
    agentdata__ScheduleCycle cycle;
    // The option word has no leading slash and is upper case, and it is still found; its value,
    // custom, replaces the weekly guess.
    cycle.parse("0/3/*/*/1", "SCHEDULECYCLE=custom");
    EXPECT_EQ(cycle.typeValue, ScheduleCycleType::CUSTOM);
    EXPECT_EQ(cycle.custom, "0/3/*/*/1");
}

TEST(ScheduleCycle, IntraDailyHoursTravelAsOnePairList)
{
    agentdata__ScheduleCycle cycle;
    const std::string options = "job /schedulecycle=IntraDaily /starthour=8 /endHour=18 /intervalhour=2";
    // Start 8, end 18 and interval 2 give the hours 8,10,12,14,16,18, which are the same hours as
    // the cron text.
    ASSERT_EQ(cycle.parse("5/8,10,12,14,16,18/*/*/1-5", options), 0);
    EXPECT_EQ(cycle.typeValue, ScheduleCycleType::INTRADAILY);
    ASSERT_EQ(cycle.customInfo.size(), 1u);
    EXPECT_EQ(cycle.customInfo[0].objectIdValue, CustomObjectTypes::PairList);
    EXPECT_EQ(jobs::ReadPairLists(cycle.customInfo),
              (jobs::Pairs{{"StartHour", "8"}, {"EndHour", "18"}, {"IntervalHour", "2"}}));
    std::string extra;
    std::string text = cycle.to_str(extra);
    // The extra words keep their written letter case, for example "/endHour=", which the next
    // parse reads again.
    EXPECT_EQ(extra, " /schedulecycle=IntraDaily /starthour=8 /endHour=18 /intervalhour=2");

    // Another parse appends another object; the last values count.
    agentdata__ScheduleCycle again;
    // Parsing with the same words gives one object, and parsing with new words appends a second.
    // The last values win: 9 to 21 every 4 gives 9,13,17,21, while minute 5 and days 1-5 come from
    // the text.
    again.parse(text, extra);
    EXPECT_EQ(again.customInfo.size(), 1u);
    again.parse(text, " /schedulecycle=IntraDaily /starthour=9 /endHour=21 /intervalhour=4");
    EXPECT_EQ(again.customInfo.size(), 2u);
    std::string extra2;
    EXPECT_EQ(again.to_str(extra2), "5/9,13,17,21/*/*/1-5");
    EXPECT_EQ(extra2, " /schedulecycle=IntraDaily /starthour=9 /endHour=21 /intervalhour=4");

    // An intra-daily cycle left with no hour pairs cannot be written.
    again.customInfo.clear();
    ExpectError([&] { again.to_str(extra2); }, {10659, {}});
}

TEST(ScheduleCycle, Errors)
{
    const std::string intra = "/schedulecycle=IntraDaily ";
    // Returns a callable rather than parsing now, so the parse runs inside ExpectError's try
    // block.
    auto parse = [](std::string cron, std::string options) {
        return [=] {
            agentdata__ScheduleCycle cycle;
            cycle.parse(cron, options);
        };
    };
    // 5 does not divide the day, so it is refused even though it lies between 1 and 12.
    ExpectError(parse("0/3/*/*/*", intra + "/starthour=8 /endHour=18 /intervalhour=5"),
                {10658, {"5", "IntervalHour"}, {I18NMessage::PARAM_INT32, I18NMessage::PARAM_STRING}});
    // 24 is passed as an int32 parameter while 300 is passed as a string, so the test pins both
    // parameter types.
    ExpectError(parse("0/3/*/*/*", intra + "/starthour=24 /endHour=18 /intervalhour=2"),
                {10658, {"24", "StartHour"}, {I18NMessage::PARAM_INT32}});
    ExpectError(parse("0/3/*/*/*", intra + "/starthour=300 /endHour=18 /intervalhour=2"),
                {10658, {"300", "StartHour"}, {I18NMessage::PARAM_STRING}});
    ExpectError(parse("0/3/*/*/*", intra + "/starthour=x /endHour=18 /intervalhour=2"), {10658, {"x", "StartHour"}});
    // A value too large for a 32-bit int is refused and reported as it was written.
    ExpectError(parse("0/3/*/*/*", intra + "/starthour=99999999999 /endHour=18 /intervalhour=2"),
                {10658, {"99999999999", "StartHour"}});
    // A missing end hour names the field that is absent.
    ExpectError(parse("0/3/*/*/*", intra + "/starthour=8 /intervalhour=2"), {10661, {"EndHour"}});
    // Four fields, or five with a trailing space, are both refused with 7602.
    ExpectError(parse("0/3/*/*", ""), {7602, {}});
    ExpectError(parse("0/3/*/*/* ", ""), {7602, {}});

    // Names are found anywhere: "/weekendHour=" gives the end hour.
    agentdata__ScheduleCycle weekend;
    // The end hour name matches inside "/weekendHour=", so 18 becomes the second pair.
    weekend.parse("0/8/*/*/*", intra + "/starthour=8 /weekendHour=18 /intervalhour=2");
    EXPECT_EQ(jobs::ReadPairLists(weekend.customInfo)[1].second, "18");

    // "8abc" reads 8, as the number reader does.
    agentdata__ScheduleCycle cycle;
    cycle.parse("0/8/*/*/*", intra + "/starthour=8abc /endHour=18 /intervalhour=2");
    EXPECT_EQ(jobs::ReadPairLists(cycle.customInfo)[0].second, "8");

    // A default cycle, a custom text holding a line feed, and a minute of 75 are all refused at
    // to_str, not at parse.
    agentdata__ScheduleCycle unset;
    std::string extra;
    ExpectError([&] { unset.to_str(extra); }, {7602, {}});
    agentdata__ScheduleCycle custom;
    custom.typeValue = ScheduleCycleType::CUSTOM;
    custom.custom = "0/3/*/*/*\n1/1/*/*/*";
    ExpectError([&] { custom.to_str(extra); }, {7602, {}});
    agentdata__ScheduleCycle minute;
    minute.parse("0/8/*/*/*", intra + "/starthour=8 /endHour=18 /intervalhour=2");
    minute.minute = 75;
    ExpectError([&] { minute.to_str(extra); }, {10660, {}});
}

// The job type is set before parse because the option rows depend on it.
agentdata__ScheduleOptions Options(JobTypeName::values type, const std::string& text)
{
    agentdata__ScheduleOptions options;
    options.JobType(type);
    options.parse(text);
    return options;
}

TEST(ScheduleOptions, WordsReadAndWritten)
{
    // The defaults written for words that are not given; each case appends the compression and
    // what follows it.
    const std::string base = "/deferafter=0 /delta=false /quickscan=false /retention= /compression=";
    struct Case {
        JobTypeName::values type;
        std::string words;
        std::string written;
    } cases[] = {
        {JobTypeName::LOCAL_FILE, "/type=incr /compression=normal", base + "NORMAL /type=FULL"},
        {JobTypeName::VAULT, "/type=incr /compression=normal", base + "NORMAL /type=INCREMENTAL"},
        {JobTypeName::VAULT, "/type=transactionlog /compression=none", base + "NONE /type=FULL"},
        {JobTypeName::VAULT, "/type=bogus /compression=bogus", base + "FASTER /type=FULL"},
        {JobTypeName::LOCAL_FILE,
         "/deferafter=90\t/delta=YES -quickscan=true /retention=Daily /compression=SMALLER  ",
         "/deferafter=90 /delta=true /quickscan=true /retention=Daily /compression=SMALLER /type=FULL"},
        // Runs of any white space separate words; the last word takes the
        // rest of the text.
        {JobTypeName::LOCAL_FILE, "/delta=yes \r\n\t /compression=smaller\v\f/quickscan=yes /retention=r",
         "/deferafter=0 /delta=true /quickscan=true /retention=r /compression=SMALLER /type=FULL"},
        {JobTypeName::LOCAL_FILE, "/delta:true /compression=faster", base + "FASTER /type=FULL"},
        {JobTypeName::LOCAL_FILE, "/quickscan /type /compression=faster /quickscan=", base + "FASTER /type=FULL"},
        {JobTypeName::EXCH, "/type=incr /compression=faster", base + "FASTER /type=FULL /EXCHtype=Full"},
        {JobTypeName::EXCH, "/exchtype=incr /delexchlog=YES /compression=faster",
         base + "FASTER /type=FULL /delEXCHlog=yes /EXCHtype=Incr"},
        {JobTypeName::EXCHANGE_2010, "/exchtype=incr /validatedb=yes /compression=faster",
         base + "FASTER /type=FULL /EXCHtype=Incr /VALIDATEDB=true"},
        {JobTypeName::EXCHANGE_VSS, "/compression=faster", base + "FASTER /type=FULL /EXCHtype=Full /VALIDATEDB=false"},
        {JobTypeName::SQL_2012, "/sqlbackuptype=Incremental /sqltranslog=true /compression=faster",
         base + "FASTER /type=FULL /sqlbackuptype=Incremental /sqltranslog=true"},
        {JobTypeName::LOCAL_FILE, "/sqlbackuptype=Incremental /sqltranslog=true /compression=faster",
         base + "FASTER /type=FULL"},
        {JobTypeName::VOLUMEIMAGE, "/sqltruncatelog=TRUE /compression=faster",
         base + "FASTER /type=FULL /sqltruncatelog=true"},
        {JobTypeName::VOLUMEIMAGE, "/compression=faster", base + "FASTER /type=FULL /sqltruncatelog=false"},
    };
    // The written text is parsed again and must write itself unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        agentdata__ScheduleOptions options = Options(c.type, c.words);
        std::string written = options.to_str();
        EXPECT_EQ(written, c.written);
        agentdata__ScheduleOptions again = Options(c.type, written);
        EXPECT_EQ(again.to_str(), c.written);
    }
}

TEST(ScheduleOptions, StateAndFailures)
{
    // to_str changes the vault's stored TRANSACTION_LOG into FULL, so writing the options also
    // changes them.
    agentdata__ScheduleOptions vault = Options(JobTypeName::VAULT, "/type=transaction_log /compression=none");
    EXPECT_EQ(vault.backupTypeValue, BackupType::TRANSACTION_LOG);
    vault.to_str();
    EXPECT_EQ(vault.backupTypeValue, BackupType::FULL);

    // The text starts with white space, so no word is read and the compression stays UNKNOWN.
    agentdata__ScheduleOptions blank = Options(JobTypeName::LOCAL_FILE, " \t ");
    // A text that starts with white space ends at its first, empty, word.
    EXPECT_EQ(Options(JobTypeName::LOCAL_FILE, " /compression=normal").compressionLevelValue,
              CompressionLevelType::UNKNOWN);
    EXPECT_EQ(blank.compressionLevelValue, CompressionLevelType::UNKNOWN);
    try {
        blank.to_str();
        ADD_FAILURE() << "no compression written";
    } catch (const zoze::VAZurarException& e) {
        EXPECT_EQ(e.code, 752);
    }

    // The type row takes any word whose characters after the first begin
    // with "type".
    agentdata__ScheduleOptions typed = Options(JobTypeName::VAULT, "/typewriter=incr");
    // "/typewriter=incr" matches the type row, but "ewriter=incr" is no backup type, so the value
    // stays UNKNOWN.
    EXPECT_EQ(typed.backupTypeValue, BackupType::UNKNOWN);

    // The reader stores only "true" or "false"; anything else is written false.
    agentdata__ScheduleOptions exch = Options(JobTypeName::EXCHANGE_2010, "/compression=faster");
    // The stored value holds a line feed; it is written as false, so no "/type=x" word reaches the
    // line, while the pair itself stays as stored.
    AddOptionValueToCustomInfo(exch.customInfo, "validateexchangedb", "yes\n/type=x");
    EXPECT_EQ(exch.to_str(), "/deferafter=0 /delta=false /quickscan=false /retention= /compression=FASTER "
                             "/type=FULL /EXCHtype=Full /VALIDATEDB=false");
    EXPECT_EQ(jobs::ReadPairLists(exch.customInfo), (jobs::Pairs{{"validateexchangedb", "yes\n/type=x"}}));
}

TEST(ScheduleOptions, SqlTraceLines)
{
    std::vector<std::string> lines;
    // SetSink returns the previous sink; it is put back after tracing is disabled so that other
    // tests trace as before.
    auto old = csl::QVTrace::SetSink([&](csl::TraceCategory c, const std::string& line) {
        if (c == csl::TraceCategory::tZOZE)
            lines.push_back(line);
    });
    csl::QVTrace::Enable(csl::TraceCategory::tZOZE, true);
    agentdata__ScheduleOptions sql = Options(JobTypeName::SQL_2012, "/sqlbackuptype=incr /compression=faster");
    std::string written = sql.to_str();
    csl::QVTrace::Enable(csl::TraceCategory::tZOZE, false);
    csl::QVTrace::SetSink(old);
    // The SQL_2012 branch traces twice: once for the backup type, then once for the full text.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Backup type [INCREMENTAL]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(written), std::string::npos) << lines[1];
}

}  // namespace
