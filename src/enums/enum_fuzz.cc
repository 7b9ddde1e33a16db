// Any bytes read as a member or as the unknown value, in every type, and
// is_known_value agrees with what to_value found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "enums/enum_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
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
  return 0;
}
