#include "catalogs/catalog_cache.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zoze {

namespace {

// A packed record, by field in this order:
//   forms: the text forms of the data source and the type (2 bits each);
//   safeset id, data source value, [its text], type value, [its text],
//   size, date, the spec, the number of location parts, each part.
// A spec: flags (localize, display name equal to name, text form of its
// type), type value, [its text], name, [display name].
// Numbers are base-128 with the low group first; texts are a length and
// their bytes. Each record is stored as a text, so that it can be skipped.

// How the text of an enumeration field stands to its value.
enum TextForm : unsigned { kEmpty = 0, kSpelled = 1, kOwnText = 2 };

constexpr unsigned kLocalize = 1;
constexpr unsigned kSameDisplayName = 2;
constexpr unsigned kFormShift = 2;

void PutNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void PutText(std::string& out, const std::string& text) {
  PutNumber(out, text.size());
  out.append(text);
}

template <typename Values>
uint64_t EnumNumber(Values value) {
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

// The spelling of the value asked last: the entries of a batch mostly
// share their data source and type.
template <typename Values>
class Spelling {
 public:
  explicit Spelling(std::string (*spell)(const Values&)) : m_spell(spell) {}
  const std::string& operator()(Values value) {
    if (!m_known || value != m_value) {
      m_text = m_spell(value);
      m_value = value;
      m_known = true;
    }
    return m_text;
  }

 private:
  std::string (*m_spell)(const Values&);
  bool m_known = false;
  Values m_value{};
  std::string m_text;
};

struct Spellings {
  Spelling<DataSourceType::values> source{&DataSourceType::to_str};
  Spelling<ObjectType::values> type{&ObjectType::to_str};
};

template <typename Values>
unsigned FormOf(const std::string& text, Values value, Spelling<Values>& spell) {
  if (text.empty()) return kEmpty;
  return text == spell(value) ? kSpelled : kOwnText;
}

bool Packable(const agentdata__ObjectSpec& spec) {
  return spec.soap == nullptr && spec.alternates.empty() && spec.customInfo.empty();
}

bool Packable(const agentdata__SafesetEntryInfo& entry) {
  return entry.soap == nullptr && entry.attributes.empty() && entry.customInfo.empty() && Packable(entry.spec) &&
         std::all_of(entry.locationParts.begin(), entry.locationParts.end(),
                     [](const agentdata__ObjectSpec& part) { return Packable(part); });
}

void PutSpec(std::string& out, const agentdata__ObjectSpec& spec, Spellings& spell) {
  const unsigned form = FormOf(spec.type, spec.typeValue, spell.type);
  const bool sameDisplayName = spec.displayName == spec.name;
  out.push_back(static_cast<char>((spec.localize ? kLocalize : 0) | (sameDisplayName ? kSameDisplayName : 0) |
                                  form << kFormShift));
  PutNumber(out, EnumNumber(spec.typeValue));
  if (form == kOwnText) PutText(out, spec.type);
  PutText(out, spec.name);
  if (!sameDisplayName) PutText(out, spec.displayName);
}

void PutEntry(std::string& out, const agentdata__SafesetEntryInfo& entry, Spellings& spell) {
  const unsigned sourceForm = FormOf(entry.dataSource, entry.dataSourceValue, spell.source);
  const unsigned typeForm = FormOf(entry.type, entry.typeValue, spell.type);
  out.push_back(static_cast<char>(sourceForm | typeForm << kFormShift));
  PutNumber(out, entry.safesetId);
  PutNumber(out, EnumNumber(entry.dataSourceValue));
  if (sourceForm == kOwnText) PutText(out, entry.dataSource);
  PutNumber(out, EnumNumber(entry.typeValue));
  if (typeForm == kOwnText) PutText(out, entry.type);
  PutNumber(out, static_cast<uint64_t>(entry.size));
  PutText(out, entry.date);
  PutSpec(out, entry.spec, spell);
  PutNumber(out, entry.locationParts.size());
  for (const agentdata__ObjectSpec& part : entry.locationParts) PutSpec(out, part, spell);
}

// Reads what the Put functions wrote, in the same process: no bounds are
// checked.
class Reader {
 public:
  explicit Reader(const char* at) : m_at(at) {}

  const char* at() const { return m_at; }
  unsigned Byte() { return static_cast<unsigned char>(*m_at++); }
  uint64_t Number() {
    uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
      const unsigned byte = Byte();
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
  }
  template <typename Values>
  Values Enum() {
    return static_cast<Values>(static_cast<int32_t>(static_cast<uint32_t>(Number())));
  }
  void Text(std::string& out) {
    const size_t length = Number();
    out.assign(m_at, length);
    m_at += length;
  }
  void Skip() { Advance(Number()); }
  void Advance(size_t bytes) { m_at += bytes; }
  // The text of an enumeration field in the given form.
  template <typename Values>
  void EnumText(unsigned form, Values value, Spelling<Values>& spell, std::string& out) {
    if (form == kSpelled) {
      out = spell(value);
    } else if (form == kOwnText) {
      Text(out);
    }
  }

 private:
  const char* m_at;
};

// Fills a new spec: what a spec does not pack keeps its default.
void GetSpec(Reader& in, agentdata__ObjectSpec& spec, Spellings& spell) {
  const unsigned flags = in.Byte();
  spec.localize = (flags & kLocalize) != 0;
  spec.typeValue = in.Enum<ObjectType::values>();
  in.EnumText(flags >> kFormShift, spec.typeValue, spell.type, spec.type);
  in.Text(spec.name);
  if ((flags & kSameDisplayName) != 0) {
    spec.displayName = spec.name;
  } else {
    in.Text(spec.displayName);
  }
}

void GetEntry(Reader& in, agentdata__SafesetEntryInfo& entry, Spellings& spell) {
  const unsigned forms = in.Byte();
  entry.safesetId = static_cast<unsigned>(in.Number());
  entry.dataSourceValue = in.Enum<DataSourceType::values>();
  in.EnumText(forms & 3, entry.dataSourceValue, spell.source, entry.dataSource);
  entry.typeValue = in.Enum<ObjectType::values>();
  in.EnumText(forms >> kFormShift, entry.typeValue, spell.type, entry.type);
  entry.size = static_cast<LONG64>(in.Number());
  in.Text(entry.date);
  GetSpec(in, entry.spec, spell);
  const size_t parts = in.Number();
  entry.locationParts.resize(parts);
  for (agentdata__ObjectSpec& part : entry.locationParts) GetSpec(in, part, spell);
}

// Appends records from to to - 1 of a packed batch.
void Unpack(const std::string& packed, unsigned long from, unsigned long to,
            std::vector<agentdata__SafesetEntryInfo>& out) {
  Spellings spell;
  Reader records(packed.data());
  for (unsigned long i = 0; i < from; ++i) records.Skip();
  for (unsigned long i = from; i < to; ++i) {
    const size_t length = records.Number();
    Reader record(records.at());
    GetEntry(record, out.emplace_back(), spell);
    records.Advance(length);
  }
}

}  // namespace

void CatalogCache::addStart(size_t count) {
  m_starts.push_back(m_size);
  m_size += count;
}

bool CatalogCache::addPacked(const std::vector<agentdata__SafesetEntryInfo>& batch) {
  if (!std::all_of(batch.begin(), batch.end(), [](const agentdata__SafesetEntryInfo& e) { return Packable(e); })) {
    return false;
  }
  m_records.clear();
  Spellings spell;
  for (const agentdata__SafesetEntryInfo& entry : batch) {
    m_record.clear();
    PutEntry(m_record, entry, spell);
    PutText(m_records, m_record);
  }
  // A copy sized to the records: the scratch keeps the room of the largest
  // batch.
  m_batches.push_back(Batch{std::string(m_records), {}});
  addStart(batch.size());
  return true;
}

void CatalogCache::add(std::vector<agentdata__SafesetEntryInfo>& batch) {
  if (batch.empty()) return;
  if (!addPacked(batch)) {
    // Moving the vector moves no entry.
    m_batches.push_back(Batch{{}, std::move(batch)});
    addStart(m_batches.back().entries.size());
  }
  batch.clear();
}

void CatalogCache::addCopy(const std::vector<agentdata__SafesetEntryInfo>& batch) {
  if (batch.empty() || addPacked(batch)) return;
  m_batches.push_back(Batch{{}, batch});
  addStart(batch.size());
}

bool CatalogCache::retrieve(unsigned long page, std::vector<agentdata__SafesetEntryInfo>& out) const {
  const unsigned long first = m_pageSize * (page - 1);
  const unsigned long last = std::min<unsigned long>(m_size, page * m_pageSize);
  if (first >= last) return false;
  const size_t before = out.size();
  out.reserve(before + (last - first));
  // The batch that holds the first item: the last one starting at or before it.
  size_t b = static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), first) - m_starts.begin()) - 1;
  try {
    for (unsigned long i = first; i < last; ++b) {
      const Batch& batch = m_batches[b];
      const unsigned long count = (b + 1 < m_starts.size() ? m_starts[b + 1] : m_size) - m_starts[b];
      const unsigned long from = i - m_starts[b];
      const unsigned long to = std::min<unsigned long>(count, last - m_starts[b]);
      if (batch.entries.empty()) {
        Unpack(batch.packed, from, to, out);
      } else {
        out.insert(out.end(), batch.entries.begin() + from, batch.entries.begin() + to);
      }
      i = m_starts[b] + to;
    }
  } catch (...) {
    // Out as it was, as when there is no page.
    out.resize(before);
    throw;
  }
  return true;
}

}  // namespace zoze
