// The client's reply decoders: the first byte picks the procedure, the rest
// is the reply body.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vault/protocol.h"
#include "platform/vault/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t procedure = vaultproto::kLogin + data[0] % 26;
  vaultwire::DecodeReplyForFuzz(procedure, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
