// Time texts come from message records and data files: reading must never
// crash, and whatever reads must write back to the same time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/client/isotime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  isotime t = {};
  if (qvccl::parse_isotime(text, &t)) {
    isotime back = {};
    if (!qvccl::parse_isotime(dat_iso2rfc(&t), &back) || std::memcmp(&back, &t, sizeof t) != 0) std::abort();
    isotime moved = t;
    dat_addsecs(&moved, 86400);
    dat_adjtime(&moved, &t, -720);
    (void)dat_compare(&t, &moved);
  }
  if (size >= sizeof(isotime)) {
    std::memcpy(&t, data, sizeof t);
    isotime back = {};
    std::memset(t.reserved, 0, sizeof t.reserved);
    if (!qvccl::parse_isotime(dat_iso2rfc(&t), &back) || std::memcmp(&back, &t, sizeof t) != 0) std::abort();
  }
  return 0;
}
