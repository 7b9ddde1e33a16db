/*
 * Parses records from text lines, prints them back and reads typed values from them. RecordFactory
 * turns one file line into a record, or an empty pointer when the line yields none; parsing fills
 * the same item map that InsertItem sets.
 */
#include "records/record.h"

#include "messages/vi18n_error.h"
#include "platform/trace/trace.h"

namespace csl {

Record::Record()
    : m_itemSeparator(qvccl::string::LIST_SEPARATOR), m_keyValueSeparator(qvccl::string::KEY_VALUE_SEPARATOR) {}

Record::~Record() = default;

// Splits at each item separator, then each piece at its first key-value separator, so a value may
// hold more key-value separators. Empty pieces are skipped: "a=1||b=2|" gives a and b. At the
// trailing separator end equals start, and start then passes the size, which ends the loop. A
// repeated key keeps its last value.
bool Record::fromString(const std::string& line, const std::string& source) {
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(m_itemSeparator, start);
    if (end == std::string::npos) end = line.size();
    if (end > start) {
      const std::string piece = line.substr(start, end - start);
      const size_t at = piece.find(m_keyValueSeparator);
      if (at == std::string::npos || at == 0) {
        VI18NError(60, 8222, I18NMessage::SEVERITY_WARNING, source, piece).LogShow();
        return false;
      }
      SetItem(piece.substr(0, at), piece.substr(at + m_keyValueSeparator.size()));
    }
    start = end + m_itemSeparator.size();
  }
  return !m_items.empty();
}

std::string Record::toString() const {
  std::string text;
  for (const auto& [key, value] : m_items) {
    text += key;
    text += m_keyValueSeparator;
    text += value;
    text += m_itemSeparator;
  }
  return text;
}

// The base record accepts every record; RecordFile::push_back refuses a record only when this
// answers false.
bool Record::isValid() const { return true; }

void Record::InsertItem(const std::string& key, bool value) { SetItem(key, qvccl::to_str(value)); }
void Record::InsertItem(const std::string& key, uint32_t value) { SetItem(key, qvccl::to_str(value)); }
void Record::InsertItem(const std::string& key, int32_t value) { SetItem(key, qvccl::to_str(value)); }
void Record::InsertItem(const std::string& key, uint64_t value) { SetItem(key, qvccl::to_str(value)); }
void Record::InsertItem(const std::string& key, int64_t value) { SetItem(key, qvccl::to_str(value)); }
void Record::InsertItem(const std::string& key, const std::string& value) { SetItem(key, value); }
// A null pointer is stored as an empty value.
void Record::InsertItem(const std::string& key, const char* value) { SetItem(key, value ? value : ""); }
void Record::InsertItem(const std::string& key, const isotime& value) { SetItem(key, qvccl::to_str(value)); }

std::optional<std::string> Record::GetValueStringIfExist(const std::string& key) const {
  const auto it = m_items.find(key);
  if (it == m_items.end()) return std::nullopt;
  return it->second;
}

std::string Record::GetValueString(const std::string& key) const {
  const auto it = m_items.find(key);
  if (it == m_items.end()) {
    QVTRACE(tUTIL, "record item [%s] missing", key.c_str());
    // Thrown by pointer; RecordFile::ReadHeader shows a catcher deleting it.
    throw new VI18NError(60, 8821, I18NMessage::SEVERITY_ERROR, "GetValueString", key);
  }
  return it->second;
}

RecordFactory::~RecordFactory() = default;

boost::shared_ptr<Record> RecordFactory::BuildNewRecord(std::string line, std::string source) {
  boost::shared_ptr<Record> record(new Record());
  if (record->fromString(line, source)) return record;
  // A bad piece has already logged 60/8222, so such a line logs twice; a line made only of
  // separators logs just this.
  VI18NError(3, 10088, I18NMessage::SEVERITY_WARNING, line).LogShow();
  return boost::shared_ptr<Record>();
}

}  // namespace csl
