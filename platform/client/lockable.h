// Process-local locks of the client library: OS::LockableImpl over a
// critical section (a recursive mutex). lock() answers whether the lock was
// taken; lock(ms) gives up after that many milliseconds; unlock() releases
// one level.
//
// Test seam: OS::testing::FailLocks(n) makes the next n calls of lock()
// (either form) answer false without taking the lock.
#pragma once

#include <chrono>
#include <mutex>

namespace OS {

namespace testing {
void FailLocks(int count);
// True when a failure is armed (and uses one up).
bool TakeLockFailure();
}  // namespace testing

namespace Traits {
struct CriticalSection {
  using Mutex = std::recursive_timed_mutex;
};
}  // namespace Traits

template <class Traits>
class LockableImpl {
 public:
  LockableImpl() = default;
  virtual ~LockableImpl() = default;
  LockableImpl(const LockableImpl&) = delete;
  LockableImpl& operator=(const LockableImpl&) = delete;

  virtual bool lock() {
    if (testing::TakeLockFailure()) return false;
    m_mutex.lock();
    return true;
  }
  virtual bool lock(unsigned milliseconds) {
    if (testing::TakeLockFailure()) return false;
    return m_mutex.try_lock_for(std::chrono::milliseconds(milliseconds));
  }
  virtual void unlock() { m_mutex.unlock(); }

 private:
  typename Traits::Mutex m_mutex;
};

// Holds a lock for a scope when it could be taken.
template <class Lockable>
class ScopedLock {
 public:
  explicit ScopedLock(Lockable& l) : m_lockable(l), m_locked(l.lock()) {}
  ~ScopedLock() {
    if (m_locked) m_lockable.unlock();
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  bool locked() const { return m_locked; }

 private:
  Lockable& m_lockable;
  bool m_locked;
};

}  // namespace OS
