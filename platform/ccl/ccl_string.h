// String helpers of the common class library.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <locale>
#include <string>
#include <vector>

namespace qvccl {
namespace string {

// The white-space set used to trim and split.
inline constexpr char WHITESPACE[] = " \t\r\n\v\f";
// One-character constants.
inline constexpr char WHITE_SPACE[] = " ";
inline constexpr char NEW_LINE[] = "\n";
inline constexpr char FORWARD_SLASH[] = "/";
// Separators of record texts: items, and key from value.
inline constexpr char LIST_SEPARATOR[] = "|";
inline constexpr char KEY_VALUE_SEPARATOR[] = "=";

// XML escaping of text and attribute values: the five predefined entities,
// and numeric references for control characters (so line ends and tabs
// survive attribute normalisation). xml_unescape reverses it and also reads
// decimal and hexadecimal references; anything it does not know is kept.
std::string xml_escape(const std::string& text);
std::string xml_unescape(const std::string& text);

// Whether text is well-formed UTF-8: no stray or missing continuation byte,
// no overlong form, no surrogate, nothing above U+10FFFF.
bool is_utf8(const std::string& text);

// Copies without the characters of set at the ends.
std::string trim_both(const std::string& text, const std::string& set = WHITESPACE);
std::string trim_left(const std::string& text, const std::string& set = WHITESPACE);
std::string trim_right(const std::string& text, const std::string& set = WHITESPACE);
// The same in place; returns text.
std::string& crop_both(std::string& text, const std::string& set = WHITESPACE);
std::string& crop_left(std::string& text, const std::string& set = WHITESPACE);
std::string& crop_right(std::string& text, const std::string& set = WHITESPACE);

// Pieces between separators, empty pieces kept ("a::b" at ':' gives a, "", b).
// An empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, char separator);
// Pieces between any of the delimiter characters, runs counting as one and
// empty pieces dropped.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters = WHITESPACE);

// printf-style formatting into a text of any length.
std::string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat_string(const char* format, va_list args);

// printf-style formatting of one value with a format that comes from outside
// (a catalog): the format must hold exactly one conversion that fits the
// value (s for text; f, e, E, g, G, a for a double; d, i, u, x, X, o for an
// integer), with flags, width and precision (each at most 1024) but no '*',
// '$', '%n' or length other than 'l'.
// Any other format gives the value as plain text.
std::string sprintfSafe(const std::string& format, const std::string& value);
// True when sprintfSafe uses the format for a value of the kind: 's' text,
// 'f' double, 'd' integer. Callers that must keep a value's own text when
// the format is refused ask first.
bool acceptsFormat(const std::string& format, char kind);
std::string sprintfSafe(const std::string& format, double value);
std::string sprintfSafe(const std::string& format, long long value);

// Case-insensitive comparison of ASCII letters: < 0, 0 or > 0.
int icompare(const std::string& a, const std::string& b);
// First position of needle in text at or after start, ignoring case; npos
// when absent.
size_t ifind(const std::string& text, const std::string& needle, size_t start = 0);

// Less-than ignoring case, for ordered containers.
struct CaseInsensitiveCompare {
  bool operator()(const std::string& a, const std::string& b) const { return icompare(a, b) < 0; }
};

// Bounded copy that always terminates a non-empty buffer; returns the length
// of src (a result >= size means the text was cut).
size_t strlcpy(char* dst, const char* src, size_t size);

}  // namespace string

// Lower-casing of single characters through a locale's ctype facet (the
// classic locale unless given): only A to Z change under the classic locale.
class ToLower {
 public:
  explicit ToLower(const std::locale& locale = std::locale::classic()) : m_locale(locale) {}
  char operator()(char c) const { return std::use_facet<std::ctype<char>>(m_locale).tolower(c); }
  std::string operator()(const std::string& text) const;

 private:
  std::locale m_locale;
};

}  // namespace qvccl
