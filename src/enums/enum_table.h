// Lookup structure behind every enumeration type (internal to enums).
//
// Each type's rows are checked and indexed at compile time: the lower-cased
// accepted texts, an open-addressed hash of them, and the members in value
// order. A lookup lower-cases the operation's own copy of the text in place,
// hashes a few of its bytes and compares whole texts.
#ifndef ENUMS_ENUM_TABLE_H
#define ENUMS_ENUM_TABLE_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "enums/enum_registry.h"

namespace enums_detail {

using enums::Entry;

// The classic locale's tolower for char: only 'A'..'Z' change.
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Hash of a lower-cased text: its length and a few of its bytes, which tell
// the spellings of a type apart well enough for a short probe.
constexpr std::uint32_t hash_text(std::string_view s) {
  const std::size_t n = s.size();
  std::uint32_t h = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
  if (n > 0) {
    for (std::size_t i : {std::size_t{0}, n - 1, n / 2, n > 1 ? n - 2 : 0, n / 4}) {
      h ^= static_cast<unsigned char>(s[i]);
      h *= 16777619u;
    }
  }
  return h ^ (h >> 15);
}

constexpr std::size_t total_length(const auto& entries) {
  std::size_t n = 0;
  for (const Entry& e : entries) n += e.text.size();
  return n;
}

struct TableView {
  const Entry* entries;
  const char* lowered;            // the accepted texts, lower-cased, back to back
  const std::uint32_t* offsets;   // of each entry's text in lowered
  const std::uint16_t* slots;     // entry index + 1; 0 marks an empty slot
  std::uint32_t mask;
  const std::uint16_t* members;   // entry indices of the members, in value order
  std::size_t member_count;
  std::int32_t unknown;
  std::string_view fallback;
};

template <std::size_t N, std::size_t Chars>
class Table {
 public:
  static constexpr std::size_t kSlots = std::bit_ceil(2 * N);

  // Rejects, at compile time, a table that breaks the rules of the
  // vocabulary: empty spellings, values out of order, aliases not in lower
  // case or without a member, texts accepted twice.
  constexpr Table(const Entry (&entries)[N], std::int32_t unknown) : entries_(entries), unknown_(unknown) {
    fallback_ = "UNKNOWN";
    std::size_t at = 0;
    for (std::size_t i = 0; i < N; ++i) {
      const Entry& e = entries[i];
      if (e.text.empty()) throw "empty text";
      offsets_[i] = static_cast<std::uint32_t>(at);
      for (char c : e.text) lowered_[at++] = lower(c);
      if (e.alias) {
        bool member_found = false;
        for (std::size_t j = 0; j < member_count_; ++j)
          member_found = member_found || entries[members_[j]].value == e.value;
        if (!member_found) throw "alias before its member";
        for (char c : e.text)
          if (c != lower(c)) throw "alias not in lower case";
      } else {
        if (member_count_ > 0 && entries[members_[member_count_ - 1]].value >= e.value)
          throw "member values out of order";
        members_[member_count_++] = static_cast<std::uint16_t>(i);
        if (e.value == unknown) fallback_ = e.text;
      }
      std::uint32_t slot = hash_text(text(i)) & (kSlots - 1);
      while (slots_[slot] != 0) {
        if (text(slots_[slot] - 1) == text(i)) throw "text accepted twice";
        slot = (slot + 1) & (kSlots - 1);
      }
      slots_[slot] = static_cast<std::uint16_t>(i + 1);
    }
  }

  constexpr TableView view() const {
    return TableView{entries_,     lowered_.data(), offsets_.data(), slots_.data(), static_cast<std::uint32_t>(kSlots - 1),
                     members_.data(), member_count_, unknown_,       fallback_};
  }

 private:
  constexpr std::string_view text(std::size_t i) const {
    return std::string_view(lowered_.data() + offsets_[i], entries_[i].text.size());
  }

  const Entry* entries_;
  std::int32_t unknown_;
  std::string_view fallback_;
  std::array<char, Chars> lowered_{};
  std::array<std::uint32_t, N> offsets_{};
  std::array<std::uint16_t, kSlots> slots_{};
  std::array<std::uint16_t, N> members_{};
  std::size_t member_count_ = 0;
};

// The accepted row that the text names in any letter case, or nullptr. The
// text is lower-cased in place: callers pass their own copy.
const Entry* find(const TableView& table, std::string& text);

// The member named by the text, or the unknown value; lower-cases the text.
std::int32_t read(const TableView& table, std::string& text);

// The canonical spelling of a member, or the fallback spelling.
std::string_view spelling(const TableView& table, std::int32_t value);

// The vector forms work through these few accessors so that the per-type
// code stays small.
using ValueAt = std::int32_t (*)(const void* values, std::size_t index);
using StoreValue = void (*)(void* values, std::size_t index, std::int32_t value);

// to_str of 0 .. bound-1.
std::vector<std::string> list_values(const TableView& table, int bound);

// to_str of each of the n values.
std::vector<std::string> spell_all(const TableView& table, const void* values, std::size_t n, ValueAt at);

// to_value of each text, stored into out[0 .. texts.size()-1].
// Lower-cases the texts in place.
void read_all(const TableView& table, std::vector<std::string>& texts, void* out, StoreValue store);

}  // namespace enums_detail

#endif  // ENUMS_ENUM_TABLE_H
