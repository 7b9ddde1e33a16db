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
// the path separator ('\' too for a name that begins with "\\", and in
// every name of name space 119, the vault's listing form). The
// directory keeps its trailing separator; GetPart(7 or 13) gives it without
// one ("/" for the root, "." when there is no directory). SetPart(7) with a
// relative text puts that folder below the current directory (how a name
// built on a data directory gets a sub-folder); an absolute text replaces
// the directory. Levels are the directory's components, counted from 1.
#pragma once

#include <string>
#include <string_view>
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
  // A name space below 0 means the local one (sidf_get_ns()); the flag is
  // accepted alike.
  VFileName(const char* path, int nameSpace = -1, bool flag = false);
  VFileName(const std::string& path, int nameSpace = -1, bool flag = false);
  // This name parsed anew from path, as the constructor does; the storage
  // it holds is reused.
  void Set(std::string_view path, int nameSpace = -1);

  // length (when given) receives the part's length.
  VString GetPart(int part, int* length = nullptr, bool = false, bool = false, bool = false) const;
  // 1 when the part was set, 0 for a part that cannot be set.
  int SetPart(int part, const std::string& value);
  // The call form with the client library's flag (accepted alike).
  int SetPart(int part, const std::string& value, bool) { return SetPart(part, value); }

  int GetNbOfLevels() const { return static_cast<int>(levels_.size()); }
  // The call form with the client library's arguments (accepted alike).
  int GetNbOfLevels(int*, bool) const { return GetNbOfLevels(); }
  // fromStart: the levels 1..level with the root before them; toEnd: the
  // levels level..last; neither: level alone. withSeparator appends one
  // separator. Empty for a level out of range.
  VString GetPathPart(int level, bool fromStart, bool withSeparator, bool toEnd) const;
  char GetPathSeparator() const { return '/'; }
  // The directory of the path (the folder); withSeparator keeps its trailing
  // separator. keepMarker is accepted for every name alike.
  VString GetParentPath(bool keepMarker, bool withSeparator) const;

  // True when this name matches the pattern name, case-sensitive. A pattern
  // without a directory compares with the file name alone; otherwise level
  // by level, where '*' and '?' stay within a level and a level "**" stands
  // for any number of levels (none included). The second argument (flags,
  // or a name space) is accepted for every value alike.
  bool Matches(const VFileName& pattern, int flags) const;
  // Names of name space 119 (the vault's listing form) take the local form;
  // a name already local stays. 1 converted (or nothing to do), 0 for a
  // name space this library does not know.
  int Convert(int nameSpace);
  int GetNameSpace() const { return nameSpace_; }
  // The whole name for display: with abbreviate, a name longer than width
  // keeps its start and end around "..." in exactly width characters.
  VString Format(int width, bool abbreviate) const;

  VString GetFullName() const;
  // The same into out, whose storage is reused.
  void GetFullName(std::string& out) const;
  operator std::string() const { return GetFullName(); }

 private:
  void Parse(std::string_view path);
  void SetDirectory(const std::string& dir);
  std::string DevicePrefix() const;

  enum class DeviceKind { kNone, kDrive, kUnc };
  DeviceKind deviceKind_ = DeviceKind::kNone;
  std::string device_;                // without ':' or the leading slashes
  bool absolute_ = false;             // directory starts at the root
  std::vector<std::string> levels_;   // directory components
  std::string file_;                  // file name with extension
  int nameSpace_ = 4;
};

// Name spaces: the local one (sidf_get_ns()), the vault's listing form, and
// vSphere inventory paths, which have no device or server part: a ':' or a
// leading "//" there is part of a name.
inline constexpr int kVaultListingNameSpace = 119;
inline constexpr int kVsphereInventoryNameSpace = 2;

// Vault names: parts 1 to 5 of a name on a vault, the node names, the
// account, the user, the task path and the safeset's file (its number in
// eight digits). The text is "//" and the five parts with "/" between them,
// each part with '%', '/' and control bytes written as "%XX":
//   //vault1; vault2/ACME/backup/web01/00000012
// A name whose fifth part is empty ends with "/", so a file name appended
// to it completes it. Parts 6 to 14 are those of VFileName.
//
// nam_fmtincl sets one part of name (a text that is no vault name starts a
// new one for parts 1 to 5); > 0 done, 0 the part cannot be set.
// nam_fmtextr gives one part of name: its length (0 for an empty part), -1
// for a part that the name does not have or a part number out of range.
// The name space argument is accepted for every name alike.
int nam_fmtincl(std::string& name, int part, const std::string& value, int nameSpace);
int nam_fmtextr(std::string& out, int part, const std::string& name, int nameSpace);

// 1 when the bare file-name pattern (wildcards '*', '?'; "x.*" also matches
// "x") matches the last component of name, case-sensitive; 0 otherwise.
int nam_fmtmatch(const std::string& pattern, int patternNs, const std::string& name, int nameNs, int flags);
