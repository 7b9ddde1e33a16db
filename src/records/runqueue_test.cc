// The last-run queue and the run decisions of schedule items, alone and in
// a scheduler loop whose jobs are real processes.
#include "records/runqueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/ccl/filename_helper.h"
#include "platform/client/process.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "records/lastrun.h"
#include "records/retry_settings.h"
#include "records/schedule_item.h"
#include "records/testkit_test.h"

namespace {

using clienttest::MakeIsotime;
using csl::VScheduleItem;
using csl::VScheduleLastRunFile;
using csl::VScheduleLastRunItem;
using recordtest::ReadFile;
using recordtest::RecordingLogger;
using recordtest::TempDir;
using recordtest::WriteFile;

isotime Local(int y, int mo, int d, int h, int mi, int s = 0) {
  return MakeIsotime(y, mo, d, h, mi, s, 0, 0, 0, ISO_TYPE_LOCAL, 60);
}

std::string Token(char c) { return std::string(14, c); }

// A job process: registers as a run of its task, writes its token file
// "<work>/<task>/BACKUP.STS", and runs until Finish tells it whether to
// remove the token file before it exits.
class Job {
 public:
  Job(const std::string& task, const std::string& workDir, const isotime& start, const std::string& token) {
    int ready[2];
    int command[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(command), 0);
    m_pid = fork();
    if (m_pid == 0) {
      close(ready[0]);
      close(command[1]);
      const std::string folder = workDir + task;
      const std::string file = folder + "/BACKUP.STS";
      bool ok = csl::ProcessManager::instance()->registerProcess(task, workDir, &start);
      mkdir(folder.c_str(), 0700);
      {
        std::ofstream out(file);
        out << "1," << token << "," << getpid() << ",Running\n";
        ok = ok && out.good();
      }
      const char answer = ok ? 'y' : 'n';
      if (write(ready[1], &answer, 1) != 1) _exit(2);
      char order = 0;
      if (read(command[0], &order, 1) != 1) _exit(3);
      if (order == 'r') unlink(file.c_str());
      _exit(0);
    }
    close(ready[1]);
    close(command[0]);
    m_command = command[1];
    char answer = 0;
    EXPECT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    EXPECT_EQ(answer, 'y');
  }
  ~Job() { Finish(true); }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  unsigned pid() const { return static_cast<unsigned>(m_pid); }
  // Ends the job, leaving its token file or removing it; waits for it.
  void Finish(bool removeToken) {
    if (m_command < 0) return;
    const char order = removeToken ? 'r' : 'k';
    EXPECT_EQ(write(m_command, &order, 1), 1);
    close(m_command);
    m_command = -1;
    int status = 0;
    EXPECT_EQ(waitpid(m_pid, &status, 0), m_pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

 private:
  pid_t m_pid = -1;
  int m_command = -1;
};

// A data directory with its last-run file and process registry, a fixed
// clock one hour east of UTC, an empty queue.
class SchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prs_setdatadir(dir.path());
    agent_clock::SetZone(60, "CET");
    SetLocal(Local(2024, 3, 9, 12, 0));
    csl::g_LastRunQueue.clear();
  }
  void TearDown() override {
    csl::g_LastRunQueue.clear();
    prs_setdatadir("");
    agent_clock::SetZone(std::nullopt);
    agent_clock::SetNow(std::nullopt);
  }
  static void SetLocal(const isotime& t) { agent_clock::SetNow(dat_iso2micros(&t)); }
  std::string Path() const { return dir / "Schedule.Ran"; }
  std::string Work() const { return dir.path() + "/"; }
  std::string TokenFile(const std::string& task) const { return Work() + task + "/BACKUP.STS"; }
  static VScheduleItem Item(const std::string& line) {
    isotime now = Local(2024, 3, 9, 12, 0);
    return VScheduleItem(&now, line.c_str(), line.substr(0, line.find(' ')), line.substr(line.find(' ') + 1));
  }
  // Records a run the way the scheduler does: submitted, then the waiting
  // runs written.
  void Submit(const std::string& line, const std::string& task, const isotime& start, const std::string& token,
              unsigned pid, unsigned delay = 600) {
    {
      VScheduleLastRunFile file(Path());
      isotime s = start;
      csl::SubmitHistoryQueueJob(file, s, "", Work(), task, token, pid, line, 0, 0, delay);
    }
    csl::InsertLastRunQueueJob(Path());
  }
  // A copy of the entry of line (status -1 when there is none).
  VScheduleLastRunItem Entry(const std::string& line) const {
    VScheduleLastRunFile file(Path());
    VScheduleLastRunItem copy(Work());
    copy.m_status = ~0u;
    if (const VScheduleLastRunItem* entry = file.GetLastRunInfo(line)) copy = *entry;
    return copy;
  }

  TempDir dir;
};

const std::string kDaily = "30/19/*/*/* TQ backup daily";
const std::string kMorning = "0/8/*/*/* TQ backup morning";

TEST_F(SchedulerTest, SchedulerLoopOverRealJobs) {
  // 1. The schedule file's enabled cycle lines get "Never Ran" entries.
  csl::VScheduleList list;
  {
    std::ifstream in(std::string(TESTDATA_DIR) + "/lastrun/Schedule.Cfg");
    std::string line;
    isotime now = Local(2024, 3, 8, 12, 0);
    while (std::getline(in, line)) {
      const bool disabled = line.rfind(VScheduleItem::GetDisabledKeyPrefix(), 0) == 0;
      if (disabled) line = line.substr(3);
      if (line.empty() || line[0] == '#') continue;
      std::string cycle, type, command;
      unsigned count = 0;
      ASSERT_TRUE(VScheduleItem::BreakUpSchedulerLine(line.c_str(), cycle, type, count, command)) << line;
      VScheduleItem item(&now, line.c_str(), cycle, command);
      item.SetEnabled(!disabled);
      list.Add(item);
    }
  }
  ASSERT_EQ(list.GetSize(), 3u);  // the trigger line has no due time
  SetLocal(Local(2024, 3, 8, 12, 0));
  {
    VScheduleLastRunFile file(Path());
    EXPECT_EQ(file.SyncWithSchedule(list), 3);
  }
  {
    VScheduleLastRunFile file(Path());
    ASSERT_EQ(file.GetCount(), 2u);
    EXPECT_EQ(file.GetAt(0)->m_scheduleLine, kDaily);
    EXPECT_EQ(file.GetAt(0)->m_status, csl::SCHEDULE_NEVER_RAN);
    EXPECT_EQ(file.GetAt(1)->m_scheduleLine, kMorning);
  }

  // 2. The daily run of yesterday 19:30, asked today at 19:29 and at 19:31.
  Submit(kDaily, "daily", Local(2024, 3, 8, 19, 30), Token('A'), ~0u);
  VScheduleItem daily = Item(kDaily);
  isotime missed = NULL_ISOTIME;
  EXPECT_FALSE(daily.WasMissed(Local(2024, 3, 9, 19, 29), Path(), &missed));
  EXPECT_EQ(Entry(kDaily).m_status, csl::SCHEDULE_IN_PROGRESS);
  EXPECT_TRUE(daily.WasMissed(Local(2024, 3, 9, 19, 31), Path(), &missed));
  const isotime due = Local(2024, 3, 9, 19, 30);
  EXPECT_EQ(dat_compare(&missed, &due), 0);
  EXPECT_EQ(Entry(kDaily).m_status, csl::SCHEDULE_MISSED);
  missed = NULL_ISOTIME;
  EXPECT_TRUE(daily.WasMissed(Local(2024, 3, 9, 19, 29), Path(), &missed));
  EXPECT_EQ(dat_compare(&missed, &due), 0);

  // 3. A job that leaves its token and ends failed; one that removes it
  // succeeded; a running job or a question within the delay changes nothing.
  const isotime start = Local(2024, 3, 9, 19, 30);
  unsigned adhoc = 7;
  {
    Job job("daily", Work(), start, Token('B'));
    Submit(kDaily, "daily", start, Token('B'), job.pid());
    EXPECT_EQ(Entry(kDaily).m_processId, static_cast<int32_t>(job.pid()));
    EXPECT_FALSE(daily.HasFailed(Local(2024, 3, 9, 19, 35), Path(), adhoc));  // within 600 s
    EXPECT_EQ(adhoc, 0u);
    EXPECT_FALSE(daily.HasFailed(Local(2024, 3, 9, 19, 45), Path(), adhoc));  // still running
    EXPECT_EQ(Entry(kDaily).m_status, csl::SCHEDULE_IN_PROGRESS);
    job.Finish(false);
  }
  EXPECT_TRUE(daily.HasFailed(Local(2024, 3, 9, 19, 45), Path(), adhoc));
  EXPECT_EQ(Entry(kDaily).m_status, csl::SCHEDULE_FAILED);
  EXPECT_FALSE(qvccl::File::exists(TokenFile("daily")));
  EXPECT_TRUE(daily.HasFailed(Local(2024, 3, 9, 19, 46), Path(), adhoc));  // ended jobs are not taken over

  VScheduleItem morning = Item(kMorning);
  const isotime morningStart = Local(2024, 3, 10, 8, 0);
  {
    Job job("morning", Work(), morningStart, Token('C'));
    Submit(kMorning, "morning", morningStart, Token('C'), job.pid());
    job.Finish(true);
  }
  EXPECT_FALSE(morning.HasFailed(Local(2024, 3, 10, 8, 30), Path(), adhoc));
  EXPECT_EQ(Entry(kMorning).m_status, csl::SCHEDULE_SUCCEED);

  // 4. A "Failed" entry that lost its process id, while a job of its task
  // runs: taken over.
  {
    VScheduleLastRunFile file(Path());
    file.GetLastRunInfo(kDaily)->m_processId = -1;
  }
  {
    Job job("daily", Work(), Local(2024, 3, 9, 19, 33), Token('D'));
    EXPECT_FALSE(daily.HasFailed(Local(2024, 3, 9, 19, 50), Path(), adhoc));
    const VScheduleLastRunItem entry = Entry(kDaily);
    EXPECT_EQ(entry.m_status, csl::SCHEDULE_IN_PROGRESS);
    EXPECT_EQ(entry.m_processId, static_cast<int32_t>(job.pid()));
  }

  // 5. A second run while the recorded process runs waits in the queue;
  // WasMissed reads it; it is written once the process has ended.
  const isotime second = Local(2024, 3, 11, 8, 0);
  {
    Job first("morning", Work(), Local(2024, 3, 10, 8, 0), Token('E'));
    Submit(kMorning, "morning", Local(2024, 3, 10, 8, 0), Token('E'), first.pid());
    ASSERT_TRUE(csl::g_LastRunQueue.empty());
    Submit(kMorning, "morning", second, Token('F'), 4242);
    ASSERT_EQ(csl::g_LastRunQueue.size(), 1u);
    EXPECT_EQ(Entry(kMorning).m_token, Token('E'));
    EXPECT_NE(csl::CheckLastRunQueueInfo(Work(), kMorning), nullptr);
    EXPECT_FALSE(morning.WasMissed(Local(2024, 3, 12, 7, 59), Path(), &missed));
    EXPECT_TRUE(morning.WasMissed(Local(2024, 3, 12, 8, 1), Path(), &missed));
    const isotime queuedDue = Local(2024, 3, 12, 8, 0);
    EXPECT_EQ(dat_compare(&missed, &queuedDue), 0);
    EXPECT_EQ(Entry(kMorning).m_status, csl::SCHEDULE_IN_PROGRESS);
    csl::InsertLastRunQueueJob(Path());
    EXPECT_EQ(csl::g_LastRunQueue.size(), 1u);
    first.Finish(true);
  }
  csl::InsertLastRunQueueJob(Path());
  EXPECT_TRUE(csl::g_LastRunQueue.empty());
  EXPECT_EQ(Entry(kMorning).m_token, Token('F'));

  // 6. An entry without a valid start goes with its token file.
  Submit(kDaily, "daily", NULL_ISOTIME, Token('G'), 31337);
  ASSERT_EQ(mkdir((Work() + "daily").c_str(), 0700) == 0 || errno == EEXIST, true);
  WriteFile(TokenFile("daily"), "1," + Token('G') + ",31337,Running\n");
  RecordingLogger logger;
  EXPECT_FALSE(daily.WasMissed(Local(2024, 3, 12, 20, 0), Path(), &missed));
  EXPECT_EQ(logger.Count(6050), 1u);
  EXPECT_EQ(Entry(kDaily).m_status, ~0u);
  EXPECT_FALSE(qvccl::File::exists(TokenFile("daily")));
}

TEST_F(SchedulerTest, QueueOrderLimitAndDirectories) {
  const isotime start = Local(2024, 3, 9, 8, 0);
  // Straight into the file when the line has no entry.
  Submit(kMorning, "morning", start, Token('A'), 0);
  EXPECT_TRUE(csl::g_LastRunQueue.empty());
  EXPECT_EQ(Entry(kMorning).m_token, Token('A'));

  // Entries naming no process (0 here) let waiting runs through; two end
  // with the newer, a run of another directory stays queued.
  TempDir elsewhere;
  {
    VScheduleLastRunFile file(Path());
    isotime s = start;
    csl::SubmitHistoryQueueJob(file, s, "", Work(), "morning", Token('B'), 1, kMorning, 0, 0, 0);
    csl::SubmitHistoryQueueJob(file, s, "", Work(), "morning", Token('C'), 2, kMorning, 0, 0, 0);
    csl::SubmitHistoryQueueJob(file, s, "", elsewhere.path() + "/", "morning", Token('D'), 3, kMorning, 0, 0, 0);
  }
  EXPECT_EQ(csl::CheckLastRunQueueInfo(Work(), kMorning)->m_token, Token('C'));
  ASSERT_EQ(csl::g_LastRunQueue.size(), 3u);
  csl::InsertLastRunQueueJob(Path());
  ASSERT_EQ(csl::g_LastRunQueue.size(), 1u);
  EXPECT_EQ(csl::g_LastRunQueue.front()->m_token, Token('D'));
  {
    VScheduleLastRunFile file(Path());
    ASSERT_EQ(file.GetCount(), 1u);
    EXPECT_EQ(file.GetAt(0)->m_token, Token('C'));
  }

  // A file that does not load keeps the queue as it is.
  ASSERT_EQ(mkdir((dir / "damaged").c_str(), 0700), 0);
  WriteFile(dir / "damaged/Schedule.Ran", "no equals sign\n");
  RecordingLogger logger;
  csl::InsertLastRunQueueJob(dir / "damaged/Schedule.Ran");
  EXPECT_EQ(logger.Count(6051), 1u);
  EXPECT_EQ(csl::g_LastRunQueue.size(), 1u);

  // The 4097th waiting run pushes out the first.
  csl::g_LastRunQueue.clear();
  {
    VScheduleLastRunFile file(Path());
    isotime s = start;
    for (unsigned i = 0; i < csl::kLastRunQueueLimit; ++i) {
      csl::SubmitHistoryQueueJob(file, s, "", Work(), "morning", Token('E'), 100 + i, kMorning, 0, 0, 0);
    }
    ASSERT_EQ(csl::g_LastRunQueue.size(), csl::kLastRunQueueLimit);
    EXPECT_EQ(csl::g_LastRunQueue.front()->m_processId, 100);
    csl::SubmitHistoryQueueJob(file, s, "", Work(), "morning", Token('E'), 99, kMorning, 0, 0, 0);
  }
  ASSERT_EQ(csl::g_LastRunQueue.size(), csl::kLastRunQueueLimit);
  EXPECT_EQ(csl::g_LastRunQueue.front()->m_processId, 101);
  EXPECT_EQ(csl::g_LastRunQueue.back()->m_processId, 99);
}

// The test process itself is a running job: a run waits behind it.
TEST_F(SchedulerTest, WaitsBehindARunningProcess) {
  ASSERT_TRUE(csl::ProcessManager::instance()->registerProcess("morning", Work()));
  const isotime start = Local(2024, 3, 9, 8, 0);
  Submit(kMorning, "morning", start, Token('A'), static_cast<unsigned>(getpid()));
  Submit(kMorning, "morning", start, Token('B'), 5);
  csl::InsertLastRunQueueJob(Path());
  EXPECT_EQ(csl::g_LastRunQueue.size(), 1u);
  EXPECT_EQ(Entry(kMorning).m_token, Token('A'));
}

// A run that ended and left its token fails only once its own retry delay
// after the start has passed; before that the entry stays in progress.
TEST_F(SchedulerTest, EndedRunIsJudgedOnlyAfterItsRetryDelay) {
  const isotime start = Local(2024, 3, 9, 19, 30);
  struct Case {
    unsigned delay;
    int secondsAfterStart;
    bool failed;
  } cases[] = {
      {600, 300, false}, {600, 601, false}, {600, 602, true},
      {1200, 900, false}, {1200, 1260, true}, {0, 2, true},
  };
  for (const Case& c : cases) {
    {
      Job job("daily", Work(), start, Token('B'));
      Submit(kDaily, "daily", start, Token('B'), job.pid(), c.delay);
      job.Finish(false);
    }
    isotime asked = start;
    dat_addsecs(&asked, c.secondsAfterStart);
    unsigned adhoc = 9;
    EXPECT_EQ(Item(kDaily).HasFailed(asked, Path(), adhoc), c.failed) << c.delay << " " << c.secondsAfterStart;
    EXPECT_EQ(Entry(kDaily).m_status, c.failed ? csl::SCHEDULE_FAILED : csl::SCHEDULE_IN_PROGRESS)
        << c.delay << " " << c.secondsAfterStart;
  }
}

TEST_F(SchedulerTest, FailureDecisionEdges) {
  VScheduleItem morning = Item(kMorning);
  unsigned adhoc = 0;
  isotime missed = NULL_ISOTIME;
  // Nothing to judge: no file, no entry, an item without a due time.
  EXPECT_FALSE(morning.HasFailed(Local(2024, 3, 9, 9, 0), Path(), adhoc));
  EXPECT_FALSE(morning.WasMissed(Local(2024, 3, 9, 9, 0), Path(), &missed));
  EXPECT_FALSE(qvccl::File::exists(Path()));
  isotime none = NULL_ISOTIME;
  VScheduleItem invalid(&none, kMorning.c_str(), "0/8/*/*/*", "TQ backup morning");
  ASSERT_FALSE(invalid.IsValid());
  Submit(kMorning, "morning", Local(2024, 3, 9, 8, 0), Token('A'), 77, 0);
  EXPECT_FALSE(invalid.HasFailed(Local(2024, 3, 9, 9, 0), Path(), adhoc));

  // A token path that cannot be read gives no verdict.
  ASSERT_EQ(mkdir(TokenFile("morning").substr(0, TokenFile("morning").size() - 11).c_str(), 0700), 0);
  ASSERT_EQ(mkdir(TokenFile("morning").c_str(), 0700), 0);
  {
    RecordingLogger logger;
    EXPECT_FALSE(morning.HasFailed(Local(2024, 3, 9, 9, 0), Path(), adhoc));
    EXPECT_EQ(logger.Count(4743), 1u);
    EXPECT_EQ(Entry(kMorning).m_status, csl::SCHEDULE_IN_PROGRESS);
  }

  // A task name that would leave the work directory: nothing is read.
  const std::string escape = "0/9/*/*/* TQ backup escape";
  ASSERT_EQ(mkdir((dir / "x").c_str(), 0700), 0);
  WriteFile(dir / "x/BACKUP.STS", "1," + Token('B') + ",78,Running\n");
  {
    VScheduleLastRunFile file(Path());
    isotime s = Local(2024, 3, 9, 9, 0);
    file.insert(&s, "", Work() + "sub/", "../x", Token('B'), 78, escape, 0, 0, 0);
  }
  {
    RecordingLogger logger;
    EXPECT_FALSE(Item(escape).HasFailed(Local(2024, 3, 9, 10, 0), Path(), adhoc));
    EXPECT_GE(logger.Count(4742), 1u);
    EXPECT_EQ(Entry(escape).m_status, csl::SCHEDULE_IN_PROGRESS);
    EXPECT_TRUE(qvccl::File::exists(dir / "x/BACKUP.STS"));
  }

  // A finished ad hoc run goes from the file; adhoc receives its count.
  const std::string adhocLine = "5/10/9/3/6 TQ backup once";
  {
    VScheduleLastRunFile file(Path());
    isotime s = Local(2024, 3, 9, 10, 5);
    file.insert(&s, "", Work(), "once", Token('C'), 79, adhocLine, 2, 0, 0);
  }
  EXPECT_FALSE(Item(adhocLine).HasFailed(Local(2024, 3, 9, 10, 7), Path(), adhoc));
  EXPECT_EQ(adhoc, 2u);
  EXPECT_EQ(Entry(adhocLine).m_status, ~0u);

  // Ignored: status and start replaced.
  isotime ignoredAt = Local(2024, 3, 10, 8, 0);
  morning.SetIgnored(ignoredAt, Path());
  const VScheduleLastRunItem ignored = Entry(kMorning);
  EXPECT_EQ(ignored.m_status, csl::SCHEDULE_IGNORED);
  EXPECT_EQ(dat_compare(&ignored.m_startTime, &ignoredAt), 0);
}

// The item's settings slots, seen through GetCurrentSetting.
TEST_F(SchedulerTest, CurrentSetting) {
  VTaskData job(dir / "job.tqc");
  job.SetNumeric(1491, 2);
  ASSERT_GT(job.SaveToFile(), 0);
  csl::SchedulerSettings* settings = csl::SchedulerSettings::instance();
  ASSERT_TRUE(settings->SetGlobalSetting("NumberOfRetries", 3));
  {
    VScheduleLastRunFile file(Path());
    isotime s = Local(2024, 3, 9, 8, 0);
    file.insert(&s, "", Work(), "morning", "", 1, kMorning, 0, 5, 45);
  }
  const VScheduleItem morning = Item(kMorning);
  const VScheduleItem other = Item("0/7/*/*/* TQ backup other");
  struct Row {
    const char* name;
    const VScheduleItem* item;
    const char* setting;
    bool initial;
    bool fromLastRun;
    unsigned value;
  };
  const Row rows[] = {
      {"initial, from the job file", &morning, "NumberOfRetries", true, true, 2},
      {"initial, process-wide", &morning, "DelayBeforeRetry", true, true, 600},
      {"from the last-run file", &morning, "NumberOfRetries", false, true, 5},
      {"delay from the last-run file", &morning, "delaybeforeretry", false, true, 45},
      {"no entry: process-wide", &other, "NumberOfRetries", false, true, 3},
      {"last-run file not asked", &morning, "NumberOfRetries", false, false, 3},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.item->GetCurrentSetting(r.setting, dir / "job.tqc", r.initial, r.fromLastRun, Path()), r.value)
        << r.name;
  }
  EXPECT_ANY_THROW(morning.GetCurrentSetting("Colour", dir / "job.tqc", false, true, Path()));
  settings->SetGlobalSetting("NumberOfRetries", 0);

  // Both settings operations are reached through the item's slots.
  class Fixed : public VScheduleItem {
   public:
    using VScheduleItem::VScheduleItem;
    unsigned RetrieveInitialSetting(const std::string&, const std::string&) const override { return 11; }
    bool RetrieveSettingFromScheduleLastRunFile(const std::string&, const std::string&,
                                                unsigned* value) const override {
      *value = 12;
      return true;
    }
  };
  isotime now = Local(2024, 3, 9, 12, 0);
  const Fixed fixed(&now, kMorning.c_str(), "0/8/*/*/*", "TQ backup morning");
  EXPECT_EQ(fixed.GetCurrentSetting("NumberOfRetries", "", true, true, Path()), 11u);
  EXPECT_EQ(fixed.GetCurrentSetting("NumberOfRetries", "", false, true, Path()), 12u);
}

TEST(ProcessRecord, InitEmptiesARecord) {
  csl::MEM_PROCESS_INFO info{};
  info.processId = 5;
  info.flags = 1;
  info.taskName = "x";
  info.startTime = MakeIsotime(2024, 1, 1, 0, 0, 0);
  csl::MEM_PROCESS_INFO::Init(&info);
  EXPECT_EQ(info.processId, 0xFFFFFFFFu);
  EXPECT_EQ(info.parentProcessId, 0xFFFFFFFFu);
  EXPECT_EQ(info.state, 255);
  EXPECT_EQ(info.flags, 0u);
  EXPECT_FALSE(dat_isvalid(&info.startTime));
  EXPECT_TRUE(info.taskName.empty());
  EXPECT_EQ(info.kernelStartTime, 0u);
}

}  // namespace
