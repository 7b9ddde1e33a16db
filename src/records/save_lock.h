// The lock of the files that are saved by read-modify-write (job files and
// their parameter files, the schedule file, the agent configuration file):
// every process that reads such a file to decide what it writes holds the
// lock from that read to the rename, so two saves never overlap. Taking it
// also removes the temporary files that an interrupted save of the file
// left behind.
//
// One lock serves a whole folder: an flock(2) on the folder itself. It makes
// no file or other named object, the kernel releases it when its holder
// dies (no takeover of a dead holder's lock is needed), and a process keeps
// one descriptor of it open while it holds it and none after. Threads of one
// process exclude each other as processes do. A thread that holds a folder's
// lock may take it again (a save nested in another save of the same folder);
// the lock goes when the outermost take ends.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <memory>
#include <string>

namespace csl {

class FileSaveLock {
 public:
  // Takes the lock of path's folder, waiting as long as another process or
  // thread holds it. ignoreCase stays for the callers that ask for it:
  // names that differ only in letter case share their folder's lock anyway.
  // A folder that cannot be opened or locked is logged (60/9487) and the
  // save goes on unlocked (it fails on its own when the folder is missing);
  // a wait that fails, a signal among them, logs 60/9487 and throws
  // VI18NError(60, 8377, errno, "lock"). Released by the thread that took it.
  explicit FileSaveLock(const std::string& path, bool ignoreCase = false);
  ~FileSaveLock();
  FileSaveLock(const FileSaveLock&) = delete;
  FileSaveLock& operator=(const FileSaveLock&) = delete;

  // The lock of path's folder when nobody holds it, this thread included:
  // no save in that folder is then under way in any process. Null when it
  // is held or cannot be taken.
  static std::unique_ptr<FileSaveLock> TakeIfFree(const std::string& path);

  // Removes the leftover temporary files of another file saved under this
  // lock (path's own are removed when the lock is taken): those last changed
  // before the thread took the folder's lock. Nothing when the lock could
  // not be taken.
  void RemoveLeftovers(const std::string& other) const;

  bool Held() const { return m_held; }

 private:
  enum class Wait { kYes, kNo };
  FileSaveLock(const std::string& path, Wait wait);

  dev_t m_device = 0;
  ino_t m_inode = 0;
  bool m_held = false;
  struct timespec m_taken {};
};

}  // namespace csl
