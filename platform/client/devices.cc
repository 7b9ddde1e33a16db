/*
 * Serves the disk table and the path devices declared in devices.h. The disk list is a copy of a
 * test-set table or is rebuilt from the mount table on every call, so it can change between
 * enumeration steps. Handles are heap devhandle objects counted in an atomic, so tests can detect
 * unreleased ones through dev_openhandles. Enumeration positions are small integers cast to
 * pointers, not addresses.
 */
#include "platform/client/devices.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/client/disksearch.h"
#include "platform/client/filesystem.h"
#include "platform/client/sysfile.h"

namespace {
// Live devhandle objects; the constructor and destructor keep the count.
std::atomic<int> g_handles{0};
}  // namespace

// isPath marks handles from dev_assign_to_disk, for which dev_getinfo answers nothing. search and
// found keep dev_fsearch's state between calls, and found owns the text whose c_str is returned
// until the next call or the release.
struct devhandle {
  devhandle() { ++g_handles; }
  ~devhandle() { --g_handles; }
  devhandle(const devhandle&) = delete;
  devhandle& operator=(const devhandle&) = delete;
  DiskFixture disk;
  bool isPath = false;
  std::unique_ptr<DiskSearchContext> search;
  std::string found;
};

namespace {

std::mutex g_mutex;
std::optional<std::vector<DiskFixture>> g_fixture;

bool Removable(const std::string& mountPoint) {
  return mountPoint.compare(0, 7, "/media/") == 0 || mountPoint.compare(0, 11, "/run/media/") == 0;
}

// Returns a copy, so callers iterate without the lock; the mount table is read outside the lock.
std::vector<DiskFixture> Disks() {
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_fixture) return *g_fixture;
  }
  std::vector<DiskFixture> out;
  for (const auto& m : csl::Unix::FileSystem::instance().mounts()) {
    if (csl::Unix::FileSystem::IsPseudo(m.type)) continue;
    DiskFixture d;
    d.name = m.mountPoint;
    d.description = m.device + " (" + m.type + ")";
    d.remote = csl::Unix::FileSystem::IsNetwork(m.type);
    // E.g. a local file system mounted at /media/usb gets class 1, one at /home gets class 0, and
    // any type IsNetwork accepts gets 4 wherever it is mounted.
    d.deviceClass = d.remote ? 4 : Removable(m.mountPoint) ? 1 : 0;
    out.push_back(d);
  }
  return out;
}

}  // namespace

void dev_setdisks(const std::vector<DiskFixture>& disks) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_fixture = disks;
}

void dev_cleardisks() {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_fixture.reset();
}

const void* dev_getdisks(const void* position, dev_diskentry* entry, int remote) {
  // Positions are the index of the next disk to look at, plus one.
  if (position == nullptr || entry == nullptr) return reinterpret_cast<const void*>(uintptr_t{1});
  std::vector<DiskFixture> disks = Disks();
  for (size_t i = reinterpret_cast<uintptr_t>(position) - 1; i < disks.size(); ++i) {
    if (disks[i].remote != (remote != 0)) continue;
    entry->name = disks[i].name;
    entry->description = disks[i].description;
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(i + 2));
  }
  return nullptr;
}

devhandle* dev_assign_to_backup_or_restore(const std::string& name, int, const std::string&, const std::string&,
                                           const std::string&) {
  for (const DiskFixture& d : Disks()) {
    if (d.name == name) {
      // A listed but unopenable disk answers like an unknown name.
      if (!d.openable) return nullptr;
      auto* h = new devhandle;
      h->disk = d;
      return h;
    }
  }
  return nullptr;
}

int dev_getinfo(devhandle* handle, int item, int* value) {
  if (handle == nullptr || handle->isPath || value == nullptr) return 0;
  if (item == 5) {
    *value = handle->disk.availability;
    return 1;
  }
  if (item == 10) {
    *value = handle->disk.deviceClass;
    return 1;
  }
  return 0;
}

int dev_openhandles() { return g_handles.load(); }

int dev_dassgn(devhandle* handle) {
  // Deleting null does nothing, so the result is 1 either way.
  delete handle;
  return 1;
}

devhandle* dev_assign_to_disk(const std::string& device) {
  auto* h = new devhandle;
  h->isPath = true;
  h->disk.name = device;
  return h;
}

int dev_dcreate(devhandle* handle, const std::string& path, int mode, int flags, void* request) {
  if (handle == nullptr) return -22;
  // Only null is refused; the directory is made from path alone, without the handle's device.
  return dsk_credir(nullptr, path, static_cast<unsigned>(mode), static_cast<unsigned>(flags), request);
}

const char* dev_fsearch(devhandle* handle, const char* pattern) {
  if (handle == nullptr) return nullptr;
  // A pattern starts a fresh search; null continues the current one.
  if (pattern != nullptr) handle->search = std::make_unique<DiskSearchContext>(pattern);
  if (!handle->search || !handle->search->GetNextFile(handle->found)) return nullptr;
  return handle->found.c_str();
}
