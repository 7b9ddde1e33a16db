// Local files made from what a vault sends: names checked before they
// become file names, and staging files that a download is prepared in
// beside the file it replaces.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "platform/client/sysfile.h"
#include <system_error>

namespace zoze::localfiles {

// Suffix of the staging name beside the file a download replaces.
inline constexpr const char* kStagingSuffix = ".download";

// Whether a name from the vault may be one part of a local file name: no
// '/', '\', NUL or control character, not "." or "..".
inline bool SafeNamePart(const std::string& text) {
  if (text == "." || text == "..") return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

inline void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Renames from over to, an atomic replacement of to; false when it fails.
inline bool RenameOver(const std::string& from, const std::string& to) { return sys_rename(from, to) == 1; }

// The staging file of a download, removed when the guard goes unless it was
// put in place.
class StagingFile {
 public:
  explicit StagingFile(std::string target) : target_(std::move(target)), path_(target_ + kStagingSuffix) {}
  StagingFile(std::string target, std::string path) : target_(std::move(target)), path_(std::move(path)) {}
  ~StagingFile() {
    if (!placed_) RemoveQuietly(path_);
  }
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }
  // Renames the staging file over the target (an atomic replacement);
  // false when that fails.
  bool PutInPlace() {
    placed_ = RenameOver(path_, target_);
    return placed_;
  }

 private:
  std::string target_;
  std::string path_;
  bool placed_ = false;
};

}  // namespace zoze::localfiles
