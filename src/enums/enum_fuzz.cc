// Any bytes read as a member or as the unknown value, in every type, and
// is_known_value agrees with what to_value found; the bytes split at line
// breaks read as a list the same as text by text, and spell back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "enums/enum_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> list;
  for (std::size_t start = 0; start <= size;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = size;
    list.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (const enums::TypeInfo* t : enums::all_types()) {
    std::int32_t v = t->to_value(text);
    bool member = false;
    for (const enums::Entry& e : t->entries) member = member || (!e.alias && e.value == v);
    if (!member && v != t->unknown_value) std::abort();
    bool known = t->is_known_value(text);
    if (known && t->to_value(t->to_str(v)) != v) std::abort();
    if (!known && v != t->unknown_value) std::abort();
    if (t->normalize(text) != t->to_str(v)) std::abort();
  }
  // The list form in one type, chosen by the first byte (every type would
  // slow the run several times over).
  const auto types = enums::all_types();
  const enums::TypeInfo* t = types[(size > 0 ? data[0] : 0) % types.size()];
  const std::vector<std::int32_t> values = t->to_vector(list);
  if (values.size() != list.size()) std::abort();
  const std::vector<std::string> spelled = t->to_string_vector(values);
  if (spelled.size() != values.size()) std::abort();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (values[i] != t->to_value(list[i]) || spelled[i] != t->to_str(values[i])) std::abort();
  }
  return 0;
}
