#include "platform/ccl/encoding.h"

#include <stdexcept>

namespace qvccl {

Encoding::CodePage Encoding::s_toCodePage;

namespace {

// Decodes one character at text[i]; -1 when the bytes there are not valid.
long DecodeUtf8(const std::string& text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra;
  long cp;
  long min;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  if (i + static_cast<size_t>(extra) >= text.size()) return -1;
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = byte(i + static_cast<size_t>(k));
    if ((d & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

}  // namespace

bool Encoding::IsValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    if (DecodeUtf8(text, i) < 0) return false;
  }
  return true;
}

std::string Encoding::ToUtf8(const std::string& local) {
  if (s_toCodePage.value() == UTF8) {
    if (!IsValidUtf8(local)) throw std::invalid_argument("name is not valid UTF-8");
    return local;
  }
  std::string out;
  out.reserve(local.size());
  for (unsigned char c : local) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Encoding::FromUtf8(const std::string& utf8) {
  if (s_toCodePage.value() == UTF8) {
    if (!IsValidUtf8(utf8)) throw std::invalid_argument("name is not valid UTF-8");
    return utf8;
  }
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    long cp = DecodeUtf8(utf8, i);
    if (cp < 0) throw std::invalid_argument("name is not valid UTF-8");
    if (cp > 0xFF) throw std::invalid_argument("name cannot be written in Latin-1");
    out += static_cast<char>(cp);
  }
  return out;
}

}  // namespace qvccl
