// Vault names come from the vault's listings and from job files: taking a
// name apart must never crash, and parts put back must read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/client/filename.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string parts[5];
  for (int part = 0; part <= 15; ++part) {
    std::string out;
    int n = nam_fmtextr(out, part, text, 4);
    if (n >= 0 && static_cast<size_t>(n) != out.size()) std::abort();
    if (part >= 1 && part <= 5 && n >= 0) parts[part - 1] = out;
  }
  // Rebuilt from its parts, a vault name gives the same parts again.
  if (text.size() >= 2 && text[0] == '/' && text[1] == '/') {
    std::string rebuilt;
    for (int part = 1; part <= 5; ++part) {
      if (nam_fmtincl(rebuilt, part, parts[part - 1], 4) != 1) std::abort();
    }
    for (int part = 1; part <= 5; ++part) {
      std::string out;
      nam_fmtextr(out, part, rebuilt, 4);
      if (out != parts[part - 1]) std::abort();
    }
  }
  // The same text as a value survives a round trip through any vault part.
  std::string name = "//n/a/u/t/f";
  int part = size > 0 ? 1 + data[0] % 5 : 3;
  if (nam_fmtincl(name, part, text, 4) != 1) std::abort();
  std::string back;
  nam_fmtextr(back, part, name, 4);
  if (back != text) std::abort();
  return 0;
}
