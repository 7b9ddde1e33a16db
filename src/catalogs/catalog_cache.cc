#include "catalogs/catalog_cache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "catalogs/catalog_browser.h"

namespace zoze {

namespace {

// A packed record, by field in this order:
//   the object's name and the date, each front-coded against the record
//   before it in the batch (the entries of a browse share their folder, and
//   often the start of their dates);
//   forms: the text forms of the data source and the type (2 bits each);
//   safeset id, data source value, [its text], type value, [its text],
//   size, the object spec, the number of location parts, each part's name
//   and object spec.
// An object spec: flags (localize, display name equal to name, text form of its
// type), type value, [its text], [display name].
// Numbers are base-128 with the low group first; texts are a length and
// their bytes; a front-coded text is the length of the start it shares with
// the text before it, then a text of the rest. Each record is stored as a
// text, so that it can be skipped.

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

void PutFrontCoded(std::string& out, const std::string& text, const std::string& before) {
  const size_t most = std::min(text.size(), before.size());
  const size_t shared = static_cast<size_t>(std::mismatch(text.begin(), text.begin() + most, before.begin()).first -
                                            text.begin());
  PutNumber(out, shared);
  PutNumber(out, text.size() - shared);
  out.append(text, shared);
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

// The object spec but its name.
void PutSpec(std::string& out, const agentdata__ObjectSpec& spec, Spellings& spell) {
  const unsigned form = FormOf(spec.type, spec.typeValue, spell.type);
  const bool sameDisplayName = spec.displayName == spec.name;
  out.push_back(static_cast<char>((spec.localize ? kLocalize : 0) | (sameDisplayName ? kSameDisplayName : 0) |
                                  form << kFormShift));
  PutNumber(out, EnumNumber(spec.typeValue));
  if (form == kOwnText) PutText(out, spec.type);
  if (!sameDisplayName) PutText(out, spec.displayName);
}

// The entry before it in the batch, or none.
void PutEntry(std::string& out, const agentdata__SafesetEntryInfo& entry, const agentdata__SafesetEntryInfo* before,
              Spellings& spell) {
  static const std::string kNone;
  PutFrontCoded(out, entry.spec.name, before != nullptr ? before->spec.name : kNone);
  PutFrontCoded(out, entry.date, before != nullptr ? before->date : kNone);
  const unsigned sourceForm = FormOf(entry.dataSource, entry.dataSourceValue, spell.source);
  const unsigned typeForm = FormOf(entry.type, entry.typeValue, spell.type);
  out.push_back(static_cast<char>(sourceForm | typeForm << kFormShift));
  PutNumber(out, entry.safesetId);
  PutNumber(out, EnumNumber(entry.dataSourceValue));
  if (sourceForm == kOwnText) PutText(out, entry.dataSource);
  PutNumber(out, EnumNumber(entry.typeValue));
  if (typeForm == kOwnText) PutText(out, entry.type);
  PutNumber(out, static_cast<uint64_t>(entry.size));
  PutSpec(out, entry.spec, spell);
  PutNumber(out, entry.locationParts.size());
  for (const agentdata__ObjectSpec& part : entry.locationParts) {
    PutText(out, part.name);
    PutSpec(out, part, spell);
  }
}

// Reads what the Put functions wrote, in the same process: no bounds are
// checked.
class Reader {
 public:
  explicit Reader(const char* at) : m_at(at) {}

  unsigned Byte() { return static_cast<unsigned char>(*m_at++); }
  uint64_t Number() {
    // Lengths, counts and most values take one byte.
    const unsigned first = Byte();
    if (first < 0x80) return first;
    uint64_t value = first & 0x7F;
    for (unsigned shift = 7;; shift += 7) {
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
  // The next bytes, and moves past them.
  const char* Take(size_t bytes) {
    const char* at = m_at;
    m_at += bytes;
    return at;
  }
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

// The name or date of a batch's records, each front-coded against the one
// before: kept in place, so that a record costs one copy of its bytes into
// the entry.
class RunningText {
 public:
  // Reads the next text: the length of the start it shares with this one,
  // then the rest.
  void Read(Reader& in) {
    const size_t shared = in.Number();
    const size_t rest = in.Number();
    m_length = shared + rest;
    if (m_length > m_bytes.size()) m_bytes.resize(m_length);
    // The dates of a batch mostly share all their bytes.
    if (rest != 0) std::memcpy(m_bytes.data() + shared, in.Take(rest), rest);
  }
  void CopyTo(std::string& out) const { out.assign(m_bytes.data(), m_length); }

 private:
  // The text is the first m_length bytes.
  std::string m_bytes;
  size_t m_length = 0;
};

// Fills a new object spec whose name is read: what an object spec does not pack keeps its
// default.
void GetSpec(Reader& in, agentdata__ObjectSpec& spec, Spellings& spell) {
  const unsigned flags = in.Byte();
  spec.localize = (flags & kLocalize) != 0;
  spec.typeValue = in.Enum<ObjectType::values>();
  in.EnumText(flags >> kFormShift, spec.typeValue, spell.type, spec.type);
  if ((flags & kSameDisplayName) != 0) {
    spec.displayName = spec.name;
  } else {
    in.Text(spec.displayName);
  }
}

// The rest of a record whose name and date are read.
void GetEntry(Reader& in, agentdata__SafesetEntryInfo& entry, Spellings& spell) {
  const unsigned forms = in.Byte();
  entry.safesetId = static_cast<unsigned>(in.Number());
  entry.dataSourceValue = in.Enum<DataSourceType::values>();
  in.EnumText(forms & 3, entry.dataSourceValue, spell.source, entry.dataSource);
  entry.typeValue = in.Enum<ObjectType::values>();
  in.EnumText(forms >> kFormShift, entry.typeValue, spell.type, entry.type);
  entry.size = static_cast<LONG64>(in.Number());
  GetSpec(in, entry.spec, spell);
  const size_t parts = in.Number();
  if (parts == 0) return;
  entry.locationParts.resize(parts);
  for (agentdata__ObjectSpec& part : entry.locationParts) {
    in.Text(part.name);
    GetSpec(in, part, spell);
  }
}

// Appends records from to to - 1 of a packed batch.
void Unpack(const char* packed, unsigned long from, unsigned long to, std::vector<agentdata__SafesetEntryInfo>& out) {
  Spellings spell;
  // The records skipped are read up to their name and date, from which the
  // next ones are front-coded.
  RunningText name;
  RunningText date;
  Reader records(packed);
  for (unsigned long i = 0; i < to; ++i) {
    const size_t length = records.Number();
    Reader record(records.Take(length));
    name.Read(record);
    date.Read(record);
    if (i >= from) {
      agentdata__SafesetEntryInfo& entry = out.emplace_back();
      name.CopyTo(entry.spec.name);
      date.CopyTo(entry.date);
      GetEntry(record, entry, spell);
    }
  }
}

// A catalog record (CatalogCache::Records), in this order: flags (whether the
// conversion follows); [the conversion: safeset number, data source value,
// browse mode (a byte), name encoding value]; the whole name, front-coded;
// the type code; the date's 16 bytes, front-coded (a byte of the count
// shared, then the rest); the size. The first record of a batch has its
// conversion, and codes its name against an empty one and its date against
// zeros.
constexpr unsigned kConversionFollows = 1;

// Appends the entries of catalog records from to to - 1 of a batch.
void UnpackCatalog(const char* packed, unsigned long from, unsigned long to,
                   std::vector<agentdata__SafesetEntryInfo>& out) {
  Reader in(packed);
  RunningText name;
  std::string nameText;
  unsigned char date[sizeof(isotime)] = {};
  CatalogConversion conversion;
  for (unsigned long i = 0; i < to; ++i) {
    if ((in.Byte() & kConversionFollows) != 0) {
      conversion.safesetNumber = static_cast<unsigned>(in.Number());
      conversion.dataSource = in.Enum<DataSourceType::values>();
      conversion.browseMode = in.Byte() != 0;
      conversion.nameEncoding = in.Enum<NameEncodingType::values>();
    }
    name.Read(in);
    const uint8_t type = static_cast<uint8_t>(in.Byte());
    const size_t shared = in.Byte();
    std::memcpy(date + shared, in.Take(sizeof date - shared), sizeof date - shared);
    const uint64_t size = in.Number();
    if (i >= from) {
      name.CopyTo(nameText);
      isotime when;
      std::memcpy(&when, date, sizeof when);
      Safeset::CatalogBrowser::convert(nameText, type, when, size, conversion, out.emplace_back());
    }
  }
}

// Maps the whole pages of memory about to be written in one call: one
// fault a page costs several times as much. Where the system cannot, the
// pages fault in as they are written.
void Prefault(char* at, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + bytes) & ~(page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace

void CatalogCache::Records::clear() {
  m_bytes.clear();
  m_count = 0;
  m_name.clear();
  m_date = {};
}

void CatalogCache::Records::convert(std::vector<agentdata__SafesetEntryInfo>& out) const {
  UnpackCatalog(m_bytes.data(), 0, m_count, out);
}

void CatalogCache::Records::add(const std::string& name, uint8_t type, const isotime& date, uint64_t size,
                                const CatalogConversion& conversion) {
  const bool newConversion = m_count == 0 || !(conversion == m_conversion);
  m_bytes.push_back(static_cast<char>(newConversion ? kConversionFollows : 0));
  if (newConversion) {
    PutNumber(m_bytes, conversion.safesetNumber);
    PutNumber(m_bytes, EnumNumber(conversion.dataSource));
    m_bytes.push_back(static_cast<char>(conversion.browseMode ? 1 : 0));
    PutNumber(m_bytes, EnumNumber(conversion.nameEncoding));
    m_conversion = conversion;
  }
  PutFrontCoded(m_bytes, name, m_name);
  m_name = name;
  m_bytes.push_back(static_cast<char>(type));
  const char* bytes = reinterpret_cast<const char*>(&date);
  const char* before = reinterpret_cast<const char*>(&m_date);
  const size_t shared = static_cast<size_t>(std::mismatch(bytes, bytes + sizeof date, before).first - bytes);
  m_bytes.push_back(static_cast<char>(shared));
  m_bytes.append(bytes + shared, sizeof date - shared);
  m_date = date;
  PutNumber(m_bytes, size);
  ++m_count;
}

void CatalogCache::append(Batch&& batch, size_t count) {
  m_starts.push_back(m_size);
  try {
    // Moves nothing when it fails.
    m_batches.push_back(std::move(batch));
  } catch (...) {
    m_starts.pop_back();
    throw;
  }
  m_size += count;
}

bool CatalogCache::addPacked(const std::vector<agentdata__SafesetEntryInfo>& batch) {
  if (!std::all_of(batch.begin(), batch.end(), [](const agentdata__SafesetEntryInfo& e) { return Packable(e); })) {
    return false;
  }
  m_records.clear();
  Spellings spell;
  const agentdata__SafesetEntryInfo* before = nullptr;
  for (const agentdata__SafesetEntryInfo& entry : batch) {
    m_record.clear();
    PutEntry(m_record, entry, before, spell);
    before = &entry;
    PutText(m_records, m_record);
  }
  appendPacked(m_records, false, batch.size());
  return true;
}

void CatalogCache::appendPacked(const std::string& records, bool catalog, size_t count) {
  if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < records.size()) {
    // Room for many batches, growing with what the cache holds so that a
    // small cache keeps little unused room.
    constexpr size_t kLeastBlock = 16 * 1024;
    constexpr size_t kMostBlock = 1024 * 1024;
    std::string& block = m_blocks.emplace_back();
    block.reserve(std::max(records.size(), std::clamp<size_t>(m_blockBytes, kLeastBlock, kMostBlock)));
    m_blockBytes += block.capacity();
    Prefault(block.data(), block.capacity());
  }
  std::string& block = m_blocks.back();
  const size_t at = block.size();
  block.append(records);
  try {
    append(Batch{block.data() + at, catalog, {}}, count);
  } catch (...) {
    block.resize(at);
    throw;
  }
}

void CatalogCache::addRecords(const Records& records) {
  if (!records.empty()) appendPacked(records.m_bytes, true, records.size());
}

void CatalogCache::add(std::vector<agentdata__SafesetEntryInfo>& batch) {
  if (batch.empty()) return;
  if (!addPacked(batch)) {
    // Moving the vector moves no entry.
    const size_t count = batch.size();
    append(Batch{nullptr, false, std::move(batch)}, count);
  }
  batch.clear();
}

void CatalogCache::addCopy(const std::vector<agentdata__SafesetEntryInfo>& batch) {
  if (batch.empty() || addPacked(batch)) return;
  append(Batch{nullptr, false, batch}, batch.size());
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
      if (batch.catalog) {
        UnpackCatalog(batch.packed, from, to, out);
      } else if (batch.packed != nullptr) {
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
