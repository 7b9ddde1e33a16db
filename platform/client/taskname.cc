#include "platform/client/taskname.h"

#include "platform/client/sysfile.h"

bool tq_IsValidTaskName(const std::string& name) {
  if (name.empty() || name.size() > kMaxTaskNameBytes) return false;
  if (name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) return false;
    switch (c) {
      case '/':
      case '\\':
      case ':':
      case '*':
      case '?':
        return false;
      default:
        break;
    }
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80..0x9F in UTF-8.
    if (c == 0xc2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return false;
    }
  }
  // No NUL was found above, so the C comparison sees the whole name.
  return tq_stricmp(name.c_str(), "global") != 0;
}
