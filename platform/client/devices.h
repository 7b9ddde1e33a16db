// The device layer: the disks a backup can go to, and devices of the file
// system a job writes to.
//
// Disks come from a table: the one a test sets (dev_setdisks), else one
// made from the mount table (csl::Unix::FileSystem): every local file
// system that keeps data is an available fixed disk (removable when it is
// mounted below /media or /run/media), every network file system an
// available remote disk. Enumeration:
//   const void* at = dev_getdisks(nullptr, nullptr, 0);   // start over
//   while ((at = dev_getdisks(at, &entry, remote)) != nullptr) { ... }
// lists the remote disks (remote != 0) or the local ones, in table order.
// dev_getinfo items: 5 availability (1 available), 10 device class (0 fixed,
// 1 removable, 4 remote, 7 optical).
//
// dev_assign_to_disk opens the device of a path on the real file system
// (the device part of a name; empty is the root); dev_dcreate makes a
// directory (with its parents) there and dev_fsearch lists the files of a
// pattern (DiskSearchContext): the first call with the pattern, later calls
// with null, each answer a full path until null.
#pragma once

#include <string>
#include <vector>

struct dev_diskentry {
  std::string name;
  std::string description;
};

struct DiskFixture {
  std::string name;
  std::string description;
  bool remote = false;
  bool openable = true;
  int availability = 1;  // item 5
  int deviceClass = 0;   // item 10
};

// Test seam: the disk table (an empty vector is a machine without disks);
// dev_cleardisks returns to the mount table.
void dev_setdisks(const std::vector<DiskFixture>& disks);
void dev_cleardisks();

const void* dev_getdisks(const void* position, dev_diskentry* entry, int remote);

struct devhandle;
// A disk of the table by name; null when there is none or it cannot be
// opened. The other arguments are accepted alike.
devhandle* dev_assign_to_backup_or_restore(const std::string& name, int mode, const std::string& user,
                                           const std::string& password, const std::string& domain);
// 1 and value set for items 5 and 10; 0 for other items or no handle.
int dev_getinfo(devhandle* handle, int item, int* value);
// Releases a handle (null is ignored); 1.
int dev_dassgn(devhandle* handle);
// Test seam: handles handed out and not yet released.
int dev_openhandles();

devhandle* dev_assign_to_disk(const std::string& device);
// 1 created, 0 it existed, < 0 -errno.
int dev_dcreate(devhandle* handle, const std::string& path, int mode, int flags, void* request);
const char* dev_fsearch(devhandle* handle, const char* pattern);
