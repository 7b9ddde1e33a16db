// Test helpers around save locks: a short wait bound, so that the lock of a
// killed writer is taken over at once, and the removal of a test's locks.
#pragma once

#include <chrono>
#include <string>

#include "records/interprocess_mutex.h"
#include "records/save_lock.h"

namespace recordtest {

class ShortSaveLockWait {
 public:
  ShortSaveLockWait() { csl::InterprocessMutex::SetWaitTimeout(std::chrono::milliseconds(100)); }
  ~ShortSaveLockWait() { csl::InterprocessMutex::SetWaitTimeout(std::chrono::milliseconds(-1)); }
  ShortSaveLockWait(const ShortSaveLockWait&) = delete;
  ShortSaveLockWait& operator=(const ShortSaveLockWait&) = delete;
};

// Removes the save locks of path (both forms) from the system.
inline void RemoveSaveLocks(const std::string& path) {
  for (bool ignoreCase : {false, true}) csl::InterprocessMutex::Remove(csl::FileSaveLock::LockName(path, ignoreCase));
}

}  // namespace recordtest
