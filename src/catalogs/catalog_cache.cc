#include "catalogs/catalog_cache.h"

#include <algorithm>
#include <utility>

namespace zoze {

void CatalogCache::add(std::vector<agentdata__SafesetEntryInfo>& batch) {
  if (batch.empty()) return;
  m_starts.push_back(m_size);
  m_size += batch.size();
  m_batches.push_back(std::move(batch));
  batch.clear();
}

bool CatalogCache::retrieve(unsigned long page, std::vector<agentdata__SafesetEntryInfo>& out) const {
  const unsigned long first = m_pageSize * (page - 1);
  const unsigned long last = std::min<unsigned long>(m_size, page * m_pageSize);
  if (first >= last) return false;
  out.reserve(out.size() + (last - first));
  // The batch that holds the first item: the last one starting at or before it.
  size_t b = static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), first) - m_starts.begin()) - 1;
  for (unsigned long i = first; i < last; ++b) {
    const std::vector<agentdata__SafesetEntryInfo>& batch = m_batches[b];
    const unsigned long from = i - m_starts[b];
    const unsigned long to = std::min<unsigned long>(batch.size(), last - m_starts[b]);
    out.insert(out.end(), batch.begin() + from, batch.begin() + to);
    i = m_starts[b] + to;
  }
  return true;
}

}  // namespace zoze
