#pragma once
// The pairing of data sources behind agentdata__RestoreOptions::operator==,
// for the restore-request merger, which moves the selectors of each source
// to the source it was paired with.
#include <cstddef>
#include <optional>
#include <vector>

#include "dataH.h"

namespace jobs {

// For each data source of a, in order, the index of the source of b it pairs
// with: the first source of b not yet taken with the same data-source type.
// nullopt when the counts differ or a source of a finds none.
std::optional<std::vector<size_t>> PairDataSources(const agentdata__RestoreOptions &a,
                                                   const agentdata__RestoreOptions &b);

}  // namespace jobs
