#pragma once
// The pair helpers that the job file's reader and writer share with the job's
// own pair operations (job_custom_info.cc): settings without a member of
// their own travel as name/value pairs in the job's custom objects.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataH.h"

namespace jobs {

// Whether the custom object holds a pair list.
bool IsPairList(const agentdata__CustomObject& object);
// The object's pair list, read from its text through a context of its own
// that lives as long as the list; empty for any other object. A text that
// does not read throws VAZurarException(-1).
std::shared_ptr<agentdata__PairList> ToPairList(const agentdata__CustomObject& object);
// Every pair named exactly name (case matters), from every pair list of the
// list, in list and pair order. Throws as ToPairList.
std::vector<agentdata__Pair> GetPairsFromCustomInfo(const std::vector<agentdata__CustomObject>& customInfo,
                                                    const std::string& name);
// A new pair-list custom object holding the pairs (each with localizeField,
// the list with foolDotNet), on ctx when given. Throws -1 when the list
// cannot be written.
agentdata__CustomObject NewPairListObject(const std::vector<std::pair<std::string, std::string>> &pairs,
                                          struct soap *ctx);
// Appends the list's pairs to the first pair list of customInfo (a new one
// when there is none). Pairs are appended, never replaced. A new custom
// object is put on ctx, which must outlive it. Throws as ToPairList.
void AddToCustomInfoPairList(std::vector<agentdata__CustomObject>& customInfo, const agentdata__PairList& list,
                             struct soap* ctx);
// Appends the pairs, in order (each with localizeField), as
// AddToCustomInfoPairList does; no pairs add nothing. Throws as ToPairList.
void AddPairs(std::vector<agentdata__CustomObject>& customInfo,
              const std::vector<std::pair<std::string, std::string>>& pairs, struct soap* ctx);
// Appends the pair (name, "true" or "false") as AddToCustomInfoPairList
// does; a failure is traced and goes no further.
void EnableApplicationAwarenessHelper(std::vector<agentdata__CustomObject>& customInfo, const std::string& name,
                                      bool on, struct soap* ctx);

}  // namespace jobs
