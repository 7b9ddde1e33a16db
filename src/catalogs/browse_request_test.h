// Browse requests for the catalog tests.
#pragma once

#include <string>
#include <vector>

#include "dataH.h"

namespace catalogtest {

// A filter of a browse or search: its start location and object patterns.
inline agentdata__ObjectSelector Filter(const std::string& start, std::vector<std::string> specs = {},
                                        bool recursive = false) {
  agentdata__ObjectSelector f;
  f.startLocation = start;
  f.recursive = recursive;
  for (const std::string& s : specs) {
    agentdata__ObjectSpec spec;
    spec.name = s;
    f.specs.push_back(spec);
  }
  return f;
}

}  // namespace catalogtest
