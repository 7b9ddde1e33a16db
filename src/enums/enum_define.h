// Defines the operations of the types of the tables included after it, and
// their registry entries (internal to enums; see enum_types_*.cc).
//
// Identifiers inside a type's namespace resolve to its own members first
// (FieldNames has a member BackupType), so everything outside is named from
// the top.
#ifndef ENUMS_ENUM_DEFINE_H
#define ENUMS_ENUM_DEFINE_H

#include <algorithm>
#include <iterator>
#include <utility>

#include "enums/enum.h"
#include "enums/enum_registry.h"
#include "enums/enum_table.h"

namespace enums_detail {

// Builds a type's registry entry at compile time. The typed functions arrive as template
// arguments, so each lambda captures nothing. Each lambda only converts between std::int32_t and
// Values around the typed function it calls.
template <class Values, auto ToStr, auto ToValue, auto IsKnown, auto ValueList, auto ToStringVector, auto ToVector,
          class Normalize>
constexpr enums::TypeInfo make_info(std::string_view name, Values unknown, int bound,
                                    std::span<const Entry> entries) {
  enums::TypeInfo info{};
  info.name = name;
  info.unknown_value = unknown;
  info.list_bound = bound;
  info.entries = entries;
  // Any int32 is cast back to Values, so a value with no member reaches to_str and prints the
  // fallback.
  info.to_str = [](std::int32_t v) { return ToStr(static_cast<Values>(v)); };
  info.to_value = [](std::string text) { return static_cast<std::int32_t>(ToValue(std::move(text))); };
  info.is_known_value = [](std::string text) { return IsKnown(std::move(text)); };
  // Normalize is the type's ToString, whose string overload gives to_str(to_value(text)): the
  // canonical spelling, or the fallback for unmatched text.
  info.normalize = [](const std::string& text) { return Normalize()(text); };
  info.value_list = [] { return ValueList(); };
  // Copies the values into a typed vector, one cast per element, before spelling them.
  info.to_string_vector = [](const std::vector<std::int32_t>& values) {
    std::vector<Values> typed(values.size());
    std::transform(values.begin(), values.end(), typed.begin(), [](std::int32_t v) { return static_cast<Values>(v); });
    return ToStringVector(typed);
  };
  // The typed results widen back to std::int32_t in the same order.
  info.to_vector = [](std::vector<std::string> texts) {
    std::vector<Values> typed = ToVector(std::move(texts));
    return std::vector<std::int32_t>(typed.begin(), typed.end());
  };
  return info;
}

}  // namespace enums_detail

#endif  // ENUMS_ENUM_DEFINE_H

// The table macros, defined afresh for each including file.
#define ENUM_BEGIN(T) \
  namespace T {       \
  namespace {         \
  constexpr ::enums::Entry kEntries[] = {
// The spelling is the identifier itself, and the value is the enum constant from enum.h:
// ENUM_MEMBER(NORMAL, 0) adds {NORMAL, "NORMAL", false}.
#define ENUM_MEMBER(id, value) {id, #id, false},
// Adds another accepted text for id's value, marked as an alias.
#define ENUM_ALIAS(id, text) {id, text, true},
// A non-member has an enum constant from enum.h but no entry here, so no text reads as it.
#define ENUM_NONMEMBER(id, value)
// Sizes the table from the entry count and the total text length, then defines the operations
// declared in enum.h over kView. to_value and to_vector take their strings by value because read
// lowers them in place. kEntries and the table sit in an unnamed namespace, private to the
// including file. kInfo is declared extern before its definition because a namespace-scope const
// object otherwise has internal linkage. Without that, enum.cc, which names kInfo from another
// file, could not link to it.
#define ENUM_END(T, unknown, bound)                                                                            \
  }                                                                                                            \
  ;                                                                                                            \
  constexpr ::enums_detail::Table<std::size(kEntries), ::enums_detail::total_length(kEntries)> kTable(kEntries, unknown);                             \
  constexpr ::enums_detail::TableView kView = kTable.view();                                                   \
  }                                                                                                            \
  std::string to_str(const values& value) { return std::string(::enums_detail::spelling(kView, value)); }     \
  values to_value(std::string text) { return static_cast<values>(::enums_detail::read(kView, text)); }       \
  bool is_known_value(std::string text) { return ::enums_detail::find(kView, text) != nullptr; }            \
  std::vector<std::string> value_list() { return ::enums_detail::list_values(kView, list_bound); }           \
  std::vector<std::string> to_string_vector(const std::vector<values>& v) {                                    \
    return ::enums_detail::spell_all(kView, v.data(), v.size(), [](const void* p, std::size_t i) {             \
      return static_cast<std::int32_t>(static_cast<const values*>(p)[i]);                                      \
    });                                                                                                        \
  }                                                                                                            \
  std::vector<values> to_vector(std::vector<std::string> texts) {                                              \
    std::vector<values> out(texts.size());                                                                     \
    ::enums_detail::read_all(kView, texts, out.data(),                                                         \
                             [](void* p, std::size_t i, std::int32_t v) { static_cast<values*>(p)[i] = static_cast<values>(v); }); \
    return out;                                                                                                \
  }                                                                                                            \
  values ToValue::operator()(const std::string& text) const { return to_value(text); }                         \
  std::string ToString::operator()(const values& value) const { return to_str(value); }                        \
  std::string ToString::operator()(const std::string& text) const { return to_str(to_value(text)); }          \
  extern const ::enums::TypeInfo kInfo;                                                                        \
  constinit const ::enums::TypeInfo kInfo =                                                                    \
      ::enums_detail::make_info<values, to_str, to_value, is_known_value, value_list, to_string_vector,        \
                                to_vector, ToString>(#T, unknown_value, list_bound, kEntries);                 \
  }
