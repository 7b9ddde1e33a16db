// Synch files come from disk and from other vaults' lists: reading must
// never crash, and what reads must write and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/client/synchset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<VSynchEntry> entries;
  if (!VSynchStream::Decode(bytes, entries)) {
    if (!entries.empty()) std::abort();  // a damaged file contributes nothing
    return 0;
  }
  std::vector<VSynchEntry> again;
  if (!VSynchStream::Decode(VSynchStream::Encode(entries), again) || again != entries) std::abort();
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    if (entries[i] < entries[i + 1] && entries[i + 1] < entries[i]) std::abort();
  }
  return 0;
}
