/*
 * Holds the path constants and the POSIX path helpers: joining, squeezing separators and "."
 * levels, finding, removing and adding the "**" recursion level, dropping a long-path marker, and
 * the code-page conversions, which go to Encoding. All helpers work on the strings alone except
 * isDirectory and File::exists, which ask stat.
 */
#include "platform/ccl/filename_helper.h"

#include <sys/stat.h>

#include "platform/ccl/encoding.h"

namespace qvccl {

const std::string FilenameHelper::POSIX_PATH_SEPARATOR = "/";
const std::string FilenameHelper::DOT = ".";
const std::string FilenameHelper::COLON = ":";
const std::string FilenameHelper::POSIX_ALL_FILES = "*";
const std::string FilenameHelper::WILDCARDS = "*?";
const std::string FilenameHelper::POSIX_RECURSE_MARKER = "**";
const std::string FilenameHelper::WIN32_PATH_SEPARATOR = "\\";
const std::string FilenameHelper::WIN32_RECURSE_MARKER = "\\**\\";
const std::string FilenameHelper::WIN32_ALL_FILES = "*.*";
const std::string FilenameHelper::UNIPATH_MARKER = "\\\\?\\";

namespace {
// An empty separator means "/", so the default argument and an explicit "/" behave alike.
std::string Sep(const std::string& separator) { return separator.empty() ? std::string("/") : separator; }

// An empty tail always matches.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// Traced: "/data" and "//x" give "/data/x", since leading separators of b are skipped; "/data/"
// and "" give "/data/"; "" and "x" give "x".
std::string FilenameHelper::join(const std::string& a, const std::string& b, const std::string& separator) {
  const std::string sep = Sep(separator);
  if (a.empty()) return b;
  std::string out = a;
  // A bare device ("$ORA$:", "C:") takes the name as it is: "$ORA$:" and
  // "ORCL" give "$ORA$:ORCL", the form in which such names are read.
  if (out.back() == ':' && out.find(sep) == std::string::npos) return out + b;
  if (!EndsWith(out, sep)) out += sep;
  // Only whole separators are skipped, so a multi-character separator that appears only in part
  // stays in b.
  size_t skip = 0;
  while (skip < b.size() && b.compare(skip, sep.size(), sep) == 0) skip += sep.size();
  out.append(b, skip, std::string::npos);
  return out;
}

// Traced on "//a/./b//": each separator is written once and the run after it is skipped, "./"
// included, giving "/a/b/". A leading "." is kept, since "." levels are only dropped after a
// separator, and a trailing "/." becomes "/".
std::string FilenameHelper::squeeze(const std::string& path, const std::string& separator) {
  const std::string sep = Sep(separator);
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    // The text up to the next separator goes over in one piece.
    const size_t at = path.find(sep, i);
    if (at == std::string::npos) {
      out.append(path, i, std::string::npos);
      break;
    }
    out.append(path, i, at - i);
    // A separator: skip the ones and "." levels that follow it.
    out += sep;
    i = at + sep.size();
    for (;;) {
      if (path.compare(i, sep.size(), sep) == 0) {
        i += sep.size();
      } else if (path.compare(i, 1, ".") == 0 &&
                 (i + 1 == path.size() || path.compare(i + 1, sep.size(), sep) == 0)) {
        // Only the dot is passed here; the separator after it is skipped on the next round of the
        // loop.
        i += 1;
      } else {
        break;
      }
    }
  }
  return out;
}

std::string FilenameHelper::appendSeparator(const std::string& text, const std::string& separator) {
  const std::string sep = Sep(separator);
  return EndsWith(text, sep) ? text : text + sep;
}

bool FilenameHelper::hasRecurseMarker(const std::string& text, std::string::size_type* position, bool) {
  // The marker is the level that ends at the last separator.
  const std::string::size_type end = text.rfind('/');
  // Fewer than two bytes before the slash leave no room for "**".
  if (end == std::string::npos || end < POSIX_RECURSE_MARKER.size()) return false;
  const std::string::size_type start = end - POSIX_RECURSE_MARKER.size();
  if (text.compare(start, POSIX_RECURSE_MARKER.size(), POSIX_RECURSE_MARKER) != 0) return false;
  if (start > 0 && text[start - 1] != '/') return false;
  if (start == 2 && text[0] == '/') return false;  // "//**/": the server of a UNC name
  if (position != nullptr) *position = start;
  return true;
}

std::string FilenameHelper::removeRecurseMarker(const std::string& text, bool vsphere) {
  std::string::size_type start = 0;
  if (!hasRecurseMarker(text, &start, vsphere)) return text;
  return text.substr(0, start) + text.substr(start + POSIX_RECURSE_MARKER.size() + 1);
}

std::string FilenameHelper::appendRecurseMarker(const std::string& text, bool vsphere) {
  if (EndsWith(text, "/") && hasRecurseMarker(text, nullptr, vsphere)) return text;
  if (text.empty() || EndsWith(text, "/")) return text + POSIX_RECURSE_MARKER + "/";
  return text + "/" + POSIX_RECURSE_MARKER + "/";
}

bool FilenameHelper::isDirectory(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a directory counts as a directory.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty path counts as relative.
bool FilenameHelper::isRelative(const std::string& path) { return path.empty() || path[0] != '/'; }

bool FilenameHelper::hasWildCard(const std::string& path) {
  return path.find_first_of(WILDCARDS) != std::string::npos;
}

std::string FilenameHelper::removeUnipathMarker(const std::string& path) {
  if (path.compare(0, UNIPATH_MARKER.size(), UNIPATH_MARKER) != 0) return path;
  std::string rest = path.substr(UNIPATH_MARKER.size());
  // "\\?\UNC\srv\share" becomes "\\srv\share"; "\\?\C:\x" only loses its marker.
  if (rest.compare(0, 4, "UNC\\") == 0) return "\\\\" + rest.substr(4);
  return rest;
}

std::string FilenameHelper::CodePage_UTF8(const std::string& local) { return Encoding::ToUtf8(local); }
std::string FilenameHelper::UTF8_CodePage(const std::string& utf8) { return Encoding::FromUtf8(utf8); }

bool File::exists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link whose target is missing counts as not existing.
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

}  // namespace qvccl
