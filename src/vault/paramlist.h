// A list of items kept in one line of text: items separated by a delimiter,
// each optionally wrapped in double quotes. Job, parameter and schedule files
// and the agent configuration keep their lists this way.
//
// Reading: an item whose first character is '"' is quoted: it runs to a
// quote directly followed by the delimiter, or to a quote that ends the
// text, or (unclosed) to the end of the text; inside it "" stands for one
// quote and any other quote is kept. Other items run to the next delimiter
// and lose white space at both ends. A trailing delimiter adds no empty item.
// Writing never doubles quotes, so an item holding a quote directly followed
// by the delimiter does not read back as written (the bytes written to the
// files stay as they always were).
#pragma once

#include <string>
#include <vector>

#include "vault/to_string.h"

namespace zoze {

class ParamList {
 public:
  // An empty delimiter throws std::invalid_argument (it could never end a
  // plain item).
  explicit ParamList(const std::string& delimiter);

  // Replaces the items by those of the text; returns this list.
  ParamList& parse(const std::string& text);
  // The items joined by the delimiter; with quote, each in double quotes.
  std::string to_str(bool quote) const;
  std::vector<std::string> to_list() const { return items; }
  // The items become the ToString texts of the values, in order.
  template <class T>
  ParamList& set(const std::vector<T>& values) {
    const ToString text;
    items.clear();
    items.reserve(values.size());
    for (const T& value : values) items.push_back(text(value));
    return *this;
  }

  const std::string& delimiter() const { return delimiter_; }

 private:
  std::string delimiter_;

 public:
  // Callers clear and append to the items directly.
  std::vector<std::string> items;

 private:
  // Scanners of parse: each fills item from position p of text and returns
  // where the item ended (std::string::npos: at the end, no delimiter).
  size_t quoted(const std::string& text, std::string& item, size_t p) const;
  size_t plain(const std::string& text, std::string& item, size_t p) const;
};

}  // namespace zoze
