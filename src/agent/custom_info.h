#pragma once
// Yes/no settings carried in the pair lists of a custom-information list, and
// the named lists that custom objects of type NamedList hold as XML text.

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

namespace CustomInfo {

// Reads into list the first named list, in list order, whose name equals name
// byte for byte. Each named-list object is read through a context of its own,
// made and deleted for it, that carries the reader bounds; list ends without
// a context. Without a match the result is false and list holds the last
// named list read (unchanged when there was none).
bool GetNamedList(const std::vector<agentdata__CustomObject> &objects, const std::string &name,
                  agentdata__NamedList &list);
// Replaces, in place, the text of the first named-list object whose list is
// called name by the text of list (list keeps its context). False, objects
// unchanged, when no such object exists or list cannot be written.
bool SetNamedList(std::vector<agentdata__CustomObject> &objects, const std::string &name,
                  agentdata__NamedList &list);

}  // namespace CustomInfo

}  // namespace zoze
