// "%XX" escaping of texts kept in names and line-based files: '%', control
// bytes and the given extra characters are written as '%' and two upper-case
// hex digits.
#pragma once

#include <cstring>
#include <string>

#include "platform/safe/safe.h"

namespace csl {

inline std::string PercentEscape(const std::string& text, const char* extra = "") {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c == '%' || c < 0x20 || c == 0x7f || (c != 0 && std::strchr(extra, c) != nullptr)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// strict: a '%' without two hex digits after it fails; otherwise it stands
// for itself.
inline bool PercentUnescape(const std::string& text, std::string* out, bool strict) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      int hi = i + 2 < text.size() ? safe::HexDigitValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? safe::HexDigitValue(text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
      if (strict) return false;
    }
    *out += text[i];
  }
  return true;
}

}  // namespace csl
