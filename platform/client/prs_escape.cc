#include "platform/client/prs_escape.h"

#include <string_view>

#include "platform/ccl/character_encoder.h"

namespace {

// What may not stand raw in a quoted list item on one line (the escape
// character is always escaped as well).
constexpr std::string_view kEscaped("\",\r\n\0", 5);

}  // namespace

std::string prs_encode_string(const std::string& text, char escape) {
  static const qvccl::CharacterEncoder encoder(kEscaped);
  return encoder.encode(text, escape);
}

std::string prs_decode_string(const std::string& text, char escape) {
  return qvccl::CharacterEncoder::decode(text, escape);
}
