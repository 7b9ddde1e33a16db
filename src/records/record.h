// A record: named text values that travel as one line of text,
// "key=value|key=value|" (every item ends with the item separator). Keys are
// compared without regard to case; a record holds one item per key. There is
// no escaping: a key holds neither separator and a value no item separator.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <boost/shared_ptr.hpp>

#include "platform/ccl/ccl_string.h"
#include "platform/ccl/convert.h"
#include "platform/client/isotime.h"

namespace csl {

class Record {
 public:
  using Items = std::map<std::string, std::string, qvccl::string::CaseInsensitiveCompare>;

  Record();
  virtual ~Record();

  // Adds the items of line (source names its file, for the message). A piece
  // without key logs 60/8222 and gives false at once, keeping the items set
  // before it. True when the record then holds at least one item. The record
  // is not cleared first.
  virtual bool fromString(const std::string& line, const std::string& source);
  // The items in key order, each "key=value|"; empty without items.
  virtual std::string toString() const;
  virtual bool isValid() const;

  // Sets the item (an existing key keeps the letter case it was stored with).
  void InsertItem(const std::string& key, bool value);
  void InsertItem(const std::string& key, uint32_t value);
  void InsertItem(const std::string& key, int32_t value);
  void InsertItem(const std::string& key, uint64_t value);
  void InsertItem(const std::string& key, int64_t value);
  void InsertItem(const std::string& key, const std::string& value);
  void InsertItem(const std::string& key, const char* value);
  void InsertItem(const std::string& key, const isotime& value);

  // The stored text of key, or nothing.
  std::optional<std::string> GetValueStringIfExist(const std::string& key) const;
  // False (out unchanged) when key is absent; otherwise converts into out and
  // answers true, also when the conversion failed.
  template <class T>
  bool GetValueIfExist(const std::string& key, T* out) const {
    const auto it = m_items.find(key);
    if (it == m_items.end()) return false;
    if (out != nullptr) qvccl::fromStr(it->second, *out);
    return true;
  }
  // The stored text of key. An absent key throws a new VI18NError(60, 8821,
  // "GetValueString", key) by pointer; the catcher deletes it.
  std::string GetValueString(const std::string& key) const;
  // Converts the value of key (absent: throws as GetValueString); the result
  // is the conversion's.
  template <class T>
  bool GetItem(const std::string& key, T* out) const {
    const std::string text = GetValueString(key);
    T value{};
    if (!qvccl::fromStr(text, value)) return false;
    if (out != nullptr) *out = value;
    return true;
  }

  const Items& GetItems() const { return m_items; }

 protected:
  // Sets one item from its text forms.
  void SetItem(const std::string& key, const std::string& value) { m_items[key] = value; }

  const std::string m_itemSeparator;
  const std::string m_keyValueSeparator;

 private:
  Items m_items;
};

// Builds a plain record from a line of a record file.
class RecordFactory {
 public:
  virtual ~RecordFactory();
  // The record of line, or empty (with 3/10088 logged) when it has no item.
  virtual boost::shared_ptr<Record> BuildNewRecord(std::string line, std::string source);
};

}  // namespace csl
