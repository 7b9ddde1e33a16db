// Values read from job files are outside input: decoding any bytes must stay
// inside the text, and encoding then decoding must give the bytes back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vault/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (zoze::TQCDecodeString()(text).size() > text.size()) __builtin_trap();
  if (zoze::DecodeString()(text).size() > text.size()) __builtin_trap();
  if (zoze::TQCDecodeString()(zoze::TQCEncodeString()(text)) != text) __builtin_trap();
  if (zoze::DecodeString()(zoze::EncodeString()(text)) != text) __builtin_trap();
  return 0;
}
