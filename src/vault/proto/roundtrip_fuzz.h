// Shared body of the format fuzz targets: any bytes either fail to read
// (the bounded reader of the format) or give a complete message whose bytes
// parse back to the same message.
#pragma once

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/util/message_differencer.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "readers.h"

template <class M>
int fuzzRoundTrip(const uint8_t* data, size_t size, bool (*read)(const void*, size_t, M*, size_t)) {
  // Strings that are not UTF-8 are allowed here; the runtime's complaints
  // about them would only slow the run down.
  static const bool quiet = (google::protobuf::SetLogHandler(nullptr), true);
  (void)quiet;
  M first;
  if (!read(data, size, &first, catalogformats::kMaxInputBytes)) return 0;
  if (!first.IsInitialized()) __builtin_trap();
  std::string bytes;
  if (!first.SerializeToString(&bytes)) __builtin_trap();
  M second;
  if (!second.ParseFromString(bytes)) __builtin_trap();
  if (!google::protobuf::util::MessageDifferencer::Equals(first, second)) __builtin_trap();
  if (second.SerializeAsString() != bytes) __builtin_trap();
  return 0;
}
