// Enumeration vocabulary of the agent's data model.
//
// Every enumerated setting travels in SOAP messages and is stored in job,
// configuration and event files as its canonical spelling. Each type X is a
// namespace holding
//
//   enum values : std::int32_t { <members>..., [UNKNOWN = <unknown value>] };
//   inline constexpr values unknown_value;   // what unmatched text reads as
//   inline constexpr int list_bound;         // value_list lists 0 .. list_bound-1
//
//   std::string to_str(const values&);       // canonical spelling, or the fallback
//   values to_value(std::string);            // any letter case of an accepted text
//   bool is_known_value(std::string);        // whether the text is accepted
//   std::vector<std::string> value_list();
//   std::vector<std::string> to_string_vector(const std::vector<values>&);
//   std::vector<values> to_vector(std::vector<std::string>);
//   struct ToValue;   // operator()(const values&) and operator()(const std::string&)
//   struct ToString;  // operator()(const values&) and operator()(const std::string&)
//
// Member identifiers are the canonical spellings. Where the unknown value is
// no member it is named UNKNOWN; where it is a member (spelled "UNKNOWN", or a
// default member such as AgentManagementModes::NORMAL) unknown_value names it.
// The fallback spelling, printed for a non-member, is the spelling of the
// unknown value when that is a member and "UNKNOWN" otherwise.
//
// Reading ignores the case of 'A'..'Z' only (the classic locale), trims
// nothing, compares whole texts and never fails. The members, aliases,
// unknown values and list bounds are in tables/*.def.
#ifndef ENUMS_ENUM_H
#define ENUMS_ENUM_H

#include <cstdint>
#include <locale>
#include <string>
#include <vector>

namespace enumerator_objects {

// Lower-cases one character through the ctype facet of the locale it holds.
class to_lower {
 public:
  explicit to_lower(const std::locale& locale)
      : locale_(locale), ctype_(&std::use_facet<std::ctype<char>>(locale_)) {}
  char operator()(char c) const { return ctype_->tolower(c); }

 private:
  std::locale locale_;
  const std::ctype<char>* ctype_;
};

}  // namespace enumerator_objects

// Some spellings are also macro names in system headers (syslog, mman, ...);
// keep the declarations below out of their reach.
#pragma push_macro("LOG_DEBUG")
#pragma push_macro("LOG_INFO")
#pragma push_macro("LOG_WARNING")
#pragma push_macro("MAP_FILE")
#pragma push_macro("DEBUG")
#pragma push_macro("ERROR")
#pragma push_macro("OK")
#pragma push_macro("DATA")
#pragma push_macro("CONTINUE")
#pragma push_macro("SYNCH")
#pragma push_macro("VERIFY")
#pragma push_macro("VERSION")
#pragma push_macro("TEXT")
#pragma push_macro("STRING")
#pragma push_macro("NUMBER")
#pragma push_macro("BOOLEAN")
#pragma push_macro("LINUX")
#undef LOG_DEBUG
#undef LOG_INFO
#undef LOG_WARNING
#undef MAP_FILE
#undef DEBUG
#undef ERROR
#undef OK
#undef DATA
#undef CONTINUE
#undef SYNCH
#undef VERIFY
#undef VERSION
#undef TEXT
#undef STRING
#undef NUMBER
#undef BOOLEAN
#undef LINUX

#define ENUM_BEGIN(T) \
  namespace T {       \
  enum values : std::int32_t {
#define ENUM_MEMBER(id, value) id = value,
#define ENUM_ALIAS(id, text)
#define ENUM_NONMEMBER(id, value) id = value,
#define ENUM_END(T, unknown, bound)                                       \
  }                                                                       \
  ;                                                                       \
  inline constexpr values unknown_value = unknown;                        \
  inline constexpr int list_bound = bound;                                \
  std::string to_str(const values& value);                                \
  values to_value(std::string text);                                      \
  bool is_known_value(std::string text);                                  \
  std::vector<std::string> value_list();                                  \
  std::vector<std::string> to_string_vector(const std::vector<values>& v); \
  std::vector<values> to_vector(std::vector<std::string> texts);          \
  struct ToValue {                                                        \
    values operator()(const values& value) const { return value; }        \
    values operator()(const std::string& text) const;                     \
  };                                                                      \
  struct ToString {                                                       \
    std::string operator()(const values& value) const;                    \
    std::string operator()(const std::string& text) const;                \
  };                                                                      \
  }

#include "enums/tables/all.def"

#undef ENUM_BEGIN
#undef ENUM_MEMBER
#undef ENUM_ALIAS
#undef ENUM_NONMEMBER
#undef ENUM_END

#pragma pop_macro("LOG_DEBUG")
#pragma pop_macro("LOG_INFO")
#pragma pop_macro("LOG_WARNING")
#pragma pop_macro("MAP_FILE")
#pragma pop_macro("DEBUG")
#pragma pop_macro("ERROR")
#pragma pop_macro("OK")
#pragma pop_macro("DATA")
#pragma pop_macro("CONTINUE")
#pragma pop_macro("SYNCH")
#pragma pop_macro("VERIFY")
#pragma pop_macro("VERSION")
#pragma pop_macro("TEXT")
#pragma pop_macro("STRING")
#pragma pop_macro("NUMBER")
#pragma pop_macro("BOOLEAN")
#pragma pop_macro("LINUX")

#endif  // ENUMS_ENUM_H
