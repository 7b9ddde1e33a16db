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
  // A directory level that stands for any number of levels: "/data/**/*.txt"
  // names every "*.txt" at or below "/data".
  static const std::string POSIX_RECURSE_MARKER;  // "**"
  static const std::string WIN32_PATH_SEPARATOR;  // a backslash
  static const std::string WIN32_RECURSE_MARKER;  // "**" between two backslashes
  static const std::string WIN32_ALL_FILES;       // "*.*"
  // Marker of a long path on systems that have one: two backslashes, '?'
  // and a backslash.
  static const std::string UNIPATH_MARKER;

  // a and b joined by one separator (separator "" means "/"): separators at
  // the seam are not doubled. An empty b gives a followed by the separator;
  // an empty a gives b; a bare device a ("C:", no separator) is followed by b
  // as it is.
  static std::string join(const std::string& a, const std::string& b, const std::string& separator = "");
  // Collapses runs of separators into one and removes "." levels: "//a/./b//"
  // gives "/a/b/". ".." is left alone (no file-system access).
  static std::string squeeze(const std::string& path, const std::string& separator = "");
  // The text ending in the separator ("" means "/"): unchanged when it ends
  // in one already, else with one appended.
  static std::string appendSeparator(const std::string& text, const std::string& separator = "");

  // Recursion in a selection is a last directory level POSIX_RECURSE_MARKER:
  // "/data/**/*.txt" and "/data/**/" select below "/data" at any depth,
  // while in "/data/**" the "**" is a file-name pattern. A vSphere inventory
  // path uses the same level (its names escape '*', so none can be "**");
  // the flag is accepted for the callers that name the form.
  //
  // True when the text has the marker level; position (when given) receives
  // the offset of the level in the text.
  static bool hasRecurseMarker(const std::string& text, std::string::size_type* position = nullptr,
                               bool vsphere = false);
  // The text without its marker level ("/data/**/*.txt" -> "/data/*.txt");
  // a text without one unchanged.
  static std::string removeRecurseMarker(const std::string& text, bool vsphere = false);
  // A location with the marker level as its last directory level, ready for
  // join with a file-name pattern: "/data" and "/data/" -> "/data/**/",
  // "" -> "**/". A text that has the marker already is unchanged.
  static std::string appendRecurseMarker(const std::string& text, bool vsphere = false);
  // File names keep their case on this system.
  static std::string getProperCaseAnsi(const std::string& path) { return path; }
  static bool isDirectory(const std::string& path);
  static bool isRelative(const std::string& path);
  static bool hasWildCard(const std::string& path);
  // The path without a leading long-path marker (the marker and "UNC" before
  // a server name become two backslashes); other paths unchanged.
  static std::string removeUnipathMarker(const std::string& path);
  // Names between the system code page (qvccl::Encoding::SystemCodePage)
  // and UTF-8. Throw std::invalid_argument for a text that is not valid in
  // its code page or cannot be written in the target one.
  static std::string CodePage_UTF8(const std::string& local);
  static std::string UTF8_CodePage(const std::string& utf8);
};

class File {
 public:
  // True when something (file, directory, ...) exists under the path.
  static bool exists(const std::string& path);
};

}  // namespace qvccl
