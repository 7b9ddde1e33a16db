#include "vault/paramlist.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ccl/ccl_string.h"

namespace zoze {

namespace {

const std::string kWhitespace(qvccl::string::WHITESPACE);

}  // namespace

ParamList::ParamList(const std::string& delimiter) : delimiter_(delimiter) {
  if (delimiter_.empty()) throw std::invalid_argument("ParamList: empty delimiter");
}

ParamList& ParamList::parse(const std::string& text) {
  // The item slots of the last parse are refilled, so parsing again into
  // the same list keeps their storage.
  size_t count = 0;
  size_t p = 0;
  while (p < text.size()) {
    std::string& item = count < items.size() ? items[count] : items.emplace_back();
    ++count;
    size_t end;
    if (text[p] == '"') {
      end = quoted(text, item, p + 1);
    } else {
      end = plain(text, item, p);
      qvccl::string::crop_both(item, kWhitespace);
    }
    if (end == std::string::npos) break;
    p = end + delimiter_.size();
  }
  items.resize(count);
  return *this;
}

size_t ParamList::plain(const std::string& text, std::string& item, size_t p) const {
  const size_t q = text.find(delimiter_, p);
  item.assign(text, p, q == std::string::npos ? std::string::npos : q - p);
  return q;
}

size_t ParamList::quoted(const std::string& text, std::string& item, size_t p) const {
  item.clear();
  size_t i = p;
  while (i < text.size()) {
    const size_t q = text.find('"', i);
    if (q == std::string::npos) break;
    item.append(text, i, q - i);
    if (q + 1 < text.size() && text[q + 1] == '"') {
      item += '"';  // "" stands for one quote
      i = q + 2;
      continue;
    }
    if (text.compare(q + 1, delimiter_.size(), delimiter_) == 0) return q + 1;
    if (q + 1 == text.size()) return q;
    item += '"';  // a quote inside the item
    i = q + 1;
  }
  // No closing quote: the item runs to the end of the text.
  if (i < text.size()) item.append(text, i, std::string::npos);
  return std::max(p, text.size());
}

std::string ParamList::to_str(bool quote) const {
  std::string out;
  for (size_t n = 0; n < items.size(); ++n) {
    if (n > 0) out += delimiter_;
    if (quote) out += '"';
    out += items[n];
    if (quote) out += '"';
  }
  return out;
}

}  // namespace zoze
