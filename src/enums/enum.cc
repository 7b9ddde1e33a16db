/*
 * Looks up enumeration texts and values in a TableView and lists every registered type. A text is
 * found by hashing its lowered form into an open-addressed slot array. A value is found by binary
 * search over the member indexes. The type list comes from including all.def twice: first to
 * declare each type's kInfo, then to take its address.
 */
#include "enums/enum.h"

#include <algorithm>
#include <iterator>

#include "enums/enum_registry.h"
#include "enums/enum_table.h"

namespace enums_detail {

// Lowers the caller's string in place. A slot holds an entry index plus one, and 0 marks an empty
// slot, which ends the probe. The probe wraps through mask, so a text with no entry stops only at
// an empty slot.
const Entry* find(const TableView& table, std::string& text) {
  for (char& c : text) c = lower(c);
  std::uint32_t slot = hash_text(text) & table.mask;
  while (std::uint16_t index = table.slots[slot]) {
    const Entry& e = table.entries[index - 1];
    if (e.text.size() == text.size() &&
        std::char_traits<char>::compare(table.lowered + table.offsets[index - 1], text.data(), text.size()) == 0)
      return &e;
    slot = (slot + 1) & table.mask;
  }
  return nullptr;
}

std::int32_t read(const TableView& table, std::string& text) {
  const Entry* e = find(table, text);
  return e ? e->value : table.unknown;
}

std::string_view spelling(const TableView& table, std::int32_t value) {
  const std::uint16_t* begin = table.members;
  const std::uint16_t* end = table.members + table.member_count;
  // lower_bound needs the member indexes ordered by value; unlike slots, they are plain indexes.
  const std::uint16_t* it = std::lower_bound(
      begin, end, value, [&](std::uint16_t index, std::int32_t v) { return table.entries[index].value < v; });
  if (it != end && table.entries[*it].value == value) return table.entries[*it].text;
  return table.fallback;
}

std::vector<std::string> list_values(const TableView& table, int bound) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(bound));
  // Values 0 .. bound-1 that have no member come out as the fallback.
  for (int i = 0; i < bound; ++i) out.emplace_back(spelling(table, i));
  return out;
}

std::vector<std::string> spell_all(const TableView& table, const void* values, std::size_t n, ValueAt at) {
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(spelling(table, at(values, i)));
  return out;
}

void read_all(const TableView& table, std::vector<std::string>& texts, void* out, StoreValue store) {
  for (std::size_t i = 0; i < texts.size(); ++i) store(out, i, read(table, texts[i]));
}

}  // namespace enums_detail

// Each type's registry entry is defined beside its operations.
#define ENUM_BEGIN(T)
#define ENUM_MEMBER(id, value)
#define ENUM_ALIAS(id, text)
#define ENUM_NONMEMBER(id, value)
// The first inclusion only declares each type's kInfo, so the second can take its address.
#define ENUM_END(T, unknown, bound) \
  namespace T {                     \
  extern const ::enums::TypeInfo kInfo; \
  }
#include "enums/tables/all.def"
#undef ENUM_END
// The second inclusion emits one pointer per type, in table order.
#define ENUM_END(T, unknown, bound) &::T::kInfo,

namespace enums {
namespace {

constexpr const TypeInfo* kTypes[] = {
#include "enums/tables/all.def"
};

}  // namespace

std::span<const TypeInfo* const> all_types() { return kTypes; }

// Names compare exactly, letter case included.
const TypeInfo* find_type(std::string_view name) {
  for (const TypeInfo* info : kTypes) {
    if (info->name == name) return info;
  }
  return nullptr;
}

}  // namespace enums

#undef ENUM_BEGIN
#undef ENUM_MEMBER
#undef ENUM_ALIAS
#undef ENUM_NONMEMBER
#undef ENUM_END
