#pragma once
// The "PairList" text of a custom object: one agentdata__PairList element,
// written and read with the class's stream operators through a notification
// proxy made for the purpose (UTF-8 text, the reader bounds), so no caller's
// context holds on to the XML.
#include <string>
#include <utility>
#include <vector>

#include "dataH.h"

namespace jobs {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The element of a pair list (foolDotNet set) of the pairs, each with its
// field localised and its value not.
std::string WritePairList(const Pairs& pairs);
// The pairs of every PairList object of customInfo, in order; an object whose
// text does not read is skipped.
Pairs ReadPairLists(const std::vector<agentdata__CustomObject>& customInfo);
// Appends a PairList custom object holding the pairs.
void AppendPairList(std::vector<agentdata__CustomObject>& customInfo, const Pairs& pairs);

}  // namespace jobs
