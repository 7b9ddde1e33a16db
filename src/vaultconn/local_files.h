// Local files made from what a vault sends: names checked before they
// become file names, and staging files that a download is prepared in
// beside the file it replaces.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/client/atomicfile.h"
#include "platform/client/filefaults.h"
#include "platform/client/stale_files.h"
#include "platform/client/synchset.h"
#include "platform/client/sysfile.h"

namespace zoze::localfiles {

// Suffix of the staging name beside the file a download replaces; the
// staging process's id follows it.
inline constexpr const char* kStagingSuffix = ".download";

// Whether a name from the vault may be one part of a local file name: no
// '/', '\', NUL or control character, not "." or "..".
inline bool SafeNamePart(const std::string& text) {
  if (text == "." || text == "..") return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

// Opens the job's synch set and saves it again: an empty one, with the
// job's folder, when it has none. A resynchronisation works only on a set
// that exists. False when neither works.
inline bool SaveSynchSet(const std::string& dataDir, const std::string& jobName) {
  VSynchSet set;
  return set.Open(dataDir, jobName, true) > 0 && set.Close(true) > 0;
}

inline void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Renames from over to, an atomic replacement of to; false when it fails.
inline bool RenameOver(const std::string& from, const std::string& to) { return sys_rename(from, to) == 1; }

// Renames from to to only when to does not exist: 1 when renamed, 0 when to
// exists (left as it is), else -errno.
inline int RenameNoReplace(const std::string& from, const std::string& to) {
  if (int fault = csl::FileFaults::Check(csl::FileFaults::kRename, to)) return -fault;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 1;
  if (errno == EEXIST) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -errno;
  // A file system without the flag: a hard link refuses an existing name too.
  if (link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? 0 : -errno;
  unlink(from.c_str());
  return 1;
}

// Removes from dir what downloads and saves left there when their process
// ended before they were done: staging files ("<name>.download<pid>") and
// the temporary files of whole-file writes, each only when its process is
// gone.
inline void RemoveStaleTemporaries(const std::string& dir) { csl::RemoveStaleTemporaries(dir, kStagingSuffix); }

// The staging file of a download, removed when the guard goes unless it was
// put in place.
class StagingFile {
 public:
  explicit StagingFile(std::string target)
      : target_(std::move(target)), path_(target_ + kStagingSuffix + std::to_string(getpid())) {}
  StagingFile(std::string target, std::string path) : target_(std::move(target)), path_(std::move(path)) {}
  ~StagingFile() {
    if (!placed_) RemoveQuietly(path_);
  }
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }
  // Puts the staging file in place of the target, an atomic replacement:
  // renamed over it; where the target is a symbolic link, written over the
  // file the link ends at as a save writes it (a temporary file beside that
  // file, renamed over it) with the staging file's mode, so the link stays
  // and a link to anything but a regular file is refused. 1 when placed;
  // else the save's failure (-1 the target refused or the staging file
  // unreadable, -2 a read or write, -3 the disk full, -4 the rename).
  int PutInPlace() {
    struct stat st;
    if (lstat(target_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      placed_ = RenameOver(path_, target_);
      return placed_ ? 1 : -4;
    }
    const int placed = CopyOverLink();
    if (placed == 1) {
      RemoveQuietly(path_);
      placed_ = true;
    }
    return placed;
  }
  // Renames the staging file to the target unless the target exists: 1 when
  // placed, 0 when the target exists (the staging file is removed with the
  // guard), else -errno.
  int PutInPlaceUnlessExists() {
    const int placed = RenameNoReplace(path_, target_);
    placed_ = placed == 1;
    return placed;
  }

 private:
  int CopyOverLink() const {
    const int in = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
      if (in >= 0) ::close(in);
      return -1;
    }
    csl::AtomicFileWriter file;
    int result = file.Open(target_, st.st_mode & 07777, true);
    char buffer[1 << 16];
    while (result == 1) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      result = n < 0 ? -2 : file.Write(buffer, static_cast<size_t>(n));
    }
    explicit_bzero(buffer, sizeof buffer);  // a configuration holds key material
    ::close(in);
    return result == 1 ? file.Commit() : result;
  }

  std::string target_;
  std::string path_;
  bool placed_ = false;
};

}  // namespace zoze::localfiles
