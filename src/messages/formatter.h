// Puts a resolved message's parameters into its catalog template, and builds
// the one-line display form of a message.
//
// Placeholders name a parameter by position: {i}, {i:KEY} (a named format of
// the current catalog, such as "BriefDate", "NUMBER" or "MEMORY"), or
// {i:TYPE:FORMAT} with TYPE one of C, DATE, BRIEFDATE, NUMBER, DECIMAL,
// MEMORY, NUMALIGNRIGHT (any case). Formats that come from a catalog are
// outside input: a printf format is used only when it fits the value, and
// every width is capped.
#pragma once

#include <string>

#include "messages/catalog.h"
#include "messages/message.h"

namespace I18NTranslation {

enum ParamFormatType : int {
  FORMAT_NONE = 0,
  FORMAT_C = 1,
  FORMAT_CSHARP = 2,
  FORMAT_DATE = 3,
  FORMAT_BRIEFDATE = 4,
  FORMAT_NUMBER = 5,
  FORMAT_DECIMAL = 6,
  FORMAT_MEMORY = 7,
  FORMAT_NUMALIGNRIGHT = 8,
};

// A placeholder's format type and format text.
struct ParamFormat {
  ParamFormatType type = FORMAT_NONE;
  std::string format;
};

class Param_Formatter {
 public:
  // Widest field a catalog format may ask for.
  static constexpr int kMaxWidth = 1024;

  Param_Formatter();
  Param_Formatter(const std::string& text, unsigned long index, const I18NMessage::Parameter* parameter);
  virtual ~Param_Formatter();
  // Formats the parameter with the format of its placeholder in the text.
  virtual std::string Format(const MessageAccess* access) = 0;

  // The first placeholder of the parameter in the text, or the empty text.
  static std::string GetParamPlaceHolder(const std::string& text, unsigned long index);
  static ParamFormat GetParamFormat(const std::string& text, unsigned long index, const MessageAccess* access);
  // Null for types without a formatter (0, 2 and unknown ones).
  static Param_Formatter* CreateFormatter(const std::string& text, unsigned long index,
                                          const I18NMessage::Parameter* parameter, const MessageAccess* access);
  static ParamFormatType StrToFormatType(const std::string& name);
  static std::string FormatTypeToStr(ParamFormatType type);

 protected:
  std::string m_text;
  unsigned long m_index;
  const I18NMessage::Parameter* m_parameter;
};

// printf (strings, doubles), strftime (times) and Boost.Format (integers).
class CPP_Param_Formatter : public Param_Formatter {
 public:
  CPP_Param_Formatter() = default;
  CPP_Param_Formatter(const std::string& text, unsigned long index, const I18NMessage::Parameter* parameter)
      : Param_Formatter(text, index, parameter) {}
  std::string Format(const MessageAccess* access) override;
  std::string Format(const std::string& format, const I18NMessage::Parameter* parameter);
};

// Digit grouping: "thousands separator|decimal separator"; the fraction is
// cut to two digits, and forced to at least one when asked.
class Number_Param_Formatter : public Param_Formatter {
 public:
  Number_Param_Formatter() = default;
  Number_Param_Formatter(const std::string& text, unsigned long index, const I18NMessage::Parameter* parameter,
                         bool forceFraction = false)
      : Param_Formatter(text, index, parameter), m_forceFraction(forceFraction) {}
  std::string Format(const MessageAccess* access) override;
  std::string Format(const std::string& format, const I18NMessage::Parameter* parameter);

 private:
  bool m_forceFraction = false;
};

// Byte sizes: "thousands|decimal|B|KB|MB|GB|TB", by powers of 1024.
class Memory_Param_Formatter : public Param_Formatter {
 public:
  Memory_Param_Formatter() = default;
  Memory_Param_Formatter(const std::string& text, unsigned long index, const I18NMessage::Parameter* parameter)
      : Param_Formatter(text, index, parameter) {}
  std::string Format(const MessageAccess* access) override;
  std::string Format(const std::string& format, const I18NMessage::Parameter* parameter);
};

// Right-aligned numbers: "width|thousands|decimal".
class NumRight_Param_Formatter : public Param_Formatter {
 public:
  NumRight_Param_Formatter() = default;
  NumRight_Param_Formatter(const std::string& text, unsigned long index, const I18NMessage::Parameter* parameter)
      : Param_Formatter(text, index, parameter) {}
  std::string Format(const MessageAccess* access) override;
  std::string Format(const std::string& format, const I18NMessage::Parameter* parameter);
};

// The message text alone: the template with the parameters put in. A
// message that is not resolved gives its record.
class MessageFormatterBase {
 public:
  // Longest text made from a template; a longer one gives the record. A
  // catalog may repeat a placeholder, and a deeply nested record would then
  // double its text at every level.
  static constexpr size_t kMaxTextLength = 1 << 20;

  MessageFormatterBase() : m_message(nullptr) {}
  explicit MessageFormatterBase(I18NMessage::Message* message) : m_message(message) {}
  virtual ~MessageFormatterBase() = default;
  virtual std::string Format(const MessageAccess* access);

 protected:
  I18NMessage::Message* m_message;
};

// The display line: time, component, severity letter, five-digit number,
// then user and function, or the text and the origin in brackets.
class MessageFormatter : public MessageFormatterBase {
 public:
  // The time format when the catalog has no "BriefDate".
  static const char* const DEFAULT_BRIEF_DATE;  // "%b%d %H:%M"
  static constexpr int kTextOnlyMessage = 7931;

  MessageFormatter() = default;
  explicit MessageFormatter(I18NMessage::Message* message) : MessageFormatterBase(message) {}
  std::string Format(const MessageAccess* access) override;
};

}  // namespace I18NTranslation
