// The page cache of a catalog: every entry a browse or search has read so
// far, in reading order, served again by page without reading the catalog.
#pragma once

#include <vector>

#include "dataH.h"

namespace zoze {

class CatalogCache {
 public:
  explicit CatalogCache(unsigned long pageSize) : m_pageSize(pageSize) {}

  bool empty() const { return m_items.empty(); }
  unsigned long size() const { return m_items.size(); }
  // Pages begun so far; the page size must not be 0.
  unsigned long PageCount() const { return (m_items.size() + m_pageSize - 1) / m_pageSize; }
  unsigned long PageSize() const { return m_pageSize; }
  void PageSize(unsigned long pageSize) { m_pageSize = pageSize; }

  void add(std::vector<agentdata__SafesetEntryInfo>& batch);
  // Appends the items of page (counted from 1) that have been read; false,
  // out untouched, when there is none. Page 0 wraps to no items.
  bool retrieve(unsigned long page, std::vector<agentdata__SafesetEntryInfo>& out) const;

 private:
  unsigned long m_pageSize;
  std::vector<agentdata__SafesetEntryInfo> m_items;
};

}  // namespace zoze
