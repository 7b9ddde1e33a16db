/*
 * Gathers the client's file-system calls: deleting by name or wildcard, testing and creating
 * directories, a fault-checked fopen, preparing configuration files, string and hex helpers, and
 * whole-file readers. sys_fopen, sys_rename and OpenFileStream consult csl::FileFaults before
 * writing, so an injected fault appears as an ordinary errno failure. sys_delete picks entries
 * with MatchFrom and removes each through DeleteAt, which walks a tree through open directory
 * descriptors. The one piece of shared state is the atomic system code that sidf_set_sos writes
 * and sidf_get_sos reads.
 */
#include "platform/client/sysfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <utility>

#include "platform/client/atomicfile.h"
#include "platform/client/filefaults.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"

namespace {

constexpr int kLocalNameSpace = 4;
constexpr int kLinuxSystem = 4;

// A mismatch after a '*' sends the star back to swallow one more name byte. Example: "a*c" against
// "abbc" retries at each 'b' until 'c' lines up. Only the latest star is remembered.
bool MatchFrom(const char* p, const char* n) {
  // Iterative glob with one back-tracking point.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*n != '\0') {
    if (*p == '*') {
      starP = p++;
      starN = n;
    } else if (*p == '?' || *p == *n) {
      ++p;
      ++n;
    } else if (starP != nullptr) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // Trailing stars match nothing, so "ab*" matches "ab".
  return *p == '\0';
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  // Avoids a doubled separator: "/" and "x" give "/x".
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Deletes name in the directory open as dirFd, a directory with everything
// in it; 1 or -errno. Each level is opened relative to its parent and
// without following links, so an entry swapped for a symbolic link while the
// tree is deleted takes nothing outside the tree with it.
int DeleteAt(int dirFd, const char* name) {
  struct stat st;
  // A missing entry gives 0, not an error, so an entry removed meanwhile counts as nothing
  // deleted.
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -errno;
  // Files and symbolic links are unlinked without following, so a link to a directory removes only
  // the link.
  if (!S_ISDIR(st.st_mode)) return unlinkat(dirFd, name, 0) == 0 ? 1 : -errno;
  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    close(fd);
    return -err;
  }
  int failure = 0;
  // Every child is tried even after a failure, and only the first error is kept. The directory
  // itself is then left in place, because it cannot be empty.
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    int r = DeleteAt(dirfd(dir), e->d_name);
    if (r < 0 && failure == 0) failure = r;
  }
  closedir(dir);
  if (failure < 0) return failure;
  return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 1 : -errno;
}

int DeleteEntry(const std::string& path) { return DeleteAt(AT_FDCWD, path.c_str()); }

}  // namespace

int sidf_get_ns() { return kLocalNameSpace; }
namespace {
// -1 means no override is set.
std::atomic<int> g_systemCode{-1};  // < 0: this system's own
}  // namespace

int sidf_get_sos() {
  const int code = g_systemCode.load();
  return code < 0 ? kLinuxSystem : code;
}

// Every negative code is stored as -1, so any negative value restores this system's own code.
void sidf_set_sos(int os) { g_systemCode.store(os < 0 ? -1 : os); }

int sidf_srcos2asc(int os, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // A null buffer or a size of 0 or less returns 0 and writes nothing.
  return static_cast<int>(safe::StringCopy(buffer, os == kLinuxSystem ? "Linux" : "Unknown", static_cast<size_t>(size)));
}

bool sys_wildcard_match(const std::string& pattern, const std::string& name) {
  if (MatchFrom(pattern.c_str(), name.c_str())) return true;
  // "x.*" also matches "x" (a name without an extension).
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos) {
    // Example: "readme.*" fails on "readme" because there is no dot to match, then "readme"
    // matches it. Names that contain any dot get only the plain match.
    return MatchFrom(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  }
  return false;
}

bool sys_has_wildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

int sys_delete(const std::string& path, bool recursive) {
  // An empty path deletes nothing and returns 0.
  if (path.empty()) return 0;
  std::string::size_type slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Without a wildcard the path goes straight to DeleteEntry, so a directory is removed with its
  // contents whatever recursive says.
  if (!sys_has_wildcard(name)) {
    int r = DeleteEntry(path);
    QVTRACE(csl::tFILE, "sys_delete %s -> %d", path.c_str(), r);
    return r;
  }
  // "/x*" searches "/", and "x*" searches ".".
  std::string dirPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  DIR* dir = opendir(dirPath.c_str());
  // A missing directory means nothing matched: 0.
  if (dir == nullptr) return errno == ENOENT ? 0 : -errno;
  // Matches are collected first and deleted after closedir, so removing entries cannot disturb the
  // readdir walk.
  std::vector<std::string> matches;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (sys_wildcard_match(name, e->d_name)) matches.emplace_back(e->d_name);
  }
  closedir(dir);
  int deleted = 0;
  int failure = 0;
  for (const std::string& m : matches) {
    std::string full = JoinPath(dirPath, m);
    struct stat st;
    // An entry that has vanished since the listing is skipped. lstat does not follow links, so a
    // link to a directory counts as a file.
    if (lstat(full.c_str(), &st) != 0) continue;
    // Without recursive, a matching directory is skipped and neither counted nor reported.
    if (S_ISDIR(st.st_mode) && !recursive) continue;
    int r = DeleteEntry(full);
    if (r > 0) ++deleted;
    if (r < 0 && failure == 0) failure = r;
  }
  QVTRACE(csl::tFILE, "sys_delete %s deleted %d failure %d", path.c_str(), deleted, failure);
  // A failure outweighs the count: three deleted and one failed returns the first -errno.
  return failure < 0 ? failure : deleted;
}

int sys_isemptydir(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return -errno;
  int result = 1;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    result = 0;
    break;
  }
  closedir(dir);
  return result;
}

int sys_rename(const std::string& from, const std::string& to) {
  // The fault seam is matched against the destination only; a fault returns before anything is
  // renamed.
  if (int fault = csl::FileFaults::Check(csl::FileFaults::kRename, to)) return -fault;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 1 : -errno;
}

int dsk_credir(void*, const std::string& path, unsigned int mode, unsigned int, void*) {
  if (path.empty()) return -ENOENT;
  // mkdir applies the process umask to this mode.
  mode_t m = mode == 0 ? 0777 : static_cast<mode_t>(mode);
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st;
  if (stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
  // Each prefix ending before a separator is created in turn: "/a/b/c" tries "/a" and then "/a/b",
  // ignoring EEXIST. Starting at 1 skips the empty prefix of an absolute path.
  for (std::string::size_type pos = p.find('/', 1); pos != std::string::npos; pos = p.find('/', pos + 1)) {
    std::string parent = p.substr(0, pos);
    if (mkdir(parent.c_str(), m) != 0 && errno != EEXIST) return -errno;
  }
  // EEXIST here means another process created it after the stat, which is reported as 0 (it
  // existed).
  if (mkdir(p.c_str(), m) != 0) return errno == EEXIST ? 0 : -errno;
  return 1;
}

int CreateDir(const std::string& path) {
  int made = dsk_credir(nullptr, path, 0750, 0, nullptr);
  // Every errno failure collapses to -1.
  return made < 0 ? -1 : made;
}

bool doesFileExist(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0;
}

namespace {

// A writable stream of sys_fopen: the descriptor and the path the fault seam
// matches against.
struct FaultCheckedFile {
  int fd;
  // Used only to match FileFaults on each write.
  std::string path;
};

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
  auto* f = static_cast<FaultCheckedFile*>(cookie);
  for (;;) {
    // Retries on EINTR; 0 means end of file.
    ssize_t n = read(f->fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// stdio takes a short count as the error; errno tells which.
ssize_t CookieWrite(void* cookie, const char* buffer, size_t size) {
  auto* f = static_cast<FaultCheckedFile*>(cookie);
  size_t done = 0;
  while (done < size) {
    // The seam is checked before each write call, so a fault after a partial write reports the
    // bytes already written, with errno set to the fault.
    if (int fault = csl::FileFaults::Check(csl::FileFaults::kWrite, f->path)) {
      errno = fault;
      return static_cast<ssize_t>(done);
    }
    ssize_t n = write(f->fd, buffer + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return static_cast<ssize_t>(done);
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
  auto* f = static_cast<FaultCheckedFile*>(cookie);
  // The offset is both input and output: the new position is written back for stdio.
  off_t r = lseek(f->fd, static_cast<off_t>(*offset), whence);
  if (r < 0) return -1;
  *offset = r;
  return 0;
}

int CookieClose(void* cookie) {
  auto* f = static_cast<FaultCheckedFile*>(cookie);
  int r = close(f->fd);
  // The stream owns the cookie, which is freed here whether or not close fails.
  delete f;
  return r == 0 ? 0 : EOF;
}

}  // namespace

FILE* sys_fopen(const char* path, const char* mode, int) {
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  int flags = 0;
  // Only the first letter picks the access; 'b' and 'e' are accepted and ignored by the loop
  // below.
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  for (const char* m = mode + 1; *m != '\0'; ++m) {
    // '+' switches to read-write and keeps the other bits: "w+" becomes O_RDWR|O_CREAT|O_TRUNC.
    if (*m == '+') flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
    if (*m == 'x') flags |= O_EXCL;
  }
  bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
  if (writes) {
    // Only writing opens are checked. A refused open returns before open runs, so "w" leaves the
    // existing file untruncated.
    if (int fault = csl::FileFaults::Check(csl::FileFaults::kOpen, path)) {
      QVTRACE(csl::tFILE, "fopen %s: open refused (%d)", path, fault);
      errno = fault;
      return nullptr;
    }
  }
  int fd = open(path, flags | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  // Read-only streams use plain fdopen and pass through no fault checks.
  if (!writes) {
    FILE* f = fdopen(fd, "r");
    if (f == nullptr) {
      int err = errno;
      close(fd);
      errno = err;
    }
    return f;
  }
  auto* cookie = new FaultCheckedFile{fd, path};
  // fopencookie reads only the access letters of the mode.
  const char* cookieMode = (flags & O_RDWR) != 0 ? (mode[0] == 'a' ? "a+" : "r+") : (mode[0] == 'a' ? "a" : "w");
  FILE* f = fopencookie(cookie, cookieMode, cookie_io_functions_t{CookieRead, CookieWrite, CookieSeek, CookieClose});
  // On failure this function closes the descriptor and frees the cookie, keeping fopencookie's
  // errno.
  if (f == nullptr) {
    int err = errno;
    close(fd);
    delete cookie;
    errno = err;
  }
  return f;
}

bool CfgFilePrepare(std::string path, CFG_FILE) {
  std::string::size_type slash = path.rfind('/');
  std::string dirPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  DIR* dir = opendir(dirPath.c_str());
  // A missing directory is fine (true); any other open error gives false.
  if (dir == nullptr) return errno == ENOENT;  // nothing there yet: nothing to prepare
  closedir(dir);
  // Leftovers are removed before the file itself is checked, so they go even when the file is
  // absent.
  csl::AtomicFileWriter::RemoveLeftovers(path);
  struct stat st;
  // A file that is missing will be created, so it counts as ready.
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode)) return false;
  return access(path.c_str(), R_OK | W_OK) == 0;
}

int tq_stricmp(const char* a, const char* b) {
  // Two nulls are equal; one null sorts before any string.
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a);
    int cb = static_cast<unsigned char>(*b);
    // Only ASCII letters are folded; bytes above 127 compare as unsigned values.
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    // Stops at the first difference or a shared terminator: "abc" against "ABD" gives 'c' - 'd',
    // which is -1.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

void tq_hexify(const unsigned char* data, size_t length, char* out) {
  // High nibble first: 0xA5 becomes "a5".
  static constexpr char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < length; ++i) {
    *out++ = kDigits[data[i] >> 4];
    *out++ = kDigits[data[i] & 0x0f];
  }
  *out = '\0';
}

size_t tq_dehexify(const char* text, unsigned char* out, size_t size) {
  if (text == nullptr) return 0;
  size_t n = 0;
  for (; n < size; ++n) {
    const int high = safe::HexDigitValue(text[2 * n]);
    if (high < 0) break;
    // The low digit is read only after a valid high digit, so a terminator in the high position
    // stops the loop without reading past it.
    const int low = safe::HexDigitValue(text[2 * n + 1]);
    if (low < 0) break;
    out[n] = static_cast<unsigned char>(high << 4 | low);
  }
  return n;
}

std::string GetSysError(const std::string& text, bool withCode) {
  // errno is captured before building the string, since allocation may change it.
  int err = errno;
  std::string out = text;
  if (!out.empty()) out += ": ";
  out += std::strerror(err);
  if (withCode) out += " (" + std::to_string(err) + ")";
  return out;
}

namespace csl {

bool IsFileStreamGood(const char* where, const std::string& path, const std::ios& stream) {
  // good() is also false at end of file, which is traced as unusable too.
  if (stream.good()) return true;
  QVTRACE(tFILE, "%s: stream of %s is not usable", where ? where : "", path.c_str());
  return false;
}

bool OpenFileStream(std::fstream& stream, const std::string& path, std::ios::openmode mode) {
  // Only writing modes are fault-checked; a refused open returns false with the stream unopened
  // and nothing traced.
  if ((mode & (std::ios::out | std::ios::app | std::ios::trunc)) && FileFaults::Check(FileFaults::kOpen, path) != 0) {
    return false;
  }
  stream.open(path, mode);
  if (!stream.is_open()) QVTRACE(tFILE, "cannot open %s", path.c_str());
  return stream.is_open();
}

int WriteFileAtomically(const std::string& path, const std::string& data, unsigned int mode,
                        AtomicStep* failedStep, bool forceMode) {
  AtomicFileWriter file;
  int r = file.Open(path, mode, forceMode);
  // Each step runs only after the one before succeeds, so r carries the first failure.
  if (r > 0) r = file.Write(data);
  if (r > 0) r = file.Commit();
  // The step is filled after every attempt, success included.
  if (failedStep != nullptr) *failedStep = file.FailedStep();
  return r;
}

std::string CanonicalPath(const std::string& path) {
  if (path.empty()) return path;
  std::string p = path;
  // A relative path is made absolute from the working directory first.
  if (p[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return std::string();
    p = std::string(cwd) + "/" + p;
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // realpath succeeds only when the whole path exists; otherwise the last component is resolved by
  // name.
  if (char* resolved = realpath(p.c_str(), nullptr)) {
    std::string r = resolved;
    free(resolved);
    return r;
  }
  // The missing rest is resolved by name, below the resolved existing part.
  std::string::size_type slash = p.rfind('/');
  if (slash == std::string::npos || p == "/") return p;
  // Example, with "/tmp/new" missing: "/tmp/new/../x" recurses down to "/tmp", appends "new" to
  // give "/tmp/new", steps up on ".." to "/tmp", then appends "x" to give "/tmp/x".
  std::string parent = CanonicalPath(slash == 0 ? "/" : p.substr(0, slash));
  std::string last = p.substr(slash + 1);
  if (last.empty() || last == ".") return parent;
  if (last == "..") {
    std::string::size_type up = parent.rfind('/');
    // ".." of a top-level directory such as "/tmp" gives "/".
    return up == 0 || up == std::string::npos ? "/" : parent.substr(0, up);
  }
  return parent == "/" ? "/" + last : parent + "/" + last;
}

bool ReadWholeFile(const std::string& path, std::string* data) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Read straight into the text, sized from the file; a file that grows
  // meanwhile is read to its end all the same.
  std::string text;
  struct stat st {};
  // The extra byte lets end of file show without a resize: a 100-byte file fills a 101-byte
  // buffer, and the second read returns 0. Non-regular or empty files start from a single byte.
  size_t size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  text.resize(size + 1);
  size_t got = 0;
  for (;;) {
    // The buffer doubles whenever it is full, so a growing file or a pipe is read to its end.
    if (got == text.size()) text.resize(text.size() * 2);
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  // Drops the unused capacity.
  text.resize(got);
  *data = std::move(text);
  return true;
}

bool ReadBoundedFile(const std::string& path, std::uint64_t limit, std::string* data) {
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO; fstat then refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    // Closes the descriptor on every return.
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > limit)
    return false;
  std::string text;
  text.reserve(static_cast<size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The limit is checked again on the bytes actually read, in 64-bit arithmetic.
    if (got < 0 || text.size() + static_cast<std::uint64_t>(got) > limit) return false;
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  *data = std::move(text);
  return true;
}

bool ReadRegularFile(const std::string& path, std::string* data) {
  // With the largest limit, the size checks never refuse a file.
  return ReadBoundedFile(path, std::numeric_limits<std::uint64_t>::max(), data);
}

}  // namespace csl
