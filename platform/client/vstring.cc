/*
 * Implements VString's ASCII case changes, done in place, and its span and search helpers. The
 * helpers map std::string's npos to the whole length or to -1, and give a fixed result for a null
 * set or text.
 */
#include "platform/client/vstring.h"

#include <cstring>

namespace {
// Only 'a' to 'z' and 'A' to 'Z' change; every other byte passes through, whatever the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

VString& VString::MakeUpper() {
  for (char& c : *this) c = Upper(c);
  return *this;
}

VString& VString::MakeLower() {
  for (char& c : *this) c = Lower(c);
  return *this;
}

VString VString::SpanIncluding(const char* set) const {
  // A null set gives an empty span, whereas SpanExcluding with a null set returns the whole
  // string.
  if (set == nullptr) return VString();
  const size_t n = find_first_not_of(set);
  return VString(substr(0, n == npos ? size() : n));
}

VString VString::SpanExcluding(const char* set) const {
  if (set == nullptr) return *this;
  const size_t n = find_first_of(set);
  return VString(substr(0, n == npos ? size() : n));
}

int VString::Find(const char* text, int start) const {
  // A negative start gives -1 before the cast to size_t. "abc".Find("c", 1) returns 2.
  if (text == nullptr || start < 0) return -1;
  const size_t p = find(text, static_cast<size_t>(start));
  return p == npos ? -1 : static_cast<int>(p);
}

int VString::Find(char c, int start) const {
  if (start < 0) return -1;
  const size_t p = find(c, static_cast<size_t>(start));
  return p == npos ? -1 : static_cast<int>(p);
}
