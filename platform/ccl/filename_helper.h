// File-name helpers of the common class library (POSIX paths).
#pragma once

#include <string>

namespace qvccl {

class FilenameHelper {
 public:
  static const std::string POSIX_PATH_SEPARATOR;  // "/"
  static const std::string DOT;                   // "."
  static const std::string COLON;                 // ":"
  static const std::string POSIX_ALL_FILES;       // "*"
  static const std::string WILDCARDS;             // "*?"

  // a and b joined by one separator (separator "" means "/"): separators at
  // the seam are not doubled. An empty b gives a followed by the separator;
  // an empty a gives b.
  static std::string join(const std::string& a, const std::string& b, const std::string& separator = "");
  // Collapses runs of separators into one and removes "." levels: "//a/./b//"
  // gives "/a/b/". ".." is left alone (no file-system access).
  static std::string squeeze(const std::string& path, const std::string& separator = "");
  // File names keep their case on this system.
  static std::string getProperCaseAnsi(const std::string& path) { return path; }
  static bool isDirectory(const std::string& path);
  static bool isRelative(const std::string& path);
  static bool hasWildCard(const std::string& path);
};

class File {
 public:
  // True when something (file, directory, ...) exists under the path.
  static bool exists(const std::string& path);
};

}  // namespace qvccl
