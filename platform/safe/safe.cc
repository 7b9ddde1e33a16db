/*
 * Bounded, null-tolerant string and memory helpers and locale-independent conversions between
 * numbers and text. The copy functions always terminate their output and truncate rather than
 * overrun. The parsers answer 0 on null or unreadable input instead of failing.
 */
#include "platform/safe/safe.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

namespace safe {

// Scans at most max bytes, so an unterminated buffer yields max instead of reading past it.
size_t StringLength(const char* s, size_t max) {
  if (s == nullptr) return 0;
  const void* end = std::memchr(s, 0, max);
  return end ? static_cast<size_t>(static_cast<const char*>(end) - s) : max;
}

// Copies at most count bytes of src, stops at its terminator, and cuts to dstSize - 1. For
// example, with dstSize 4 and src "hello", n goes from 5 to 3, so dst holds "hel" and 3 is
// returned. memmove allows dst and src to overlap.
size_t StringNCopy(char* dst, const char* src, size_t dstSize, size_t count) {
  if (dst == nullptr || dstSize == 0) return 0;
  size_t n = src ? StringLength(src, count) : 0;
  if (n > dstSize - 1) n = dstSize - 1;
  if (n) std::memmove(dst, src, n);
  dst[n] = '\0';
  return n;
}

size_t StringCopy(char* dst, const char* src, size_t dstSize) {
  // With dstSize 0 the count is 0, and StringNCopy returns before writing anything.
  return StringNCopy(dst, src, dstSize, dstSize ? dstSize - 1 : 0);
}

bool MemoryCopy(void* dst, size_t dstSize, const void* src, size_t count) {
  // A zero-length copy succeeds even with null pointers. Otherwise the whole count must fit into
  // dstSize, or nothing is copied.
  if (count == 0) return true;
  if (dst == nullptr || src == nullptr || count > dstSize) return false;
  std::memmove(dst, src, count);
  return true;
}

// Skips leading spaces and \t through \r, reads an optional sign, then reads digits until the
// first non-digit. It answers 0 when there are no digits.
int32_t StringToInt32(const char* s) {
  if (s == nullptr) return 0;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t value = 0;
  // The limit is 2147483648 for a negative number, so "-2147483648" comes out exactly, while
  // larger values stay pinned at the limit.
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                 : int64_t{std::numeric_limits<int32_t>::max()};
  for (; IsDigit(*s); ++s) {
    value = value * 10 + (*s - '0');
    if (value >= limit) {
      value = limit;
      // Keep consuming digits; the result stays saturated.
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t StringToInt32(const std::string& s) { return StringToInt32(s.c_str()); }

double StringToDouble(const char* s) {
  if (s == nullptr) return 0;
  std::istringstream in{std::string(s)};
  // The classic locale makes '.' the decimal point whatever the global locale is. Text after a
  // valid number is ignored, so "1.5x" gives 1.5.
  in.imbue(std::locale::classic());
  double d = 0;
  in >> d;
  return in.fail() ? 0 : d;
}

double StringToDouble(const std::string& s) { return StringToDouble(s.c_str()); }

std::string IntToString(int64_t value) {
  // 24 bytes hold the longest int64 in decimal, 20 characters with the sign. to_chars writes no
  // terminator, so the string is built from the range it filled.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Answers 0 to 15 for either letter case, and -1 for anything else.
int HexDigitValue(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace safe
