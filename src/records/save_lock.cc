#include "records/save_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/client/atomicfile.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

namespace csl {
namespace {

constexpr int kModule = 60;

// A folder whose lock this thread holds, and how many takes are open.
struct HeldFolder {
  dev_t device;
  ino_t inode;
  int fd;
  int depth;
  struct timespec taken;
};

// The folders held by this thread: the lock is per open descriptor, so a
// second take of the thread on a descriptor of its own would wait for itself.
thread_local std::vector<HeldFolder> t_held;

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void LogFailure(const char* what, const std::string& folder, int error) {
  errno = error;
  const std::string text = GetSysError("", false);
  QVTRACE(tUTIL, "%s of the save lock of [%s] failed: %s", what, folder.c_str(), text.c_str());
  I18NMessage::Message::LogMsg(9487, msg_mod2str(kModule), I18NMessage::SEVERITY_ERROR, what, folder, text);
}

}  // namespace

FileSaveLock::FileSaveLock(const std::string& path, bool /*ignoreCase*/) : FileSaveLock(path, Wait::kYes) {
  if (m_held) RemoveLeftovers(path);
}

FileSaveLock::FileSaveLock(const std::string& path, Wait waiting) {
  const bool wait = waiting == Wait::kYes;
  const std::string folder = FolderOf(path);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    if (wait) LogFailure("open", folder, error);
    return;
  }
  m_device = st.st_dev;
  m_inode = st.st_ino;
  for (HeldFolder& held : t_held) {
    if (held.device != m_device || held.inode != m_inode) continue;
    close(fd);
    if (!wait) return;
    ++held.depth;
    m_taken = held.taken;
    m_held = true;
    return;
  }
  if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    const int error = errno;
    close(fd);
    if (!wait) return;
    LogFailure("lock", folder, error);
    // An interrupted wait fails the save; a folder whose file system has no
    // such lock is saved unlocked, as a lock that cannot be opened.
    if (error == EINTR) throw VI18NError(kModule, 8377, error, "lock");
    return;
  }
  clock_gettime(CLOCK_REALTIME, &m_taken);
  t_held.push_back({m_device, m_inode, fd, 1, m_taken});
  m_held = true;
}

FileSaveLock::~FileSaveLock() {
  if (!m_held) return;
  for (auto it = t_held.begin(); it != t_held.end(); ++it) {
    if (it->device != m_device || it->inode != m_inode) continue;
    if (--it->depth > 0) return;
    // Unlocked before the close: a child forked meanwhile shares the
    // descriptor and would keep the lock until it ends.
    flock(it->fd, LOCK_UN);
    close(it->fd);
    t_held.erase(it);
    return;
  }
}

std::unique_ptr<FileSaveLock> FileSaveLock::TakeIfFree(const std::string& path) {
  std::unique_ptr<FileSaveLock> lock(new FileSaveLock(path, Wait::kNo));
  if (!lock->m_held) lock.reset();
  return lock;
}

void FileSaveLock::RemoveLeftovers(const std::string& other) const {
  if (m_held) RemoveAtomicLeftovers(other, m_taken);
}

}  // namespace csl
