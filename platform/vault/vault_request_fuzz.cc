// The simulated vault's request decoder on arbitrary request bodies.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vault/simvault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vaultsim::Request request;
  bool known = false;
  if (vaultsim::DecodeRequest(std::string(reinterpret_cast<const char*>(data), size), &request, &known)) {
    for (size_t i = 0; i < request.args.size(); ++i) (void)request.Text(i).size();
  }
  return 0;
}
