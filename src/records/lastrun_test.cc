/*
 * Tests the last-run file against a fixed clock and time zone, each in a fresh temporary
 * directory. Most tests write a file's text, build a VScheduleLastRunFile inside a scope so that
 * its destructor writes any change, and then read the result with a new object. RecordingLogger
 * counts logged messages by number, and ScopedFileFault makes operations on the named file fail.
 */
#include "records/lastrun.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ccl/filename_helper.h"
#include "platform/client/filefaults.h"
#include "platform/client/isotime.h"
#include "platform/client/taskdata.h"
#include "records/retry_settings.h"
#include "records/schedule_item.h"
#include "records/testkit_test.h"

namespace {

using clienttest::MakeIsotime;
using csl::VScheduleLastRunFile;
using csl::VScheduleLastRunItem;
using recordtest::ReadFile;
using recordtest::RecordingLogger;
using recordtest::TempDir;
using recordtest::WriteFile;

// The exact bytes the first test's two entries must be written as.
const std::string kGolden = std::string(TESTDATA_DIR) + "/lastrun/golden.Ran";

// A fixed clock: Saturday 2024-03-09 19:31:20 in a zone one hour east.
class LastRunTest : public ::testing::Test {
 protected:
  // Local time is UTC plus 60 minutes, so a UTC isotime at 18:15 is 19:15 here; TearDown clears
  // both settings again.
  void SetUp() override {
    agent_clock::SetZone(60, "CET");
    SetLocal(2024, 3, 9, 19, 31, 20);
  }
  void TearDown() override {
    agent_clock::SetZone(std::nullopt);
    agent_clock::SetNow(std::nullopt);
  }
  static isotime Local(int y, int mo, int d, int h, int mi, int s = 0) {
    return MakeIsotime(y, mo, d, h, mi, s, 0, 0, 0, ISO_TYPE_LOCAL, 60);
  }
  static void SetLocal(int y, int mo, int d, int h, int mi, int s = 0) {
    const isotime t = Local(y, mo, d, h, mi, s);
    // The clock takes microseconds, so the local time is converted first.
    agent_clock::SetNow(dat_iso2micros(&t));
  }
  // The file sits directly in the temporary directory, so its entries carry that directory with a
  // trailing "/".
  std::string Path() const { return dir / "Schedule.Ran"; }
  // The text of one entry as the writer writes it.
  static std::string Entry(const std::string& line, const std::string& status = "In Progress",
                           const std::string& extra = "") {
    // Twelve keys with a start of 19:30 local. The extra text is appended after the entry, and a
    // key repeated there replaces the earlier value: "ADHOC=1" makes an ad hoc entry.
    return "SCHEDULE_COMMAND=" + line + "\nTASK_ID=\nWORK_DIR=\nTASK_NAME=\nTOKEN=\nPROCESS_ID=-1\n" +
           "START_TIME=2024-03-09T19:30:00.000000+01:00\nADHOC=0\nSUCCESS_CODE=" + status +
           "\nRETRIES_LEFT=0\nDELAY_BEFORE_RETRY=0\nMISSED_BACKUP_EVENT_SENT=0\n" + extra;
  }

  TempDir dir;
};

// A write through a temporary file and rename gives a new inode, and an in-place write changes the
// modification time, so equality shows that nothing was written.
bool SameInodeAndTime(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

TEST_F(LastRunTest, WrittenFileEqualsTheGoldenFileAndReadsBack) {
  {
    VScheduleLastRunFile file(Path());
    ASSERT_TRUE(file.IsLoaded());
    isotime start = Local(2024, 3, 9, 19, 30);
    file.insert(&start, "T-1", "/var/agent/", "mytask", "ABCDEFGHIJKLMN", 4711, "30/19/*/*/* TQ backup mytask", 0, 2,
                600);
    isotime utc = MakeIsotime(2024, 3, 9, 18, 0, 0);
    // ~0u stored as a 32-bit signed process id reads back as -1.
    file.insert(&utc, "", "", "other", "", ~0u, "Trigger:LOGON/60 TQ backup other", 0, 0, 0);
    // Fields changed through GetAt after the inserts still differ from the saved state, so the
    // destructor writes them too.
    file.GetAt(0)->m_status = csl::SCHEDULE_FAILED;
    file.GetAt(0)->m_missedEventSent = true;
    file.GetAt(1)->m_status = csl::SCHEDULE_NEVER_RAN;
  }
  const std::string written = ReadFile(Path());
  EXPECT_EQ(written, ReadFile(kGolden));
  EXPECT_EQ(std::string(VScheduleLastRunFile::kHeader).size(), 169u);
  EXPECT_EQ(written.rfind(VScheduleLastRunFile::kHeader, 0), 0u);

  // Read from elsewhere: equal entries of the directory read.
  TempDir other;
  WriteFile(other / "Schedule.Ran", written);
  // This object reads what the scope above wrote, so both objects are compared against the same
  // text.
  VScheduleLastRunFile a(Path());
  VScheduleLastRunFile b(other / "Schedule.Ran");
  ASSERT_TRUE(b.IsLoaded());
  ASSERT_EQ(b.GetCount(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(b.GetAt(i)->SameStoredFields(*a.GetAt(i))) << i;
    EXPECT_EQ(b.GetAt(i)->m_directory, other.path() + "/");
  }
  EXPECT_EQ(b.GetAt(0)->m_processId, 4711);
  EXPECT_EQ(b.GetAt(1)->m_processId, -1);
  EXPECT_EQ(b.GetAt(0)->m_delayBeforeRetry, 600u);
  // Right after a read, the entries equal the saved state.
  EXPECT_FALSE(b.forceSave());
}

// One reader case: the file text, whether it loads, how many entries it reports, and the message
// expected.
struct ReadRow {
  const char* name;
  std::string text;
  bool loaded;
  size_t entries;
  int message;                          // logged, 0 for none
  std::vector<std::string> parameters;  // after the path
};

// The reader's edge cases; a file that did not load is left as it was even
// when the object that read it changed its entries.
TEST_F(LastRunTest, ReaderEdgeCases) {
  const std::string header = VScheduleLastRunFile::kHeader;
  // An entry is kept only once the next SCHEDULE_COMMAND line begins. So the refused first case
  // has 0 entries, with "a" still open, and the second has 1, z. " =x" counts as beginning with
  // "=" because white space before a key is dropped. A value before any entry is ignored. The
  // overlong line reports only its number.
  const std::vector<ReadRow> rows = {
      {"missing file", "", true, 0, 0, {}},
      {"forms the reader accepts",
       "\n// a comment\n  # another\nschedule_command = 0/8/*/*/* TQ backup a  \n  task_name=  a \nColour=blue\n"
       "Success_Code = Succeed\nretries_left=3\nstart_time = 2024-03-09T19:30:00.000000+01:00\n",
       true, 1, 0, {}},
      {"TASK_ID without = at line 7",
       "SCHEDULE_COMMAND=0/8/*/*/* TQ backup a\nTASK_NAME=a\nTOKEN=x\nPROCESS_ID=4\nADHOC=0\nRETRIES_LEFT=1\nTASK_ID\n"
       "SCHEDULE_COMMAND=0/9/*/*/* TQ backup b\n",
       false, 0, 6085, {">7<", ">TASK_ID<"}},
      {"a line beginning with =", header + "SCHEDULE_COMMAND=0/7/*/*/* TQ backup z\nSCHEDULE_COMMAND=0/8/*/*/* TQ backup a\n =x\n", false, 1, 6085,
       {">9<", ">=x<"}},
      {"a value before the first entry", "TASK_NAME=lost\nSCHEDULE_COMMAND=0/8/*/*/* TQ backup a\n", true, 1, 0, {}},
      {"a line over 1 MiB", "SCHEDULE_COMMAND=" + std::string(VScheduleLastRunFile::kMaxLineLength, 'x') + "\n", false,
       0, 6085, {">1<"}},
  };
  // Each case starts from its own text, with no file for the empty one. The insert gives the
  // destructor a change to write, which a refused file must not receive.
  for (const ReadRow& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = Path();
    std::remove(path.c_str());
    if (!r.text.empty()) WriteFile(path, r.text);
    RecordingLogger logger;
    {
      VScheduleLastRunFile file(path);
      EXPECT_EQ(file.IsLoaded(), r.loaded);
      EXPECT_EQ(file.GetCount(), r.entries);
      isotime start = Local(2024, 3, 9, 19, 30);
      file.insert(&start, "", "", "b", "", 1, "0/9/*/*/* TQ backup b", 0, 0, 0);
    }
    // 6085 is logged exactly once for each refused file and never otherwise.
    EXPECT_EQ(logger.Count(6085), r.message == 6085 ? 1u : 0u);
    // The message names the path and its parameters in the ">value<" form.
    if (r.message != 0 && logger.Count(r.message) == 1) {
      const std::string record = logger.Of(r.message)[0];
      EXPECT_NE(record.find(path), std::string::npos) << record.substr(0, 300);
      for (const std::string& p : r.parameters) EXPECT_NE(record.find(p), std::string::npos) << p;
    }
    if (!r.loaded) {
      EXPECT_EQ(ReadFile(path), r.text);
    }
  }
  // What the accepting forms read.
  WriteFile(Path(), rows[1].text);
  VScheduleLastRunFile file(Path());
  VScheduleLastRunItem* entry = file.GetAt(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->m_scheduleLine, "0/8/*/*/* TQ backup a");
  EXPECT_EQ(entry->m_taskName, "a");
  EXPECT_EQ(entry->m_status, csl::SCHEDULE_SUCCEED);
  EXPECT_EQ(entry->m_retriesLeft, 3u);
  const isotime expected = Local(2024, 3, 9, 19, 30);
  EXPECT_EQ(dat_compare(&entry->m_startTime, &expected), 0);
}

// Status names are exact; a flag above 1 is written back as 1.
TEST_F(LastRunTest, StatusNamesAndFlags) {
  EXPECT_EQ(csl::STR2CODE("Failed"), csl::SCHEDULE_FAILED);
  // Status names are matched exactly, and unknown text gives 0, which is "In Progress".
  EXPECT_EQ(csl::STR2CODE("failed"), csl::SCHEDULE_IN_PROGRESS);
  EXPECT_EQ(csl::STR2CODE("Never Ran"), csl::SCHEDULE_NEVER_RAN);
  EXPECT_EQ(csl::STR2CODE("Skipped"), csl::SCHEDULE_SKIPPED);
  // The appended flag of 2 replaces the entry's 0 and reads as true.
  WriteFile(Path(), Entry("0/8/*/*/* TQ backup a", "failed", "MISSED_BACKUP_EVENT_SENT=2\n"));
  VScheduleLastRunFile file(Path());
  ASSERT_EQ(file.GetCount(), 1u);
  EXPECT_EQ(file.GetAt(0)->m_status, csl::SCHEDULE_IN_PROGRESS);
  EXPECT_TRUE(file.GetAt(0)->m_missedEventSent);
  // An explicit save writes the entry even though nothing changed.
  ASSERT_TRUE(file.SavelastRunFile());
  const std::string text = ReadFile(Path());
  EXPECT_NE(text.find("MISSED_BACKUP_EVENT_SENT=1\n"), std::string::npos);
  EXPECT_NE(text.find("SUCCESS_CODE=In Progress\n"), std::string::npos);
}

TEST_F(LastRunTest, LongLinesRoundTrip) {
  for (size_t length : {300u, 5000u}) {
    const std::string line = "0/8/*/*/* TQ backup " + std::string(length - 20, 'j');
    ASSERT_EQ(line.size(), length);
    std::remove(Path().c_str());
    {
      VScheduleLastRunFile file(Path());
      isotime start = Local(2024, 3, 9, 8, 0);
      file.insert(&start, "", "/w/" + std::string(length, 'd') + "/", "t", "", 7, line, 0, 0, 0);
    }
    VScheduleLastRunFile file(Path());
    ASSERT_TRUE(file.IsLoaded());
    ASSERT_NE(file.GetLastRunInfo(line), nullptr);
    // "/w/" plus length characters plus "/" gives length + 4, e.g. 5004.
    EXPECT_EQ(file.GetLastRunInfo(line)->m_workDir.size(), length + 4);
  }
}

TEST_F(LastRunTest, LookupsAloneLeaveTheFileUntouched) {
  WriteFile(Path(), Entry("0/8/*/*/* TQ backup a") + Entry("0/9/*/*/* TQ backup b"));
  struct stat before;
  ASSERT_EQ(stat(Path().c_str(), &before), 0);
  {
    VScheduleLastRunFile file(Path());
    EXPECT_NE(file.GetLastRunInfo("0/8/*/*/* TQ backup a"), nullptr);
    // Lines are compared exactly, so a different case finds nothing.
    EXPECT_EQ(file.GetLastRunInfo("0/8/*/*/* tq backup a"), nullptr);
    EXPECT_EQ(file.FindTaskEntry("nobody"), file.End());
    unsigned value = 0;
    // Setting names ignore case, and names other than the two retry settings are refused.
    EXPECT_TRUE(file.RetrieveSetting("0/8/*/*/* TQ backup a", "delaybeforeretry", &value));
    EXPECT_FALSE(file.RetrieveSetting("0/8/*/*/* TQ backup a", "Colour", &value));
    // The iterator: first, second, null, then the first again.
    VScheduleLastRunItem* first = file.GetLastRunInfoIter();
    EXPECT_EQ(first, file.GetAt(0));
    EXPECT_EQ(file.GetLastRunInfoIter(), file.GetAt(1));
    EXPECT_EQ(file.GetLastRunInfoIter(), nullptr);
    EXPECT_EQ(file.GetLastRunInfoIter(), first);
  }
  struct stat after;
  ASSERT_EQ(stat(Path().c_str(), &after), 0);
  EXPECT_TRUE(SameInodeAndTime(before, after));
}

TEST_F(LastRunTest, InsertOfAdHocAndRepeatedRuns) {
  // An ad hoc run: the cycle of its start minute in local time (Saturday is
  // day 6) and the command from its agent word on.
  VScheduleLastRunFile file(Path());
  // 18:15:30 UTC is 19:15:30 local. "/param=" makes the run ad hoc, so its line becomes minute 15,
  // hour 19, day 9, month 3, weekday 6, followed by the command from "tq" on, without
  // "/opt/agent/".
  isotime start = MakeIsotime(2024, 3, 9, 18, 15, 30);  // 19:15:30 local
  file.insert(&start, "", "", "mytask", "", 5, "/opt/agent/tq backup mytask /param=x", 0, 0, 0);
  ASSERT_EQ(file.GetCount(), 1u);
  EXPECT_EQ(file.GetAt(0)->m_adhoc, 1);
  EXPECT_EQ(file.GetAt(0)->m_scheduleLine, "15/19/9/3/6 tq backup mytask /param=x");

  // A repeated run replaces the entry and deletes its token file; the new
  // entry comes last.
  const std::string work = dir.path() + "/";
  ASSERT_EQ(mkdir((dir / "daily").c_str(), 0700), 0);
  // The token file of "daily" in its work directory holds the first run's token, and a repeated
  // run deletes it.
  WriteFile(dir / "daily/BACKUP.STS", "1,AAAAAAAAAAAAAA,41,Running\n");
  file.insert(&start, "", work, "daily", "AAAAAAAAAAAAAA", 41, "30/19/*/*/* TQ backup daily", 0, 0, 0);
  file.insert(&start, "", work, "other", "", 9, "0/9/*/*/* TQ backup other", 0, 0, 0);
  // The same command replaces the first "daily" entry, so there are 3 entries (ad hoc, other,
  // daily), with the new one last.
  file.insert(&start, "", work, "daily", "BBBBBBBBBBBBBB", 42, "30/19/*/*/* TQ backup daily", 0, 0, 0);
  ASSERT_EQ(file.GetCount(), 3u);
  EXPECT_EQ(file.GetAt(2)->m_token, "BBBBBBBBBBBBBB");
  EXPECT_FALSE(qvccl::File::exists(dir / "daily/BACKUP.STS"));

  // An invalid start is kept with a message; an empty command changes nothing.
  RecordingLogger logger;
  isotime null = NULL_ISOTIME;
  // A null start still adds an entry and logs 6084. The empty command below only logs 8383, so the
  // count goes from 3 to 4.
  EXPECT_TRUE(file.insert(&null, "", "", "z", "", 1, "0/7/*/*/* TQ backup z", 0, 0, 0));
  EXPECT_EQ(logger.Count(6084), 1u);
  EXPECT_TRUE(file.insert(&start, "", "", "z", "", 1, "", 0, 0, 0));
  EXPECT_EQ(logger.Count(8383), 1u);
  EXPECT_EQ(file.GetCount(), 4u);
}

TEST_F(LastRunTest, SyncWithSchedule) {
  VTaskData job(dir / "mytask.tqc");
  // Setting 1491 of the job file is 2, and the added entry shows it as its retries left.
  job.SetNumeric(1491, 2);
  ASSERT_GT(job.SaveToFile(), 0);
  // Starts with entries for a scheduled line, an unscheduled line, and ad hoc counts 1 and 2.
  WriteFile(Path(), Entry("0/8/*/*/* TQ backup kept") + Entry("0/5/*/*/* TQ backup gone") +
                        Entry("1/1/1/1/1 TQ backup adhoc1", "In Progress", "ADHOC=1\n") +
                        Entry("2/2/2/2/2 TQ backup adhoc2", "In Progress", "ADHOC=2\n"));
  isotime now = Local(2024, 3, 9, 19, 31, 20);
  csl::VScheduleList list;
  // Each std::string is copied from a literal. The item gets the schedule part before the first
  // space and the rest after it; the disabled "off" item gets no entry.
  for (const std::string line : {"0/8/*/*/* TQ backup kept", "30/19/*/*/* TQ backup mytask", "0/3/*/*/* TQ backup off"}) {
    csl::VScheduleItem item(&now, line.c_str(), line.substr(0, line.find(' ')), line.substr(line.find(' ') + 1));
    if (line.find("off") != std::string::npos) item.SetEnabled(false);
    list.Add(item);
  }
  ASSERT_EQ(list.GetSize(), 3u);
  for (int hour : {19, 20}) {
    SCOPED_TRACE(hour);
    // At minute 31 the start is a minute earlier; at minute 0, 120 s earlier.
    SetLocal(2024, 3, 9, hour, hour == 19 ? 31 : 0, 20);
    std::vector<std::string> lines;
    isotime start = NULL_ISOTIME;
    {
      VScheduleLastRunFile file(Path());
      // Returns the list's size, 3. "gone" and the ad hoc count 2 entry are dropped, and "mytask"
      // is added last as "Never Ran".
      EXPECT_EQ(file.SyncWithSchedule(list), 3);
      for (size_t i = 0; i < file.GetCount(); ++i) lines.push_back(file.GetAt(i)->m_scheduleLine);
      VScheduleLastRunItem* added = file.GetLastRunInfo("30/19/*/*/* TQ backup mytask");
      ASSERT_NE(added, nullptr);
      start = added->m_startTime;
      EXPECT_EQ(added->m_status, csl::SCHEDULE_NEVER_RAN);
      EXPECT_EQ(added->m_taskName, "mytask");
      EXPECT_EQ(added->m_retriesLeft, 2u);
      EXPECT_EQ(added->m_delayBeforeRetry, 600u);
      EXPECT_EQ(added->m_processId, -1);
      // Removing the added entry at hour 19 makes the hour 20 pass add it afresh with a new start;
      // otherwise it would keep 19:30:20.
      if (hour == 19) file.remove("30/19/*/*/* TQ backup mytask");
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"0/8/*/*/* TQ backup kept", "1/1/1/1/1 TQ backup adhoc1",
                                               "30/19/*/*/* TQ backup mytask"}));
    const isotime expected = hour == 19 ? Local(2024, 3, 9, 19, 30, 20) : Local(2024, 3, 9, 19, 58, 20);
    EXPECT_EQ(dat_compare(&start, &expected), 0);
  }
}

TEST_F(LastRunTest, AdHocJobsIntoTheList) {
  // "twice" has ad hoc count 2 and is dropped. "not a line" stays in the file but is the one line
  // the list does not take, with a single 4290.
  WriteFile(Path(), Entry("15/19/9/3/6 TQ backup once", "In Progress", "ADHOC=1\n") +
                        Entry("16/19/9/3/6 TQ backup twice", "In Progress", "ADHOC=2\n") +
                        Entry("not a line", "In Progress", "ADHOC=1\n") + Entry("0/8/*/*/* TQ backup regular"));
  csl::VScheduleList list;
  RecordingLogger logger;
  {
    VScheduleLastRunFile file(Path());
    file.AddAdhocJobs(list);
    EXPECT_EQ(file.GetCount(), 3u);
    EXPECT_EQ(logger.Count(4290), 1u);
  }
  ASSERT_EQ(list.GetSize(), 2u);
  EXPECT_EQ(list.GetAt(0)->GetLine(), "15/19/9/3/6 TQ backup once");
  EXPECT_EQ(list.GetAt(1)->GetLine(), "0/8/*/*/* TQ backup regular");
  {
    VScheduleLastRunFile file(Path());
    // Both ad hoc count 1 entries go, including "not a line", and only the regular entry remains.
    file.RemoveAdhocJobs(list);
  }
  VScheduleLastRunFile file(Path());
  ASSERT_EQ(file.GetCount(), 1u);
  EXPECT_EQ(file.GetAt(0)->m_scheduleLine, "0/8/*/*/* TQ backup regular");
}

// A line feed inside a value cannot add lines (keys) of its own.
TEST_F(LastRunTest, ValuesStayOnTheirLine) {
  {
    VScheduleLastRunFile file(Path());
    isotime start = Local(2024, 3, 9, 8, 0);
    // The task name holds line feeds that would otherwise start new keys and a new entry.
    file.insert(&start, "", "", "evil\nPROCESS_ID=1\nSCHEDULE_COMMAND=x", "", 5, "0/8/*/*/* TQ backup a", 0, 0, 0);
  }
  VScheduleLastRunFile file(Path());
  ASSERT_EQ(file.GetCount(), 1u);
  EXPECT_EQ(file.GetAt(0)->m_processId, 5);
  // The line feeds are written as spaces, so the process id stays 5 and there is one entry.
  EXPECT_EQ(file.GetAt(0)->m_taskName, "evil PROCESS_ID=1 SCHEDULE_COMMAND=x");
}

TEST_F(LastRunTest, EntryHelpers) {
  VScheduleLastRunItem entry(dir.path() + "/");
  entry.m_scheduleLine = "30/19/*/*/* Tq.exe BACKUP nightly extra";
  // "Tq.exe" matches tq* and "BACKUP" ignores case, so the fourth word is taken. "restore" gives
  // nothing, and a stored task name is used first.
  EXPECT_EQ(entry.GetCheckedTaskName(), "nightly");
  entry.m_scheduleLine = "30/19/*/*/* TQ restore nightly";
  EXPECT_EQ(entry.GetCheckedTaskName(), "");
  entry.m_taskName = "named";
  EXPECT_EQ(entry.GetCheckedTaskName(), "named");
  EXPECT_EQ(entry.GetItemJobTQCPath(), dir / "named.tqc");
  entry.m_retriesLeft = 4;
  entry.m_delayBeforeRetry = 30;
  unsigned value = 0;
  EXPECT_TRUE(entry.ObtainSetting("numberofretries", &value));
  EXPECT_EQ(value, 4u);
  EXPECT_TRUE(entry.ObtainSetting("DelayBeforeRetry", &value));
  EXPECT_EQ(value, 30u);
  EXPECT_FALSE(entry.ObtainSetting("Retries", &value));

  VScheduleLastRunFile file(Path());
  entry.m_scheduleLine = "1/2/3/4/5 c:\\agent\\TQ.EXE backup x";
  // The command part starts at the "TQ" name inside the word, dropping the path before it.
  EXPECT_EQ(file.ExtractCommandPart(&entry), "TQ.EXE backup x");
  entry.m_scheduleLine = "1/2/3/4/5 run something";
  EXPECT_EQ(file.ExtractCommandPart(&entry), "");
  entry.m_adhoc = 1;
  // An ad hoc entry whose line has no command part gets no ad hoc text.
  EXPECT_EQ(file.MakeAdhocText(&entry), "");
}

// Failed saves leave the old file as it was and say why; the destructor
// does not throw.
TEST_F(LastRunTest, FailedSavesKeepTheOldFile) {
  const std::string old = Entry("0/8/*/*/* TQ backup a");
  WriteFile(Path(), old);
  struct Row {
    csl::FileFaults::Kind fault;
    int message;
  };
  // A full disk and an I/O error both count as a failed write (6087).
  for (const Row& r : {Row{csl::FileFaults::kOpenError, 6086}, Row{csl::FileFaults::kDiskFull, 6087},
                       Row{csl::FileFaults::kIoError, 6087}, Row{csl::FileFaults::kRenameError, 6088}}) {
    RecordingLogger logger;
    csl::ScopedFileFault fault(r.fault, "Schedule.Ran");
    // The remove makes the destructor save. Its failure is logged, not thrown, and the old text
    // stays.
    EXPECT_NO_THROW({
      VScheduleLastRunFile file(Path());
      file.remove("0/8/*/*/* TQ backup a");
    });
    EXPECT_EQ(logger.Count(r.message), 1u) << r.message;
    EXPECT_EQ(ReadFile(Path()), old);
  }
}

// An unreadable file is not taken for an empty one.
TEST_F(LastRunTest, UnreadableFileIsNotLoaded) {
  // A directory at the path cannot be read as a file, so the read logs 6053 instead of giving an
  // empty file.
  ASSERT_EQ(mkdir(Path().c_str(), 0700), 0);
  RecordingLogger logger;
  {
    VScheduleLastRunFile file(Path());
    EXPECT_FALSE(file.IsLoaded());
    isotime start = Local(2024, 3, 9, 19, 30);
    file.insert(&start, "", "", "b", "", 1, "0/9/*/*/* TQ backup b", 0, 0, 0);
    // The save is refused, and the destructor writes nothing either, so the directory is still
    // there.
    EXPECT_FALSE(file.SavelastRunFile());
  }
  EXPECT_EQ(logger.Count(6053), 1u);
  struct stat st;
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
