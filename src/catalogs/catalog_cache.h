// The page cache of a catalog: every entry a browse or search has read so
// far, in reading order, served again by page without reading the catalog.
#pragma once

#include <vector>

#include "dataH.h"

namespace zoze {

class CatalogCache {
 public:
  explicit CatalogCache(unsigned long pageSize) : m_pageSize(pageSize) {}

  bool empty() const { return m_size == 0; }
  unsigned long size() const { return m_size; }
  // Pages begun so far; the page size must not be 0.
  unsigned long PageCount() const { return (m_size + m_pageSize - 1) / m_pageSize; }
  unsigned long PageSize() const { return m_pageSize; }
  void PageSize(unsigned long pageSize) { m_pageSize = pageSize; }

  // Appends the whole batch; the cache takes its entries, leaving it empty.
  void add(std::vector<agentdata__SafesetEntryInfo>& batch);
  // Appends the items of page (counted from 1) that have been read; false,
  // out untouched, when there is none. Page 0 wraps to no items.
  bool retrieve(unsigned long page, std::vector<agentdata__SafesetEntryInfo>& out) const;

 private:
  unsigned long m_pageSize;
  // The batches as added, each kept whole: the generated entry type has no
  // move, so one growing vector of entries would copy every entry it holds
  // at each growth. Moving a batch moves no entry.
  std::vector<std::vector<agentdata__SafesetEntryInfo>> m_batches;
  // Index of the first item of each batch, ascending.
  std::vector<unsigned long> m_starts;
  unsigned long m_size = 0;
};

}  // namespace zoze
