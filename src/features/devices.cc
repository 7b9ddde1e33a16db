/*
 * Lists the machine's disks for the device types a caller asks for, and holds an owned copy of the
 * caller's credentials. For each requested disk type, list walks the device layer's disk
 * enumeration once. It opens each entry to read its availability and device class, derives a
 * device type from the remote flag and class, and appends a record only when that type is the one
 * requested. The file-system table is reloaded at most once per call, just before the first scan.
 */
#include "features/devices.h"

#include <cctype>

#include "agentbase/status.h"
#include "platform/client/devices.h"
#include "platform/client/filesystem.h"
#include "platform/trace/trace.h"

namespace zoze {

namespace {

// Device information items of the device layer.
constexpr int kAvailability = 5;
// Device classes that override the remote or fixed choice: a remote entry of either class is not
// listed as a remote disk.
constexpr int kDeviceClass = 10;
constexpr int kRemovableClass = 1;
constexpr int kOpticalClass = 7;

// Upper-cases only the first character, e.g. "data" becomes "Data". The cast through unsigned char
// keeps toupper defined for bytes above 127, and an empty name is returned as is.
std::string DisplayName(std::string name) {
  if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

}  // namespace

DeviceManager::~DeviceManager() { delete m_credentials; }

// The new copy is made before the old one is deleted, so passing the held copy itself still reads
// live data.
void DeviceManager::Credentials(const agentdata__Credentials& credentials) {
  auto* copy = new agentdata__Credentials();
  copy->init(credentials);
  delete m_credentials;
  m_credentials = copy;
}

void DeviceManager::Credentials(const agentdata__Credentials* credentials) { Credentials(*credentials); }

int DeviceManager::list(std::vector<DeviceType::values> types, std::vector<agentdata__DeviceInfo>& devices) {
  bool reloaded = false;
  for (const DeviceType::values requested : types) {
    // The unsigned cast makes negative values such as -1 wrap to large numbers, so they are
    // rejected like values above OPTICAL_MEDIA.
    if (static_cast<uint32_t>(requested) > DeviceType::OPTICAL_MEDIA) return -Status::UNKNOWN_DEVICE_TYPE;
    // Tapes are skipped before the reload, so a request for tapes only never reloads the table.
    if (requested == DeviceType::TAPE || requested == DeviceType::TAPE_LIBRARY) continue;
    if (!reloaded) {
      csl::Unix::FileSystem::instance().reload();
      reloaded = true;
    }
    const int remote = requested == DeviceType::REMOTE_DISK ? 1 : 0;
    dev_getdisks(nullptr, nullptr, 0);
    dev_diskentry entry;
    const void* at = nullptr;
    while ((at = dev_getdisks(at, &entry, remote)) != nullptr) {
      int availability = 0;
      int deviceClass = 0;
      // An entry that cannot be opened keeps availability 0 and is skipped.
      if (devhandle* handle = dev_assign_to_backup_or_restore(entry.name, 1, "", "", "")) {
        dev_getinfo(handle, kAvailability, &availability);
        dev_getinfo(handle, kDeviceClass, &deviceClass);
        dev_dassgn(handle);
      }
      if (availability != 1) continue;
      // Class wins over the remote flag, and nothing here yields CLUSTER_DISK.
      DeviceType::values found = remote ? DeviceType::REMOTE_DISK : DeviceType::FIXED_DISK;
      if (deviceClass == kRemovableClass) found = DeviceType::REMOVABLE_DISK;
      if (deviceClass == kOpticalClass) found = DeviceType::OPTICAL_MEDIA;
      if (found != requested) continue;
      agentdata__DeviceInfo device(m_soap, DisplayName(entry.name), found, entry.description);
      device.type = DeviceType::to_str(found);
      devices.push_back(std::move(device));
    }
    // Whether an NFS file system is mounted is only traced: the listed
    // devices keep the names the enumeration gave them.
    if (remote) QVTRACE(csl::tZOZE, "remote disk scan, NFS mounted: %d", csl::Unix::FileSystem::instance().anyNFS());
  }
  return 0;
}

}  // namespace zoze
