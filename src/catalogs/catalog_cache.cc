#include "catalogs/catalog_cache.h"

#include <algorithm>

namespace zoze {

void CatalogCache::add(std::vector<agentdata__SafesetEntryInfo>& batch) {
  m_items.insert(m_items.end(), batch.begin(), batch.end());
}

bool CatalogCache::retrieve(unsigned long page, std::vector<agentdata__SafesetEntryInfo>& out) const {
  const unsigned long first = m_pageSize * (page - 1);
  const unsigned long last = std::min<unsigned long>(m_items.size(), page * m_pageSize);
  if (first >= last) return false;
  out.insert(out.end(), m_items.begin() + first, m_items.begin() + last);
  return true;
}

}  // namespace zoze
