#pragma once
// Yes/no settings carried in the pair lists of a custom-information list.

#include <string>
#include <vector>

#include "dataH.h"

namespace zoze {

// The value of the first pair whose name equals key (letter case ignored;
// an empty key takes the first pair) in the first pair list, in list order,
// that holds one; true only for "true" and "yes". defaultValue without a
// match. The pair lists are read through a context of their own that carries
// the reader bounds.
bool GetBoolFromPairListInCustomObject(const std::vector<agentdata__CustomObject> &customInfo,
                                       const std::string &key, bool defaultValue);

}  // namespace zoze
