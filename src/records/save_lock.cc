#include "records/save_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/client/atomicfile.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

namespace csl {

const char* const FileSaveLock::kLockFileName = ".save.lock";

namespace {

constexpr int kModule = 60;
// Offsets: the rank above, a hash of the folded name below.
constexpr int kRankShift = 56;
constexpr uint64_t kNameMask = (uint64_t{1} << kRankShift) - 1;

using Key = FileSaveLock::Key;

// A lock this thread holds, and how many takes of it are open.
struct HeldLock {
  Key key;
  int depth;
  struct timespec taken;
};

// A folder's lock file as this thread has it open: one descriptor for all
// its locks there, so that they never wait for each other.
struct OpenFolder {
  dev_t device;
  ino_t inode;
  int fd;
  int locks;
};

thread_local std::vector<HeldLock> t_locks;
thread_local std::vector<OpenFolder> t_folders;

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// FNV-1a of the name with 'A'..'Z' folded, as job names compare.
uint64_t NameHash(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    hash = (hash ^ c) * 1099511628211ull;
  }
  return hash;
}

void LogFailure(const char* what, const std::string& folder, int error) {
  errno = error;
  const std::string text = GetSysError("", false);
  QVTRACE(tUTIL, "%s of the save lock of [%s] failed: %s", what, folder.c_str(), text.c_str());
  I18NMessage::Message::LogMsg(9487, msg_mod2str(kModule), I18NMessage::SEVERITY_ERROR, what, folder, text);
}

OpenFolder* OpenedByThisThread(dev_t device, ino_t inode) {
  for (OpenFolder& folder : t_folders)
    if (folder.device == device && folder.inode == inode) return &folder;
  return nullptr;
}

// The lock file of path's folder as this thread has it, opened (and made)
// when it has not; its key for path. Null with errno set when it cannot be.
OpenFolder* LockFileOf(const std::string& path, SaveLockRank rank, Key* key) {
  const std::string lockFile = FolderOf(path) + "/" + FileSaveLock::kLockFileName;
  // Non-blocking and never through a link: only a regular file is a lock.
  const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st;
  if (fd < 0) return nullptr;
  errno = 0;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    close(fd);
    errno = error != 0 ? error : EINVAL;
    return nullptr;
  }
  *key = {static_cast<int>(rank), st.st_dev, st.st_ino,
          static_cast<off_t>((static_cast<uint64_t>(rank) << kRankShift) | (NameHash(path) & kNameMask))};
  if (OpenFolder* folder = OpenedByThisThread(st.st_dev, st.st_ino)) {
    close(fd);
    return folder;
  }
  t_folders.push_back({st.st_dev, st.st_ino, fd, 0});
  return &t_folders.back();
}

// Closes a lock file that holds none of this thread's locks.
void CloseIfUnused(dev_t device, ino_t inode) {
  for (auto it = t_folders.begin(); it != t_folders.end(); ++it) {
    if (it->device != device || it->inode != inode || it->locks > 0) continue;
    close(it->fd);
    t_folders.erase(it);
    return;
  }
}

HeldLock* HeldByThisThread(const Key& key) {
  for (HeldLock& held : t_locks)
    if (held.key == key) return &held;
  return nullptr;
}

// Whether key comes after every lock this thread holds: only then may it
// wait for it.
bool InOrder(const Key& key) {
  return std::all_of(t_locks.begin(), t_locks.end(), [&](const HeldLock& held) { return held.key < key; });
}

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

int SetLock(int fd, short type, off_t offset, bool wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = offset;
  range.l_len = 1;
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
}

}  // namespace

FileSaveLock::FileSaveLock(const std::string& path, SaveLockRank rank)
    : FileSaveLock(std::vector<std::string>{path}, rank) {}

FileSaveLock::FileSaveLock(const std::vector<std::string>& paths, SaveLockRank rank) {
  // In the lock order, whatever the order given.
  std::vector<std::pair<Key, std::string>> ordered;
  for (const std::string& path : paths) {
    Key key{};
    if (paths.size() > 1) {
      if (OpenFolder* folder = LockFileOf(path, rank, &key)) CloseIfUnused(folder->device, folder->inode);
    }
    ordered.emplace_back(key, path);
  }
  std::sort(ordered.begin(), ordered.end());
  try {
    // One take of each lock; a path without a key fails in Take, logged.
    for (size_t i = 0; i < ordered.size(); ++i)
      if (i == 0 || ordered[i].first != ordered[i - 1].first || ordered[i].first == Key{})
        Take(ordered[i].second, rank, true);
  } catch (...) {
    Release();
    throw;
  }
  for (const std::string& path : paths) RemoveLeftovers(path);
}

bool FileSaveLock::Take(const std::string& path, SaveLockRank rank, bool wait) {
  Key key{};
  OpenFolder* folder = LockFileOf(path, rank, &key);
  if (folder == nullptr) {
    if (wait) LogFailure("open", FolderOf(path), errno);
    return false;
  }
  const dev_t device = folder->device;
  const ino_t inode = folder->inode;
  const auto record = [&](const struct timespec& taken) {
    m_keys.push_back(key);
    if (m_keys.size() == 1 || Earlier(taken, m_taken)) m_taken = taken;
  };
  if (HeldLock* held = HeldByThisThread(key)) {
    if (!wait) return false;
    ++held->depth;
    record(held->taken);
    return true;
  }
  // Out of order, a wait could close a circle with a thread that holds this
  // lock and waits for one of ours.
  const bool mayWait = wait && InOrder(key);
  if (SetLock(folder->fd, F_WRLCK, key.offset, mayWait) != 0) {
    const int error = errno;
    CloseIfUnused(device, inode);
    if (!wait) return false;
    const bool busy = error == EAGAIN || error == EACCES;
    LogFailure(busy ? "out-of-order wait" : "lock", FolderOf(path), busy ? EDEADLK : error);
    if (busy) throw VI18NError(kModule, 8377, EDEADLK, "lock");
    // An interrupted wait fails the save; a file system without such locks
    // is saved unlocked, as a folder without a lock file.
    if (error == EINTR) throw VI18NError(kModule, 8377, error, "lock");
    return false;
  }
  struct timespec taken;
  clock_gettime(CLOCK_REALTIME, &taken);
  t_locks.push_back({key, 1, taken});
  ++folder->locks;
  record(taken);
  return true;
}

FileSaveLock::~FileSaveLock() { Release(); }

void FileSaveLock::Release() {
  for (auto key = m_keys.rbegin(); key != m_keys.rend(); ++key) {
    HeldLock* held = HeldByThisThread(*key);
    if (held == nullptr || --held->depth > 0) continue;
    t_locks.erase(t_locks.begin() + (held - t_locks.data()));
    OpenFolder* folder = OpenedByThisThread(key->device, key->inode);
    if (folder == nullptr) continue;
    // Unlocked before the close: a child forked meanwhile shares the
    // descriptor and would keep the lock until it ends.
    SetLock(folder->fd, F_UNLCK, key->offset, false);
    --folder->locks;
    CloseIfUnused(key->device, key->inode);
  }
  m_keys.clear();
}

std::unique_ptr<FileSaveLock> FileSaveLock::TakeIfFree(const std::string& path, SaveLockRank rank) {
  std::unique_ptr<FileSaveLock> lock(new FileSaveLock);
  if (!lock->Take(path, rank, false)) lock.reset();
  return lock;
}

void FileSaveLock::RemoveLeftovers(const std::string& other) const {
  if (Held()) RemoveAtomicLeftovers(other, m_taken);
}

}  // namespace csl
