/*
 * Parses a path text into a device kind, the device text, a rooted flag, directory levels and a
 * file name, and builds every part, parent path and display form back from those five fields.
 * Parse serves the constructors and Set: it picks the separators from the name space, takes off a
 * UNC server or a drive device, then splits the rest with ForEachPart. GetPart and SetPart read
 * and write the numbered parts through the same fields, and GetFullName joins them again. Matches
 * compares level by level through a table of sub-results, while nam_fmtmatch looks at the last
 * component alone.
 */
#include "platform/client/filename.h"

#include <string_view>

#include "platform/client/sysfile.h"

namespace {

// Calls f with each non-empty run of text between separators, in order,
// and whether it ends the text. One pass over the text: the separator sets
// are one or two characters.
template <typename F>
void ForEachPart(std::string_view text, std::string_view separators, F f) {
  // A linear scan of the separator set, which holds one or two characters.
  auto separator = [separators](char c) {
    for (char s : separators) {
      if (c == s) return true;
    }
    return false;
  };
  const size_t size = text.size();
  // Separators are skipped one by one, so doubled separators yield no empty part. For "a//b/" with
  // "/", the calls are ("a", false) and ("b", false): with a trailing separator, no part is
  // reported as the last.
  for (size_t i = 0; i < size;) {
    if (separator(text[i])) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < size && !separator(text[end])) ++end;
    // The flag is true only when the part runs to the very end of the text.
    f(text.substr(i, end - i), end == size);
    i = end;
  }
}

// Empty parts vanish, so a leading '/' leaves no trace in the result. Callers that need to know
// whether the name is rooted must record that separately, as SetDirectory does.
std::vector<std::string> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  ForEachPart(text, separators, [&parts](std::string_view part, bool) { parts.emplace_back(part); });
  return parts;
}

}  // namespace

// A name space below 0 resolves to sidf_get_ns(). A null path parses as the empty text.
VFileName::VFileName(const char* path, int nameSpace, bool)
    : nameSpace_(nameSpace < 0 ? sidf_get_ns() : nameSpace) {
  Parse(path ? path : "");
}
VFileName::VFileName(const std::string& path, int nameSpace, bool)
    : nameSpace_(nameSpace < 0 ? sidf_get_ns() : nameSpace) {
  Parse(path);
}

void VFileName::Set(std::string_view path, int nameSpace) {
  nameSpace_ = nameSpace < 0 ? sidf_get_ns() : nameSpace;
  Parse(path);
}

// The device fields and the file name are reset here, but levels_ is not: the loop below
// overwrites it in place and then trims it.
void VFileName::Parse(std::string_view rest) {
  deviceKind_ = DeviceKind::kNone;
  device_.clear();
  file_.clear();
  // Only name space 119 takes '\' as a separator from the start. Other names take it only after a
  // leading "\\".
  std::string_view separators = nameSpace_ == kVaultListingNameSpace ? "/\\" : "/";
  // In the inventory name space, neither a leading "//" nor a ':' makes a device.
  const bool devices = nameSpace_ != kVsphereInventoryNameSpace;
  // Two separators and a server name: a UNC name. More separators ("///a")
  // name no server: a rooted path.
  if (devices && rest.size() >= 3 && ((rest[0] == '/' && rest[1] == '/') || (rest[0] == '\\' && rest[1] == '\\')) &&
      rest[2] != '/' && rest[2] != '\\') {
    // A name that begins with "\\" splits on both separators from here on. So
    // "\\Server2\share\f.txt" gives device "Server2".
    if (rest[0] == '\\') separators = "/\\";
    // The server runs from index 2 to the next separator. For "//Server1/share/dir/f.txt", end is
    // 9, the device is "Server1" and the rest is "/share/dir/f.txt". That rest begins with a
    // separator, so the name counts as rooted.
    std::string_view::size_type end = rest.find_first_of(separators, 2);
    deviceKind_ = DeviceKind::kUnc;
    device_ = rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  } else {
    // A drive needs a colon past index 0 and before the first '/'. "C:/Tmp/x.txt" gives device "C"
    // and rest "/Tmp/x.txt". "a/b:c" has no drive, because its colon comes after the slash.
    std::string_view::size_type colon = rest.find(':');
    std::string_view::size_type slash = rest.find('/');
    if (devices && colon != std::string_view::npos && colon > 0 && (slash == std::string_view::npos || colon < slash)) {
      deviceKind_ = DeviceKind::kDrive;
      device_ = rest.substr(0, colon);
      rest = rest.substr(colon + 1);
    }
  }
  absolute_ = !rest.empty() && separators.find(rest[0]) != std::string_view::npos;
  // When the rest ends with a separator, every part becomes a level and file_ stays empty.
  // "/var/agent/" gives the levels var and agent and no file name.
  const bool endsWithSeparator = !rest.empty() && separators.find(rest.back()) != std::string_view::npos;
  // A name parsed again keeps its levels' storage: a reader that parses one
  // name after another allocates nothing for names of the same shape.
  size_t count = 0;
  ForEachPart(rest, separators, [&](std::string_view part, bool last) {
    if (last && !endsWithSeparator) {
      file_ = part;
    } else if (count < levels_.size()) {
      levels_[count++] = part;
    } else {
      levels_.emplace_back(part);
      ++count;
    }
  });
  // This trims the levels left over from a longer name parsed earlier.
  levels_.resize(count);
}

// This is the same prefix that GetFullName writes. GetPart strips it to get part 7, and the path
// builders start their output with it.
std::string VFileName::DevicePrefix() const {
  switch (deviceKind_) {
    case DeviceKind::kDrive: return device_ + ":";
    case DeviceKind::kUnc: return "//" + device_;
    case DeviceKind::kNone: break;
  }
  return "";
}

// Only '/' is tested and split here. The device is left as it is.
void VFileName::SetDirectory(const std::string& dir) {
  absolute_ = !dir.empty() && dir[0] == '/';
  levels_ = Split(dir, "/");
}

// A part number not handled below yields an empty text, with length 0.
VString VFileName::GetPart(int part, int* length, bool, bool, bool) const {
  VString v;
  switch (part) {
    case HOST:
      if (deviceKind_ == DeviceKind::kUnc) v = device_;
      break;
    case MARKER:
      // A marker is a drive device of at least two characters that both begins and ends with '$'.
      if (deviceKind_ == DeviceKind::kDrive && device_.size() >= 2 && device_.front() == '$' && device_.back() == '$') {
        v = device_;
      }
      break;
    case DEVICE:
      v = device_;
      break;
    case DIRECTORY:
    case FOLDER: {
      // For "C:/Tmp/x.txt", the folder (13) is "C:/Tmp" and the directory (7) is "/Tmp". An empty
      // result becomes ".".
      std::string dir = GetParentPath(false, false);
      if (part == DIRECTORY) dir = dir.substr(DevicePrefix().size());
      v = dir.empty() ? "." : dir;
      break;
    }
    case BASENAME: {
      // A dot at index 0 does not start an extension, so ".profile" has the base name ".profile"
      // and no extension. The last dot is the one used: "arch.1.log" gives the base "arch.1" and
      // the extension "log".
      std::string::size_type dot = file_.rfind('.');
      v = dot == std::string::npos || dot == 0 ? file_ : file_.substr(0, dot);
      break;
    }
    case EXTENSION: {
      std::string::size_type dot = file_.rfind('.');
      if (dot != std::string::npos && dot != 0) v = file_.substr(dot + 1);
      break;
    }
    case FILENAME:
      v = file_;
      break;
    default:
      break;
  }
  if (length != nullptr) *length = static_cast<int>(v.size());
  return v;
}

int VFileName::SetPart(int part, const std::string& value) {
  switch (part) {
    case HOST:
      // A non-empty host also sets the rooted flag, so GetFullName writes '/' between the server
      // and the first level.
      deviceKind_ = value.empty() ? DeviceKind::kNone : DeviceKind::kUnc;
      device_ = value;
      if (!value.empty()) absolute_ = true;
      return 1;
    case MARKER:
    case DEVICE:
      // A marker is stored as a drive device. SetPart(6, "$EXCH$") on "/First Storage
      // Group/Mailbox" gives "$EXCH$:/First Storage Group/Mailbox".
      deviceKind_ = value.empty() ? DeviceKind::kNone : DeviceKind::kDrive;
      device_ = value;
      return 1;
    case DIRECTORY:
      // A relative text is appended below the current levels: "TASK" on "/var/agent/" gives the
      // levels var, agent and TASK. A rooted or empty text replaces the levels through
      // SetDirectory.
      if (!value.empty() && value[0] != '/') {
        for (std::string& level : Split(value, "/")) levels_.push_back(level);
      } else {
        SetDirectory(value);
      }
      return 1;
    case FOLDER: {
      // The appended '/' makes the parse treat the last component as a level rather than a file
      // name, so "/u01" gives the single level u01. The current file name is kept.
      VFileName parsed(value + (value.empty() || value.back() == '/' ? "" : "/"));
      deviceKind_ = parsed.deviceKind_;
      device_ = parsed.device_;
      absolute_ = parsed.absolute_;
      levels_ = parsed.levels_;
      return 1;
    }
    case BASENAME: {
      // Setting the base name keeps the current extension, so "Global.tqc" with base "JOB1"
      // becomes "JOB1.tqc". Setting an empty extension drops the dot.
      std::string ext = GetPart(EXTENSION);
      file_ = ext.empty() ? value : value + "." + ext;
      return 1;
    }
    case EXTENSION: {
      std::string base = GetPart(BASENAME);
      file_ = value.empty() ? base : base + "." + value;
      return 1;
    }
    case FILENAME:
      file_ = value;
      return 1;
    default:
      return 0;
  }
}

// Levels count from 1. For "/u01/oradata/ORCL/x", level 2 gives "/u01/oradata" with fromStart,
// "oradata/ORCL" with toEnd, and "oradata" with neither.
VString VFileName::GetPathPart(int level, bool fromStart, bool withSeparator, bool toEnd) const {
  int n = GetNbOfLevels();
  if (level < 1 || level > n) return VString();
  std::string out;
  int first = fromStart ? 1 : level;
  int last = toEnd ? n : level;
  if (fromStart) out = DevicePrefix() + (absolute_ ? "/" : "");
  for (int i = first; i <= last; ++i) {
    if (i > first) out += '/';
    out += levels_[static_cast<size_t>(i - 1)];
  }
  if (withSeparator) out += '/';
  return out;
}

// The trailing separator is added only when there are levels, so a bare root stays "/".
VString VFileName::GetParentPath(bool, bool withSeparator) const {
  std::string out = DevicePrefix();
  if (absolute_) out += '/';
  for (size_t i = 0; i < levels_.size(); ++i) {
    if (i > 0) out += '/';
    out += levels_[i];
  }
  if (withSeparator && !levels_.empty()) out += '/';
  return out;
}

// The flags are not used. When the full pattern text has no '/', only file_ takes part in the
// comparison.
bool VFileName::Matches(const VFileName& pattern, int) const {
  std::string p = pattern.GetFullName();
  if (p.find('/') == std::string::npos) return sys_wildcard_match(p, file_);
  std::vector<std::string> pl = Split(p, "/");
  std::vector<std::string> nl = Split(GetFullName(), "/");
  // can[i][j]: pattern levels from i match name levels from j.
  std::vector<std::vector<char>> can(pl.size() + 1, std::vector<char>(nl.size() + 1, 0));
  can[pl.size()][nl.size()] = 1;
  for (size_t i = pl.size(); i-- > 0;) {
    for (size_t j = nl.size() + 1; j-- > 0;) {
      if (pl[i] == "**") {
        can[i][j] = can[i + 1][j] || (j < nl.size() && can[i][j + 1]);
      } else {
        can[i][j] = j < nl.size() && can[i + 1][j + 1] && sys_wildcard_match(pl[i], nl[j]);
      }
    }
  }
  return can[0][0] != 0;
}

int VFileName::Convert(int nameSpace) {
  // Only the local name space and 119 are accepted. The fields are already parsed, so only the
  // name space changes.
  if (nameSpace != sidf_get_ns() && nameSpace != kVaultListingNameSpace) return 0;
  // Separators were read in either form; the parts are the same.
  nameSpace_ = nameSpace;
  return 1;
}

VString VFileName::Format(int width, bool abbreviate) const {
  std::string full = GetFullName();
  if (!abbreviate || width < 0 || full.size() <= static_cast<size_t>(width)) return full;
  size_t w = static_cast<size_t>(width);
  // For a width below 4, only the tail is kept. Width 10 on a 20-character name keeps a head of 3
  // and a tail of 4: "abc...wxyz".
  if (w < 4) return full.substr(full.size() - w);
  size_t head = (w - 3) / 2;
  size_t tail = w - 3 - head;
  return full.substr(0, head) + "..." + full.substr(full.size() - tail);
}

VString VFileName::GetFullName() const {
  VString out;
  GetFullName(out);
  return out;
}

// Each level is followed by '/', so a name with no file name ends with a separator.
void VFileName::GetFullName(std::string& out) const {
  out.clear();
  switch (deviceKind_) {
    case DeviceKind::kDrive:
      out += device_;
      out += ':';
      break;
    case DeviceKind::kUnc:
      out += "//";
      out += device_;
      break;
    case DeviceKind::kNone:
      break;
  }
  if (absolute_) out += '/';
  for (const std::string& level : levels_) {
    out += level;
    out += '/';
  }
  out += file_;
}

// The name-space and flag arguments are not used. A name ending with '/' has an empty last
// component.
int nam_fmtmatch(const std::string& pattern, int, const std::string& name, int, int) {
  std::string::size_type slash = name.rfind('/');
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  return sys_wildcard_match(pattern, last) ? 1 : 0;
}
