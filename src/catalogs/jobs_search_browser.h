// The browser of a search across jobs: it reads every entry of each catalog,
// whatever the filters' start locations, and leaves the selection to the
// search patterns; entries that the filter does not test by name never
// match.
#pragma once

#include "catalogs/catalog_browser.h"

namespace zoze {

class Safeset::JobsSearchCatalogBrowser : public Safeset::CatalogBrowser {
 public:
  using CatalogBrowser::CatalogBrowser;
  ~JobsSearchCatalogBrowser() override;

 protected:
  bool readSafesetEntry(unsigned int nameSpace, unsigned int readOption, bool first,
                        VCatalogEntry& entry) const override;
  bool returnNonFileSafesetEntry() const override;
};

}  // namespace zoze
