// Safeset catalogs: the list of every object a safeset holds, one
// VCatalogEntry per object, in <workdir>/<job>/<8-digit number>.CAT.
//
// Format (integers little-endian):
//   prologue  "VCAT" u32 version (1)
//   pages     u32 entry count, u32 payload length, payload, u32 CRC-32 of
//             the eight header bytes and the payload; an entry is
//             u32 directory number, u16 name length, name, u8 type,
//             16 bytes date (isotime), u64 size
//   index     u32 directory count, u32 page count,
//             pages: u64 offset, u32 length, u64 first entry, u32 entries
//             directories: u64 first entry, u32 entries, u32 text offset,
//               u32 text length (sorted by text; numbers are positions here)
//             the directory texts
//   trailer   "VCTR" u32 version, u64 entries, u64 index offset,
//             u32 index length, u32 index CRC, u32 CRC of the trailer
// Entries are sorted by directory ("/" for the root, else without a
// trailing "/") and then by name, byte by byte; a page holds at most 1024
// entries and about 64 KiB.
//
// Reads (VCatalogStream::Read with a pattern):
//   option 2  the entries directly below the location (the pattern, with or
//             without a trailing "/"; "" is the root), in order; only that
//             directory's pages are read
//   option 1  the entries of the pattern's directory whose names match its
//             file-name part ('*', '?'); a directory with wildcards or a
//             "**" level makes it a match of the whole name over every entry
//   option 9  every entry, in order (the pattern is not used)
// first true starts over. A page whose checksum or layout is wrong throws
// a VError pointer (the catcher deletes it) when it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/atomicfile.h"
#include "platform/client/filename.h"
#include "platform/client/isotime.h"
#include "platform/client/vstring.h"

class VProgress;
struct stat;

// Type codes of catalog entries.
enum : uint8_t { CATALOG_DEVICE = 1, CATALOG_DIRECTORY = 2, CATALOG_FILE = 3, CATALOG_CONTAINER = 4 };

class VCatalogEntry {
 public:
  VFileName m_name;
  uint8_t m_type = 0;
  isotime m_date = {};
  VBigInt m_size;
};

// Batch of a vault's file listing: at most 24 entries.
struct fileret_args {
  int32_t count = 0;
  VCatalogEntry ent[24];
};

class VCatalogStream {
 public:
  virtual ~VCatalogStream();

  // Opens a catalog file. Null when the file cannot be opened; a damaged
  // trailer or index (and, with lazy false, a damaged page) throws a VError
  // pointer. lazy true checks only the trailer and the index (an index kept
  // from an earlier lazy open of the same unchanged file is not read again);
  // false reads and checks the index and every page. The flag is accepted
  // alike.
  static VCatalogStream* OpenExisting(const std::string& path, bool flag, bool lazy);

  // The next entry for the pattern and read option (see above); false when
  // there is none. The name space is accepted alike.
  bool Read(const std::string& pattern, unsigned nameSpace, unsigned option, bool first, VCatalogEntry& entry);
  // The same, but an entry whose type code is namelessType comes back with
  // its type alone (its name, date and size stay as they were): what a
  // reader passing over that type needs, without building its name.
  bool Read(const std::string& pattern, unsigned nameSpace, unsigned option, bool first, VCatalogEntry& entry,
            int namelessType);
  virtual int Close(VProgress* progress = nullptr);

  uint64_t NumEntries() const { return index_ ? index_->entries : 0; }
  // Pages read from catalog files by every stream of this process so far:
  // what a read costs, for benchmarks and tests.
  static uint64_t PagesRead();
  // Entries that Read has returned, by every stream of this process: shows
  // whether a reader reads an entry twice.
  static uint64_t EntriesRead();
  const std::string& FileName() const { return path_; }

  // "<workdir>/<job>/<8 digits>.CAT", and the file name alone.
  static std::string buildCatalogName(const std::string& workdir, const std::string& job, unsigned number);
  static std::string buildCatalogName(unsigned number);

 protected:
  VCatalogStream() = default;

 private:
  struct Page {
    uint64_t offset;
    uint32_t length;
    uint64_t first;
    uint32_t count;
  };
  struct Directory {
    uint64_t first;
    uint32_t count;
    std::string text;
  };
  struct Loaded {  // one decoded entry of the current page
    uint32_t dir;
    std::string name;
    uint8_t type;
    isotime date;
    uint64_t size;
  };

  struct Index {
    uint64_t entries = 0;
    std::vector<Page> pages;
    std::vector<Directory> dirs;
  };
  // What identifies a file's index: its path, the file (device, inode), its
  // size and time, and what its trailer says of the index.
  struct IndexKey {
    std::string path;
    uint64_t device, inode;
    int64_t size, seconds, nanoseconds;
    uint64_t entries, offset;
    uint32_t length, crc;
    bool operator==(const IndexKey&) const = default;
  };
  struct IndexCache;
  static IndexCache& Indexes();
  static std::shared_ptr<const Index> FindIndex(const IndexKey& key);
  static void KeepIndex(const IndexKey& key, std::shared_ptr<const Index> index);

  // cached: an index kept from an earlier open of the same file may serve.
  void LoadIndex(int fd, const struct stat& st, bool cached);
  void CheckAllPages() const;
  // Reads and decodes a page (throws VError* when it is damaged).
  void LoadPage(size_t page);
  // Global entry number n, its page loaded when it is not already.
  const Loaded& EntryAt(uint64_t n);
  // The entry's whole name (its directory and name), in fullName_.
  const std::string& FullName(const Loaded& e);
  // Fills entry from a loaded entry.
  void Fetch(const Loaded& e, VCatalogEntry& entry);
  size_t PageOf(uint64_t n) const;
  int FindDirectory(const std::string& text) const;

  std::string path_;
  int fd_ = -1;
  std::shared_ptr<const Index> index_;
  size_t loadedPage_ = SIZE_MAX;
  std::vector<Loaded> loaded_;
  // Scratch of the reads, kept so that an entry costs no allocation: the
  // page as read, the whole name of an entry, and that name parsed for a
  // whole-name match.
  std::string pageBuffer_;
  std::string fullName_;
  VFileName candidate_;
  // The folder of the entry fetched last, parsed (folderDir_ its directory
  // number, SIZE_MAX for none): the entries of a folder share it.
  VFileName folder_;
  size_t folderDir_ = SIZE_MAX;
  int folderNameSpace_ = 0;
  // Cursor of the current read.
  unsigned option_ = 0;
  uint64_t next_ = 0;
  uint64_t end_ = 0;
  std::string namePattern_;
  std::string fullPattern_;
  bool wholeMatch_ = false;
  // The whole-name pattern, parsed once for the read; and its last level
  // (empty when it is "**"), which the entry's own name must match.
  VFileName wholePattern_{std::string()};
  std::string lastLevel_;

  friend class VCatalogStreamV5;
};

// Writes a new catalog: entries in any order, sorted at Close, which writes
// the file atomically (csl::AtomicFileWriter): until then, and after any
// failure, the path keeps what it held.
class VCatalogStreamV5 : public VCatalogStream {
 public:
  VCatalogStreamV5() = default;
  ~VCatalogStreamV5() override;

  // 1 opened, < 0 the temporary file cannot be made (as AtomicFileWriter).
  int OpenNew(const std::string& path);
  // 1 kept, -1 not open or a name too long (65535 bytes).
  int WriteEntry(const VCatalogEntry& entry);
  // The same from the parts: the directory ("/" for the root) and the name.
  int WriteEntry(const std::string& directory, const std::string& name, uint8_t type, const isotime& date,
                 uint64_t size);
  // Sorts, writes and renames into place: 1 done; < 0 failed (the
  // AtomicFileWriter result) or -5 cancelled through progress.
  int Close(VProgress* progress = nullptr) override;

 private:
  csl::AtomicFileWriter file_;
  std::string arena_;               // encoded pending entries
  std::vector<uint64_t> offsets_;   // where each starts in arena_
  bool sorted_ = true;
  bool open_ = false;
};
