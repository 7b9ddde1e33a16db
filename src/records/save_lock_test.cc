#include "records/save_lock.h"

#include <dirent.h>
#include <fcntl.h>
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

// Every file of a folder shares one lock, whatever the names and their
// letter case: saves of different files by other threads and processes
// never overlap.
TEST(FileSaveLock, ExcludesThreadsAndProcessesOverAFolder) {
  TempDir dir;
  constexpr int kWorkers = 4, kRounds = 200;
  // Worker w saves its own file, named in turn in two letter cases; how
  // often it found another inside.
  const auto work = [&](int w) {
    int overlaps = 0;
    for (int round = 0; round < kRounds; ++round) {
      const csl::FileSaveLock lock(dir / ((round % 2 ? "Job" : "JOB") + std::to_string(w) + ".tqc"), true);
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

// A thread that holds its folder's lock takes it again for a nested save
// (another spelling of the folder included) without waiting for itself;
// the lock goes with the outermost take, not before.
TEST(FileSaveLock, NestsInTheThreadThatHoldsIt) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  {
    const csl::FileSaveLock outer(dir / "Job.tqc");
    ASSERT_TRUE(outer.Held());
    EXPECT_EQ(csl::FileSaveLock::TakeIfFree(dir / "Other.tqc"), nullptr);
    {
      const csl::FileSaveLock inner(dir / "sub/../Schedule.Cfg");
      EXPECT_TRUE(inner.Held());
      // Another folder has a lock of its own.
      EXPECT_NE(csl::FileSaveLock::TakeIfFree(dir / "sub/x"), nullptr);
    }
    // Still held after the nested take ended: other threads wait.
    bool free = true;
    std::thread other([&] { free = csl::FileSaveLock::TakeIfFree(dir / "Other.tqc") != nullptr; });
    other.join();
    EXPECT_FALSE(free);
  }
  EXPECT_NE(csl::FileSaveLock::TakeIfFree(dir / "Job.tqc"), nullptr);
}

// A holder that is killed leaves nothing held: the next save takes the lock
// at once.
TEST(FileSaveLock, KilledHolderReleasesIt) {
  TempDir dir;
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const csl::FileSaveLock lock(dir / "Job.tqc");
    if (write(up[1], "h", 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(up[0], &held, 1), 1);
  EXPECT_EQ(csl::FileSaveLock::TakeIfFree(dir / "Job.tqc"), nullptr);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_NE(csl::FileSaveLock::TakeIfFree(dir / "Job.tqc"), nullptr);
  close(up[0]);
  close(up[1]);
}

// Locks of any number of distinct files leave no file or descriptor behind:
// one descriptor while held, none after.
TEST(FileSaveLock, LeavesNothingPerFile) {
  TempDir dir;
  const size_t descriptors = OpenDescriptors();
  for (int n = 0; n < 2000; ++n) {
    const csl::FileSaveLock lock(dir / ("Job" + std::to_string(n) + ".tqc"), true);
    const csl::FileSaveLock nested(dir / ("Job" + std::to_string(n) + "_00000001.vpb"));
    if (n == 0) {
      EXPECT_EQ(OpenDescriptors(), descriptors + 1);
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{".", ".."}));
}

// Taking the lock of a file removes that file's temporary files that a
// save stopped before its rename left: only names of the writer's pattern,
// and only those last changed before the thread took the folder's lock, so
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
    const csl::FileSaveLock lock(job);
    for (const Case& c : cases) EXPECT_EQ(access((dir / c.name).c_str(), F_OK) == 0, c.kept) << c.name;
  }

  // A nested take counts from the outer taking: what the outer save wrote
  // since is its own.
  const csl::FileSaveLock outer(dir / "Schedule.Cfg");
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  WriteFile(dir / ".Job.tqc.tmp4242_19", "partial");
  const struct timespec since[2] = {now, now};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / ".Job.tqc.tmp4242_19").c_str(), since, 0), 0);
  const csl::FileSaveLock inner(job);
  EXPECT_EQ(access((dir / ".Job.tqc.tmp4242_19").c_str(), F_OK), 0);
}

}  // namespace
