// The hard-link prescan: before a file backup, every non-directory with
// more than one hard link under the request's selections is recorded under
// its {device, inode} identity with every path the scan met it by. The map
// stays readable through thePhlMgr until the next scan or process exit.
//
// One scan at a time: the stat record of the recursive walk is shared by
// all levels and the process-wide object has no lock, so scans must never
// overlap and readers must not run during a scan. A cancelled scan leaves
// its path lists unsorted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/accesscontrol.h"

class VProgress;
class VSelectionList;
struct bckreq;
struct filelst;

// A file's identity: the low 32 bits of st_dev (as the backup's records
// keep it, so devices differing only above bit 31 share keys) and st_ino.
struct fsinodetype {
  uint32_t device = 0;
  uint64_t inode = 0;
  static fsinodetype of(uint64_t device, uint64_t inode) { return {static_cast<uint32_t>(device), inode}; }
};
bool operator<(const fsinodetype& a, const fsinodetype& b);
bool operator==(const fsinodetype& a, const fsinodetype& b);

struct PhlEntry {
  // Heap copies of the full paths, in the order found until the scan sorts
  // them (strcmp order).
  std::vector<std::unique_ptr<char[]>> paths;
  int32_t state = 0;  // 1 in every entry the scan makes
};

class PhlMgr {
 public:
  static PhlMgr _instance;

  // Empties the map, takes progress, NFS option, whitelist and selections
  // from the request (a null request keeps the previous ones), scans the
  // parent directory of each list entry (up to the first empty path; a null
  // list is empty), then sorts every entry's paths. 1 when the whole list
  // was scanned and nothing cancelled, else 0.
  int scan(const bckreq* request, filelst* list);
  // The recursive worker: false when the whole prescan must stop. Below the
  // top, `name` is the entry in the open directory `parentFd` (stat and open
  // relative to it, so the kernel walks one component, not the whole path).
  bool scan(const std::string& path, bool recursive, bool isTopLevel, int parentFd = -100, const char* name = nullptr);
  // Whether a path takes part: the whitelist, then the file system.
  bool canScan(const std::string& file_name, bool isDir);

  std::map<fsinodetype, PhlEntry> inodeMap;
  bool bNFS = false;
  VProgress* progress = nullptr;                    // not owned
  const csl::AccessControl* accessControl = nullptr;  // not owned
  const VSelectionList* selectionList = nullptr;    // not owned; not read
  uint64_t lstatCalls = 0;                          // statistics of the scans

 private:
  bool cancelled() const;
};

extern PhlMgr* thePhlMgr;
