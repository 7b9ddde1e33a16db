/*
 * Escapes and unescapes bytes with a chosen escape character: encode checks each byte against a
 * 256-bit set filled by the constructor and writes hits as the escape plus two upper-case hex
 * digits, and the static decode reverses that output without needing the set.
 */
#include "platform/ccl/character_encoder.h"

#include "platform/safe/safe.h"

namespace qvccl {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

CharacterEncoder::CharacterEncoder(std::string_view chars) {
  // The cast puts bytes above 0x7F at bits 128-255 instead of at negative indexes.
  for (char c : chars) set_.set(static_cast<unsigned char>(c));
}

std::string CharacterEncoder::encode(const std::string& text, char escape) const {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // The escape character is always escaped, so decode never reads a literal one followed by hex
    // digits as an escape.
    if (c == escape || set_.test(byte)) {
      out += escape;
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string CharacterEncoder::decode(const std::string& text, char escape) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int high = -1, low = -1;
    if (text[i] == escape && i + 2 < text.size()) {
      high = safe::HexDigitValue(text[i + 1]);
      low = safe::HexDigitValue(text[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace qvccl
