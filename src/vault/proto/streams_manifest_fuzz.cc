// Catalog format bytes come from outside: parsing any of them must not fail
// unsafely, and what parses must write and read back as the same message.
#include "StreamsManifest.pb.h"
#include "roundtrip_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzRoundTrip<streams_protobuf::Manifest>(data, size, catalogformats::ReadStreamsManifest);
}
