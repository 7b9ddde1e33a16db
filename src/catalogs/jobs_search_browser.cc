#include "catalogs/jobs_search_browser.h"

namespace zoze {

namespace {

// Read option of the catalog stream: every entry, the pattern unused.
constexpr unsigned kReadEverything = 9;

}  // namespace

Safeset::JobsSearchCatalogBrowser::~JobsSearchCatalogBrowser() = default;

bool Safeset::JobsSearchCatalogBrowser::readSafesetEntry(unsigned int nameSpace, unsigned int, bool first,
                                                         VCatalogEntry& entry) const {
  return m_catalogStream && m_catalogStream->Read("*", nameSpace, kReadEverything, first, entry);
}

bool Safeset::JobsSearchCatalogBrowser::returnNonFileSafesetEntry() const { return false; }

}  // namespace zoze
