/*
 * Reads all matching names of one directory in the constructor, sorts them, then hands them out
 * one per GetNextFile. The entry's file status is taken lazily with lstat on the first IsDirectory
 * or GetFileMode call after each GetNextFile, and is cached in mutable fields.
 */
#include "platform/client/disksearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/client/records.h"
#include "platform/client/sysfile.h"

DiskSearchContext::DiskSearchContext(const std::string& pattern, int, bool, bool, req*) {
  std::string::size_type slash = pattern.rfind('/');
  std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  // The directory keeps its trailing slash, so names are appended directly; a pattern without a
  // slash searches ".".
  std::string dir = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
  // "a/./b/." -> "a/b/"
  std::string clean;
  for (size_t i = 0; i < dir.size();) {
    // Drops a "./" that begins a component once something is kept: "a/./b/./" becomes "a/b/",
    // while a leading "./" stays.
    if (dir.compare(i, 2, "./") == 0 && (i == 0 || dir[i - 1] == '/') && !clean.empty()) {
      i += 2;
      continue;
    }
    clean.push_back(dir[i++]);
  }
  directory_ = clean == "." ? "" : clean;
  // The directory is opened under the text as given, not the normalised one.
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (sys_wildcard_match(namePattern, e->d_name)) names_.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names_.begin(), names_.end());
}

bool DiskSearchContext::GetNextFile(std::string& path) {
  if (next_ >= names_.size()) {
    lastPath_.clear();
    // After the end the mode is known to be 0, so GetFileMode needs no lstat and reports nothing.
    lastModeKnown_ = true;
    lastMode_ = 0;
    return false;
  }
  path = directory_ + names_[next_++];
  lastPath_ = path;
  lastModeKnown_ = false;
  return true;
}

unsigned DiskSearchContext::GetFileMode() const {
  if (!lastModeKnown_) {
    struct stat st;
    // lstat looks at a link itself; an entry that vanished gives mode 0.
    lastMode_ = lstat(lastPath_.c_str(), &st) == 0 ? st.st_mode : 0;
    lastModeKnown_ = true;
  }
  return lastMode_;
}

bool DiskSearchContext::GetNextFile(full_pth& record) {
  std::string path;
  if (!GetNextFile(path)) return false;
  record.Init();
  fnsblk block;
  block.Init();
  block.ns = sidf_get_ns();
  block.path = path;
  record.blocks.push_back(block);
  return true;
}
