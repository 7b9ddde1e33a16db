/*
 * Normalises each whitelist entry to "/"-joined levels and decides access by comparing the levels
 * of a path with those of each entry.
 */
#include "platform/client/accesscontrol.h"

#include "platform/ccl/ccl_string.h"

namespace csl {
namespace {

std::vector<std::string> Levels(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& level : qvccl::string::tokenize(path, "/")) {
    // "." levels are dropped; ".." is kept as an ordinary name.
    if (level != ".") out.push_back(level);
  }
  return out;
}

// True when the levels of a begin with all the levels of b.
bool StartsWith(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (b.size() > a.size()) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

AccessControl::AccessControl(const std::string& list, char separator) {
  for (const std::string& piece : qvccl::string::split(list, separator)) {
    std::string item = qvccl::string::trim_both(piece);
    if (item.empty()) continue;
    std::string normal;
    for (const std::string& level : Levels(item)) normal += "/" + level;
    // An entry with no levels, such as "/" or "/./", is stored as "/", whose empty level list
    // starts every path, so it allows everything.
    allowed_.push_back(normal.empty() ? "/" : normal);
  }
  // Blank entries are skipped, so a list of blanks leaves control off.
  m_enabled = !allowed_.empty();
}

bool AccessControl::IsAccessible(const std::string& path, bool isDir) const {
  if (!m_enabled) return true;
  std::vector<std::string> p = Levels(path);
  for (const std::string& allowed : allowed_) {
    // The levels of each entry are worked out again on every call.
    std::vector<std::string> a = Levels(allowed);
    if (StartsWith(p, a)) return true;
    // Lets a walk reach an allowed directory: with "/data/jobs" allowed, the directory "/data"
    // passes, while a file named "/data" does not.
    if (isDir && StartsWith(a, p)) return true;
  }
  return false;
}

}  // namespace csl
