// VFileName: a path split into numbered parts.
//
//   part  1  host of a "//host/..." name (empty otherwise)
//   part  6  data-source marker: a leading "$NAME$:" device ("$EXCH$")
//   part  7  directory without the device
//   part  8  base name (file name without its extension)
//   part  9  extension (after the last dot of the file name, no dot)
//   part 12  device: the marker, a drive ("C"), or the server of a UNC name
//   part 13  folder: the device and the directory
//   part 14  file name with extension
//
// Parsed as: [device ':' | '//' server] directory file-name, with '/' as
// the path separator ('\' too for a name that begins with "\\"). The
// directory keeps its trailing separator; GetPart(7 or 13) gives it without
// one ("/" for the root, "." when there is no directory). SetPart(7) with a
// relative text puts that folder below the current directory (how a name
// built on a data directory gets a sub-folder); an absolute text replaces
// the directory. Levels are the directory's components, counted from 1.
#pragma once

#include <string>
#include <vector>

#include "platform/client/vstring.h"

class VFileName {
 public:
  enum Part {
    HOST = 1,
    MARKER = 6,
    DIRECTORY = 7,
    BASENAME = 8,
    EXTENSION = 9,
    DEVICE = 12,
    FOLDER = 13,
    FILENAME = 14,
  };

  VFileName() = default;
  // nameSpace and the flag are accepted for every name space alike.
  VFileName(const char* path, int nameSpace = -1, bool flag = false);
  VFileName(const std::string& path, int nameSpace = -1, bool flag = false);

  // length (when given) receives the part's length.
  VString GetPart(int part, int* length = nullptr, bool = false, bool = false, bool = false) const;
  // 1 when the part was set, 0 for a part that cannot be set.
  int SetPart(int part, const std::string& value);

  int GetNbOfLevels() const { return static_cast<int>(levels_.size()); }
  // fromStart: the levels 1..level with the root before them; toEnd: the
  // levels level..last; neither: level alone. withSeparator appends one
  // separator. Empty for a level out of range.
  VString GetPathPart(int level, bool fromStart, bool withSeparator, bool toEnd) const;
  char GetPathSeparator() const { return '/'; }
  // The directory of the path (the folder); withSeparator keeps its trailing
  // separator. keepMarker is accepted for every name alike.
  VString GetParentPath(bool keepMarker, bool withSeparator) const;

  // True when this name matches the pattern name (wildcards '*' and '?',
  // case-sensitive, the whole text). The flags are accepted alike.
  bool Matches(const VFileName& pattern, int flags) const;
  // Names have one form in every name space here: nothing changes; 1.
  int Convert(int) { return 1; }

  VString GetFullName() const;
  operator std::string() const { return GetFullName(); }

 private:
  void Parse(const std::string& path);
  void SetDirectory(const std::string& dir);
  std::string DevicePrefix() const;

  enum class DeviceKind { kNone, kDrive, kUnc };
  DeviceKind deviceKind_ = DeviceKind::kNone;
  std::string device_;                // without ':' or the leading slashes
  bool absolute_ = false;             // directory starts at the root
  std::vector<std::string> levels_;   // directory components
  std::string file_;                  // file name with extension
};

// 1 when the bare file-name pattern (wildcards '*', '?'; "x.*" also matches
// "x") matches the last component of name, case-sensitive; 0 otherwise.
int nam_fmtmatch(const std::string& pattern, int patternNs, const std::string& name, int nameNs, int flags);
