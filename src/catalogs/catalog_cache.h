// The page cache of a catalog: every entry a browse or search has read so
// far, in reading order, served again by page without reading the catalog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataH.h"
#include "platform/client/isotime.h"

namespace zoze {

// How a catalog entry becomes a safeset entry (Safeset::CatalogBrowser::
// convert): the safeset it comes from and the browser's state.
struct CatalogConversion {
  unsigned int safesetNumber = 0;
  DataSourceType::values dataSource = DataSourceType::unknown_value;
  bool browseMode = true;
  NameEncodingType::values nameEncoding = NameEncodingType::UTF8;
  bool operator==(const CatalogConversion&) const = default;
};

class CatalogCache {
 public:
  // A batch of catalog entries as read, each made a safeset entry only when
  // a page holding it is retrieved: a LAST over a big folder converts the
  // entries of one page, not every entry it keeps. The conversion must not
  // fail (no code page conversion).
  class Records {
   public:
    bool empty() const { return m_count == 0; }
    unsigned long size() const { return m_count; }
    void clear();
    // An entry by its whole name.
    void add(const std::string& name, uint8_t type, const isotime& date, uint64_t size,
             const CatalogConversion& conversion);
    // Appends the entries made of the records.
    void convert(std::vector<agentdata__SafesetEntryInfo>& out) const;

   private:
    friend class CatalogCache;
    std::string m_bytes;
    unsigned long m_count = 0;
    // The entry before, against which the next is coded.
    std::string m_name;
    isotime m_date = {};
    CatalogConversion m_conversion;
  };

  explicit CatalogCache(unsigned long pageSize) : m_pageSize(pageSize) {}

  bool empty() const { return m_size == 0; }
  unsigned long size() const { return m_size; }
  // Pages begun so far; the page size must not be 0.
  unsigned long PageCount() const { return (m_size + m_pageSize - 1) / m_pageSize; }
  unsigned long PageSize() const { return m_pageSize; }
  void PageSize(unsigned long pageSize) { m_pageSize = pageSize; }

  // Appends the whole batch; the cache takes its entries, leaving it empty.
  void add(std::vector<agentdata__SafesetEntryInfo>& batch);
  // Appends the whole batch and leaves it as it is.
  void addCopy(const std::vector<agentdata__SafesetEntryInfo>& batch);
  // Appends the batch of records; the batch stays as it is.
  void addRecords(const Records& records);
  // Appends the items of page (counted from 1) that have been read; false,
  // out untouched, when there is none. Page 0 wraps to no items.
  bool retrieve(unsigned long page, std::vector<agentdata__SafesetEntryInfo>& out) const;

 private:
  // One batch as added. Entries holding only what a catalog file gives
  // (numbers, names, texts, a date, location parts) are packed into bytes,
  // one record each: a full entry with its strings takes several times the
  // memory, and a LAST over a big directory spends most of its time touching
  // that memory for the first time. A batch with any other entry (custom
  // information, attributes, alternates, a soap context) keeps its entries
  // as they are.
  struct Batch {
    // The records in a block of m_blocks; null when the entries are kept.
    const char* packed = nullptr;
    // Whether the records are catalog entries as read (Records).
    bool catalog = false;
    std::vector<agentdata__SafesetEntryInfo> entries;
  };
  // Appends a batch of packed records, copied into a block.
  void appendPacked(const std::string& records, bool catalog, size_t count);
  // Appends the batch packed; false, nothing appended, when an entry cannot
  // be packed.
  bool addPacked(const std::vector<agentdata__SafesetEntryInfo>& batch);
  // Appends a batch of count entries; nothing changes when it fails.
  void append(Batch&& batch, size_t count);

  unsigned long m_pageSize;
  // Whole batches: the generated entry type has no move, so one growing
  // vector of entries would copy every entry it holds at each growth.
  std::vector<Batch> m_batches;
  // Index of the first item of each batch, ascending.
  std::vector<unsigned long> m_starts;
  unsigned long m_size = 0;
  // The records of the packed batches, many batches a block: a block of
  // its own for each batch would cost an allocation each, and with the
  // freeing of the batch's entries, allocations that find the heap
  // fragmented. A block never grows past its first room, so the batches'
  // pointers into it stay valid.
  std::vector<std::string> m_blocks;
  // The room of the blocks.
  size_t m_blockBytes = 0;
  // Scratch of addPacked: the batch's records and the record being packed.
  std::string m_records;
  std::string m_record;
};

}  // namespace zoze
