#include "records/interprocess_mutex.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "records/testkit_test.h"

namespace {

using namespace recordtest;
using std::chrono::milliseconds;

boost::shared_ptr<csl::InterprocessMutex> Open(const std::string& name) {
  boost::shared_ptr<csl::InterprocessMutex> mutex(new csl::InterprocessMutex(name));
  EXPECT_TRUE(mutex->Initialize());
  return mutex;
}

int ReadCounter(const std::string& path) {
  std::ifstream in(path);
  int value = 0;
  in >> value;
  return value;
}

// The count of the semaphore of name, looked at without waiting; -1 when
// it cannot be opened.
int SemaphoreValue(const std::string& name) {
  sem_t* raw = sem_open(name.c_str(), 0);
  if (raw == SEM_FAILED) return -1;
  int value = -1;
  sem_getvalue(raw, &value);
  sem_close(raw);
  return value;
}

// Read, pause, write in place: loses increments unless the lock excludes.
void Increment(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR);
  char text[16] = {};
  if (fd < 0 || pread(fd, text, sizeof text - 1, 0) < 0) _exit(5);
  std::this_thread::yield();
  const std::string next = std::to_string(std::atoi(text) + 1) + "\n";
  if (pwrite(fd, next.data(), next.size(), 0) != static_cast<ssize_t>(next.size())) _exit(6);
  close(fd);
}

TEST(InterprocessMutex, ExcludesAcrossForkedProcesses) {
  LockName lock(UniqueLockName("fork"));
  TempDir dir;
  const std::string counter = dir / "counter";
  WriteFile(counter, "0\n");
  // Half the children use the object they inherit, half open their own.
  auto inherited = Open(lock.name());
  constexpr int kChildren = 6, kRounds = 150;
  const auto children = ForkChildren(kChildren, [&](int c) {
    auto mutex = c % 2 == 0 ? inherited : Open(lock.name());
    for (int i = 0; i < kRounds; ++i) {
      csl::InterprocessMutexScopedLock hold(mutex);
      Increment(counter);
    }
    return 0;
  });
  WaitAll(children);
  EXPECT_EQ(ReadCounter(counter), kChildren * kRounds);
}

TEST(InterprocessMutex, TwoObjectsOfOneNameExcludeInOneProcess) {
  LockName lock(UniqueLockName("threads"));
  auto first = Open(lock.name());
  auto second = Open(lock.name());
  std::atomic<bool> taken{false};
  first->lock();
  std::thread waiter([&] {
    second->lock();
    taken = true;
    second->unlock();
  });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(taken);
  first->unlock();
  waiter.join();
  EXPECT_TRUE(taken);
  // The name outlives its users.
  first.reset();
  second.reset();
  EXPECT_EQ(SemaphoreValue(lock.name()), 1);
}

TEST(InterprocessMutex, FailedInitializeGivesALockThatDoesNothing) {
  RecordingLogger logger;
  boost::shared_ptr<csl::InterprocessMutex> mutex(new csl::InterprocessMutex("/bad/name"));
  EXPECT_FALSE(mutex->Initialize());
  EXPECT_FALSE(mutex->IsInitialized());
  ASSERT_EQ(logger.Count(9487), 1u);
  EXPECT_NE(logger.records[0].find(">Initialize<"), std::string::npos) << logger.records[0];
  EXPECT_NE(logger.records[0].find("/bad/name"), std::string::npos);
  // Twice in a row: neither waits nor fails.
  csl::InterprocessMutexScopedLock first(mutex);
  csl::InterprocessMutexScopedLock second(mutex);
}

TEST(InterprocessMutex, ASemaphoreThatOthersMayUseIsRefused) {
  LockName lock(UniqueLockName("open"));
  sem_t* raw = sem_open(lock.name().c_str(), O_CREAT, 0700, 1);
  ASSERT_NE(raw, SEM_FAILED);
  sem_close(raw);
  ASSERT_EQ(chmod(("/dev/shm/sem." + lock.name().substr(1)).c_str(), 0666), 0);
  RecordingLogger logger;
  csl::InterprocessMutex mutex(lock.name());
  EXPECT_FALSE(mutex.Initialize());
  EXPECT_EQ(logger.Count(9487), 1u);
}

TEST(InterprocessMutex, ScopedLockTakenOrReleasedTwiceThrows) {
  LockName lock(UniqueLockName("scoped"));
  auto mutex = Open(lock.name());
  csl::InterprocessMutexScopedLock hold(mutex);
  try {
    hold.lock();
    FAIL() << "second lock did not throw";
  } catch (const VI18NError& e) {
    EXPECT_EQ(e.GetNumber(), 8377);
    EXPECT_EQ(Parameters(e), (std::vector<std::string>{"", "lock"}));
  }
  EXPECT_TRUE(hold.locked());
  hold.unlock();
  try {
    hold.unlock();
    FAIL() << "second unlock did not throw";
  } catch (const VI18NError& e) {
    EXPECT_EQ(e.GetNumber(), 8377);
    EXPECT_EQ(Parameters(e), (std::vector<std::string>{"", "unlock"}));
  }
  // Unlock then lock again on the same scoped lock is allowed; the
  // destructor releases it.
  hold.lock();
}

// A child that takes the lock, tells the parent and waits to be killed.
pid_t HolderChild(const std::string& name) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    auto mutex = Open(name);
    mutex->lock();
    char c = 'x';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  if (read(ready[0], &c, 1) != 1) c = 0;
  close(ready[0]);
  return c == 'x' ? pid : -1;
}

void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// Rewrites the holder record with the same process id and another start
// time: the id now names another process than the one that took the lock.
bool AgeHolderRecord(const std::string& name) {
  const int fd = shm_open((name + ".owner").c_str(), O_RDWR, 0);
  if (fd < 0) return false;
  char text[65] = {};
  long long pid = 0, at = 0;
  unsigned long long start = 0;
  bool done = pread(fd, text, 64, 0) == 64 && std::sscanf(text, "H %lld %llu %lld", &pid, &start, &at) == 3;
  if (done) {
    std::string record = "H " + std::to_string(pid) + " " + std::to_string(start + 1) + " " + std::to_string(at);
    record.resize(64, ' ');
    record.back() = '\n';
    done = pwrite(fd, record.data(), record.size(), 0) == 64;
  }
  close(fd);
  return done;
}

// Reaps a child at the end of a scope, killing it first when still running.
struct Reaped {
  pid_t pid = -1;
  ~Reaped() {
    if (pid > 0) Kill(pid);
  }
};

TEST(InterprocessMutex, LockOfAHolderThatIsGoneIsTakenOverByOneWaiterWithoutWaitingForTheBound) {
  // Each row leaves the lock taken by a holder that is gone; a child it
  // leaves unreaped goes into reaped.
  struct Case {
    const char* name;
    void (*leave)(const std::string& lock, Reaped* reaped);
  };
  const Case cases[] = {
      {"killed and reaped",
       [](const std::string& lock, Reaped*) {
         const pid_t holder = HolderChild(lock);
         ASSERT_GT(holder, 0);
         Kill(holder);
       }},
      // Dead but not yet waited for: the process id still answers.
      {"zombie",
       [](const std::string& lock, Reaped* reaped) {
         reaped->pid = HolderChild(lock);
         ASSERT_GT(reaped->pid, 0);
         ASSERT_EQ(kill(reaped->pid, SIGKILL), 0);
         siginfo_t info = {};
         ASSERT_EQ(waitid(P_PID, reaped->pid, &info, WEXITED | WNOWAIT), 0);
       }},
      // The recorded id belongs to a live process (this one) that started at
      // another time than the holder.
      {"id reused",
       [](const std::string& lock, Reaped*) {
         auto holder = Open(lock);
         holder->lock();
         ASSERT_TRUE(AgeHolderRecord(lock));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LockName lock(UniqueLockName("gone"));
    // A bound of an hour: waiters that waited for it would be ended by their
    // alarm (a guard against a hang, far above the expected tenth of a second).
    ShortWait bound(std::chrono::hours(1));
    TempDir dir;
    const std::string counter = dir / "counter";
    WriteFile(counter, "0\n");
    Reaped reaped;
    c.leave(lock.name(), &reaped);
    if (HasFatalFailure()) return;
    // Three waiters at once: one takes over, the others follow it in turn.
    int logged[2];
    ASSERT_EQ(pipe(logged), 0);
    const auto children = ForkChildren(3, [&](int) {
      close(logged[0]);
      alarm(30);
      RecordingLogger logger;
      auto mutex = Open(lock.name());
      try {
        csl::InterprocessMutexScopedLock hold(mutex);
        Increment(counter);
      } catch (...) {
        return 3;
      }
      const char n = static_cast<char>('0' + logger.Count(9488));
      return write(logged[1], &n, 1) == 1 ? 0 : 4;
    });
    close(logged[1]);
    WaitAll(children);
    std::string counts;
    char n;
    while (read(logged[0], &n, 1) == 1) counts += n;
    close(logged[0]);
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, "001");
    EXPECT_EQ(ReadCounter(counter), 3);
    // The semaphore is back at 1 (looked at, not waited on: a lock never
    // taken over would be waited on for good).
    EXPECT_EQ(SemaphoreValue(lock.name()), 1);
  }
}

// Takes the lock on another thread; taken() tells whether it has it yet.
class Waiter {
 public:
  explicit Waiter(boost::shared_ptr<csl::InterprocessMutex> mutex) : m_mutex(std::move(mutex)) {
    m_thread = std::thread([this] {
      try {
        m_mutex->lock();
        m_taken = true;
      } catch (const VI18NError& e) {
        m_error = e.GetNumber();
        m_parameters = Parameters(e);
      }
      m_done = true;
    });
  }
  ~Waiter() { Join(); }
  bool taken() const { return m_taken; }
  bool done() const { return m_done; }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }
  pthread_t handle() { return m_thread.native_handle(); }
  int error() const { return m_error; }
  const std::vector<std::string>& parameters() const { return m_parameters; }

 private:
  boost::shared_ptr<csl::InterprocessMutex> m_mutex;
  std::atomic<bool> m_taken{false}, m_done{false};
  int m_error = 0;
  std::vector<std::string> m_parameters;
  std::thread m_thread;
};

// Posts a semaphore behind the lock's back: the way out of a wait on a
// holder that is never taken over.
void RawPost(const std::string& name) {
  sem_t* raw = sem_open(name.c_str(), 0);
  ASSERT_NE(raw, SEM_FAILED);
  sem_post(raw);
  sem_close(raw);
}

TEST(InterprocessMutex, AHolderRecordThatOthersMayWriteIsNotTrusted) {
  LockName lock(UniqueLockName("forged"));
  ShortWait bound(milliseconds(100));
  const int fd = shm_open((lock.name() + ".owner").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchmod(fd, 0666), 0);
  close(fd);
  const pid_t holder = HolderChild(lock.name());
  ASSERT_GT(holder, 0);
  Kill(holder);
  auto mutex = Open(lock.name());
  Waiter waiter(mutex);
  // Several steps and bounds: never taken over, still waiting.
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_FALSE(waiter.taken());
  EXPECT_FALSE(waiter.done());
  RawPost(lock.name());
  waiter.Join();
  EXPECT_TRUE(waiter.taken());
  mutex->unlock();
}

// A live holder that keeps the lock far past the bound, running or stopped,
// is waited for; once it is killed the waiter takes over.
TEST(InterprocessMutex, ALiveOrStoppedHolderIsWaitedForPastTheBoundAndTakenOverOnceKilled) {
  LockName lock(UniqueLockName("live"));
  ShortWait bound(milliseconds(100));
  RecordingLogger logger;
  const pid_t holder = HolderChild(lock.name());
  ASSERT_GT(holder, 0);
  auto mutex = Open(lock.name());
  Waiter waiter(mutex);
  std::this_thread::sleep_for(milliseconds(400));
  EXPECT_FALSE(waiter.done());
  ASSERT_EQ(kill(holder, SIGSTOP), 0);
  std::this_thread::sleep_for(milliseconds(400));
  EXPECT_FALSE(waiter.done());
  EXPECT_EQ(logger.Count(9488), 0u);
  Kill(holder);
  waiter.Join();
  EXPECT_TRUE(waiter.taken());
  EXPECT_EQ(logger.Count(9488), 1u);
  mutex->unlock();
  // Back at 1: another object takes it at once.
  auto other = Open(lock.name());
  other->lock();
  other->unlock();
}

void NoOp(int) {}

// A signal that breaks off the wait for good (a handler without restart)
// fails it with the error number, and the log names the live holder.
TEST(InterprocessMutex, AnInterruptedWaitFailsNamingTheHolder) {
  LockName lock(UniqueLockName("interrupted"));
  RecordingLogger logger;
  const pid_t holder = HolderChild(lock.name());
  ASSERT_GT(holder, 0);
  struct sigaction action = {}, previous = {};
  action.sa_handler = NoOp;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  auto mutex = Open(lock.name());
  {
    Waiter waiter(mutex);
    // The wait may be between two steps when a signal comes: send until it ends.
    while (!waiter.done()) {
      std::this_thread::sleep_for(milliseconds(150));
      if (!waiter.done()) pthread_kill(waiter.handle(), SIGUSR1);
    }
    waiter.Join();
    EXPECT_FALSE(waiter.taken());
    EXPECT_EQ(waiter.error(), 8377);
    EXPECT_EQ(waiter.parameters(), (std::vector<std::string>{std::to_string(EINTR), "lock"}));
  }
  sigaction(SIGUSR1, &previous, nullptr);
  ASSERT_EQ(logger.Count(9487), 1u);
  EXPECT_NE(logger.records[0].find("process " + std::to_string(holder)), std::string::npos) << logger.records[0];
  Kill(holder);
}

TEST(InterprocessMutex, TakerThatDiedBeforeRecordingItselfIsDetectedFromTheRelease) {
  LockName lock(UniqueLockName("unrecorded"));
  ShortWait bound(milliseconds(150));
  RecordingLogger logger;
  auto mutex = Open(lock.name());
  mutex->lock();
  mutex->unlock();  // records the release
  // A process takes the semaphore behind the record's back and dies.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sem_t* raw = sem_open(lock.name().c_str(), 0);
    _exit(raw != SEM_FAILED && sem_wait(raw) == 0 ? 0 : 1);
  }
  WaitAll({pid});
  mutex->lock();
  EXPECT_EQ(logger.Count(9489), 1u);
  mutex->unlock();
}

TEST(InterprocessMutex, FirstTakerThatDiedBeforeRecordingItselfIsDetectedFromTheMaking) {
  LockName lock(UniqueLockName("firsttaker"));
  ShortWait bound(milliseconds(150));
  RecordingLogger logger;
  auto mutex = Open(lock.name());  // makes the lock; never taken yet
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sem_t* raw = sem_open(lock.name().c_str(), 0);
    _exit(raw != SEM_FAILED && sem_wait(raw) == 0 ? 0 : 1);
  }
  WaitAll({pid});
  mutex->lock();
  EXPECT_EQ(logger.Count(9489), 1u);
  mutex->unlock();
  // The lock works on as usual.
  auto other = Open(lock.name());
  other->lock();
  other->unlock();
  EXPECT_EQ(logger.Count(9489), 1u);
}

TEST(InterprocessMutex, UnknownHolderIsWaitedForNotTakenOver) {
  LockName lock(UniqueLockName("unknown"));
  ShortWait bound(milliseconds(100));
  // Never recorded: the semaphore taken without the record.
  sem_t* raw = sem_open(lock.name().c_str(), O_CREAT, 0700, 1);
  ASSERT_NE(raw, SEM_FAILED);
  ASSERT_EQ(sem_wait(raw), 0);
  auto mutex = Open(lock.name());
  {
    Waiter waiter(mutex);
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_FALSE(waiter.done());
    sem_post(raw);
    waiter.Join();
    EXPECT_TRUE(waiter.taken());
  }
  sem_close(raw);
  mutex->unlock();
  mutex->lock();
  mutex->unlock();
}

// Opening an existing lock writes no file: the way of creating one (a
// temporary file beside it, filled and then linked) would leave that file
// behind when a kill came in between. A process that may not write any byte
// to a file still opens the lock that another has made.
TEST(InterprocessMutex, OpeningAnExistingLockWritesNoFile) {
  LockName lock(UniqueLockName("existing"));
  auto maker = Open(lock.name());
  const auto children = ForkChildren(1, [&](int) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit none = {0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) return 2;
    csl::InterprocessMutex mutex(lock.name());
    return mutex.Initialize() ? 0 : 1;
  });
  WaitAll(children);
}

}  // namespace
