/*
 * Tests the process registry. ProcessManager writes one registration file per registering process
 * into a folder under the data directory that SetUp points at a fresh temporary directory.
 * findProcess and findLatestProcessJob read those files back as ProcessEntry objects whose state
 * comes from the live process. Forked children register themselves so the parent can watch one
 * while it runs, as a zombie and after reaping. Other tests damage files on disk, plant a
 * registration from an earlier holder of the same pid, and check the text round trip. TearDown
 * clears the data directory and the clock override so that no test affects the next.
 */
#include "platform/client/process.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "gtest/gtest.h"
#include "platform/client/sysinfo.h"
#include "platform/client/testutil_test.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;
using clienttest::WriteFile;
using csl::MEM_PROCESS_INFO;
using csl::ProcessEntry;
using csl::ProcessManager;

isotime T(const char* text) { return qvccl::to_isotime(text); }

class ProcessRegistryTest : public ::testing::Test {
 protected:
  // A fresh empty data directory per test means the registry folder does not exist yet, which
  // RegistrationRefusals relies on.
  void SetUp() override { prs_setdatadir(dir.path()); }
  void TearDown() override {
    prs_setdatadir("");
    agent_clock::SetNow(std::nullopt);
  }

  // Runs body in a child process that exits afterwards with 0 when body
  // returned true; returns the child's pid.
  static pid_t Child(const std::function<bool()>& body) {
    pid_t pid = fork();
    // _exit leaves the forked copy without running atexit handlers or flushing the parent's stdio
    // buffers a second time; the exit code carries body's result.
    if (pid == 0) _exit(body() ? 0 : 1);
    return pid;
  }
  static int Reap(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, so callers comparing with 0 fail.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static MEM_PROCESS_INFO Get(const std::unique_ptr<ProcessEntry>& entry) {
    MEM_PROCESS_INFO info{};
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(entry->get(info));
    return info;
  }
  static bool Running(const std::unique_ptr<ProcessEntry>& entry) {
    bool running = true;
    EXPECT_TRUE(entry->isRunning(running));
    return running;
  }
  // Registers a finished child process with the given start.
  static unsigned RegisterChild(const char* task, const isotime& start) {
    // The child registers itself, so the registration names the child's pid; the lambda's
    // references stay valid in the child's copy of memory.
    pid_t pid = Child([&] { return ProcessManager::instance()->registerProcess(task, "/jobs/" + std::string(task), &start); });
    // Reaping checks that registration succeeded and removes the zombie, so later lookups see an
    // ended process.
    EXPECT_EQ(Reap(pid), 0);
    return static_cast<unsigned>(pid);
  }

  TempDir dir;
  ProcessManager* registry = ProcessManager::instance();
};

TEST_F(ProcessRegistryTest, ChildIsRunningUntilItExits) {
  // ready carries the child's registration result ('1' or '0'); release holds the child until the
  // parent closes its write end.
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const isotime start = T("2024-03-05T19:30:00.000000+01:00");
  pid_t pid = Child([&] {
    // The child must close its copy of release[1], or its read would never see end of file.
    close(ready[0]);
    close(release[1]);
    char c = ProcessManager::instance()->registerProcess("nightly", "/var/jobs/nightly", &start) ? '1' : '0';
    if (write(ready[1], &c, 1) != 1) return false;
    // The parent never writes to release, so read returns 0 only once the parent closes its end.
    return read(release[0], &c, 1) == 0;  // until the parent closes its end
  });
  // With ready[1] closed here, a child that dies before writing makes the next read fail instead
  // of hang.
  close(ready[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');

  // ~0u sets every find bit, so a registration in any state is accepted.
  std::unique_ptr<ProcessEntry> entry(registry->findProcess(static_cast<unsigned>(pid), ~0u));
  ASSERT_NE(entry, nullptr);
  MEM_PROCESS_INFO info = Get(entry);
  EXPECT_EQ(info.processId, static_cast<uint32_t>(pid));
  EXPECT_EQ(info.parentProcessId, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(info.state, csl::PROCESS_STATE_RUNNING);
  // Comparing with 1u holds only while PROCESS_FLAG_RUNNING has the value 1.
  EXPECT_EQ(info.flags & csl::PROCESS_FLAG_RUNNING, 1u);
  EXPECT_EQ(dat_compare(&info.startTime, &start), 0);
  EXPECT_EQ(info.taskName, "nightly");
  EXPECT_EQ(info.workDir, "/var/jobs/nightly");
  EXPECT_TRUE(Running(entry));
  // The ENDED filter must not match a process that is still running.
  EXPECT_EQ(std::unique_ptr<ProcessEntry>(registry->findProcess(pid, csl::PROCESS_FIND_ENDED)), nullptr);
  std::unique_ptr<ProcessEntry> latest(registry->findLatestProcessJob("nightly", nullptr));
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(Get(latest).processId, static_cast<uint32_t>(pid));

  // Exited, not yet reaped: a zombie is not the job running.
  close(release[1]);
  siginfo_t si{};
  // WNOWAIT waits for the exit but leaves the child unreaped, so it stays a zombie for the checks
  // below.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &si, WEXITED | WNOWAIT), 0);
  info = Get(entry);
  EXPECT_EQ(info.state, csl::PROCESS_STATE_ZOMBIE);
  EXPECT_EQ(info.flags & csl::PROCESS_FLAG_RUNNING, 0u);
  EXPECT_FALSE(Running(entry));

  // Reaped: gone, and the registration still answers.
  EXPECT_EQ(Reap(pid), 0);
  close(ready[0]);
  // Looked up again after reaping: the registration file outlives the process and now reports it
  // as ended.
  entry.reset(registry->findProcess(static_cast<unsigned>(pid), ~0u));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Get(entry).state, csl::PROCESS_STATE_ENDED);
  EXPECT_FALSE(Running(entry));
  EXPECT_EQ(std::unique_ptr<ProcessEntry>(registry->findProcess(pid, csl::PROCESS_FIND_RUNNING)), nullptr);
  // No registration exists for a pid this far from the child's, so the lookup finds nothing.
  EXPECT_EQ(std::unique_ptr<ProcessEntry>(registry->findProcess(pid + 1000000u, ~0u)), nullptr);
}

// Three finished children register with fixed start times: two "nightly" runs a day apart and one
// "weekly". Each row asks for the latest job of a task that started at or before a bound.
TEST_F(ProcessRegistryTest, LatestJobOfATaskAtOrBeforeATime) {
  const unsigned monday = RegisterChild("nightly", T("2024-03-04T19:30:00.000000+01:00"));
  const unsigned tuesday = RegisterChild("nightly", T("2024-03-05T19:30:00.000000+01:00"));
  const unsigned other = RegisterChild("weekly", T("2024-03-05T20:00:00.000000+01:00"));
  struct Row {
    const char* task;
    const char* near;  // null: no bound
    unsigned expected;  // 0: none
  };
  // For example, 18:30:00Z is the instant 19:30:00+01:00, so it still reaches tuesday; 18:29:59Z
  // is one second earlier and falls back to monday. A bound before monday's start finds nothing.
  // "Nightly" finds nothing because task names are compared with case.
  const Row rows[] = {
      {"nightly", "2024-03-05T19:35:00.000000+01:00", tuesday},
      {"nightly", "2024-03-05T19:30:00.000000+01:00", tuesday},  // at the start counts
      {"nightly", "2024-03-05T18:30:00.000000Z", tuesday},       // the same instant in UTC
      {"nightly", "2024-03-05T18:29:59.000000Z", monday},
      {"nightly", "2024-03-05T19:00:00.000000+01:00", monday},
      {"nightly", "2024-03-04T19:00:00.000000+01:00", 0},
      {"nightly", nullptr, tuesday},
      {"weekly", nullptr, other},
      {"Nightly", nullptr, 0},
      {"nightly", "not a time", 0},
  };
  for (const Row& r : rows) {
    isotime near = r.near ? T(r.near) : isotime{};
    std::unique_ptr<ProcessEntry> entry(registry->findLatestProcessJob(r.task, r.near ? &near : nullptr));
    if (r.expected == 0) {
      // The streamed task and bound identify the failing row.
      EXPECT_EQ(entry, nullptr) << r.task << " " << (r.near ? r.near : "-");
      continue;
    }
    ASSERT_NE(entry, nullptr) << r.task << " " << (r.near ? r.near : "-");
    EXPECT_EQ(Get(entry).processId, r.expected) << r.task << " " << (r.near ? r.near : "-");
  }
}

// What the registry reads is checked whole; anything else is not trusted.
TEST_F(ProcessRegistryTest, DamagedRegistrationsAreIgnored) {
  // After one registration the folder holds a single file, so the loop below leaves name at that
  // file.
  const unsigned pid = RegisterChild("nightly", T("2024-03-05T19:30:00.000000+01:00"));
  const std::string folder = ProcessManager::Folder();
  std::string name;
  for (auto& e : std::filesystem::directory_iterator(folder)) name = e.path().filename().string();
  const std::string good = ReadFile(folder + name);
  ASSERT_NE(std::unique_ptr<ProcessEntry>(registry->findProcess(pid, ~0u)), nullptr);
  // The registry keeps its folder at owner-only permissions.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  std::string flipped = good;
  // Overwrites the byte right after "TASK=", so the stored CRC no longer matches the text.
  flipped[flipped.find("TASK=") + 5] = 'm';
  struct Row {
    const char* name;
    std::function<void(const std::string&)> damage;
  };
  // Each row damages the file in one way: a stale CRC, a missing CRC line, bytes after the CRC, no
  // content, other-writable permissions, a symbolic link to an intact copy, or a FIFO in place of
  // the file.
  const Row rows[] = {
      {"checksum", [&](const std::string& p) { WriteFile(p, flipped); }},
      {"truncated", [&](const std::string& p) { WriteFile(p, good.substr(0, good.rfind("CRC="))); }},
      {"trailing bytes", [&](const std::string& p) { WriteFile(p, good + "X=1\n"); }},
      {"empty", [&](const std::string& p) { WriteFile(p, ""); }},
      {"writable by others", [&](const std::string& p) { chmod(p.c_str(), 0666); }},
      {"a link", [&](const std::string& p) {
         WriteFile(dir / "elsewhere", good);
         std::filesystem::remove(p);
         std::filesystem::create_symlink(dir / "elsewhere", p);
       }},
      {"a fifo", [&](const std::string& p) {
         std::filesystem::remove(p);
         mkfifo(p.c_str(), 0600);
       }},
  };
  // Each row starts from the intact text at mode 0600, so only that row's damage differs from a
  // readable registration.
  for (const Row& r : rows) {
    WriteFile(folder + name, good);
    chmod((folder + name).c_str(), 0600);
    r.damage(folder + name);
    EXPECT_EQ(std::unique_ptr<ProcessEntry>(registry->findProcess(pid, ~0u)), nullptr) << r.name;
    // Both lookup paths must refuse the damaged file.
    EXPECT_EQ(std::unique_ptr<ProcessEntry>(registry->findLatestProcessJob("nightly", nullptr)), nullptr) << r.name;
    // Removing the file also clears a link or FIFO left by the row.
    std::filesystem::remove(folder + name);
  }

  // A good file under another process's name names no process.
  MEM_PROCESS_INFO info{};
  ASSERT_TRUE(csl::ParseProcessRegistration(good, &info));
  // Registration files are named "<pid>-<kernel start>.reg". For pid 500 and kernel start 9876
  // this writes "501-9876.reg", holding a registration of pid 500.
  const std::string moved = std::to_string(pid + 1) + "-" + std::to_string(info.kernelStartTime) + ".reg";
  WriteFile(folder + moved, good);
  chmod((folder + moved).c_str(), 0600);
  EXPECT_EQ(std::unique_ptr<ProcessEntry>(registry->findProcess(pid, ~0u)), nullptr);
  EXPECT_EQ(std::unique_ptr<ProcessEntry>(registry->findProcess(pid + 1, ~0u)), nullptr);
}

// A registration of this very pid from an earlier process that had it.
TEST_F(ProcessRegistryTest, ReusedPidIsNotTheJob) {
  // Registers the test process itself, with no start time given.
  ASSERT_TRUE(registry->registerProcess("current", "/jobs/current"));
  MEM_PROCESS_INFO old{};
  old.processId = static_cast<uint32_t>(getpid());
  char state = 0;
  // Reads the kernel's start time and state letter for this pid; the test process is running, so
  // the letter is 'R'.
  ASSERT_TRUE(csl::ReadKernelProcessState(old.processId, &old.kernelStartTime, &state));
  EXPECT_EQ(state, 'R');
  // One tick before the live start time makes the record look like an earlier process that held
  // the same pid.
  old.kernelStartTime -= 1;
  old.startTime = old.registeredTime = T("2024-03-05T19:30:00.000000+01:00");
  old.taskName = "earlier";
  const std::string path =
      ProcessManager::Folder() + std::to_string(old.processId) + "-" + std::to_string(old.kernelStartTime) + ".reg";
  WriteFile(path, csl::FormatProcessRegistration(old));
  // Without mode 0600 the file would be refused as damaged, as DamagedRegistrationsAreIgnored
  // shows.
  chmod(path.c_str(), 0600);

  std::unique_ptr<ProcessEntry> earlier(registry->findLatestProcessJob("earlier", nullptr));
  ASSERT_NE(earlier, nullptr);
  // Its kernel start time differs from the live process's, so it counts as ended.
  EXPECT_FALSE(Running(earlier));
  EXPECT_EQ(Get(earlier).state, csl::PROCESS_STATE_ENDED);
  // By pid, the live process's registration wins over the older one.
  std::unique_ptr<ProcessEntry> byPid(registry->findProcess(old.processId, ~0u));
  ASSERT_NE(byPid, nullptr);
  EXPECT_EQ(Get(byPid).taskName, "current");
  EXPECT_TRUE(Running(byPid));
  // Asking for ended registrations only picks the older file.
  byPid.reset(registry->findProcess(old.processId, csl::PROCESS_FIND_ENDED));
  ASSERT_NE(byPid, nullptr);
  EXPECT_EQ(Get(byPid).taskName, "earlier");

  // Registering again a week later clears out the ended one.
  agent_clock::SetNow(int64_t{1710268200} * 1000000);  // 2024-03-12T18:30:00Z
  // At this instant the ended file survives a new registration; one hour later (below) the next
  // registration removes it.
  ASSERT_TRUE(registry->registerProcess("current", "/jobs/current"));
  EXPECT_TRUE(std::filesystem::exists(path));
  agent_clock::Advance(int64_t{3600} * 1000000);
  ASSERT_TRUE(registry->registerProcess("current", "/jobs/current"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_NE(std::unique_ptr<ProcessEntry>(registry->findLatestProcessJob("current", nullptr)), nullptr);
}

// The registry refuses an empty task, a line break in the task or the work folder, and an invalid
// start time, and creates no folder for a refused registration.
TEST_F(ProcessRegistryTest, RegistrationRefusals) {
  EXPECT_FALSE(registry->registerProcess("", "/jobs"));
  EXPECT_FALSE(registry->registerProcess("night\nly", "/jobs"));
  EXPECT_FALSE(registry->registerProcess("nightly", "/jobs\r"));
  isotime invalid{};
  EXPECT_FALSE(registry->registerProcess("nightly", "/jobs", &invalid));
  EXPECT_FALSE(std::filesystem::exists(ProcessManager::Folder()));

  // A registry folder that is a link is not used; a folder of ours that
  // others could read is narrowed to the owner.
  std::filesystem::create_directory(dir / "real");
  // The registry folder is replaced by a symbolic link; the registry refuses to use it, and
  // nothing reaches the link's target.
  std::filesystem::create_directory_symlink(dir / "real", dir / "ProcessRegistry");
  EXPECT_FALSE(registry->registerProcess("nightly", "/jobs"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "real"));
  std::filesystem::remove(dir / "ProcessRegistry");
  std::filesystem::create_directory(dir / "ProcessRegistry");
  // Leaves a real folder readable by others, which the next registration narrows to 0700.
  chmod((dir / "ProcessRegistry").c_str(), 0755);
  EXPECT_TRUE(registry->registerProcess("nightly", "/jobs"));
  EXPECT_EQ(std::filesystem::status(dir / "ProcessRegistry").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// Round-trips the largest 64-bit kernel start time, a task name containing " = " and an empty work
// folder. Parsing sets no live state, so state stays UNKNOWN.
TEST(ProcessRegistrationText, RoundTripAndRefusals) {
  MEM_PROCESS_INFO info{};
  info.processId = 4242;
  info.parentProcessId = 1;
  info.kernelStartTime = 18446744073709551615ull;
  info.startTime = T("2024-03-05T19:30:00.000000+01:00");
  info.registeredTime = T("2024-03-05T18:30:01.000000Z");
  info.taskName = "nightly = backup";
  info.workDir = "";
  const std::string text = csl::FormatProcessRegistration(info);
  MEM_PROCESS_INFO back{};
  ASSERT_TRUE(csl::ParseProcessRegistration(text, &back));
  EXPECT_EQ(back.processId, 4242u);
  EXPECT_EQ(back.kernelStartTime, info.kernelStartTime);
  EXPECT_EQ(dat_compare(&back.startTime, &info.startTime), 0);
  EXPECT_EQ(back.taskName, info.taskName);
  EXPECT_EQ(back.workDir, "");
  EXPECT_EQ(back.state, csl::PROCESS_STATE_UNKNOWN);

  // Empty text, a header line alone and text without keys are all refused.
  for (const char* bad : {"", "PROCESS_REGISTRATION=1\n", "garbage"}) {
    EXPECT_FALSE(csl::ParseProcessRegistration(bad, &back)) << bad;
  }
  // FormatProcessRegistration writes values that the parser then refuses: a pid of 0, an empty
  // task name and an invalid start time.
  info.processId = 0;
  EXPECT_FALSE(csl::ParseProcessRegistration(csl::FormatProcessRegistration(info), &back));
  info.processId = 4242;
  info.taskName = "";
  EXPECT_FALSE(csl::ParseProcessRegistration(csl::FormatProcessRegistration(info), &back));
  info.taskName = "x";
  info.startTime = isotime{};
  EXPECT_FALSE(csl::ParseProcessRegistration(csl::FormatProcessRegistration(info), &back));
}

}  // namespace
