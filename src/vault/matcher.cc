/*
 * Folds the pattern once at construction; each call folds only the text it is given. The overloads
 * for record types pass one naming member on to the string comparison.
 */
#include "vault/matcher.h"

#include <locale>

namespace zoze {

Matcher::Matcher(const std::string& pattern, bool ignoreCase)
    : pattern_(pattern), ignoreCase_(ignoreCase), lower_(std::locale::classic()) {
  if (ignoreCase_) {
    // Folding here means no call has to fold the pattern again.
    for (char& c : pattern_) c = lower_(c);
  }
}

bool Matcher::operator()(const std::string& text) const {
  // Checked before the size test, so an empty pattern matches even non-empty text.
  if (pattern_.empty()) return true;
  // Unequal lengths never match, so the loop never reads past either string.
  if (text.size() != pattern_.size()) return false;
  if (!ignoreCase_) return text == pattern_;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the text side is folded here, because the pattern already is.
    if (lower_(text[i]) != pattern_[i]) return false;
  }
  return true;
}

bool Matcher::operator()(const agentdata__ScheduleEntry& entry) const { return (*this)(entry.identifier); }
bool Matcher::operator()(const agentdata__PluginSettings& settings) const { return (*this)(settings.id); }
bool Matcher::operator()(const agentdata__Field& field) const { return (*this)(field.name); }
bool Matcher::operator()(const agentdata__DeviceInfo& device) const { return (*this)(device.name); }
bool Matcher::operator()(const agentdata__Pair& pair) const { return (*this)(pair.field); }

}  // namespace zoze
