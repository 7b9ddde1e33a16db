// The lock of one file that is saved by read-modify-write (a job file, the
// schedule file, the agent configuration file): every process that reads
// the file to decide what it writes holds it from that read to the rename,
// so two saves never overlap. Taking it also removes the temporary files
// that an interrupted save of the file left behind.
#pragma once

#include <time.h>

#include <string>

#include <boost/shared_ptr.hpp>

#include "records/interprocess_mutex.h"

namespace csl {

class FileSaveLock {
 public:
  // Takes the lock of path; with ignoreCase, paths that differ only in
  // letter case share one lock. A lock that cannot be opened is logged by
  // the mutex and the save goes on unlocked; a wait that fails throws as
  // InterprocessMutex::lock does.
  explicit FileSaveLock(const std::string& path, bool ignoreCase = false);
  ~FileSaveLock() = default;
  FileSaveLock(const FileSaveLock&) = delete;
  FileSaveLock& operator=(const FileSaveLock&) = delete;

  // Removes the leftover temporary files of another file saved under this
  // lock (path's own are removed when the lock is taken).
  void RemoveLeftovers(const std::string& other) const;

  // The name of path's lock in the system.
  static std::string LockName(const std::string& path, bool ignoreCase = false);

 private:
  boost::shared_ptr<InterprocessMutex> m_mutex;
  InterprocessMutexScopedLock m_hold;
  struct timespec m_taken {};
};

}  // namespace csl
