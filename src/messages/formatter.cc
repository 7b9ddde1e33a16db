/*
 * Turns a resolved message into display text. Each "{i}" or "{i:...}" placeholder in the
 * translated template is replaced by parameter i, formatted by a Param_Formatter chosen from the
 * type named in the placeholder. The format is either written inline or taken by key from the
 * current language's catalog. MessageFormatterBase yields the filled text; MessageFormatter also
 * asks for the language's locale and puts the time, component, severity and zero-padded number in
 * front. The formatters return the parameter's raw value when formatting throws, and a message
 * that cannot be filled shows as its record; widths and text length are capped against what
 * catalogs ask for.
 */
#include "messages/formatter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>

#include <boost/format.hpp>

#include "platform/ccl/ccl_string.h"
#include "platform/safe/safe.h"

using I18NMessage::Message;
using I18NMessage::MessageTime;
using I18NMessage::Parameter;

namespace I18NTranslation {

// Used by MessageFormatter when there is no access or the current language has no BriefDate
// format.
const char* const MessageFormatter::DEFAULT_BRIEF_DATE = "%b%d %H:%M";

namespace {

// Indexed by format type value in StrToFormatType and FormatTypeToStr, with the empty name at 0,
// so its order must follow the type enumeration.
const char* const kTypeNames[] = {"", "C", "C#", "DATE", "BRIEFDATE", "NUMBER", "DECIMAL", "MEMORY", "NUMALIGNRIGHT"};

std::string Upper(std::string text) {
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool AllDigits(const std::string& text) {
  // An empty text counts as all digits, so the integer part of ".5" passes.
  return std::all_of(text.begin(), text.end(), [](char c) { return safe::IsDigit(static_cast<unsigned char>(c)); });
}

// Reads the digits at `at`; false when their number exceeds kMaxWidth.
bool ReadWithinCap(const std::string& format, size_t& at) {
  long number = 0;
  for (; at < format.size() && safe::IsDigit(static_cast<unsigned char>(format[at])); ++at) {
    number = number * 10 + (format[at] - '0');
    // Reading stops as soon as the number passes the cap, so a long run of digits cannot overflow
    // the long; no digits at all count as within the cap.
    if (number > Param_Formatter::kMaxWidth) return false;
  }
  return true;
}

// A width or precision: "*" or digits within the cap.
bool FieldWithinCap(const std::string& format, size_t& at) {
  // A "*" takes the value from an argument and has no digits to check.
  if (at < format.size() && format[at] == '*') {
    ++at;
    return true;
  }
  return ReadWithinCap(format, at);
}

void SkipAny(const std::string& format, size_t& at, const char* set) {
  while (at < format.size() && format[at] != '\0' && std::strchr(set, format[at]) != nullptr) ++at;
}

// Boost.Format pads to any width it is asked for and reads a directive's
// numbers into an int: a catalog gets no more than kMaxWidth in the argument
// number, width or precision of a directive (%N%, %N$, %|...|, printf
// style). Digits of the literal text around the directives are no width.
bool WidthsWithinCap(const std::string& format) {
  const size_t size = format.size();
  for (size_t i = format.find('%'); i != std::string::npos; i = format.find('%', i)) {
    ++i;
    // "%%" is a literal percent, not a directive.
    if (i < size && format[i] == '%') {
      ++i;
      continue;
    }
    // The opening bar of a "%|...|" directive; what follows is read like a printf directive.
    if (i < size && format[i] == '|') ++i;
    bool widthRead = false;
    // A leading "0" is a flag; other leading digits are an argument number
    // (ended by "%" or "$") or the width.
    if (i < size && format[i] != '0' && safe::IsDigit(static_cast<unsigned char>(format[i]))) {
      if (!ReadWithinCap(format, i)) return false;
      if (i < size && format[i] == '%') {
        ++i;
        continue;
      }
      // Digits not followed by "$" were the width itself, so flags and width are not read again.
      widthRead = i >= size || format[i] != '$';
      if (!widthRead) ++i;
    }
    if (!widthRead) {
      // A leading "0" lands here with the other flags.
      SkipAny(format, i, "'-=_ +#0");
      if (!FieldWithinCap(format, i)) return false;
    }
    // Precision comes after "."; the ++i inside the call moves past the dot before the digits are
    // read.
    if (i < size && format[i] == '.' && !FieldWithinCap(format, ++i)) return false;
    // Length modifiers (I32 and I64 included), then the conversion; a
    // tabulation "T" takes the next character, which may be "%", as its fill.
    SkipAny(format, i, "hljzLwI2346");
    if (i < size && format[i] == 'T') ++i;
    // Consumes the conversion character, so the next search starts after it. After a "T" this
    // consumes the fill instead, so "%T%" does not start a new directive.
    if (i < size) ++i;
  }
  return true;
}

bool IsNumberType(const Parameter* p) {
  const int t = p->GetType();
  // Only these three parameter types are grouped, scaled or aligned; the other types are shown as
  // given.
  return t == I18NMessage::PARAM_INT32 || t == I18NMessage::PARAM_DOUBLE || t == I18NMessage::PARAM_INT64;
}

// Groups and separates a number text; false when the text is no plain
// unsigned decimal number.
bool GroupNumber(const std::string& value, const std::string& thousands, const std::string& decimal, bool forceFraction,
                 std::string& out) {
  const size_t dot = value.find('.');
  const std::string integer = value.substr(0, dot);
  // Only the first two digits after the dot are kept: "1234567.891" with "," and "." gives
  // "1,234,567.89".
  std::string fraction = dot == std::string::npos ? std::string() : value.substr(dot + 1, 2);
  // A sign, exponent or second dot fails the digit test, so text such as "-5" or "1e+06" comes
  // back unchanged through the caller.
  if (!AllDigits(integer) || !AllDigits(fraction)) return false;
  std::string grouped;
  grouped.reserve(integer.size() + integer.size() / 3 * thousands.size());
  for (size_t i = 0; i < integer.size(); ++i) {
    // A separator goes before each digit whose count of remaining digits is a multiple of 3: for 7
    // digits, before positions 1 and 4.
    if (i > 0 && (integer.size() - i) % 3 == 0) grouped += thousands;
    grouped += integer[i];
  }
  // DECIMAL forces a fraction: "42" becomes "42", the decimal text, then "0".
  if (forceFraction && fraction.empty()) fraction = "0";
  out = fraction.empty() ? grouped : grouped + decimal + fraction;
  return true;
}

std::string NumberWithFormat(const std::string& format, const std::string& value, bool forceFraction) {
  const std::vector<std::string> fields = qvccl::string::split(format, '|');
  // The format is "thousands|decimal": "SPACE|," turns 1234.5 into "1 234,5". Any count of fields
  // other than two leaves the value unchanged.
  if (fields.size() != 2) return value;
  // Uppercased so that "space" matches in any case; any other letters in the separator come out in
  // uppercase.
  std::string thousands = Upper(fields[0]);
  if (thousands == "SPACE") thousands = " ";
  std::string out;
  return GroupNumber(value, thousands, fields[1], forceFraction, out) ? out : value;
}

std::string RecordOf(const Message* message) {
  // The record is the fallback text; if even that throws, the result is empty.
  try {
    return message->GetString();
  } catch (...) {
    return std::string();
  }
}

// Asks for the locale named after the current language. The outcome is
// ignored; a name the platform does not know is not asked for again.
void RequestLocale(const std::string& languageId) {
  // Only these four ids, in any case, lead to a request; every other id leaves the locale alone.
  static const std::array<std::pair<const char*, const char*>, 4> kLocales = {{
      {"EN-US", "English_United States.1252"},
      {"FR-FR", "French_France.1252"},
      {"DE-DE", "German_Germany.1252"},
      {"ES-ES", "Spanish_Spain.1252"},
  }};
  static std::mutex lock;
  static std::array<bool, 4> unknown{};
  const std::string id = Upper(languageId);
  for (size_t i = 0; i < kLocales.size(); ++i) {
    if (id != kLocales[i].first) continue;
    std::lock_guard<std::mutex> guard(lock);
    // setlocale acts on the whole process; the lock serializes the calls and the flags, and a name
    // that failed once is never asked for again.
    if (!unknown[i] && std::setlocale(LC_ALL, kLocales[i].second) == nullptr) unknown[i] = true;
    return;
  }
}

}  // namespace

// ---- Param_Formatter ----

Param_Formatter::Param_Formatter() : m_index(0), m_parameter(nullptr) {}

Param_Formatter::Param_Formatter(const std::string& text, unsigned long index, const Parameter* parameter)
    : m_text(text), m_index(index), m_parameter(parameter) {}

Param_Formatter::~Param_Formatter() = default;

// Matches "{" and the index only when "}" or ":" follows, so index 1 skips "{12}". Returns up to
// the next "}", e.g. "{1:NUMBER:,|.}"; an unclosed placeholder or no match gives empty.
std::string Param_Formatter::GetParamPlaceHolder(const std::string& text, unsigned long index) {
  std::string head = "{";
  head += std::to_string(index);
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const size_t next = at + head.size();
    if (next < text.size() && (text[next] == '}' || text[next] == ':')) {
      const size_t close = text.find('}', next);
      if (close == std::string::npos) return std::string();
      return text.substr(at, close - at + 1);
    }
  }
  return std::string();
}

ParamFormat Param_Formatter::GetParamFormat(const std::string& text, unsigned long index,
                                            const MessageAccess* access) {
  ParamFormat result;
  try {
    const std::string placeholder = GetParamPlaceHolder(text, index);
    if (placeholder.empty()) return result;
    const size_t first = placeholder.find(':');
    // "{i}" has no colon, so it carries no format.
    if (first == std::string::npos) return result;
    const size_t second = placeholder.find(':', first + 1);
    const size_t close = placeholder.size() - 1;
    if (second != std::string::npos) {
      // "{i:TYPE:format}": the type name matches in any case, and the format runs from the second
      // colon to the closing brace, any further colons included.
      result.type = StrToFormatType(placeholder.substr(first + 1, second - first - 1));
      result.format = placeholder.substr(second + 1, close - second - 1);
      return result;
    }
    // "{i:KEY}" takes the current language's named format: "{0:BriefDate}" gives BRIEFDATE with
    // the catalog's format, while no access or no such key leaves the type unset.
    const std::string key = placeholder.substr(first + 1, close - first - 1);
    result.format = access ? access->GetLanguageDependentFormat(key) : std::string();
    if (!result.format.empty()) result.type = StrToFormatType(key);
  } catch (...) {
    // Any exception gives a default ParamFormat, so the parameter goes in raw.
    result = ParamFormat();
  }
  return result;
}

ParamFormatType Param_Formatter::StrToFormatType(const std::string& name) {
  // The comparison is made in uppercase; an unknown name gives FORMAT_NONE.
  const std::string upper = Upper(name);
  for (int t = FORMAT_C; t <= FORMAT_NUMALIGNRIGHT; ++t) {
    if (upper == kTypeNames[t]) return static_cast<ParamFormatType>(t);
  }
  return FORMAT_NONE;
}

std::string Param_Formatter::FormatTypeToStr(ParamFormatType type) {
  if (type == FORMAT_NUMALIGNRIGHT) return "NUMBERALIGNRIGHT";
  // Types outside the table give the empty text instead of an index beyond kTypeNames.
  if (type < FORMAT_NONE || type > FORMAT_NUMALIGNRIGHT) return std::string();
  return kTypeNames[type];
}

// The caller owns the new formatter. Null, for FORMAT_NONE or any type not listed, means the raw
// value goes in.
Param_Formatter* Param_Formatter::CreateFormatter(const std::string& text, unsigned long index,
                                                  const Parameter* parameter, const MessageAccess* access) {
  // C, DATE and BRIEFDATE share CPP_Param_Formatter, which switches on the parameter type; NUMBER
  // and DECIMAL differ only in forcing a fraction.
  switch (GetParamFormat(text, index, access).type) {
    case FORMAT_C:
    case FORMAT_DATE:
    case FORMAT_BRIEFDATE:
      return new CPP_Param_Formatter(text, index, parameter);
    case FORMAT_NUMBER:
      return new Number_Param_Formatter(text, index, parameter, false);
    case FORMAT_DECIMAL:
      return new Number_Param_Formatter(text, index, parameter, true);
    case FORMAT_MEMORY:
      return new Memory_Param_Formatter(text, index, parameter);
    case FORMAT_NUMALIGNRIGHT:
      return new NumRight_Param_Formatter(text, index, parameter);
    default:
      return nullptr;
  }
}

// ---- the four kinds ----

std::string CPP_Param_Formatter::Format(const MessageAccess* access) {
  // The format is read again from the template, so it follows the access's current language at the
  // time of the call.
  return Format(GetParamFormat(m_text, m_index, access).format, m_parameter);
}

std::string CPP_Param_Formatter::Format(const std::string& format, const Parameter* parameter) {
  if (parameter == nullptr) return std::string();
  const std::string& value = parameter->GetValue();
  try {
    switch (parameter->GetType()) {
      case I18NMessage::PARAM_STRING:
        return qvccl::string::sprintfSafe(format, value);
      case I18NMessage::PARAM_DOUBLE:
        // A double is formatted only when the format accepts an "f" conversion; otherwise its text
        // stays as it is.
        if (!qvccl::string::acceptsFormat(format, 'f')) return value;
        return qvccl::string::sprintfSafe(format, safe::StringToDouble(value));
      case I18NMessage::PARAM_TIME:
        // Times are formatted by MessageTime, which is how DATE and BRIEFDATE formats take effect
        // on time parameters.
        return MessageTime(value).Format(format, true);
      case I18NMessage::PARAM_INT32:
      case I18NMessage::PARAM_INT64:
        // Integers go to Boost.Format as their text, and only after the width check.
        if (!WidthsWithinCap(format)) return value;
        return (boost::format(format) % value).str();
      default:
        return value;
    }
  } catch (...) {
    // Any failure shows the raw value.
    return value;
  }
}

std::string Number_Param_Formatter::Format(const MessageAccess* access) {
  return Format(GetParamFormat(m_text, m_index, access).format, m_parameter);
}

std::string Number_Param_Formatter::Format(const std::string& format, const Parameter* parameter) {
  if (parameter == nullptr) return std::string();
  // Parameters that are not numbers are shown as given.
  if (!IsNumberType(parameter)) return parameter->GetValue();
  try {
    return NumberWithFormat(format, parameter->GetValue(), m_forceFraction);
  } catch (...) {
    return parameter->GetValue();
  }
}

std::string Memory_Param_Formatter::Format(const MessageAccess* access) {
  return Format(GetParamFormat(m_text, m_index, access).format, m_parameter);
}

std::string Memory_Param_Formatter::Format(const std::string& format, const Parameter* parameter) {
  if (parameter == nullptr) return std::string();
  const std::string& value = parameter->GetValue();
  if (!IsNumberType(parameter)) return value;
  try {
    const std::vector<std::string> fields = qvccl::string::split(format, '|');
    // The format is "thousands|decimal" followed by five unit names: field 2 for bytes, then 3, 4,
    // 5 and 6 for 2^10, 2^20, 2^30 and 2^40 and up.
    if (fields.size() != 7) return value;
    const long long v = std::strtoll(value.c_str(), nullptr, 10);
    // strtoll gives 0 for text it cannot read, so a 0 from anything but "0" counts as unreadable;
    // negative values are shown raw.
    if ((v == 0 && value != "0") || v < 0) return value;
    static const long long kSteps[] = {1LL << 40, 1LL << 30, 1LL << 20, 1LL << 10};
    size_t unit = 2;
    double shown = static_cast<double>(v);
    // Largest step first; unit 6 - i maps 2^40 to field 6 and 2^10 to field 3.
    for (size_t i = 0; i < 4; ++i) {
      if (v >= kSteps[i]) {
        unit = 6 - i;
        shown = static_cast<double>(v) / static_cast<double>(kSteps[i]);
        break;
      }
    }
    std::ostringstream text;
    // The classic locale keeps the decimal point a ".", which GroupNumber splits on.
    text.imbue(std::locale::classic());
    // Six significant digits by default: 1234567 bytes is 1.17737 times 2^20, and GroupNumber
    // keeps two fraction digits, giving "1.17" followed by field 4.
    text << shown;
    return NumberWithFormat(fields[0] + "|" + fields[1], text.str(), false) + " " + fields[unit];
  } catch (...) {
    return value;
  }
}

std::string NumRight_Param_Formatter::Format(const MessageAccess* access) {
  return Format(GetParamFormat(m_text, m_index, access).format, m_parameter);
}

std::string NumRight_Param_Formatter::Format(const std::string& format, const Parameter* parameter) {
  if (parameter == nullptr) return std::string();
  const std::string& value = parameter->GetValue();
  if (!IsNumberType(parameter)) return value;
  try {
    const std::vector<std::string> fields = qvccl::string::split(format, '|');
    // The format is "width|thousands|decimal".
    if (fields.size() != 3) return value;
    std::string text = NumberWithFormat(fields[1] + "|" + fields[2], value, false);
    // A catalog cannot make us pad to gigabytes.
    const int width = std::min<int>(safe::StringToInt32(fields[0]), kMaxWidth);
    // Pads with spaces on the left: width 12 and "1,234,567" (9 characters) add 3. A width of 0, a
    // negative one, or one no longer than the text adds nothing.
    if (width > 0 && text.size() < static_cast<size_t>(width)) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    return text;
  } catch (...) {
    return value;
  }
}

// ---- message formatters ----

namespace {

// Puts the parameters of a resolved message into its template. False when
// the text cannot be made and the message stands as its record instead: a
// catalog reference that resolution did not replace, a text beyond the cap,
// or a failure on the way.
bool PutParametersIn(const Message& message, const MessageAccess* access, std::string& out) {
  try {
    // search holds the template with each replaced placeholder erased; placeholders and their
    // formats are read from it, while out receives the replacements.
    std::string search = message.GetTranslatedText();
    out = search;
    const std::vector<Parameter>& parameters = message.GetParameters();
    for (unsigned long i = 0; i < parameters.size(); ++i) {
      const Parameter& parameter = parameters[i];
      if (parameter.GetType() == I18NMessage::PARAM_CATALOG) return false;
      // At most five occurrences of the same index are replaced: "{0} and {0}" takes two rounds,
      // and a sixth occurrence stays as written.
      for (int round = 0; round < 5; ++round) {
        const std::string placeholder = Param_Formatter::GetParamPlaceHolder(search, i);
        if (placeholder.empty()) break;
        const size_t at = out.find(placeholder);
        // A placeholder found in search but not in out ends the rounds for this index.
        if (at == std::string::npos) break;
        std::unique_ptr<Param_Formatter> formatter(Param_Formatter::CreateFormatter(search, i, &parameter, access));
        // Without a formatter the raw value goes in.
        const std::string piece = formatter ? formatter->Format(access) : parameter.GetValue();
        // Checked before replacing, against the size the text would have, so out never grows past
        // kMaxTextLength.
        if (out.size() - placeholder.size() + piece.size() > MessageFormatterBase::kMaxTextLength) return false;
        out.replace(at, placeholder.size(), piece);
        // Erasing the placeholder from search keeps the next round from finding the same
        // occurrence.
        search.erase(search.find(placeholder), placeholder.size());
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string MessageFormatterBase::Format(const MessageAccess* access) {
  if (m_message == nullptr) return std::string();
  std::string text;
  // An unresolved message, or one whose text cannot be filled, shows as its record.
  if (!m_message->IsResolved() || !PutParametersIn(*m_message, access, text)) return RecordOf(m_message);
  return text;
}

std::string MessageFormatter::Format(const MessageAccess* access) {
  if (m_message == nullptr) return std::string();
  if (!m_message->IsResolved()) return RecordOf(m_message);
  try {
    // The locale is asked for before any parameter is formatted.
    if (access) RequestLocale(access->CurrentLanguage());
    // Id 42 gives "00042".
    const std::string number = qvccl::string::format_string("%05i", m_message->GetId());
    std::string dateFormat = access ? access->GetLanguageDependentFormat("BriefDate") : std::string();
    // The catalog's BriefDate format, else the default.
    if (dateFormat.empty()) dateFormat = DEFAULT_BRIEF_DATE;
    // A message that stands as its record displays as the record alone: the
    // record ends in a line feed, and a display line is one line.
    std::string text;
    if (!PutParametersIn(*m_message, access, text)) return RecordOf(m_message);

    std::string line;
    const Message& m = *m_message;
    const bool named = !m.GetUser().empty() || !m.GetFunction().empty();
    // A message with this id and neither user nor function shows its text alone, without the
    // prefix.
    if (!named && m.GetId() == kTextOnlyMessage) return text;
    line.reserve(64 + text.size());
    // The line reads "time component-severity-number ", then user, function and text, or the text
    // followed by " [origin]" when there is an origin.
    line += m.GetTime().Format(dateFormat, true);
    line += ' ';
    line += m.GetComponent();
    line += '-';
    line += Message::ToSeverityChar(m.GetSeverity());
    line += '-';
    line += number;
    line += ' ';
    if (named) {
      line += m.GetUser();
      line += ' ';
      line += m.GetFunction();
      line += ' ';
      line += text;
    } else {
      line += text;
      if (!m.GetOrigin().empty()) {
        line += " [";
        line += m.GetOrigin();
        line += ']';
      }
    }
    return line;
  } catch (...) {
    // An exception anywhere in building the line gives the record instead.
    return RecordOf(m_message);
  }
}

}  // namespace I18NTranslation
