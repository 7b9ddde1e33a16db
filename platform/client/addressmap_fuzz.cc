// Address map files are read from the agent's data directory: reading must
// never crash, and a map that reads must save and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/client/addressmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qvccl::AddressMap map;
  if (!map.Decode(text)) {
    if (!map.empty()) std::abort();
    return 0;
  }
  qvccl::AddressMap again;
  if (!again.Decode(map.Encode()) || again != map) std::abort();
  return 0;
}
