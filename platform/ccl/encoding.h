// Code pages of names. The agent keeps names either in UTF-8 or in
// ISO-8859-1 (Latin-1); s_toCodePage says which one local names use.
#pragma once

#include <string>

namespace qvccl {

class Encoding {
 public:
  enum CodePages_e { UTF8 = 1, LATIN1 = 3 };

  class CodePage {
   public:
    explicit CodePage(int value = UTF8) : m_value(value == LATIN1 ? LATIN1 : UTF8) {}
    CodePages_e value() const { return m_value; }

   private:
    CodePages_e m_value;
  };

  // The code page of local names (UTF-8 unless set).
  static CodePage s_toCodePage;

  // Local text to UTF-8 and back. Invalid UTF-8, and (to Latin-1) a
  // character above U+00FF, throw std::invalid_argument.
  static std::string ToUtf8(const std::string& local);
  static std::string FromUtf8(const std::string& utf8);
  // True when text is well-formed UTF-8 (no overlong forms, no surrogates).
  static bool IsValidUtf8(const std::string& text);
};

}  // namespace qvccl
