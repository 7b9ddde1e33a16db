// The lock of the files that are saved by read-modify-write (job files and
// their parameter files, the schedule file, the agent configuration file):
// every process that reads such a file to decide what it writes holds the
// file's lock from that read to the rename, so two saves of one file never
// overlap. Taking it also removes the temporary files that an interrupted
// save of the file left behind. Reads take no lock: files are replaced whole
// by rename, so a reader sees one version or the other.
//
// Each file has a lock of its own, so a save waits only for saves of the
// same file, never for a long save of another (a new job that registers
// with a slow vault holds up saves of its own name alone). The locks are
// byte-range locks of the open file (F_OFD_SETLK) on one lock file per
// folder, ".save.lock", at an offset taken from the file's name with ASCII
// letters folded: names that differ in case share a lock, and two names
// whose offsets collide only wait for each other. Nothing is made per file;
// the kernel releases the locks of a holder that dies; a thread keeps one
// descriptor per folder open while it holds locks there and none after.
// Threads of one process exclude each other as processes do. A thread that
// holds a file's lock may take it again (a nested save); it goes when the
// outermost take ends.
//
// Deadlock: a thread waits only for a lock that comes after every lock it
// holds, in the order of (rank, folder, offset). Saves that nest take job,
// then schedule, then configuration; a take out of that order never waits
// (it fails when the lock is busy), so no two threads can wait for each
// other round.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

namespace csl {

// What a lock guards, in the order in which a thread takes locks that nest.
enum class SaveLockRank {
  kJob,            // a job file, its XML copy and its parameter files
  kSchedule,       // the schedule file
  kConfiguration,  // the agent configuration file and its certificate file
};

class FileSaveLock {
 public:
  // Takes the lock of path, waiting as long as another process or thread
  // holds it. A folder whose lock file cannot be opened or locked is logged
  // (60/9487) and the save goes on unlocked (it fails on its own when the
  // folder is missing); a wait that fails, a signal among them, and a take
  // out of order whose lock is busy log 60/9487 and throw
  // VI18NError(60, 8377, errno, "lock"). Released by the thread that took it.
  FileSaveLock(const std::string& path, SaveLockRank rank);
  // The locks of several files of one rank, taken in the lock order.
  FileSaveLock(const std::vector<std::string>& paths, SaveLockRank rank);
  ~FileSaveLock();
  FileSaveLock(const FileSaveLock&) = delete;
  FileSaveLock& operator=(const FileSaveLock&) = delete;

  // The lock of path when nobody holds it, this thread included: no save of
  // that file is then under way in any process. Null when it is held or
  // cannot be taken. Never waits.
  static std::unique_ptr<FileSaveLock> TakeIfFree(const std::string& path, SaveLockRank rank);

  // Removes the leftover temporary files of another file saved under this
  // lock (the locked paths' own are removed when the lock is taken): those
  // last changed before the thread took the lock. Nothing when the lock
  // could not be taken.
  void RemoveLeftovers(const std::string& other) const;

  bool Held() const { return !m_keys.empty(); }

  // The lock file of a folder.
  static const char* const kLockFileName;

  struct Key {
    int rank;
    dev_t device;
    ino_t inode;
    off_t offset;
    auto operator<=>(const Key&) const = default;
  };

 private:
  FileSaveLock() = default;
  bool Take(const std::string& path, SaveLockRank rank, bool wait);
  void Release();

  std::vector<Key> m_keys;  // taken by this object, in order
  struct timespec m_taken {};
};

}  // namespace csl
