// A name predicate for find-style searches: true when the compared name of
// the argument equals the pattern (after folding 'A'..'Z' when the matcher
// ignores case), or when the pattern is empty. Other bytes compare as they
// are.
#pragma once

#include <string>

#include "dataH.h"
#include "vault/to_string.h"

namespace zoze {

class Matcher {
 public:
  Matcher(const std::string& pattern, bool ignoreCase);

  bool operator()(const std::string& text) const;
  bool operator()(const agentdata__ScheduleEntry& entry) const;    // identifier
  bool operator()(const agentdata__PluginSettings& settings) const;  // id
  bool operator()(const agentdata__Field& field) const;            // name
  bool operator()(const agentdata__DeviceInfo& device) const;      // name
  bool operator()(const agentdata__Pair& pair) const;              // field

 private:
  std::string pattern_;  // folded when ignoreCase_
  bool ignoreCase_;
  ToLower lower_;        // on the classic locale
};

}  // namespace zoze
