#include "records/save_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "messages/vi18n_error.h"
#include "records/testkit_test.h"

namespace {

using namespace recordtest;

// Enters a room that only one may be in at a time: whether it was empty.
bool AloneInside(const std::string& room) {
  const int fd = open(room.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  close(fd);
  std::this_thread::yield();
  return unlink(room.c_str()) == 0;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

size_t OpenDescriptors() { return Entries("/proc/self/fd").size(); }

using Rank = csl::SaveLockRank;

// A child process that holds the lock of path until told to go (or until a
// safety bound, so that a test that fails never hangs); ends by itself.
class ForkedHolder {
 public:
  ForkedHolder(const std::string& path, Rank rank) {
    if (pipe(up_) != 0 || pipe(down_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const csl::FileSaveLock lock(path, rank);
      if (write(up_[1], "h", 1) != 1) _exit(2);
      pollfd go{down_[0], POLLIN, 0};
      poll(&go, 1, 10 * 1000);
      _exit(0);
    }
    char held = 0;
    held_ = read(up_[0], &held, 1) == 1;
  }
  ~ForkedHolder() {
    if (write(down_[1], "g", 1) != 1) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    for (int fd : {up_[0], up_[1], down_[0], down_[1]}) close(fd);
  }
  bool Held() const { return held_; }

 private:
  int up_[2] = {-1, -1};
  int down_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

// Saves of one file, whatever the letter case of its name, never overlap,
// between threads as between processes.
TEST(FileSaveLock, ExcludesThreadsAndProcessesOverOneFile) {
  TempDir dir;
  constexpr int kWorkers = 4, kRounds = 200;
  // Worker w saves the file, named in turn in two letter cases; how often
  // it found another inside.
  const auto work = [&](int w) {
    int overlaps = 0;
    for (int round = 0; round < kRounds; ++round) {
      const csl::FileSaveLock lock(dir / ((round + w) % 2 ? "Job.tqc" : "JOB.tqc"), Rank::kJob);
      if (!AloneInside(dir / "room")) ++overlaps;
    }
    return overlaps;
  };
  struct Case {
    const char* what;
    std::function<int()> overlaps;
  };
  const Case cases[] = {
      {"threads",
       [&] {
         std::atomic<int> overlaps{0};
         std::vector<std::thread> threads;
         for (int w = 0; w < kWorkers; ++w) threads.emplace_back([&, w] { overlaps += work(w); });
         for (std::thread& thread : threads) thread.join();
         return overlaps.load();
       }},
      {"processes",
       [&] {
         int overlaps = 0;
         for (pid_t pid : ForkChildren(kWorkers, [&](int w) { return std::min(work(w), 100); })) {
           int status = -1;
           waitpid(pid, &status, 0);
           overlaps += WIFEXITED(status) ? WEXITSTATUS(status) : 1;
         }
         return overlaps;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.overlaps(), 0);
    unlink((dir / "room").c_str());
  }
}

// While a process holds one file's lock (a job's save under way, however
// long), the locks of the folder's other files are free: other jobs, the
// schedule file, the configuration. The same job in another case is not.
TEST(FileSaveLock, OtherFilesOfTheFolderDoNotWait) {
  TempDir dir;
  ForkedHolder holder(dir / "Slow.tqc", Rank::kJob);
  ASSERT_TRUE(holder.Held());
  struct Case {
    const char* path;
    Rank rank;
    bool free;
  };
  const Case cases[] = {
      {"Other.tqc", Rank::kJob, true},        {"Slow_00000001.vpb", Rank::kJob, true},
      {"Schedule.Cfg", Rank::kSchedule, true}, {"VAZurar.xml", Rank::kConfiguration, true},
      {"Slow.tqc", Rank::kJob, false},        {"SLOW.tqc", Rank::kJob, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(csl::FileSaveLock::TakeIfFree(dir / c.path, c.rank) != nullptr, c.free) << c.path;
  // A waiting take of another file ends while the holder still holds.
  { const csl::FileSaveLock other(dir / "Other.tqc", Rank::kJob); }
  EXPECT_EQ(csl::FileSaveLock::TakeIfFree(dir / "Slow.tqc", Rank::kJob), nullptr);
}

// A thread that holds a file's lock takes it again for a nested save
// (another spelling of the path included) without waiting for itself; the
// lock goes with the outermost take, not before. Locks of other files nest
// in the lock order with one descriptor per folder.
TEST(FileSaveLock, NestsInTheThreadThatHoldsIt) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  const size_t descriptors = OpenDescriptors();
  {
    const csl::FileSaveLock outer(dir / "Job.tqc", Rank::kJob);
    ASSERT_TRUE(outer.Held());
    EXPECT_EQ(csl::FileSaveLock::TakeIfFree(dir / "Job.tqc", Rank::kJob), nullptr);
    {
      const csl::FileSaveLock inner(dir / "sub/../JOB.tqc", Rank::kJob);
      EXPECT_TRUE(inner.Held());
      const csl::FileSaveLock schedule(dir / "Schedule.Cfg", Rank::kSchedule);
      const csl::FileSaveLock configuration(dir / "VAZurar.xml", Rank::kConfiguration);
      EXPECT_TRUE(schedule.Held() && configuration.Held());
      EXPECT_EQ(OpenDescriptors(), descriptors + 1);
      // Another folder has locks of its own.
      EXPECT_NE(csl::FileSaveLock::TakeIfFree(dir / "sub/Job.tqc", Rank::kJob), nullptr);
    }
    // Still held after the nested take ended: other threads wait.
    bool free = true;
    std::thread other([&] { free = csl::FileSaveLock::TakeIfFree(dir / "JOB.tqc", Rank::kJob) != nullptr; });
    other.join();
    EXPECT_FALSE(free);
  }
  EXPECT_NE(csl::FileSaveLock::TakeIfFree(dir / "Job.tqc", Rank::kJob), nullptr);
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

// A take against the lock order never waits: a thread that holds the
// schedule file's lock and asks for a job's that another process holds
// fails at once (a wait could close a circle with a holder that waits for
// the schedule file); the same take goes through when the job's is free.
// Several files of one rank are taken in the lock order whatever the order
// asked, so two threads asking in opposite orders never fail or wait round.
TEST(FileSaveLock, TakesOutOfOrderNeverWait) {
  TempDir dir;
  {
    ForkedHolder holder(dir / "Busy.tqc", Rank::kJob);
    ASSERT_TRUE(holder.Held());
    const csl::FileSaveLock schedule(dir / "Schedule.Cfg", Rank::kSchedule);
    EXPECT_THROW(csl::FileSaveLock(dir / "Busy.tqc", Rank::kJob), VI18NError);
    EXPECT_TRUE(csl::FileSaveLock(dir / "Free.tqc", Rank::kJob).Held());
  }
  std::atomic<int> failures{0};
  const auto take = [&](const char* first, const char* second) {
    for (int round = 0; round < 300; ++round) {
      try {
        const csl::FileSaveLock both(std::vector<std::string>{dir / first, dir / second}, Rank::kJob);
        if (!AloneInside(dir / "room")) ++failures;
      } catch (const VI18NError&) {
        ++failures;
      }
    }
  };
  std::thread one(take, "A.tqc", "B.tqc"), two(take, "B.tqc", "A.tqc");
  one.join();
  two.join();
  EXPECT_EQ(failures.load(), 0);
}

// A holder that is killed leaves nothing held: the next save takes the lock
// at once.
TEST(FileSaveLock, KilledHolderReleasesIt) {
  TempDir dir;
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const csl::FileSaveLock lock(dir / "Job.tqc", Rank::kJob);
    if (write(up[1], "h", 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(up[0], &held, 1), 1);
  EXPECT_EQ(csl::FileSaveLock::TakeIfFree(dir / "Job.tqc", Rank::kJob), nullptr);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_NE(csl::FileSaveLock::TakeIfFree(dir / "Job.tqc", Rank::kJob), nullptr);
  close(up[0]);
  close(up[1]);
}

// Locks of any number of distinct files leave nothing behind but the
// folder's one lock file: one descriptor while held, none after.
TEST(FileSaveLock, LeavesNothingPerFile) {
  TempDir dir;
  const size_t descriptors = OpenDescriptors();
  for (int n = 0; n < 2000; ++n) {
    const csl::FileSaveLock lock(dir / ("Job" + std::to_string(n) + ".tqc"), Rank::kJob);
    const csl::FileSaveLock nested(dir / "Schedule.Cfg", Rank::kSchedule);
    if (n == 0) {
      EXPECT_EQ(OpenDescriptors(), descriptors + 1);
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{".", "..", csl::FileSaveLock::kLockFileName}));
}

// Taking the lock of a file removes that file's temporary files that a
// save stopped before its rename left: only names of the writer's pattern,
// and only those last changed before the thread took the file's lock, so
// a temporary file of a save under way survives.
TEST(FileSaveLock, RemovesOnlyLeftoversOlderThanTheTaking) {
  TempDir dir;
  const std::string job = dir / "Job.tqc";
  struct Case {
    const char* name;
    int age;  // seconds before now; negative: after
    bool kept;
  };
  const Case cases[] = {
      {".Job.tqc.tmp4242_17", 60, false},
      {".Job.tqc.tmp4242_18", -60, true},  // younger than the taking
      {".Job.tqc.tmp4242_x", 60, true},    // not the writer's pattern
      {".Other.tqc.tmp4242_17", 60, true}, // another file's
      {".Job.tqc.tmpx.tmp4242_17", 60, true},  // "Job.tqc.tmpx"'s
  };
  const auto make = [&](const Case& c) {
    WriteFile(dir / c.name, "partial");
    const struct timespec times[2] = {{time(nullptr) - c.age, 0}, {time(nullptr) - c.age, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / c.name).c_str(), times, 0), 0);
  };
  for (const Case& c : cases) make(c);
  {
    const csl::FileSaveLock lock(job, Rank::kJob);
    for (const Case& c : cases) EXPECT_EQ(access((dir / c.name).c_str(), F_OK) == 0, c.kept) << c.name;
  }

  // A nested take counts from the outer taking: what the outer save wrote
  // since is its own.
  const csl::FileSaveLock outer(dir / "JOB.tqc", Rank::kJob);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  WriteFile(dir / ".Job.tqc.tmp4242_19", "partial");
  const struct timespec since[2] = {now, now};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / ".Job.tqc.tmp4242_19").c_str(), since, 0), 0);
  const csl::FileSaveLock inner(job, Rank::kJob);
  EXPECT_EQ(access((dir / ".Job.tqc.tmp4242_19").c_str(), F_OK), 0);
}

}  // namespace
