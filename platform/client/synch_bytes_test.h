// Synch file bytes as another writer may have stored them: location texts
// that are not in the form a parsed name gives back, damaged fields under a
// good CRC. Shared by the synch set and merge tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/crc.h"
#include "platform/client/synchset.h"

namespace clienttest {

// Where an entry's location length lies in its bytes.
inline constexpr size_t kSynchLocationAt = 4 + 4 + 4 + 1 + 16 + 32 + 4;

inline void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The bytes before the CRC with their CRC appended.
inline std::string WithSynchCrc(std::string body) {
  crc_generator* g = crc_create(1);
  const uint32_t crc = crc_calculate(g, body.data(), body.size(), 0);
  crc_destroy(g);
  PutLe32(body, crc);
  return body;
}

// An entry with the location text and name space stored for it.
struct StoredSynchEntry {
  VSynchEntry entry;
  std::string location;
  uint32_t nameSpace;
};

// A synch file of the entries as stored.
inline std::string SynchFileStoring(const std::vector<StoredSynchEntry>& entries) {
  std::string body = "VSYN";
  PutLe32(body, 1);
  PutLe32(body, static_cast<uint32_t>(entries.size()));
  for (const auto& [entry, text, nameSpace] : entries) {
    const std::string one = VSynchStream::Encode({entry});
    const std::string stored = one.substr(12, one.size() - 16);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(stored.data()) + kSynchLocationAt;
    const uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    body += stored.substr(0, kSynchLocationAt - 4);
    PutLe32(body, nameSpace);
    PutLe32(body, static_cast<uint32_t>(text.size()));
    body += text;
    body += stored.substr(kSynchLocationAt + 4 + length);
  }
  return WithSynchCrc(body);
}

}  // namespace clienttest
