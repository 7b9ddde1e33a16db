/*
 * Checks schedule-line splitting, trigger round trips and agent-command splitting from tables,
 * then runs items and lists against the planner with the agent clock fixed. Each splitting row
 * goes through both BreakUpSchedulerLine overloads under a RecordingLogger, which shows that only
 * the overload with a context logs, and then only once for a refused line. ScheduleItemTest fixes
 * the clock at a Saturday in a zone 60 minutes east of UTC before each test and resets it after,
 * so next run times compare as exact strings. List tests start each case from a fresh list or a
 * copy, so rows never see each other's changes.
 */
#include "records/schedule_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/client/isotime.h"
#include "records/testkit_test.h"

namespace {

using csl::VScheduleItem;
using csl::VScheduleList;

// One splitting case: the expected result and the outputs after the call. For a refused row these
// are what remains after the clearing and any partial fill.
struct SplitRow {
  const char* name;
  const char* line;
  bool ok;
  const char* cycle;
  const char* type;
  unsigned count;
  const char* command;
};

const SplitRow kSplitRows[] = {
    {"cycle and command", "30/19/*/*/1-6 TQ backup mytask", true, "30/19/*/*/1-6", "", 0, "TQ backup mytask"},
    {"trigger and command", "Trigger:LOGON/60 TQ backup mytask", true, "", "LOGON", 60, "TQ backup mytask"},
    {"trigger in lower case", "trigger:logon/60 TQ backup mytask", true, "", "logon", 60, "TQ backup mytask"},
    {"cycle, trigger and command", "30/19/*/*/1-6 Trigger:LOGON/60 TQ backup mytask", true, "30/19/*/*/1-6", "LOGON",
     60, "TQ backup mytask"},
    {"doubled slash in the cycle", "30//19/*/*/1-6 TQ backup x", true, "30//19/*/*/1-6", "", 0, "TQ backup x"},
    // The cycle is not taken; without a trigger the line is refused.
    {"fifth field empty", "30/19/*/*/ TQ backup x", false, "", "", 0, ""},
    {"six fields", "30/19/*/*/1-6/5 TQ backup x", false, "", "", 0, ""},
    {"leading slash", "/30/19/*/*/1-6 TQ backup x", false, "", "", 0, ""},
    {"four fields before a trigger", "30/19/*/* Trigger:LOGON/60 TQ x", false, "", "", 0, ""},
    // The cycle is taken before the trigger is read.
    {"trigger count 0", "30/19/*/*/1-6 Trigger:LOGON/0 TQ x", false, "30/19/*/*/1-6", "", 0, ""},
    {"trigger count 0 alone", "Trigger:LOGON/0 TQ backup x", false, "", "", 0, ""},
    {"trigger without count", "Trigger:LOGON TQ backup x", false, "", "", 0, ""},
    {"trigger with empty count", "Trigger:LOGON/ TQ backup x", false, "", "", 0, ""},
    {"trigger with a third field", "Trigger:LOGON/60/5 TQ backup x", false, "", "", 0, ""},
    {"negative trigger count", "Trigger:LOGON/-5 TQ backup x", false, "", "", 0, ""},
    // The count is the unsigned 32-bit number TriggerToString writes.
    {"trigger count 2^31", "Trigger:LOGON/2147483648 TQ backup x", true, "", "LOGON", 2147483648u, "TQ backup x"},
    {"trigger count 2^32-1", "Trigger:LOGON/4294967295 TQ backup x", true, "", "LOGON", 4294967295u, "TQ backup x"},
    {"trigger count 2^32", "Trigger:LOGON/4294967296 TQ backup x", false, "", "", 0, ""},
    {"trigger count far past 32 bits", "Trigger:LOGON/99999999999 TQ backup x", false, "", "", 0, ""},
    {"trigger count with trailing text", "Trigger:LOGON/60abc TQ backup x", false, "", "", 0, ""},
    {"trigger count with a sign", "Trigger:LOGON/+60 TQ backup x", false, "", "", 0, ""},
    {"trigger with empty type", "Trigger:/60 TQ backup x", true, "", "", 60, "TQ backup x"},
    {"trigger key inside the word", "xTrigger:LOGON/60 TQ backup x", false, "", "", 0, ""},
    {"trigger after the command start", "TQ Trigger:LOGON/60 backup", false, "", "", 0, ""},
    {"cycle without command", "30/19/*/*/1-6", false, "", "", 0, ""},
    {"trigger without command", "Trigger:LOGON/60", false, "", "", 0, ""},
    {"cycle and trigger without command", "30/19/*/*/1-6 Trigger:LOGON/60", false, "", "", 0, ""},
    {"white-space runs", " \t30/19/*/*/1-6 \t  TQ\t\tbackup   x \r\n", true, "30/19/*/*/1-6", "", 0, "TQ backup x"},
    {"only white space", " \t\r\n ", false, "", "", 0, ""},
    {"empty line", "", false, "", "", 0, ""},
    {"neither cycle nor trigger", "TQ backup mytask", false, "", "", 0, ""},
};

TEST(ScheduleLine, BreakUpBothForms) {
  for (const SplitRow& r : kSplitRows) {
    // Form 0 is the five-argument overload; form 1 is the six-argument one, called with a null
    // context.
    for (int form = 0; form < 2; ++form) {
      recordtest::RecordingLogger logger;
      // Outputs hold something before: they are cleared first.
      std::string cycle = "old", type = "old", command = "old";
      unsigned count = 99;
      const bool ok = form == 0 ? VScheduleItem::BreakUpSchedulerLine(r.line, cycle, type, count, command)
                                : VScheduleItem::BreakUpSchedulerLine(nullptr, r.line, cycle, type, count, command);
      const std::string where = std::string(r.name) + (form == 0 ? " (five)" : " (six)");
      EXPECT_EQ(ok, r.ok) << where;
      EXPECT_EQ(cycle, r.cycle) << where;
      EXPECT_EQ(type, r.type) << where;
      EXPECT_EQ(count, r.count) << where;
      EXPECT_EQ(command, r.command) << where;
      // Only records of message 4290 are counted here; the size check below makes sure no other
      // message was logged either.
      const std::vector<std::string> logged = logger.Of(4290);
      // A refused line in the logging form gives exactly one record, and that record must contain
      // the field text searched for.
      if (form == 1 && !r.ok) {
        ASSERT_EQ(logged.size(), 1u) << where;
        EXPECT_NE(logged[0].find("C=\"AGENT\" S=\"E\""), std::string::npos) << logged[0];
      } else {
        EXPECT_TRUE(logged.empty()) << where;
      }
      EXPECT_EQ(logger.records.size(), logged.size()) << where;
    }
  }
}

TEST(ScheduleLine, NullLineIsRefused) {
  recordtest::RecordingLogger logger;
  std::string cycle, type, command;
  unsigned count = 1;
  // Both forms refuse null, but only the second logs, so one 4290 record in all; count is cleared
  // from 1 to 0.
  EXPECT_FALSE(VScheduleItem::BreakUpSchedulerLine(nullptr, cycle, type, count, command));
  EXPECT_FALSE(VScheduleItem::BreakUpSchedulerLine(nullptr, nullptr, cycle, type, count, command));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(logger.Of(4290).size(), 1u);
}

TEST(ScheduleLine, TriggerToStringReadsBack) {
  EXPECT_EQ(VScheduleItem::kTriggersKey, "Trigger:");
  EXPECT_EQ(VScheduleItem::TriggerToString("LOGON", 60), "Trigger:LOGON/60");
  EXPECT_EQ(VScheduleItem::GetDisabledKeyPrefix(), "#!!");
  struct Row {
    const char* type;
    unsigned count;
  };
  // The rows include an empty type, a lower-case type and counts of 2^31 and 2^32-1, and each must
  // read back unchanged.
  for (const Row& r : {Row{"LOGON", 60}, Row{"SHUTDOWN", 1}, Row{"", 7}, Row{"logon", 2147483647u},
                      Row{"LOGON", 2147483648u}, Row{"LOGON", 4294967295u}}) {
    const std::string word = VScheduleItem::TriggerToString(r.type, r.count);
    std::string cycle, type, command;
    unsigned count = 0;
    ASSERT_TRUE(VScheduleItem::BreakUpSchedulerLine((word + " TQ backup x").c_str(), cycle, type, count, command))
        << word;
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(count, r.count);
  }
}

TEST(AgentCommand, BreakUp) {
  struct Row {
    const char* name;
    const char* command;
    bool ok;
    const char* tool;
    const char* operation;
    const char* job;
    const char* parameters;
  };
  // Outputs start as t0, o0, j0 and pre, so each refused row shows how far the split got: "XQ" is
  // stored before the tool check fails, "dance" before the operation check, and "TQ backup" stops
  // before writing anything.
  const Row rows[] = {
      {"plain", "TQ backup mytask", true, "TQ", "backup", "mytask", "pre"},
      {"lower-case tool, two parameters", "tq  backup mytask\t-a   -b ", true, "tq", "backup", "mytask", "pre-a -b"},
      {"two words", "TQ backup", false, "t0", "o0", "j0", "pre"},
      {"another tool", "XQ backup mytask", false, "XQ", "o0", "j0", "pre"},
      {"unknown operation", "TQ dance mytask", false, "TQ", "dance", "j0", "pre"},
      {"empty", "", false, "t0", "o0", "j0", "pre"},
  };
  for (const Row& r : rows) {
    std::string tool = "t0", operation = "o0", job = "j0", parameters = "pre";
    EXPECT_EQ(VScheduleItem::BreakUpAgentCommand(r.command, tool, operation, job, parameters), r.ok) << r.name;
    EXPECT_EQ(tool, r.tool) << r.name;
    EXPECT_EQ(operation, r.operation) << r.name;
    EXPECT_EQ(job, r.job) << r.name;
    EXPECT_EQ(parameters, r.parameters) << r.name;
  }
}

// Parses an ISO time; a parse failure fails the test and returns a zeroed time.
isotime At(const char* text) {
  isotime t = {};
  EXPECT_TRUE(qvccl::parse_isotime(text, &t)) << text;
  return t;
}

// Times are compared as this text, so the expected strings are written in the form it gives.
std::string Text(const isotime& t) { return dat_iso2rfc(&t); }

// A fixed clock in a zone one hour east of UTC; the reference is a Saturday.
class ScheduleItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 60-minute offset named CET, matching the +01:00 of the test times; the clock stands at
    // saturday.
    agent_clock::SetZone(60, "CET");
    agent_clock::SetNow(dat_iso2micros(&saturday));
  }
  void TearDown() override {
    // Resetting both hands the real clock back to later tests.
    agent_clock::SetZone(std::nullopt);
    agent_clock::SetNow(std::nullopt);
  }
  VScheduleItem Item(const char* line, isotime reference) {
    std::string cycle, type, command;
    unsigned count = 0;
    // The split result is ignored: a trigger-only line leaves cycle empty and gives an item that
    // is not valid.
    VScheduleItem::BreakUpSchedulerLine(line, cycle, type, count, command);
    return VScheduleItem(&reference, line, cycle, command);
  }
  // A Saturday at 19:30. kMonToSat is due at 19:30 on weekdays 1-6, and the first run must lie
  // strictly after the reference, so it is Monday 19:30: Saturday's 19:30 is the reference itself,
  // and Sunday has no run.
  isotime saturday = At("2024-03-09T19:30:00.000000+01:00");
  static constexpr const char* kMonToSat = "30/19/*/*/1-6 TQ backup mytask";
  static constexpr const char* kMonday = "2024-03-11T19:30:00.000000+01:00";
  static constexpr const char* kTuesday = "2024-03-12T19:30:00.000000+01:00";
};

TEST_F(ScheduleItemTest, NextRunTimeFromThePlanner) {
  VScheduleItem item = Item(kMonToSat, saturday);
  EXPECT_TRUE(item.IsValid());
  EXPECT_TRUE(item.IsEnabled());
  EXPECT_EQ(Text(item.GetNextRunTime()), kMonday);
  EXPECT_EQ(item.GetLine(), kMonToSat);
  EXPECT_EQ(item.GetCommand(), "TQ backup mytask");
  EXPECT_EQ(item.GetScheduleSettingsString(), "30/19/*/*/1-6");

  // Update moves on from the current next run time.
  EXPECT_TRUE(item.Update());
  EXPECT_EQ(Text(item.GetNextRunTime()), kTuesday);
  // Update(time) gives the first due minute strictly after time.
  struct Row {
    const char* time;
    const char* next;
  };
  // Up to Monday 19:29:59.999999 the next run is 19:30 that day. From 19:30:00 to 19:30:59 that
  // minute is no longer strictly after, so Tuesday follows.
  for (const Row& r : {Row{"2024-03-11T19:28:59.000000+01:00", kMonday},
                       Row{"2024-03-11T19:29:30.000000+01:00", kMonday},
                       Row{"2024-03-11T19:29:59.999999+01:00", kMonday}, Row{kMonday, kTuesday},
                       Row{"2024-03-11T19:30:59.000000+01:00", kTuesday}}) {
    isotime time = At(r.time);
    EXPECT_TRUE(item.Update(time)) << r.time;
    EXPECT_EQ(Text(item.GetNextRunTime()), r.next) << r.time;
  }

  // The vector starts with "stale" to show it is replaced, not appended to.
  std::vector<std::string> tokens = {"stale"};
  item.GetCommandTokens(&tokens);
  EXPECT_EQ(tokens, (std::vector<std::string>{"TQ", "backup", "mytask"}));
  // Split at spaces and slashes, giving the cycle's five fields.
  item.GetSchedulerTokens(&tokens);
  EXPECT_EQ(tokens, (std::vector<std::string>{"30", "19", "*", "*", "1-6"}));
}

TEST_F(ScheduleItemTest, UpdatedAtItsOwnRunTimeACycleLosesNoRun) {
  // The scheduler updates an item at the time it ran it; each cycle must go
  // on to its very next due minute, also over an hour, a day and a year end.
  struct Row {
    const char* line;
    const char* start;
    std::vector<const char*> runs;
  };
  const Row rows[] = {
      {"*/*/*/*/* TQ backup m", "2024-03-11T10:00:00.000000+01:00",
       {"2024-03-11T10:01:00.000000+01:00", "2024-03-11T10:02:00.000000+01:00", "2024-03-11T10:03:00.000000+01:00"}},
      {"*/*/*/*/* TQ backup m", "2024-12-31T23:58:30.000000+01:00",
       {"2024-12-31T23:59:00.000000+01:00", "2025-01-01T00:00:00.000000+01:00", "2025-01-01T00:01:00.000000+01:00"}},
      {"0-59/2/*/*/* TQ backup m", "2024-03-11T01:57:00.000000+01:00",
       {"2024-03-11T02:00:00.000000+01:00", "2024-03-11T02:01:00.000000+01:00", "2024-03-11T02:02:00.000000+01:00"}},
      {"30/19/*/*/1-6 TQ backup m", "2024-03-09T19:30:00.000000+01:00", {kMonday, kTuesday}},
  };
  for (const Row& r : rows) {
    VScheduleItem item = Item(r.line, At(r.start));
    ASSERT_TRUE(item.IsValid()) << r.line;
    for (const char* run : r.runs) {
      EXPECT_EQ(Text(item.GetNextRunTime()), run) << r.line;
      // Copied because Update takes a non-const reference and sets next_ from it.
      isotime ran = item.GetNextRunTime();
      ASSERT_TRUE(item.Update(ran)) << r.line;
    }
  }
}

TEST_F(ScheduleItemTest, LineWithoutCycleIsInvalid) {
  VScheduleItem item = Item("Trigger:LOGON/60 TQ backup mytask", saturday);
  // Without a cycle the planner gives no time: the item is invalid and keeps its reference as its
  // next run time.
  EXPECT_FALSE(item.IsValid());
  EXPECT_EQ(Text(item.GetNextRunTime()), Text(saturday));
  isotime now = At("2030-01-01T00:00:00.000000+01:00");
  // Far in the future and still not expired, because Expired needs a valid item.
  EXPECT_FALSE(item.Expired(now));
  EXPECT_FALSE(item.Update(now));
}

TEST_F(ScheduleItemTest, ExpiredAndCompareTime) {
  VScheduleItem item = Item(kMonToSat, saturday);
  isotime justBefore = At("2024-03-11T19:29:59.990000+01:00");
  isotime due = At(kMonday);
  // 18:30Z is the same instant as 19:30+01:00, so Expired compares instants, not text.
  isotime sameInUtc = At("2024-03-11T18:30:00.000000Z");
  EXPECT_FALSE(item.Expired(justBefore));
  EXPECT_TRUE(item.Expired(due));
  EXPECT_TRUE(item.Expired(sameInUtc));

  // From Monday 19:29, a daily 19:30 line is due Monday 19:30, the same minute as item.
  VScheduleItem sameMinute = Item("30/19/*/*/* TQ backup other", At("2024-03-11T19:29:00.000000+01:00"));
  VScheduleItem nextDay = Item(kMonToSat, At(kMonday));
  VScheduleItem invalid = Item("Trigger:LOGON/60 TQ backup mytask", saturday);
  EXPECT_EQ(item.CompareTime(&sameMinute), 0);
  EXPECT_EQ(item.CompareTime(&nextDay), -1);
  EXPECT_EQ(item.CompareTime(&invalid), -1);
  // An invalid item gives -1 even against itself.
  EXPECT_EQ(invalid.CompareTime(&invalid), -1);
  EXPECT_EQ(item.CompareTime(nullptr), -1);
}

TEST_F(ScheduleItemTest, ListAddMerges) {
  const isotime monday = At(kMonday);
  const isotime tuesday = At(kTuesday);
  constexpr const char* kWednesday = "2024-03-13T19:30:00.000000+01:00";
  struct Row {
    const char* name;
    const char* line;
    isotime reference;
    bool enabled;
    size_t size;            // items after Add
    const char* firstNext;  // next run time of the first item after Add
    bool firstEnabled;
  };
  // The list holds kMonToSat due Tuesday (enabled) and another line, both
  // invalidated, before each Add.
  const Row rows[] = {
      {"line equal ignoring case, later time", "30/19/*/*/1-6 tq BACKUP MyTask", tuesday, true, 2, kWednesday, true},
      {"same line, earlier time", kMonToSat, saturday, true, 2, kTuesday, true},
      {"same line, enabled flag taken", kMonToSat, saturday, false, 2, kTuesday, false},
      {"new valid line appended", "0/8/*/*/* TQ backup other", saturday, false, 3, kTuesday, true},
      {"new invalid line dropped", "Trigger:LOGON/60 TQ backup other", saturday, true, 2, kTuesday, true},
  };
  // A fresh list per row. The first item's reference is Monday, so it is due Tuesday. The first
  // row's item, referenced Tuesday, is due Wednesday, which is later and so taken. The second
  // row's item, referenced Saturday, is due Monday, which is earlier, so Tuesday stays.
  for (const Row& r : rows) {
    VScheduleList list;
    VScheduleItem first = Item(kMonToSat, monday);
    VScheduleItem second = Item("0/9/*/*/* TQ backup second", saturday);
    list.Add(first);
    list.Add(second);
    list.Invalidate();

    VScheduleItem added = Item(r.line, r.reference);
    added.SetEnabled(r.enabled);
    list.Add(added);
    ASSERT_EQ(list.GetSize(), r.size) << r.name;
    EXPECT_EQ(Text(list.GetAt(0)->GetNextRunTime()), r.firstNext) << r.name;
    EXPECT_EQ(list.GetAt(0)->IsEnabled(), r.firstEnabled) << r.name;
    // A merge marks the listed item valid; nothing else changes validity.
    const bool merged = r.size == 2 && added.IsValid();
    EXPECT_EQ(list.GetAt(0)->IsValid(), merged) << r.name;
    EXPECT_FALSE(list.GetAt(1)->IsValid()) << r.name;
    if (r.size == 3) {
      EXPECT_EQ(list.GetAt(2)->GetLine(), r.line);
    }
    // GetAt one past the last item returns null.
    EXPECT_EQ(list.GetAt(r.size), nullptr) << r.name;
  }
}

TEST_F(ScheduleItemTest, ListAddDropsAnInvalidNewItem) {
  VScheduleList list;
  VScheduleItem trigger = Item("Trigger:LOGON/60 TQ backup mytask", saturday);
  list.Add(trigger);
  // An invalid new item is not appended.
  EXPECT_EQ(list.GetSize(), 0u);
  EXPECT_EQ(list.GetAt(0), nullptr);
}

TEST_F(ScheduleItemTest, ListMergedItemBecomesValid) {
  VScheduleList list;
  VScheduleItem first = Item(kMonToSat, saturday);
  list.Add(first);
  list.Invalidate();
  ASSERT_FALSE(list.GetAt(0)->IsValid());
  // Adding the same line again merges it, making the item valid again; one item is enabled.
  list.Add(first);
  EXPECT_TRUE(list.GetAt(0)->IsValid());
  EXPECT_EQ(list.GetEnabledCount(), 1u);
}

TEST_F(ScheduleItemTest, ListPurgeAndTransaction) {
  const char* lines[] = {"0/1/*/*/* TQ backup a", "0/2/*/*/* TQ backup b", "0/3/*/*/* TQ backup c",
                         "0/4/*/*/* TQ backup d"};
  // Reads the list as the last letter of each command, in list order.
  auto names = [](VScheduleList& list) {
    std::string out;
    for (unsigned long i = 0; VScheduleItem* item = list.GetAt(i); ++i) out += item->GetCommand().back();
    return out;
  };
  VScheduleList list;
  for (const char* line : lines) {
    VScheduleItem item = Item(line, saturday);
    list.Add(item);
  }
  ASSERT_EQ(names(list), "abcd");
  // Only b is disabled, so three of the four items count as enabled.
  list.GetAt(1)->SetEnabled(false);
  EXPECT_EQ(list.GetEnabledCount(), 3u);

  // Purge keeps the order of the valid rest.
  list.Invalidate();
  VScheduleItem a = Item(lines[0], saturday), c = Item(lines[2], saturday), d = Item(lines[3], saturday);
  // d, a and c each merge into their old places, so the order stays a, b, c, d and only b stays
  // invalid. Purge then leaves "acd", not the order of adding.
  list.Add(d);
  list.Add(a);
  list.Add(c);
  list.Purge();
  EXPECT_EQ(names(list), "acd");

  struct Row {
    const char* name;
    const char* steps;  // S start, C commit, R rollback, E empty, A add b
    const char* after;
  };
  // Traces: in "SASR", the first start sets acd aside and b is added; the second start drops acd
  // and sets b aside, so the rollback brings back b. In "SACR", the commit drops the backup, so
  // the rollback empties the list.
  const Row rows[] = {
      {"rollback restores", "SER", "acd"},
      {"rollback after adding", "SAR", "acd"},
      {"commit keeps the change", "SEC", ""},
      {"commit then rollback empties", "SACR", ""},
      {"second start discards the older backup", "SASR", "b"},
      {"rollback without start empties", "R", ""},
      {"start of an empty list", "ESAR", ""},
  };
  for (const Row& r : rows) {
    // Each row runs on a copy, so every row starts from acd.
    VScheduleList copy = list;
    for (const char* s = r.steps; *s; ++s) {
      switch (*s) {
        case 'S':
          copy.StartTransaction();
          // A start clears the live list, so it is empty here whatever it held.
          EXPECT_EQ(copy.GetSize(), 0u) << r.name;
          break;
        case 'C':
          copy.Commit();
          break;
        case 'R':
          copy.Rollback();
          break;
        case 'E':
          copy.Empty();
          break;
        case 'A': {
          VScheduleItem b = Item(lines[1], saturday);
          copy.Add(b);
          break;
        }
      }
    }
    EXPECT_EQ(names(copy), r.after) << r.name;
  }
}

}  // namespace
