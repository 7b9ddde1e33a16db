/*
 * Captures a browse request's paging, search and first filter as a comparable context. Builds a
 * VSS subcomponent filter path from the filename helper's pieces. Defines two spec functors: one
 * decodes a display name, and one tests for a lone colon.
 */
#include "catalogs/catalog_pages.h"

#include "catalogs/catalog.h"

#include "platform/ccl/character_encoder.h"
#include "platform/ccl/filename_helper.h"

namespace zoze {

using qvccl::FilenameHelper;

// A null request keeps every default; only the first filter is read.
Safeset::BrowserContext::BrowserContext(const agentdata__ObjectBrowseInfo* request) {
  if (request == nullptr) return;
  m_pageSize = request->pageSize;
  m_search = request->search;
  if (request->filters.empty()) return;
  const agentdata__ObjectSelector& filter = request->filters.front();
  m_startLocation = filter.startLocation;
  m_returnType = filter.returnTypeValue;
  m_recursive = filter.recursive;
  for (const agentdata__ObjectSpec& spec : filter.specs) m_specNames.push_back(spec.name);
}

// Two contexts are equal only when all six captured settings match, spec names in the same order.
bool Safeset::BrowserContext::operator==(const BrowserContext& other) const {
  return m_search == other.m_search && m_pageSize == other.m_pageSize && m_startLocation == other.m_startLocation &&
         m_specNames == other.m_specNames && m_returnType == other.m_returnType && m_recursive == other.m_recursive;
}

std::string vssSubcomponentFilter(const std::string& first, const std::string& second) {
  return "$SS$" + FilenameHelper::COLON + FilenameHelper::WIN32_PATH_SEPARATOR + "VSS" +
         FilenameHelper::WIN32_RECURSE_MARKER + first + FilenameHelper::DOT + second +
         FilenameHelper::WIN32_RECURSE_MARKER + FilenameHelper::WIN32_ALL_FILES;
}

// The caller's spec is decoded in place as well as returned by value.
agentdata__ObjectSpec Safeset::Catalog::DecodeObjectSpec::operator()(agentdata__ObjectSpec& spec) const {
  // Decoding undoes any set's escapes, the default encoder's included.
  spec.displayName = qvccl::CharacterEncoder::decode(spec.displayName);
  return spec;
}

bool Safeset::Catalog::IsDisplayNameColon::operator()(const agentdata__ObjectSpec& spec) const {
  return spec.displayName == FilenameHelper::COLON;
}

}  // namespace zoze
