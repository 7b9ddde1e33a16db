// Text and big-integer values of the agent client library.
#pragma once

#include <cstdint>
#include <string>

// The client library's string: a std::string with the few helpers its
// callers use. Converts freely to and from std::string.
class VString : public std::string {
 public:
  using std::string::string;
  VString() = default;
  VString(const std::string& s) : std::string(s) {}
  VString(std::string&& s) : std::string(std::move(s)) {}
  VString(const char* s) : std::string(s ? s : "") {}

  size_t GetLength() const { return size(); }
  bool IsEmpty() const { return empty(); }
  operator const char*() const { return c_str(); }
  // In-place ASCII case changes (classic locale).
  VString& MakeUpper();
  VString& MakeLower();
  // The leading run of characters that all belong to the set.
  VString SpanIncluding(const char* set) const;
  // The leading run of characters none of which belongs to the set.
  VString SpanExcluding(const char* set) const;
  // Position of a text or character, -1 when absent.
  int Find(const char* text, int start = 0) const;
  int Find(char c, int start = 0) const;
};

// The client library's big integer: one 64-bit word, 8 bytes in records.
class VBigInt {
 public:
  VBigInt() = default;
  VBigInt(uint64_t value) : m_value(value) {}

  uint64_t Value() const { return m_value; }
  // The first (and only) 64-bit word.
  uint64_t Low() const { return m_value; }
  operator uint64_t() const { return m_value; }
  VBigInt& operator+=(const VBigInt& o) { m_value += o.m_value; return *this; }
  VBigInt& operator-=(const VBigInt& o) { m_value -= o.m_value; return *this; }
  friend bool operator==(const VBigInt& a, const VBigInt& b) { return a.m_value == b.m_value; }
  // Unsigned decimal text.
  std::string ToString() const { return std::to_string(m_value); }

 private:
  uint64_t m_value = 0;
};
static_assert(sizeof(VBigInt) == 8, "VBigInt is an 8-byte record");
