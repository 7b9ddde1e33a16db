// Access whitelist of the agent: a list of directories, separated by a
// chosen character, outside which the agent must not read. An empty list
// (or one of blanks only) puts no control in force.
//
// A path is accessible when no control is in force, when it is an allowed
// directory or lies below one, or (for a directory) when it lies above an
// allowed directory, so that a walk from the root can reach it. Paths are
// compared by their components, byte for byte; "." levels and repeated
// separators do not count.
#pragma once

#include <string>
#include <vector>

namespace csl {

class AccessControl {
 public:
  AccessControl(const std::string& list, char separator);

  // True when a whitelist is in force (the first member, read directly).
  bool m_enabled = false;

  bool IsAccessible(const std::string& path, bool isDir) const;
  const std::vector<std::string>& Allowed() const { return allowed_; }

 private:
  std::vector<std::string> allowed_;  // normalised, without trailing "/"
};

}  // namespace csl
