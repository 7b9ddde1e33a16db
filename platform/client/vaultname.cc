// Vault names (parts 1 to 5) and the restore option file name.
#include <cstdio>

#include "platform/client/filename.h"
#include "platform/client/filetypes.h"
#include "platform/client/percent.h"

namespace {

constexpr int kVaultParts = 5;

// A name counts as a vault name only when it starts with "//"; any other name is taken as a local
// file name.
bool IsVaultName(const std::string& name) { return name.size() >= 2 && name[0] == '/' && name[1] == '/'; }

// "/" is passed as a character to escape so that a value holding slashes stays inside its own
// part, as "ACME/East" becomes "ACME%2FEast".
std::string Escape(const std::string& text) { return csl::PercentEscape(text, "/"); }

std::string Unescape(const std::string& text) {
  std::string out;
  csl::PercentUnescape(text, &out, false);
  return out;
}

// The five parts of a vault name, still escaped; what follows a fifth "/"
// belongs to the fifth part.
void SplitVaultName(const std::string& name, std::string parts[kVaultParts]) {
  // Parts start after the leading "//". When a part has no closing slash, start moves past the end
  // and the later parts come out empty, so "//a/b" gives "a", "b", "", "", "".
  size_t start = 2;
  for (int i = 0; i < kVaultParts; ++i) {
    if (start > name.size()) {
      parts[i].clear();
      continue;
    }
    // The fifth part is not searched for "/", so it takes everything that remains.
    size_t slash = i < kVaultParts - 1 ? name.find('/', start) : std::string::npos;
    parts[i] = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash == std::string::npos ? name.size() + 1 : slash + 1;
  }
}

}  // namespace

int nam_fmtincl(std::string& name, int part, const std::string& value, int nameSpace) {
  if (part >= 1 && part <= kVaultParts) {
    std::string parts[kVaultParts];
    if (IsVaultName(name)) SplitVaultName(name, parts);
    // When name is not a vault name, the other parts start empty, so setting part 2 to "x" on ""
    // gives "///x///".
    parts[part - 1] = Escape(value);
    std::string out = "/";
    for (const std::string& p : parts) out += "/" + p;
    name = out;
    return 1;
  }
  // This rejects parts 0 and below, and parts above FILENAME, with 0; the remaining parts go to
  // VFileName.
  if (part <= kVaultParts || part > VFileName::FILENAME) return 0;
  VFileName file(name, nameSpace);
  int result = file.SetPart(part, value);
  // name is rewritten only when SetPart reports success with a positive result.
  if (result > 0) name = file.GetFullName();
  return result;
}

int nam_fmtextr(std::string& out, int part, const std::string& name, int nameSpace) {
  if (part >= 1 && part <= kVaultParts) {
    // For a local name a vault part gives -1 and out is left unchanged.
    if (!IsVaultName(name)) return -1;
    std::string parts[kVaultParts];
    SplitVaultName(name, parts);
    out = Unescape(parts[part - 1]);
    return static_cast<int>(out.size());
  }
  if (part > VFileName::FILENAME) return -1;
  out = VFileName(name, nameSpace).GetPart(part);
  return static_cast<int>(out.size());
}

std::string GenerateRestoreOptionFileName(const std::string& jobName, unsigned int safesetNumber) {
  char number[16];
  // "%08u" zero-pads to eight digits, so 12 gives "00000012"; larger numbers are not cut.
  std::snprintf(number, sizeof number, "%08u", safesetNumber);
  return jobName + "_" + number + ".RPO";
}
