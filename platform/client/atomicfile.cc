#include "platform/client/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/client/filefaults.h"
#include "platform/client/stale_files.h"
#include "platform/trace/trace.h"

namespace csl {
namespace {
constexpr size_t kBufferSize = 1 << 16;
int ErrorResult(int err) { return err == ENOSPC || err == EDQUOT ? -3 : -2; }

// The folder of path (with its slash, empty for none) and the start of its
// temporary files' names.
std::string TempPrefix(const std::string& path, std::string* dirPath) {
  const std::string::size_type slash = path.rfind('/');
  *dirPath = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "<pid>_<number>": the rest of a temporary file's name.
bool TempSuffix(const std::string& rest) {
  const std::string::size_type bar = rest.find('_');
  return bar != std::string::npos && AllDigits(rest.substr(0, bar)) && AllDigits(rest.substr(bar + 1));
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// What a file of mode is, for a refusal's trace.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// Whether name is a temporary file of the file whose temporaries start
// with prefix (TempPrefix).
bool TemporaryOf(const std::string& name, const std::string& prefix) {
  return name.compare(0, prefix.size(), prefix) == 0 && name.rfind(".tmp") + 4 == prefix.size();
}

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Removes the regular files of folder dirPath (empty: the current one)
// whose names are a temporary file's pattern and that leftover(name, stat)
// takes; how many.
template <class Leftover>
int RemoveTemporaries(const std::string& dirPath, Leftover leftover) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(dirPath.empty() ? "." : dirPath.c_str()));
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    const std::string::size_type tmp = name.rfind(".tmp");
    if (name[0] != '.' || tmp == std::string::npos || tmp < 2 || !TempSuffix(name.substr(tmp + 4))) continue;
    struct stat st;
    if (fstatat(dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        !leftover(name, st))
      continue;
    if (unlinkat(dirfd(dir.get()), name.c_str(), 0) == 0) {
      QVTRACE(tFILE, "removed the leftover %s%s", dirPath.c_str(), name.c_str());
      ++removed;
    }
  }
  return removed;
}

// folder with its slash (empty for the current one).
std::string FolderPrefix(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

std::string AtomicTempPath(const std::string& target) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  std::string dirPath;
  const std::string prefix = TempPrefix(target, &dirPath);
  return dirPath + prefix + std::to_string(getpid()) + "_" + std::to_string(rng());
}

bool SaveTarget(const std::string& path, std::string* target, const char** refused) {
  if (refused != nullptr) *refused = nullptr;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    *target = path;
    return true;
  }
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return false;
  // A save writes files: the device, FIFO or folder a link names is left
  // as it is, where a rename over it would replace it (an agent runs as
  // root, so a link to /dev/null would cost the machine its /dev/null).
  if (stat(resolved.get(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (refused != nullptr) *refused = KindOf(st.st_mode);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  *target = resolved.get();
  return true;
}

int RemoveAtomicLeftovers(const std::string& path, const struct timespec& olderThan) {
  std::string target;
  if (!SaveTarget(path, &target)) return 0;  // no save writes through it
  std::string dirPath;
  const std::string prefix = TempPrefix(target, &dirPath);
  return RemoveTemporaries(dirPath, [&](const std::string& name, const struct stat& st) {
    return TemporaryOf(name, prefix) && Before(st.st_mtim, olderThan);
  });
}

int RemoveEndedWritersLeftovers(const std::string& folder) {
  const std::string dirPath = FolderPrefix(folder);
  const int removed = RemoveTemporaries(dirPath, [](const std::string& name, const struct stat&) {
    return WriterGone(name.substr(name.rfind(".tmp") + 4));
  });
  return removed + RemoveEndedWritersLeftoversOfLinks(dirPath);
}

int RemoveEndedWritersLeftoversOfLinks(const std::string& folder) {
  const std::string dirPath = FolderPrefix(folder);
  std::unique_ptr<DIR, DirCloser> dir(opendir(dirPath.empty() ? "." : dirPath.c_str()));
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir.get())) {
    struct stat st;
    std::string target;
    // Only links to files (SaveTarget refuses any other end): a save never
    // ends at a folder, and links to folders (job folders on other disks)
    // are not walked.
    if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode) ||
        !SaveTarget(dirPath + entry->d_name, &target))
      continue;
    std::string targetDir;
    const std::string prefix = TempPrefix(target, &targetDir);
    removed += RemoveTemporaries(targetDir, [&](const std::string& name, const struct stat&) {
      return TemporaryOf(name, prefix) && WriterGone(name.substr(prefix.size()));
    });
  }
  return removed;
}

int AtomicFileWriter::RemoveLeftovers(const std::string& path) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return RemoveAtomicLeftovers(path, now);
}

int AtomicFileWriter::Open(const std::string& path, unsigned int mode, bool forceMode) {
  Abort();
  path_ = path;
  status_ = 0;
  step_ = AtomicStep::kNone;
  finished_ = false;
  size_ = 0;
  if (const char* refused = nullptr; !SaveTarget(path, &target_, &refused)) {
    if (refused != nullptr) {
      QVTRACE(tFILE, "save %s: the link ends at %s, not at a regular file", path.c_str(), refused);
    } else {
      QVTRACE(tFILE, "save %s: no file at the end of the link: %s", path.c_str(), std::strerror(errno));
    }
    target_.clear();
    step_ = AtomicStep::kOpen;
    return status_ = -1;
  }
  struct stat st;
  mode_t m = static_cast<mode_t>(mode);
  if (!forceMode && stat(target_.c_str(), &st) == 0) m = st.st_mode & 07777;
  tmp_ = AtomicTempPath(target_);
  if (int fault = FileFaults::Check(FileFaults::kOpen, path)) {
    QVTRACE(tFILE, "save %s: open refused (%d)", path.c_str(), fault);
    tmp_.clear();
    step_ = AtomicStep::kOpen;
    return status_ = -1;
  }
  fd_ = open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m);
  if (fd_ < 0) {
    int err = errno;
    tmp_.clear();
    step_ = AtomicStep::kOpen;
    return status_ = (err == ENOSPC || err == EDQUOT ? -3 : -1);
  }
  fchmod(fd_, m);  // not narrowed by the umask
  buffer_.reserve(kBufferSize);
  return 1;
}

// The bytes may be secret (key material): they do not outlive their write.
void AtomicFileWriter::WipeBuffer() {
  explicit_bzero(buffer_.data(), buffer_.size());
  buffer_.clear();
}

int AtomicFileWriter::Fail(int err, AtomicStep step) {
  step_ = step;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) unlink(tmp_.c_str());
  tmp_.clear();
  WipeBuffer();
  QVTRACE(tFILE, "save %s failed: %s", path_.c_str(), std::strerror(err));
  return status_ = ErrorResult(err);
}

int AtomicFileWriter::WriteOut(const char* data, size_t length, size_t blocks) {
  size_t cleared = 0;
  int fault = 0;
  while (cleared < blocks && (fault = FileFaults::Check(FileFaults::kWrite, path_)) == 0) ++cleared;
  const size_t allowed = cleared == blocks ? length : cleared * kBufferSize;
  size_t done = 0;
  while (done < allowed) {
    ssize_t n = write(fd_, data + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, AtomicStep::kWrite);
    }
    done += static_cast<size_t>(n);
  }
  return fault != 0 ? Fail(fault, AtomicStep::kWrite) : 1;
}

int AtomicFileWriter::Flush() {
  if (int r = WriteOut(buffer_.data(), buffer_.size(), 1); r < 0) return r;
  WipeBuffer();
  return 1;
}

int AtomicFileWriter::Write(const void* data, size_t length) {
  if (status_ < 0) return status_;
  if (fd_ < 0 || finished_) {
    step_ = AtomicStep::kWrite;
    return status_ = -2;
  }
  const char* p = static_cast<const char*>(data);
  size_ += length;
  while (length > 0) {
    // Whole blocks go out from the caller's memory in one write, each
    // cleared by the fault seam as a buffered block would be: nothing to
    // copy, nothing left to wipe.
    if (buffer_.empty() && length >= kBufferSize) {
      const size_t whole = length - length % kBufferSize;
      if (int r = WriteOut(p, whole, whole / kBufferSize); r < 0) return r;
      p += whole;
      length -= whole;
      continue;
    }
    size_t take = std::min(length, kBufferSize - buffer_.size());
    buffer_.append(p, take);
    p += take;
    length -= take;
    if (buffer_.size() == kBufferSize) {
      if (int r = Flush(); r < 0) return r;
    }
  }
  return 1;
}

int AtomicFileWriter::Finish() {
  if (status_ < 0) return status_;
  if (finished_) return 1;
  if (fd_ < 0) {
    step_ = AtomicStep::kWrite;
    return status_ = -2;
  }
  // An empty file still counts as one write.
  if (!buffer_.empty() || size_ == 0) {
    if (int r = Flush(); r < 0) return r;
  }
  if (fsync(fd_) != 0) return Fail(errno, AtomicStep::kSync);
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return Fail(errno, AtomicStep::kSync);
  finished_ = true;
  return 1;
}

int AtomicFileWriter::Commit() {
  if (int r = Finish(); r < 0) return r;
  if (FileFaults::Check(FileFaults::kRename, path_) != 0 || std::rename(tmp_.c_str(), target_.c_str()) != 0) {
    unlink(tmp_.c_str());
    tmp_.clear();
    step_ = AtomicStep::kRename;
    return status_ = -4;
  }
  tmp_.clear();
  return 1;
}

void AtomicFileWriter::Abort() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tmp_.empty()) unlink(tmp_.c_str());
  tmp_.clear();
  WipeBuffer();
}

}  // namespace csl
