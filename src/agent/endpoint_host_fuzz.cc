// Any bytes as the endpoint of a request: the host taken from it is never
// longer than the endpoint, and the context's host field stays terminated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "agent/soap_authorization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view endpoint(reinterpret_cast<const char*>(data), size);
  std::string host;
  if (!zoze::HostFromEndpoint(endpoint, &host)) return 0;
  if (host.empty() || host.size() > size) abort();
  char field[1024];
  zoze::CopyHostField(field, sizeof field, host);
  if (field[sizeof field - 1] != '\0' || std::strlen(field) > host.size()) abort();
  return 0;
}
