// Synch files come from disk and from other vaults' lists: reading must
// never crash, and what reads must write and read back the same. Indexing
// the bytes in place accepts the same files, orders the entries alike and
// writes them back as decoding and encoding does.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/client/synchset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<VSynchEntry> entries;
  std::vector<VSynchRecord> records;
  const bool indexed = VSynchStream::Index(bytes, records);
  if (!VSynchStream::Decode(bytes, entries)) {
    if (!entries.empty() || indexed || !records.empty()) std::abort();  // a damaged file contributes nothing
    return 0;
  }
  if (!indexed || records.size() != entries.size()) std::abort();
  // Written in pieces, as a merge streams a large file out.
  VSynchWriter writer(static_cast<uint32_t>(records.size()));
  std::string written, piece;
  for (size_t i = 0; i < records.size(); ++i) {
    writer.Add(records[i]);
    if (i % 3 == 1) {
      writer.Take(piece);
      written += piece;
    }
    if (records[i].synchnum != entries[i].m_synchnum || records[i].peripheral != entries[i].m_peripheral ||
        records[i].flags != entries[i].m_flags || records[i].active != entries[i].m_bActive) {
      std::abort();
    }
    if (i > 0 && ((records[i - 1] < records[i]) != (entries[i - 1] < entries[i]) ||
                  (records[i] < records[i - 1]) != (entries[i] < entries[i - 1]))) {
      std::abort();
    }
  }
  if (written + writer.Finish() != VSynchStream::Encode(entries)) std::abort();
  std::vector<VSynchEntry> again;
  if (!VSynchStream::Decode(VSynchStream::Encode(entries), again) || again != entries) std::abort();
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    if (entries[i] < entries[i + 1] && entries[i + 1] < entries[i]) std::abort();
  }
  return 0;
}
