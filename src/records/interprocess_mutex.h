// A lock shared by every process that guards the same file: a named POSIX
// semaphore with count 1, one name per guarded file.
//
// Recovery: a process that dies while holding the lock would leave the
// semaphore at 0 for good. So a holder records its process id, start time
// and the time it took the lock in a small owner-only record beside the
// semaphore (the POSIX shared-memory object "<name>.owner"), and marks it
// released, with the time, before it posts. A waiter waits in steps of a
// tenth of a second and, after each, looks at the record under a file lock
// on it (one waiter decides at a time):
//   - the recorded holder no longer exists (no such process, a zombie, or a
//     process with another start time): the waiter takes the lock over, logs
//     60/9488 and goes on holding it;
//   - the record says released more than the bound ago (WaitTimeout, 60 s by
//     default, environment variable AGENT_LOCK_TIMEOUT in seconds), yet the
//     lock is taken, and this waiter has seen it so for the bound: whoever
//     took it died before recording itself; the waiter takes it over and
//     logs 60/9489. The process that makes the
//     semaphore records it released at once, so this covers the first taker;
//   - a live holder (stopped or not), or no record at all (a semaphore that
//     something else made and took): the waiter waits on, however long.
// Only a failed wait ends it (a signal among them): 60/9487 is logged with
// the holder and VI18NError(60, 8377, errno, "lock") is thrown.
// A semaphore that group or others may use was not made by this code (it
// creates them owner-only) and is refused by Initialize; a holder record that
// another user owns or others may write is not used, so that lock is never
// taken over.
#pragma once

#include <semaphore.h>

#include <chrono>
#include <mutex>
#include <string>

#include <boost/shared_ptr.hpp>

namespace csl {

// Lock-name extension of record files (the unsent-events file among them).
inline constexpr char kRecordFileMutexExtension[] = ".QuorvaRecordFileLock";

class InterprocessMutex {
 public:
  // Stores the name; opens nothing.
  explicit InterprocessMutex(const std::string& name);
  // Closes the semaphore; the name stays in the system.
  virtual ~InterprocessMutex();
  InterprocessMutex(const InterprocessMutex&) = delete;
  InterprocessMutex& operator=(const InterprocessMutex&) = delete;

  // Waits for the lock (see above); does nothing when not initialised.
  // Throws VI18NError(60, 8377, errno, "lock") when the wait fails.
  virtual void lock();
  // Releases the lock; does nothing when not initialised. Throws
  // VI18NError(60, 8377, errno, "unlock") when the post fails.
  virtual void unlock();
  // Opens (creating with count 1 when missing) the semaphore. False, with
  // 60/9487 logged, when it cannot be opened; the lock then does nothing.
  virtual bool Initialize();

  const std::string& GetName() const { return m_name; }
  bool IsInitialized() const { return m_semaphore != nullptr; }

  // How long a released lock may stay taken by an unrecorded taker before it
  // is taken over. SetWaitTimeout overrides the environment for the
  // process (tests); a negative value goes back to the environment.
  static std::chrono::milliseconds WaitTimeout();
  static void SetWaitTimeout(std::chrono::milliseconds bound);

  // Removes the semaphore of name and its holder record from the system
  // (tests; a stale lock is removed by an operator the same way).
  static void Remove(const std::string& name);

 private:
  enum class Verdict { kTakenOver, kWaitOn, kLiveHolder, kUnknownHolder };
  // What one wait has seen of the record so far.
  struct WaitState {
    long long holderPid = 0;                         // the last live holder seen
    long long releaseAt = -1;                        // the release record seen
    std::chrono::steady_clock::time_point sinceSeen;  // when it was first seen
  };
  Verdict JudgeWait(WaitState* wait);
  void RecordMade();
  void RecordHolder();
  void RecordRelease();
  void OpenOwnerRecord();
  int OwnerFd();

  std::string m_name;
  sem_t* m_semaphore = nullptr;
  int m_ownerFd = -1;
  int m_ownerPid = 0;  // the process that opened m_ownerFd
  // Threads of one process sharing this object take turns at the record.
  std::mutex m_recordMutex;
};

// Holds a mutex for the length of a scope.
class InterprocessMutexScopedLock {
 public:
  // Takes the lock; an exception of the wait leaves the constructor and
  // nothing is held.
  explicit InterprocessMutexScopedLock(const boost::shared_ptr<InterprocessMutex>& mutex);
  // Releases the lock when held; a failure of that release is swallowed.
  ~InterprocessMutexScopedLock();
  InterprocessMutexScopedLock(const InterprocessMutexScopedLock&) = delete;
  InterprocessMutexScopedLock& operator=(const InterprocessMutexScopedLock&) = delete;

  // Throw VI18NError(60, 8377, "", "lock" / "unlock") when already locked /
  // not locked.
  void lock();
  void unlock();
  bool locked() const { return m_locked; }

 private:
  boost::shared_ptr<InterprocessMutex> m_mutex;
  bool m_locked = false;
};

}  // namespace csl
