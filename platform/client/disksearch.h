// DiskSearchContext: the entries of one directory whose names match a
// pattern ("dir/*.lng", "/home/dbs/./*.*"), in byte-wise order of their names.
// Matching is sys_wildcard_match's: case-sensitive, and "*.*" matches every
// name, also one without a dot. "." and ".." are never found.
#pragma once

#include <string>
#include <vector>

struct full_pth;
struct req;

class DiskSearchContext {
 public:
  // The code page and the two flags are accepted for every search alike.
  DiskSearchContext(const std::string& pattern, int codePage = 3, bool flag1 = true, bool flag2 = false,
                    req* request = nullptr);

  // The next matching entry's path (the pattern's directory, normalised,
  // and the name); false at the end or when the directory cannot be read.
  bool GetNextFile(std::string& path);
  // The same into a record: its first name block receives the path.
  bool GetNextFile(full_pth& record);
  // The entry found last (its link itself), looked at on the first of
  // these calls after GetNextFile: a search that asks only for names
  // costs no file status.
  bool IsDirectory() const {
    const unsigned mode = GetFileMode();
    return mode != 0 && (mode & 0170000) == 0040000;
  }
  unsigned GetFileMode() const;
  // The number of entries found, given or not yet given.
  size_t Count() const { return names_.size(); }

 private:
  std::vector<std::string> names_;
  std::string directory_;
  size_t next_ = 0;
  std::string lastPath_;
  mutable bool lastModeKnown_ = true;
  mutable unsigned lastMode_ = 0;
};
