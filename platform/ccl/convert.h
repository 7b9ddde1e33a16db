// Conversions between values and their text forms.
#pragma once

#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

namespace qvccl {

// Text of any streamable value in the classic locale; bool as "true"/"false".
template <class T>
std::string to_str(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string>) {
    return std::string(value);
  } else {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::boolalpha << value;
    return out.str();
  }
}

// Reads a value from text; false when the text is no such value.
// Integers: an empty text gives 0; otherwise read as a stream reads them
// (leading blanks skipped, stops at the first character that cannot go on).
// bool: "true"/"false" ignoring case, or "1"/"0".
template <class T>
bool fromStr(const std::string& text, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    out = text;
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    std::string lower;
    for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "true" || lower == "1") {
      out = true;
      return true;
    }
    if (lower == "false" || lower == "0") {
      out = false;
      return true;
    }
    return false;
  } else {
    if constexpr (std::is_integral_v<T>) {
      if (text.empty()) {
        out = 0;
        return true;
      }
    }
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    T value{};
    in >> value;
    if (in.fail()) return false;
    out = value;
    return true;
  }
}

}  // namespace qvccl
