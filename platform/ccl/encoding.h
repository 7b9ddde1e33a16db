// Code pages of names. Jobs keep names either in UTF-8 or in the system
// code page ("ANSI" names); s_toCodePage is the choice of the current
// backup (UTF8, or LATIN1 standing for the system code page).
//
// The system code page is a setting: SetSystemCodePage, else the
// environment variable AGENT_SYSTEM_CODEPAGE, else "ISO-8859-1" (any name
// iconv knows). Conversions go through iconv and never alter a text
// silently: a text that is not valid in its code page, or that the target
// cannot hold, throws std::invalid_argument.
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

  // The code page of the current backup's names (UTF-8 unless set).
  static CodePage s_toCodePage;

  // "" returns to the environment or the default.
  static void SetSystemCodePage(const std::string& name);
  static std::string SystemCodePage();

  // System code page to UTF-8 and back.
  static std::string ToUtf8(const std::string& local);
  static std::string FromUtf8(const std::string& utf8);
  // Any conversion between two code pages iconv knows.
  static std::string Convert(const std::string& text, const std::string& from, const std::string& to);
};

}  // namespace qvccl
