// Name-keyed access to every enumeration type, for tools and table-driven
// tests that work on all types at once. Values are passed as plain integers.
#ifndef ENUMS_ENUM_REGISTRY_H
#define ENUMS_ENUM_REGISTRY_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace enums {

// One row of a type's table: a member with its canonical spelling, or a
// further accepted text (lower case) of the member with that value.
struct Entry {
  std::int32_t value;
  std::string_view text;
  bool alias;
};

struct TypeInfo {
  std::string_view name;
  std::int32_t unknown_value;
  int list_bound;
  std::span<const Entry> entries;  // members in increasing value, aliases after their member

  std::string (*to_str)(std::int32_t value);
  std::int32_t (*to_value)(std::string text);
  bool (*is_known_value)(std::string text);
  std::string (*normalize)(const std::string& text);  // ToString on a text
  std::vector<std::string> (*value_list)();
  std::vector<std::string> (*to_string_vector)(const std::vector<std::int32_t>& values);
  std::vector<std::int32_t> (*to_vector)(std::vector<std::string> texts);
};

// Every type, in declaration order.
std::span<const TypeInfo* const> all_types();

// The type of that exact name, or nullptr.
const TypeInfo* find_type(std::string_view name);

}  // namespace enums

#endif  // ENUMS_ENUM_REGISTRY_H
