#include "records/save_lock.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/client/atomicfile.h"
#include "platform/client/crc.h"
#include "platform/client/sysfile.h"

namespace csl {
namespace {

// Each lock is opened once a process and kept: opening costs more than
// taking it. Threads of the process share it as the mutex allows.
boost::shared_ptr<InterprocessMutex> Opened(const std::string& name) {
  static std::mutex guard;
  static std::map<std::string, boost::shared_ptr<InterprocessMutex>> opened;
  const std::lock_guard<std::mutex> hold(guard);
  boost::shared_ptr<InterprocessMutex>& mutex = opened[name];
  if (!mutex || !mutex->IsInitialized()) {
    mutex.reset(new InterprocessMutex(name));
    mutex->Initialize();
  }
  return mutex;
}

}  // namespace

std::string FileSaveLock::LockName(const std::string& path, bool ignoreCase) {
  std::string key = ignoreCase ? CanonicalPath(path) : path;
  if (ignoreCase)
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return GetSyncObjectNameFromFile(key) + ".SaveLock";
}

FileSaveLock::FileSaveLock(const std::string& path, bool ignoreCase)
    : m_mutex(Opened(LockName(path, ignoreCase))), m_hold(m_mutex) {
  clock_gettime(CLOCK_REALTIME, &m_taken);
  RemoveLeftovers(path);
}

void FileSaveLock::RemoveLeftovers(const std::string& other) const { RemoveAtomicLeftovers(other, m_taken); }

}  // namespace csl
