#include "records/interprocess_mutex.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

namespace csl {
namespace {

constexpr int kModule = 60;
constexpr std::chrono::milliseconds kDefaultWait{60000};
// One step of a wait: how soon a waiter notices that the holder is gone.
constexpr std::chrono::milliseconds kWaitStep{100};
// The holder record, space-padded: "H <pid> <start time> <boot-time ns when
// taken>" or "R <boot-time ns when released>".
constexpr size_t kRecordSize = 64;

std::atomic<long long> g_waitOverride{-1};

std::string OwnerName(const std::string& name) { return name + ".owner"; }

// Where the system keeps a named semaphore.
std::string SemaphorePath(const std::string& name) {
  return "/dev/shm/sem." + (name.empty() || name[0] != '/' ? name : name.substr(1));
}

// The system maps a named semaphore once per process and unmaps it when its
// last handle closes; a process that makes a file object per write (one
// append each) would map and unmap it every time, and an unmapping flushes
// the processor's address cache. The first few names in use keep one
// handle open for the life of the process; removing a name drops its handle.
class KeptSemaphores {
 public:
  void Keep(const std::string& name, sem_t* opened) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_kept.size() >= kMost) return;
    for (const auto& kept : m_kept) {
      if (kept.first == name) return;
    }
    sem_t* again = sem_open(name.c_str(), 0);
    if (again == SEM_FAILED) return;
    // Another file under the same name (replaced meanwhile): not kept.
    if (again != opened) {
      sem_close(again);
      return;
    }
    m_kept.emplace_back(name, again);
  }
  void Drop(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
      if (it->first == name) {
        sem_close(it->second);
        m_kept.erase(it);
        return;
      }
    }
  }

 private:
  static constexpr size_t kMost = 16;
  std::mutex m_mutex;
  std::vector<std::pair<std::string, sem_t*>> m_kept;
};

// Never destroyed: handles may be used while other statics are torn down.
KeptSemaphores& Kept() {
  static KeptSemaphores* kept = new KeptSemaphores;
  return *kept;
}

int64_t BootTimeNanos() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

struct ProcessFacts {
  bool readable = false;
  char state = '?';
  unsigned long long startTime = 0;
};

// State and start time (clock ticks after boot) from /proc/<pid>/stat.
ProcessFacts ReadProcess(pid_t pid) {
  ProcessFacts facts;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks and parentheses: fields follow the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return facts;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int index = 3; fields >> field; ++index) {
    if (index == 3) facts.state = field.empty() ? '?' : field[0];
    if (index == 22) {
      facts.startTime = std::strtoull(field.c_str(), nullptr, 10);
      facts.readable = true;
      break;
    }
  }
  return facts;
}

unsigned long long OwnStartTime() {
  static std::atomic<pid_t> cachedPid{0};
  static std::atomic<unsigned long long> cachedStart{0};
  const pid_t self = getpid();
  if (cachedPid.load() != self) {
    cachedStart = ReadProcess(self).startTime;
    cachedPid = self;
  }
  return cachedStart.load();
}

// False only when the process is known to be gone: no such process, a
// zombie, or a reused id (another start time).
bool HolderAlive(pid_t pid, unsigned long long start) {
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  const ProcessFacts facts = ReadProcess(pid);
  if (!facts.readable) return true;
  if (facts.state == 'Z' || facts.state == 'X') return false;
  return start == 0 || facts.startTime == start;
}

struct HolderRecord {
  char kind = 0;  // 'H' held, 'R' released, 0 none
  long long pid = 0;
  unsigned long long start = 0;
  long long at = 0;  // boot-time ns of taking or releasing
};

HolderRecord ReadRecord(int fd) {
  HolderRecord record;
  char buffer[kRecordSize + 1] = {};
  const ssize_t n = pread(fd, buffer, kRecordSize, 0);
  if (n <= 0) return record;
  buffer[n] = 0;
  if (buffer[0] == 'H' && std::sscanf(buffer + 1, "%lld %llu %lld", &record.pid, &record.start, &record.at) == 3) {
    record.kind = 'H';
  } else if (buffer[0] == 'R' && std::sscanf(buffer + 1, "%lld", &record.at) == 1) {
    record.kind = 'R';
  }
  return record;
}

void WriteRecord(int fd, const std::string& text) {
  std::string padded = text;
  padded.resize(kRecordSize, ' ');
  padded.back() = '\n';
  if (pwrite(fd, padded.data(), padded.size(), 0) != static_cast<ssize_t>(padded.size())) {
    QVTRACE(tUTIL, "holder record not written: %s", std::strerror(errno));
  }
}

std::string HeldText() {
  return "H " + std::to_string(getpid()) + " " + std::to_string(OwnStartTime()) + " " +
         std::to_string(BootTimeNanos());
}

timespec ToTimespec(std::chrono::steady_clock::time_point at) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  return ts;
}

// flock on the record, released at the end of the scope.
class RecordLock {
 public:
  explicit RecordLock(int fd) : m_fd(fd) {
    while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~RecordLock() { flock(m_fd, LOCK_UN); }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

 private:
  int m_fd;
};

}  // namespace

InterprocessMutex::InterprocessMutex(const std::string& name) : m_name(name) {}

InterprocessMutex::~InterprocessMutex() {
  if (m_semaphore != nullptr) sem_close(m_semaphore);
  if (m_ownerFd >= 0) close(m_ownerFd);
}

std::chrono::milliseconds InterprocessMutex::WaitTimeout() {
  const long long forced = g_waitOverride.load();
  if (forced >= 0) return std::chrono::milliseconds(forced);
  static const std::chrono::milliseconds fromEnvironment = [] {
    const char* text = std::getenv("AGENT_LOCK_TIMEOUT");
    if (text == nullptr || *text == 0) return kDefaultWait;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != 0 || !(seconds > 0) || seconds > 86400.0) return kDefaultWait;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0 + 0.5));
  }();
  return fromEnvironment;
}

void InterprocessMutex::SetWaitTimeout(std::chrono::milliseconds bound) { g_waitOverride = bound.count(); }

void InterprocessMutex::Remove(const std::string& name) {
  Kept().Drop(name);
  sem_unlink(name.c_str());
  shm_unlink(OwnerName(name).c_str());
}

bool InterprocessMutex::Initialize() {
  if (m_semaphore != nullptr) {
    sem_close(m_semaphore);
    m_semaphore = nullptr;
  }
  // An existing semaphore is opened without O_CREAT: creating goes through a
  // temporary file beside it, which a kill at that moment leaves behind.
  // Made here (O_EXCL won): no one has held it yet.
  bool made = false;
  sem_t* semaphore = sem_open(m_name.c_str(), 0);
  if (semaphore == SEM_FAILED && errno == ENOENT) {
    semaphore = sem_open(m_name.c_str(), O_CREAT | O_EXCL, 0700, 1);
    made = semaphore != SEM_FAILED;
    if (!made && errno == EEXIST) semaphore = sem_open(m_name.c_str(), 0);
  }
  if (semaphore == SEM_FAILED) {
    const std::string error = GetSysError("", false);
    QVTRACE(tUTIL, "sem_open [%s] failed: %s", m_name.c_str(), error.c_str());
    I18NMessage::Message::LogMsg(9487, msg_mod2str(kModule), I18NMessage::SEVERITY_ERROR, "Initialize", m_name,
                                 error);
    return false;
  }
  // A semaphore that others may use was not made here (it is created
  // owner-only): whoever made it could break the exclusion.
  struct stat st;
  if (stat(SemaphorePath(m_name).c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    sem_close(semaphore);
    QVTRACE(tUTIL, "sem_open [%s]: others may use it (mode %o)", m_name.c_str(), st.st_mode & 0777);
    errno = EACCES;
    I18NMessage::Message::LogMsg(9487, msg_mod2str(kModule), I18NMessage::SEVERITY_ERROR, "Initialize", m_name,
                                 GetSysError("", false));
    return false;
  }
  m_semaphore = semaphore;
  Kept().Keep(m_name, semaphore);
  OpenOwnerRecord();
  if (made) RecordMade();
  return true;
}

// The record is opened per process: a child must not share the parent's
// open file, or their file locks would not exclude each other.
void InterprocessMutex::OpenOwnerRecord() {
  static_assert(sizeof(pid_t) <= sizeof(long long));
  if (m_ownerFd >= 0) close(m_ownerFd);
  m_ownerFd = shm_open(OwnerName(m_name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_ownerFd < 0) QVTRACE(tUTIL, "holder record of [%s] unavailable: %s", m_name.c_str(), std::strerror(errno));
  // A record that another user owns or may write could forge a dead holder:
  // without a trusted record the lock is never taken over.
  struct stat st;
  if (m_ownerFd >= 0 && (fstat(m_ownerFd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0)) {
    QVTRACE(tUTIL, "holder record of [%s] not trusted", m_name.c_str());
    close(m_ownerFd);
    m_ownerFd = -1;
  }
  m_ownerPid = getpid();
}

int InterprocessMutex::OwnerFd() {
  if (m_ownerPid != getpid()) OpenOwnerRecord();
  return m_ownerFd;
}

// A new lock counts as released when it was made, so that a first taker
// that dies before recording itself is recovered like any later one. A
// record already written (a taker was quicker) is left alone.
void InterprocessMutex::RecordMade() {
  std::lock_guard<std::mutex> guard(m_recordMutex);
  const int fd = OwnerFd();
  if (fd < 0) return;
  RecordLock fileLock(fd);
  if (ReadRecord(fd).kind == 0) WriteRecord(fd, "R " + std::to_string(BootTimeNanos()));
}

void InterprocessMutex::RecordHolder() {
  std::lock_guard<std::mutex> guard(m_recordMutex);
  const int fd = OwnerFd();
  if (fd < 0) return;
  RecordLock fileLock(fd);
  WriteRecord(fd, HeldText());
}

void InterprocessMutex::RecordRelease() {
  std::lock_guard<std::mutex> guard(m_recordMutex);
  const int fd = OwnerFd();
  if (fd < 0) return;
  RecordLock fileLock(fd);
  WriteRecord(fd, "R " + std::to_string(BootTimeNanos()));
}

InterprocessMutex::Verdict InterprocessMutex::JudgeWait(WaitState* wait) {
  const std::chrono::milliseconds bound = WaitTimeout();
  HolderRecord record;
  wait->holderPid = 0;
  {
    std::lock_guard<std::mutex> guard(m_recordMutex);
    const int fd = OwnerFd();
    if (fd < 0) return Verdict::kUnknownHolder;
    RecordLock fileLock(fd);
    record = ReadRecord(fd);
    if (record.kind == 0) return Verdict::kUnknownHolder;
    if (record.kind == 'H') {
      wait->releaseAt = -1;
      wait->holderPid = record.pid;
      // Alive, stopped or not: never taken from it.
      if (HolderAlive(static_cast<pid_t>(record.pid), record.start)) return Verdict::kLiveHolder;
    } else {
      // Released, yet taken: a taker records itself at once, so it is
      // judged dead only when this waiter has itself seen the release stand
      // for the bound, and the release is that old.
      const auto now = std::chrono::steady_clock::now();
      if (wait->releaseAt != record.at) {
        wait->releaseAt = record.at;
        wait->sinceSeen = now;
      }
      if (now - wait->sinceSeen < bound || std::chrono::nanoseconds(BootTimeNanos() - record.at) < bound) {
        return Verdict::kWaitOn;
      }
    }
    WriteRecord(fd, HeldText());
  }
  QVTRACE(tUTIL, "lock [%s] taken over (holder %lld)", m_name.c_str(), record.pid);
  if (record.kind == 'H') {
    I18NMessage::Message::LogMsg(9488, msg_mod2str(kModule), I18NMessage::SEVERITY_WARNING, m_name,
                                 static_cast<long>(record.pid));
  } else {
    I18NMessage::Message::LogMsg(9489, msg_mod2str(kModule), I18NMessage::SEVERITY_WARNING, m_name);
  }
  return Verdict::kTakenOver;
}

// Waits in short steps and looks at the holder after each: a dead holder is
// replaced within a step, a live one is waited for as long as it lives.
void InterprocessMutex::lock() {
  if (m_semaphore == nullptr) return;
  WaitState wait;
  for (;;) {
    const timespec until = ToTimespec(std::chrono::steady_clock::now() + kWaitStep);
    if (sem_clockwait(m_semaphore, CLOCK_MONOTONIC, &until) == 0) {
      RecordHolder();
      return;
    }
    const int error = errno;
    if (error != ETIMEDOUT) {
      const std::string text = GetSysError("", false);
      QVTRACE(tUTIL, "wait on [%s] failed: %s", m_name.c_str(), text.c_str());
      // The lock is still held by someone: say by whom, the caller gives up.
      I18NMessage::Message::LogMsg(
          9487, msg_mod2str(kModule), I18NMessage::SEVERITY_ERROR, "lock", m_name,
          wait.holderPid > 0 ? text + " (held by process " + std::to_string(wait.holderPid) + ")" : text);
      throw VI18NError(kModule, 8377, error, "lock");
    }
    if (JudgeWait(&wait) == Verdict::kTakenOver) return;
  }
}

void InterprocessMutex::unlock() {
  if (m_semaphore == nullptr) return;
  RecordRelease();
  if (sem_post(m_semaphore) != 0) {
    const int error = errno;
    QVTRACE(tUTIL, "post on [%s] failed: %s", m_name.c_str(), std::strerror(error));
    throw VI18NError(kModule, 8377, error, "unlock");
  }
}

InterprocessMutexScopedLock::InterprocessMutexScopedLock(const boost::shared_ptr<InterprocessMutex>& mutex)
    : m_mutex(mutex) {
  lock();
}

InterprocessMutexScopedLock::~InterprocessMutexScopedLock() {
  if (m_locked) {
    try {
      unlock();
    } catch (...) {
      QVTRACE(tUTIL, "release at the end of a scope failed");
    }
  }
}

void InterprocessMutexScopedLock::lock() {
  if (m_locked) throw VI18NError(kModule, 8377, "", "lock");
  if (m_mutex) m_mutex->lock();
  m_locked = true;
}

void InterprocessMutexScopedLock::unlock() {
  if (!m_locked) throw VI18NError(kModule, 8377, "", "unlock");
  if (m_mutex) m_mutex->unlock();
  m_locked = false;
}

}  // namespace csl
