// What decides whether a browse request may reuse a cached catalog, and the
// selection text of a VSS subcomponent.
#pragma once

#include <string>
#include <vector>

#include "catalogs/safeset.h"
#include "dataH.h"

namespace zoze {

// The parts of a browse request that a cached catalog's entries depend on:
// the first filter's start location, return type, ObjectSpec names and recursion,
// the page size and whether it searches. Page, load type, sorting,
// credentials and later filters do not take part.
class Safeset::BrowserContext {
 public:
  // A null request, or one without filters, keeps the defaults.
  explicit BrowserContext(const agentdata__ObjectBrowseInfo* request);
  bool operator==(const BrowserContext& other) const;

  std::string m_startLocation;
  ObjectReturnType::values m_returnType = ObjectReturnType::ALL;
  std::vector<std::string> m_specNames;
  unsigned long m_pageSize = 0;
  bool m_search = false;
  bool m_recursive = false;
};

// "$SS$:\VSS\**\<first>.<second>\**\*.*": every file of the subcomponent.
std::string vssSubcomponentFilter(const std::string& first, const std::string& second);

}  // namespace zoze
