// The pinning file reader over any bytes: every line through Deserialize.
// What it reads writes back as lines that read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "records/peer_public_key_map.h"

using CertHandling::PeerPublicKeyMap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PeerPublicKeyMap::Map map;
  PeerPublicKeyMap::ReadTextToMap(text, map);

  std::string written;
  for (const auto& [address, entry] : map) {
    const std::string line = PeerPublicKeyMap::Serialize(address, entry);
    std::string readAddress;
    PeerPublicKeyMap::Entry read;
    if (!PeerPublicKeyMap::Deserialize(line, readAddress, read) || readAddress != address || read != entry) abort();
    written += line + "\n";
  }
  PeerPublicKeyMap::Map again;
  PeerPublicKeyMap::ReadTextToMap(written, again);
  if (again != map) abort();
  return 0;
}
