/*
 * Text helpers: XML escaping and unescaping, a UTF-8 check, trimming, splitting, printf formatting
 * into std::string, case-insensitive comparison and search, and a bounded copy. Formatting with a
 * format from outside runs through CheckFormat, which parses the whole format and must find
 * exactly one conversion with small bounds; acceptsFormat then matches its type to the value's
 * kind, and FormatOne rewrites the length modifier before format_string prints it. xml_escape and
 * xml_unescape are paired so that unescaping an escaped text gives the original bytes, since every
 * '&' the escaper writes starts a reference that ReadReference reads back. The helpers keep no
 * shared state.
 */
#include "platform/ccl/ccl_string.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace qvccl {
namespace string {

namespace {

// Only ASCII A to Z change; every other byte, including those at or above 0x80, comes back as it
// is, so comparisons built on it do not depend on a locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Encodes a code point as one to four bytes; callers keep cp at most 0x10FFFF and outside the
// surrogates, as ReadReference checks before calling. Example: 0xE9 is below 0x800, so it gives
// 0xC0|0x03 and then 0x80|0x29.
void AppendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads the reference "&#...;" or "&name;" at text[i]; on success appends
// its character(s), sets the length consumed and returns true.
bool ReadReference(const std::string& text, size_t i, std::string& out, size_t* length) {
  const size_t end = text.find(';', i + 1);
  // A ';' more than 12 characters away means no reference, so the name holds at most 11
  // characters. Without any ';' the '&' is kept as text, as in "&#65".
  if (end == std::string::npos || end - i > 12) return false;
  const std::string name = text.substr(i + 1, end - i - 1);
  static const struct { const char* name; char c; } kEntities[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& e : kEntities) {
    if (name == e.name) {
      out += e.c;
      *length = end - i + 1;
      return true;
    }
  }
  // A numeric reference needs '#' and at least one digit: "&#;" fails here and "&#x;" at the next
  // check, and both stay as text.
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const size_t first = hex ? 2 : 1;
  if (first >= name.size()) return false;
  unsigned long cp = 0;
  for (size_t k = first; k < name.size(); ++k) {
    const char c = name[k];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    // Checking after each digit keeps cp within the Unicode range, so a long digit run fails
    // instead of wrapping the unsigned long.
    if (cp > 0x10FFFF) return false;
  }
  // Surrogate code points are refused, so "&#xD800;" stays as written and the output never holds
  // an encoded surrogate.
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  AppendUtf8(out, cp);
  *length = end - i + 1;
  return true;
}

// Parsed printf conversion of a format from outside.
struct Conversion {
  // ok is set only when the whole format held exactly one conversion; the other fields describe
  // the last conversion read.
  bool ok = false;
  char type = 0;
  size_t at = 0;                        // position of the conversion character
  size_t length = std::string::npos;    // position of an 'l' before it, if any
};

// Width or precision digits at i; false when they ask for more than a line's
// worth of characters (a hostile catalog must not make us build huge texts).
bool ReadBound(const std::string& format, size_t& i) {
  // 1024 is the largest width or precision accepted; the check runs after each digit, so a long
  // run of digits stops early instead of overflowing value.
  constexpr long kMaxBound = 1024;
  long value = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    value = value * 10 + (format[i] - '0');
    if (value > kMaxBound) return false;
    ++i;
  }
  return true;
}

// Walks every '%': "%%" is skipped, then come flags, width, '.' and precision, one optional 'l',
// and the conversion character. Anything else there, such as '*', '$', 'n', 'h' or a second 'l',
// makes the whole format invalid, and so does a '%' at the very end. Example: "%1$s" reads width
// 1, then finds '$', which is no conversion, and fails.
Conversion CheckFormat(const std::string& format) {
  Conversion result;
  int count = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0'", format[i]) != nullptr) ++i;
    if (!ReadBound(format, i)) return Conversion{};
    if (i < format.size() && format[i] == '.') {
      ++i;
      if (!ReadBound(format, i)) return Conversion{};
    }
    size_t length = std::string::npos;
    if (i < format.size() && format[i] == 'l') length = i++;
    if (i >= format.size()) return Conversion{};
    const char c = format[i];
    // The '\0' test is needed because strchr also finds the terminating NUL of its set.
    if (c == '\0' || std::strchr("sfFeEgGaAdiuxXo", c) == nullptr) return Conversion{};
    result.type = c;
    result.at = i;
    result.length = length;
    ++count;
  }
  result.ok = count == 1;
  return result;
}

// Formats one value after CheckFormat accepted the format for it, with the
// length modifier set to what the argument is.
template <class T>
std::string FormatOne(const std::string& format, const Conversion& c, T value) {
  // Rebuilds the format with the checked 'l' taken out and, for a long long, "ll" put before the
  // conversion, so the modifier matches the argument passed. Example: "%ld" becomes "%lld", "%lf"
  // becomes "%f" and "%ls" becomes "%s".
  std::string f = format.substr(0, c.length == std::string::npos ? c.at : c.length);
  if constexpr (std::is_same_v<T, long long>) f += "ll";
  f += format.substr(c.at);
  return format_string(f.c_str(), value);
}

}  // namespace

bool is_utf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length; 0xC0, 0xC1 and bytes from 0xF5 up give none, which
    // rules out two-byte overlong forms and the highest ranges before the following bytes are
    // read.
    const size_t length = c < 0x80 ? 1 : (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3
                                     : (c >= 0xf0 && c <= 0xf4)   ? 4
                                                                  : 0;
    if (length == 0 || length > text.size() - i) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    // The second byte's range that rules out overlong forms, surrogates and
    // code points above U+10FFFF.
    const auto second = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0x80;
    // Example: E0 80 AF passes the continuation test, but its second byte 0x80 is below 0xA0, so
    // it is refused.
    if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second > 0x9f) || (c == 0xf0 && second < 0x90) ||
        (c == 0xf4 && second > 0x8f))
      return false;
    i += length;
  }
  return true;
}

std::string xml_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Every '&' becomes "&amp;", so text that already looks like a reference is escaped once more
    // and unescape restores it exactly.
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control bytes and 0x7F become decimal references, which ReadReference turns back into
        // the same single byte because they are below 0x80; bytes at or above 0x80 pass through,
        // so broken UTF-8 survives the round trip.
        if (c < 0x20 || c == 0x7F) {
          out += "&#" + std::to_string(c) + ";";
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string xml_unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    // After a reference, scanning resumes past its ';', so decoded output is never read again:
    // "&amp;lt;" gives "&lt;". A '&' that starts no known reference is copied as one byte.
    if (text[i] == '&' && ReadReference(text, i, out, &length)) {
      i += length;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string trim_both(const std::string& text, const std::string& set) {
  // Works on a copy so the argument stays as it is.
  std::string copy = text;
  return crop_both(copy, set);
}

std::string trim_left(const std::string& text, const std::string& set) {
  std::string copy = text;
  return crop_left(copy, set);
}

std::string trim_right(const std::string& text, const std::string& set) {
  std::string copy = text;
  return crop_right(copy, set);
}

// Right first, then left; either order gives the same result, and a text made only of set
// characters becomes empty.
std::string& crop_both(std::string& text, const std::string& set) { return crop_left(crop_right(text, set), set); }

std::string& crop_left(std::string& text, const std::string& set) {
  // When every character is in the set, find_first_not_of gives npos and the min makes the erase
  // take the whole text.
  text.erase(0, std::min(text.find_first_not_of(set), text.size()));
  return text;
}

std::string& crop_right(std::string& text, const std::string& set) {
  const size_t last = text.find_last_not_of(set);
  // npos means nothing lies outside the set, so everything is erased.
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

// There is always at least one piece: a text without the separator gives itself, and a trailing
// separator adds an empty last piece.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t p = text.find(separator, start);
    if (p == std::string::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, p - start));
    start = p + 1;
  }
}

// Delimiter runs are skipped before each token, so leading, trailing and repeated delimiters give
// no empty tokens and an empty text gives none.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> out;
  size_t start = text.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    const size_t end = text.find_first_of(delimiters, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = text.find_first_not_of(delimiters, end);
  }
  return out;
}

std::string vformat_string(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  char small[256];
  va_list copy;
  // The first vsnprintf works on a copy because it consumes the list, and args is still needed for
  // the second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n counts characters without the terminator, so n < 256 means the text fit; otherwise the
  // second pass writes into a string of n + 1 bytes and the resize drops the terminator.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string format_string(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = vformat_string(format, args);
  va_end(args);
  return out;
}

bool acceptsFormat(const std::string& format, char kind) {
  const Conversion c = CheckFormat(format);
  // An embedded NUL is refused because format_string sees the text only up to the first NUL, which
  // would not be the format that was checked.
  if (!c.ok || format.find('\0') != std::string::npos) return false;
  switch (kind) {
    case 's': return c.type == 's';
    // 'F' passes CheckFormat but is not in this list, so a double with "%F" is printed by the "%g"
    // fallback.
    case 'f': return std::strchr("feEgGa", c.type) != nullptr;
    case 'd': return std::strchr("diuxXo", c.type) != nullptr;
    default: return false;
  }
}

std::string sprintfSafe(const std::string& format, const std::string& value) {
  const Conversion c = CheckFormat(format);
  // A refused format gives the value itself, so that format never reaches printf and cannot ask
  // for an argument that is not there.
  if (!acceptsFormat(format, 's')) return value;
  return FormatOne(format, c, value.c_str());
}

std::string sprintfSafe(const std::string& format, double value) {
  const Conversion c = CheckFormat(format);
  if (!acceptsFormat(format, 'f')) return format_string("%g", value);
  return FormatOne(format, c, value);
}

std::string sprintfSafe(const std::string& format, long long value) {
  const Conversion c = CheckFormat(format);
  if (!acceptsFormat(format, 'd')) return std::to_string(value);
  return FormatOne(format, c, value);
}

int icompare(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
    const unsigned char y = static_cast<unsigned char>(Lower(b[i]));
    // Bytes are compared as unsigned, so those at or above 0x80 sort after ASCII; when one text is
    // a prefix of the other, the shorter sorts first.
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

size_t ifind(const std::string& text, const std::string& needle, size_t start) {
  // The guard keeps text.size() - start from wrapping; an empty needle is found at start whenever
  // start lies within the text.
  if (start > text.size() || needle.size() > text.size() - start) return std::string::npos;
  for (size_t i = start; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && Lower(text[i + k]) == Lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string::npos;
}

size_t strlcpy(char* dst, const char* src, size_t size) {
  // The result is always the full length of src, a null src counting as empty, so a caller detects
  // cutting by result >= size. Example: size 5 and a 13-character src copy 4 characters plus the
  // terminator and return 13.
  const size_t length = src ? std::strlen(src) : 0;
  if (dst != nullptr && size > 0) {
    const size_t n = std::min(length, size - 1);
    if (n > 0) std::memcpy(dst, src, n);
    dst[n] = '\0';
  }
  return length;
}

}  // namespace string

std::string ToLower::operator()(const std::string& text) const {
  std::string out = text;
  // The facet lowers byte by byte; under the classic locale only ASCII letters change, so the
  // bytes of multi-byte UTF-8 characters stay as they are.
  const auto& facet = std::use_facet<std::ctype<char>>(m_locale);
  facet.tolower(out.data(), out.data() + out.size());
  return out;
}

}  // namespace qvccl
