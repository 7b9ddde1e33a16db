/*
 * Reads and writes catalog files. The writer gathers encoded entries in an arena and, at Close,
 * sorts them by directory and then name. It then writes a prologue, checksummed pages, an index of
 * page and directory tables, and a checksummed trailer. The reader validates the trailer and index
 * in LoadIndex, and with a full open also checks every page. Read then walks a range [next_, end_)
 * of global entry numbers through EntryAt and LoadPage, holding one decoded page at a time. Parsed
 * indexes are shared between streams through a small process-wide cache, most recently used first.
 */
#include "platform/client/catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/ccl/filename_helper.h"
#include "platform/client/crc.h"
#include "platform/client/filetypes.h"
#include "platform/client/progress.h"
#include "platform/client/sysfile.h"
#include "platform/client/verror.h"
#include "platform/trace/trace.h"

namespace {

// LoadIndex checks both magics together with kVersion before it trusts any other field.
constexpr char kMagic[4] = {'V', 'C', 'A', 'T'};
constexpr char kTrailerMagic[4] = {'V', 'C', 'T', 'R'};
constexpr uint32_t kVersion = 1;
// The trailer holds magic, version, u64 entries, u64 index offset, u32 index length, u32 index
// CRC, a zero word and u32 trailer CRC: 4+4+8+8+4+4+4+4 = 40 bytes, with the trailer CRC at byte
// 36.
constexpr size_t kPrologue = 8;
constexpr size_t kTrailer = 40;
// A page header is the u32 entry count followed by the u32 payload length.
constexpr size_t kPageHeader = 8;
constexpr uint32_t kPageEntries = 1024;
// This is a soft limit: a page is flushed after the entry that reaches it, so a page can exceed it
// by one entry.
constexpr size_t kPageBytes = 64 * 1024;
// A page record is 8+4+8+4 = 24 bytes, and a directory record is 8+4+4+4 = 20 bytes.
constexpr size_t kPageRecord = 24;  // index: one page
constexpr size_t kDirRecord = 20;   // index: one directory
// The fixed part of a page entry is 31 bytes; the name bytes come between the u16 length and the
// type.
constexpr size_t kEntryFixed = 4 + 2 + 1 + 16 + 8;
// A name length must fit the u16 field of the arena record and of the page entry.
constexpr size_t kMaxName = 65535;

// One generator is created on the first call and shared by every later call. initial lets a CRC
// continue over a second buffer, as flush does with the page header and then the payload.
uint32_t Crc(const void* data, size_t length, uint32_t initial = 0) {
  static crc_generator* g = crc_create(1);
  return crc_calculate(g, data, length, initial);
}

// Little-endian helpers. For example, Put32(0x01020304) appends the bytes 04 03 02 01. Get* read
// through unsigned char so that sign bits cannot spread.
void Put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void Put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
uint16_t Get16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
uint32_t Get32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}
// The low word comes first, matching Put64.
uint64_t Get64(const char* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

// Relaxed ordering is enough because only the totals are read and no other memory is ordered by
// them.
std::atomic<uint64_t> g_pagesRead{0};
std::atomic<uint64_t> g_entriesRead{0};

// Capacity of the index cache; KeepIndex drops the oldest item beyond it.
constexpr size_t kIndexesKept = 8;

}  // namespace

// Parsed indexes of the catalogs opened last, newest first.
struct VCatalogStream::IndexCache {
  // Guards items for every stream in the process, whatever thread it runs on.
  std::mutex lock;
  std::vector<std::pair<IndexKey, std::shared_ptr<const Index>>> items;
};

VCatalogStream::IndexCache& VCatalogStream::Indexes() {
  static IndexCache cache;
  return cache;
}

// Linear search. A hit is moved to the front, so the list stays most-recent-first and KeepIndex's
// pop_back evicts the least recently used item. The shared_ptr keeps an index alive for its
// streams after eviction.
std::shared_ptr<const VCatalogStream::Index> VCatalogStream::FindIndex(const IndexKey& key) {
  IndexCache& cache = Indexes();
  std::lock_guard<std::mutex> lock(cache.lock);
  for (auto it = cache.items.begin(); it != cache.items.end(); ++it) {
    if (it->first == key) {
      auto found = *it;
      cache.items.erase(it);
      cache.items.insert(cache.items.begin(), found);
      return found.second;
    }
  }
  return nullptr;
}

// No equal key is removed first, so a full open of an unchanged file can leave two items for it.
// FindIndex returns the newer one.
void VCatalogStream::KeepIndex(const IndexKey& key, std::shared_ptr<const Index> index) {
  IndexCache& cache = Indexes();
  std::lock_guard<std::mutex> lock(cache.lock);
  cache.items.insert(cache.items.begin(), {key, std::move(index)});
  if (cache.items.size() > kIndexesKept) cache.items.pop_back();
}

namespace {

// Traces, then throws a heap-allocated VError that the catcher must delete. [[noreturn]] lets
// callers go on without a return path.
[[noreturn]] void Damaged(const std::string& path, const std::string& what) {
  QVTRACE(csl::tFILE, "catalog %s: %s", path.c_str(), what.c_str());
  throw new VError(VString("catalog " + path + " is damaged: " + what), -1);
}

// pread may return fewer bytes than asked, so the loop continues until the length is filled. EINTR
// is retried. An error, or end of file (n == 0) before the length is filled, gives false.
bool ReadAt(int fd, void* buffer, size_t length, uint64_t offset) {
  char* p = static_cast<char*>(buffer);
  while (length > 0) {
    ssize_t n = pread(fd, p, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

// The directory a location names: squeezed, without a trailing "/" except
// for the root; "" is the root.
std::string DirectoryKey(const std::string& location) {
  // An empty location is the root.
  if (location.empty()) return "/";
  // The loop that follows keeps at least one character. A location that squeezes to "/home/u/"
  // becomes "/home/u", and "/" stays "/".
  std::string d = qvccl::FilenameHelper::squeeze(location, "");
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

// Arena record: u32 directory length, directory, u16 name length, name,
// u8 type, 16 bytes date, u64 size.
struct ArenaView {
  // The views point into the arena and are only valid until the arena grows. WriteEntry therefore
  // reads the previous record before it appends.
  std::string_view dir;
  std::string_view name;
  const char* rest;  // type, date, size
};
// No bounds checks are made; offsets come only from WriteEntry. Example: directory "/a" and name
// "b" give dl=2, the name at p+8 and rest at p+9.
ArenaView View(const std::string& arena, uint64_t offset) {
  const char* p = arena.data() + offset;
  uint32_t dl = Get32(p);
  std::string_view dir(p + 4, dl);
  uint16_t nl = Get16(p + 4 + dl);
  std::string_view name(p + 6 + dl, nl);
  return {dir, name, p + 6 + dl + nl};
}

}  // namespace

uint64_t VCatalogStream::PagesRead() { return g_pagesRead.load(std::memory_order_relaxed); }
uint64_t VCatalogStream::EntriesRead() { return g_entriesRead.load(std::memory_order_relaxed); }

// Closes the descriptor if Close has not already done so.
VCatalogStream::~VCatalogStream() {
  if (fd_ >= 0) close(fd_);
}

// %08u pads with zeros: 7 gives "00000007" followed by the dot and the extension. A number wider
// than eight digits prints in full.
std::string VCatalogStream::buildCatalogName(unsigned number) {
  char name[32];
  std::snprintf(name, sizeof name, "%08u%s%s", number, FileTypes::DOT, FileTypes::CAT_FILE_EXT);
  return name;
}

// The job directory sits between workdir and the file name. With an empty job, the tests get
// <dir>/00000012.CAT.
std::string VCatalogStream::buildCatalogName(const std::string& workdir, const std::string& job, unsigned number) {
  using qvccl::FilenameHelper;
  return FilenameHelper::join(FilenameHelper::join(workdir, job, ""), buildCatalogName(number), "");
}

// Returns null only when open fails or the path is not a regular file. The second parameter is
// unused. Damage throws instead.
VCatalogStream* VCatalogStream::OpenExisting(const std::string& path, bool, bool lazy) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // fd_ is set before LoadIndex, so if LoadIndex or CheckAllPages throws, the unique_ptr deletes
  // the stream and its destructor closes the descriptor.
  std::unique_ptr<VCatalogStream> stream(new VCatalogStream());
  stream->path_ = path;
  stream->fd_ = fd;
  // lazy doubles as the cached flag. Only a lazy open may reuse a kept index; a full open always
  // parses and keeps it anew.
  stream->LoadIndex(fd, st, lazy);
  if (!lazy) stream->CheckAllPages();
  return stream.release();
}

void VCatalogStream::LoadIndex(int fd, const struct stat& st, bool cached) {
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  // This check also makes fileSize - kTrailer safe below. An empty catalog is 8 + 8 (two zero
  // counts) + 40 = 56 bytes.
  if (fileSize < kPrologue + kTrailer) Damaged(path_, "too short");
  char prologue[kPrologue];
  char trailer[kTrailer];
  if (!ReadAt(fd, prologue, kPrologue, 0) || !ReadAt(fd, trailer, kTrailer, fileSize - kTrailer)) {
    Damaged(path_, "cannot be read");
  }
  // The version is checked in both the prologue and the trailer. The trailer CRC covers its first
  // 36 bytes.
  if (std::memcmp(prologue, kMagic, 4) != 0 || Get32(prologue + 4) != kVersion) Damaged(path_, "not a catalog");
  if (std::memcmp(trailer, kTrailerMagic, 4) != 0 || Get32(trailer + 36) != Crc(trailer, 36) ||
      Get32(trailer + 4) != kVersion) {
    Damaged(path_, "bad trailer");
  }
  auto idx = std::make_shared<Index>();
  idx->entries = Get64(trailer + 8);
  uint64_t indexOffset = Get64(trailer + 16);
  uint32_t indexLength = Get32(trailer + 24);
  // The file as it stands: the same file, size, time and trailer share one
  // parsed index (a reopened catalog does not read its index again). A full
  // check (not lazy) reads it anew.
  IndexKey key{path_, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
               idx->entries, indexOffset, indexLength, Get32(trailer + 28)};
  // A cache hit returns before the index place is checked. The key holds the trailer's index
  // offset, length and CRC, so a changed trailer or file misses.
  if (cached && (index_ = FindIndex(key)) != nullptr) return;
  // The index must fill exactly the space between its offset and the trailer, and must hold at
  // least its two counts.
  if (indexOffset < kPrologue || indexOffset > fileSize - kTrailer || indexLength != fileSize - kTrailer - indexOffset ||
      indexLength < 8) {
    Damaged(path_, "bad index place");
  }
  std::string index(indexLength, '\0');
  if (!ReadAt(fd, index.data(), indexLength, indexOffset)) Damaged(path_, "index cannot be read");
  if (Crc(index.data(), index.size()) != Get32(trailer + 28)) Damaged(path_, "bad index checksum");
  uint32_t dirCount = Get32(index.data());
  uint32_t pageCount = Get32(index.data() + 4);
  // Computed in 64 bits so that counts near UINT32_MAX cannot wrap. Example: 5 pages and 3
  // directories need 8 + 120 + 60 = 188 bytes.
  uint64_t tables = 8 + uint64_t{pageCount} * kPageRecord + uint64_t{dirCount} * kDirRecord;
  if (tables > indexLength) Damaged(path_, "bad index counts");
  const char* p = index.data() + 8;
  idx->pages.resize(pageCount);
  // Pages must lie back to back from the prologue and number entries without gaps. The length
  // bound keeps expectOffset at or below indexOffset, so the subtraction cannot wrap.
  uint64_t expectFirst = 0, expectOffset = kPrologue;
  for (Page& page : idx->pages) {
    // Fields come in record order: offset, length, first entry, count.
    page = {Get64(p), Get32(p + 8), Get64(p + 12), Get32(p + 20)};
    p += kPageRecord;
    // Each page needs at least a header and a CRC (12 bytes), and holds from 1 to 1024 entries.
    if (page.offset != expectOffset || page.first != expectFirst || page.length < kPageHeader + 4 ||
        page.count == 0 || page.count > kPageEntries || page.length > indexOffset - page.offset) {
      Damaged(path_, "bad page table");
    }
    expectOffset += page.length;
    expectFirst += page.count;
  }
  // The pages must cover exactly the trailer's entry count and end where the index begins.
  if (expectFirst != idx->entries || expectOffset != indexOffset) Damaged(path_, "bad page table");
  // Directory text offsets are relative to this pool, which follows both tables.
  const char* pool = index.data() + tables;
  uint64_t poolLength = indexLength - tables;
  idx->dirs.resize(dirCount);
  uint64_t expectDirFirst = 0;
  for (size_t i = 0; i < idx->dirs.size(); ++i) {
    Directory& d = idx->dirs[i];
    d.first = Get64(p);
    d.count = Get32(p + 8);
    uint32_t textOffset = Get32(p + 12), textLength = Get32(p + 16);
    p += kDirRecord;
    // Directories also tile the entry numbers without gaps, and each holds at least one entry. The
    // 64-bit sum keeps the pool bound check from wrapping.
    if (d.first != expectDirFirst || d.count == 0 || uint64_t{textOffset} + textLength > poolLength) {
      Damaged(path_, "bad directory table");
    }
    expectDirFirst += d.count;
    d.text.assign(pool + textOffset, textLength);
    // Strict order also rejects duplicate texts; FindDirectory's lower_bound depends on this.
    if (i > 0 && !(idx->dirs[i - 1].text < d.text)) Damaged(path_, "directories out of order");
  }
  if (expectDirFirst != idx->entries) Damaged(path_, "bad directory table");
  // The index is published and cached only after every check has passed.
  index_ = idx;
  KeepIndex(key, idx);
}

// Checks the counts, payload length and checksum of every page without decoding entries and
// without counting PagesRead. Entry layout is checked only when LoadPage decodes.
void VCatalogStream::CheckAllPages() const {
  std::string buffer;
  for (size_t i = 0; i < index_->pages.size(); ++i) {
    const Page& page = index_->pages[i];
    buffer.resize(page.length);
    if (!ReadAt(fd_, buffer.data(), page.length, page.offset)) Damaged(path_, "page cannot be read");
    // LoadIndex guaranteed length >= 12, so body is at least the 8-byte header.
    size_t body = page.length - 4;
    if (Get32(buffer.data()) != page.count || Get32(buffer.data() + 4) != body - kPageHeader ||
        Crc(buffer.data(), body) != Get32(buffer.data() + body)) {
      Damaged(path_, "bad page " + std::to_string(i));
    }
  }
}

// Returns at once when the page is already decoded. EntryAt relies on this when it asks again for
// the current page.
void VCatalogStream::LoadPage(size_t index) {
  if (index == loadedPage_) return;
  // Cleared before reading, so that after a throw the half-filled loaded_ is never taken for a
  // valid page.
  loadedPage_ = SIZE_MAX;
  const Page& page = index_->pages[index];
  // One buffer and one set of entries serve every page the stream reads.
  std::string& buffer = pageBuffer_;
  buffer.resize(page.length);
  g_pagesRead.fetch_add(1, std::memory_order_relaxed);
  if (!ReadAt(fd_, buffer.data(), page.length, page.offset)) Damaged(path_, "page cannot be read");
  size_t body = page.length - 4;
  // The writer computes this CRC in two chained calls, over the header and then the payload. Here
  // it is computed in one call over the same bytes.
  if (Get32(buffer.data()) != page.count || Get32(buffer.data() + 4) != body - kPageHeader ||
      Crc(buffer.data(), body) != Get32(buffer.data() + body)) {
    Damaged(path_, "bad page " + std::to_string(index));
  }
  const char* p = buffer.data() + kPageHeader;
  const char* end = buffer.data() + body;
  // Resizing reuses the existing elements and the capacity of their name strings from page to
  // page.
  loaded_.resize(page.count);
  for (uint32_t k = 0; k < page.count; ++k) {
    Loaded& e = loaded_[k];
    // Checked once before the fixed fields and again with the name length. The entry's directory
    // number must exist, and its global number must lie inside that directory's range.
    if (static_cast<size_t>(end - p) < kEntryFixed) Damaged(path_, "bad entry in page " + std::to_string(index));
    e.dir = Get32(p);
    uint16_t nl = Get16(p + 4);
    if (static_cast<size_t>(end - p) < kEntryFixed + nl || e.dir >= index_->dirs.size()) {
      Damaged(path_, "bad entry in page " + std::to_string(index));
    }
    uint64_t n = page.first + k;
    const Directory& d = index_->dirs[e.dir];
    if (n < d.first || n >= d.first + d.count) Damaged(path_, "entry outside its directory");
    e.name.assign(p + 6, nl);
    // After the name, p points at the type byte; the date is at p+1 (16 bytes) and the size at
    // p+17, making 25 bytes in all.
    p += 6 + nl;
    e.type = static_cast<uint8_t>(*p);
    std::memcpy(&e.date, p + 1, sizeof e.date);
    e.size = Get64(p + 17);
    p += 25;
  }
  // The payload must be used up exactly, with no bytes left over.
  if (p != end) Damaged(path_, "bad page " + std::to_string(index));
  loadedPage_ = index;
}

// upper_bound finds the first page that starts after n, and the page before it holds n. Example:
// pages starting at 0, 1024 and 2048 with n=1500 give position 2, hence page 1. n must be below
// the entry count.
size_t VCatalogStream::PageOf(uint64_t n) const {
  auto it = std::upper_bound(index_->pages.begin(), index_->pages.end(), n, [](uint64_t v, const Page& p) { return v < p.first; });
  return static_cast<size_t>(it - index_->pages.begin()) - 1;
}

const VCatalogStream::Loaded& VCatalogStream::EntryAt(uint64_t n) {
  // Reads go forward: the entry is most often on the page already loaded.
  if (loadedPage_ == SIZE_MAX || n < index_->pages[loadedPage_].first ||
      n - index_->pages[loadedPage_].first >= loaded_.size()) {
    LoadPage(PageOf(n));
  }
  return loaded_[n - index_->pages[loadedPage_].first];
}

// Puts "/" between the directory and the name unless the directory is empty or already ends with
// "/": "/" and "top" give "/top". The result lives in fullName_, so the next call overwrites it.
const std::string& VCatalogStream::FullName(const Loaded& e) {
  const std::string& dir = index_->dirs[e.dir].text;
  fullName_.assign(dir);
  if (!dir.empty() && dir.back() != '/') fullName_ += '/';
  fullName_ += e.name;
  return fullName_;
}

void VCatalogStream::Fetch(const Loaded& e, VCatalogEntry& entry) {
  // A name without a separator in a folder that begins with neither "//"
  // nor "\\" parses as its folder with that file name: the folder is
  // parsed once for its entries.
  const std::string& dir = index_->dirs[e.dir].text;
  // The parsed folder depends on the name space too, so the folder cache is keyed on both.
  const int nameSpace = sidf_get_ns();
  if (!e.name.empty() && e.name.find_first_of("/\\") == std::string::npos && !dir.empty() && dir[0] != '\\' &&
      dir.compare(0, 2, "//") != 0) {
    if (folderDir_ != e.dir || folderNameSpace_ != nameSpace) {
      // Cleared first, so that folder_ is not taken as this directory's parse until Set has
      // returned.
      folderDir_ = SIZE_MAX;
      // A trailing "/" makes the text parse as a folder: "/a/b" becomes "/a/b/".
      folder_.Set(dir.back() == '/' ? dir : dir + '/', nameSpace);
      folderDir_ = e.dir;
      folderNameSpace_ = nameSpace;
    }
    entry.m_name = folder_;
    entry.m_name.SetPart(VFileName::FILENAME, e.name);
  } else {
    // Names with separators, empty names, empty directories and directories beginning with "\" or
    // "//" are parsed whole.
    entry.m_name.Set(FullName(e));
  }
  entry.m_type = e.type;
  entry.m_date = e.date;
  entry.m_size = VBigInt(e.size);
}

// Binary search over texts whose strict order LoadIndex enforces. Returns -1 when the text is
// absent.
int VCatalogStream::FindDirectory(const std::string& text) const {
  auto it = std::lower_bound(index_->dirs.begin(), index_->dirs.end(), text,
                             [](const Directory& d, const std::string& t) { return d.text < t; });
  return it != index_->dirs.end() && it->text == text ? static_cast<int>(it - index_->dirs.begin()) : -1;
}

// -1 equals no u8 type code, so every entry is fetched whole.
bool VCatalogStream::Read(const std::string& pattern, unsigned nameSpace, unsigned option, bool first,
                          VCatalogEntry& entry) {
  return Read(pattern, nameSpace, option, first, entry, -1);
}

bool VCatalogStream::Read(const std::string& pattern, unsigned, unsigned option, bool first, VCatalogEntry& entry,
                          int namelessType) {
  // A closed stream reads nothing.
  if (fd_ < 0) return false;
  // The cursor is rebuilt only on first or on a change of option. A new pattern without first
  // continues the earlier read.
  if (first || option != option_) {
    option_ = option;
    next_ = end_ = 0;
    wholeMatch_ = false;
    // An absent directory leaves next_ == end_ == 0, so the loop below returns false at once.
    auto range = [&](const std::string& dir) {
      int d = FindDirectory(dir);
      if (d >= 0) next_ = index_->dirs[static_cast<size_t>(d)].first, end_ = next_ + index_->dirs[static_cast<size_t>(d)].count;
    };
    if (option == 2) {
      range(DirectoryKey(pattern));
    } else if (option == 1) {
      std::string::size_type slash = pattern.rfind('/');
      std::string dir = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
      namePattern_ = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
      std::string key = DirectoryKey(dir);
      bool wild = qvccl::FilenameHelper::hasWildCard(key);
      // A wildcard in the directory part makes this a whole-name match over every entry.
      if (wild) {
        wholeMatch_ = true;
        fullPattern_ = pattern;
        wholePattern_ = VFileName(fullPattern_);
        const std::string full = wholePattern_.GetFullName();
        const std::string::size_type end = full.find_last_not_of('/');
        const std::string::size_type cut = end == std::string::npos ? end : full.rfind('/', end);
        const std::string::size_type start = cut == std::string::npos ? 0 : cut + 1;
        lastLevel_ = end == std::string::npos ? std::string() : full.substr(start, end + 1 - start);
        if (lastLevel_ == "**") lastLevel_.clear();
        // next_ is already 0 from the reset above.
        end_ = index_->entries;
      } else {
        range(key);
      }
    } else if (option == 9) {
      // Any other option leaves end_ at 0, so the read returns false.
      end_ = index_->entries;
    }
  }
  while (next_ < end_) {
    const Loaded& e = EntryAt(next_++);
    if (option_ == 1) {
      if (wholeMatch_) {
        // The last level of a match is the entry's own name: most entries
        // fail on it without building their whole name.
        if (!lastLevel_.empty() && !e.name.empty() && e.name.find_first_of("/\\:") == std::string::npos &&
            !sys_wildcard_match(lastLevel_, e.name)) {
          continue;
        }
        candidate_.Set(FullName(e));
        if (!candidate_.Matches(wholePattern_, 0)) continue;
      } else if (!sys_wildcard_match(namePattern_, e.name)) {
        continue;
      }
    }
    // An int compared with a u8: only the values 0 to 255 can match.
    if (e.type == namelessType) {
      entry.m_type = e.type;
    } else {
      Fetch(e, entry);
    }
    // Counts only entries returned, not those skipped by the pattern.
    g_entriesRead.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

// Returns 0 when already closed and 1 otherwise. index_ stays, so NumEntries still answers after
// Close.
int VCatalogStream::Close(VProgress*) {
  if (fd_ < 0) return 0;
  close(fd_);
  fd_ = -1;
  loaded_.clear();
  loadedPage_ = SIZE_MAX;
  return 1;
}

VCatalogStreamV5::~VCatalogStreamV5() = default;

// All state is reset. open_ is set only once the temporary file exists, and a negative result is
// passed through.
int VCatalogStreamV5::OpenNew(const std::string& path) {
  arena_.clear();
  offsets_.clear();
  sorted_ = true;
  open_ = false;
  int r = file_.Open(path);
  if (r < 0) return r;
  open_ = true;
  return 1;
}

int VCatalogStreamV5::WriteEntry(const VCatalogEntry& entry) {
  std::string dir = entry.m_name.GetParentPath(false, false);
  // An entry without a parent keeps an empty directory text rather than "/".
  return WriteEntry(dir.empty() ? std::string() : DirectoryKey(dir), entry.m_name.GetPart(VFileName::FILENAME),
                    entry.m_type, entry.m_date, entry.m_size.Value());
}

int VCatalogStreamV5::WriteEntry(const std::string& directory, const std::string& name, uint8_t type,
                                 const isotime& date, uint64_t size) {
  // The directory length must fit the u32 field.
  if (!open_ || name.size() > kMaxName || directory.size() > UINT32_MAX) return -1;
  uint64_t at = arena_.size();
  // Order is tracked against the last record so that Close can skip the sort for input already in
  // order. View runs before the appends, which may reallocate arena_.
  if (sorted_ && !offsets_.empty()) {
    ArenaView prev = View(arena_, offsets_.back());
    int c = prev.dir.compare(directory);
    if (c > 0 || (c == 0 && prev.name.compare(name) > 0)) sorted_ = false;
  }
  Put32(arena_, static_cast<uint32_t>(directory.size()));
  arena_ += directory;
  Put16(arena_, static_cast<uint16_t>(name.size()));
  arena_ += name;
  arena_ += static_cast<char>(type);
  // The date is stored as its raw bytes.
  arena_.append(reinterpret_cast<const char*>(&date), sizeof date);
  Put64(arena_, size);
  offsets_.push_back(at);
  return 1;
}

int VCatalogStreamV5::Close(VProgress* progress) {
  if (!open_) return 0;
  open_ = false;
  if (!sorted_) {
    // stable_sort keeps equal (directory, name) pairs in the order they were written. The
    // byte-wise char_traits order matches LoadIndex's check and FindDirectory.
    std::stable_sort(offsets_.begin(), offsets_.end(), [this](uint64_t a, uint64_t b) {
      ArenaView x = View(arena_, a), y = View(arena_, b);
      int c = x.dir.compare(y.dir);
      return c < 0 || (c == 0 && x.name < y.name);
    });
  }
  std::string out(kMagic, 4);
  Put32(out, kVersion);
  if (int r = file_.Write(out); r < 0) return r;
  // offset tracks the file position, starting just after the prologue.
  uint64_t offset = kPrologue;

  std::string pageTable, dirTable, pool;
  uint32_t pageCount = 0, dirCount = 0;
  std::string page;
  uint32_t inPage = 0;
  uint64_t pageFirst = 0;
  // Writes one page and appends its page record. Cancellation is checked after each written page
  // and gives -5.
  auto flush = [&]() -> int {
    if (inPage == 0) return 1;
    std::string header;
    Put32(header, inPage);
    Put32(header, static_cast<uint32_t>(page.size()));
    uint32_t crc = Crc(page.data(), page.size(), Crc(header.data(), header.size()));
    std::string tail;
    Put32(tail, crc);
    if (int r = file_.Write(header); r < 0) return r;
    if (int r = file_.Write(page); r < 0) return r;
    if (int r = file_.Write(tail); r < 0) return r;
    uint32_t length = static_cast<uint32_t>(kPageHeader + page.size() + 4);
    Put64(pageTable, offset);
    Put32(pageTable, length);
    Put64(pageTable, pageFirst);
    Put32(pageTable, inPage);
    offset += length;
    pageFirst += inPage;
    ++pageCount;
    page.clear();
    inPage = 0;
    if (progress != nullptr && progress->IsCancelled()) return -5;
    return 1;
  };

  std::string_view currentDir;
  uint64_t dirFirst = 0;
  // Records the finished directory's entry range and appends its text to the pool at the current
  // pool size.
  auto closeDir = [&](uint64_t endEntry) {
    Put64(dirTable, dirFirst);
    Put32(dirTable, static_cast<uint32_t>(endEntry - dirFirst));
    Put32(dirTable, static_cast<uint32_t>(pool.size()));
    Put32(dirTable, static_cast<uint32_t>(currentDir.size()));
    pool.append(currentDir);
    ++dirCount;
  };
  for (uint64_t n = 0; n < offsets_.size(); ++n) {
    ArenaView v = View(arena_, offsets_[n]);
    // Directory numbers follow first appearance in sorted order. closeDir has already counted the
    // earlier directories, so dirCount is the current directory's number. currentDir views arena_,
    // which stays unchanged until after the loop.
    if (n == 0 || v.dir != currentDir) {
      if (n > 0) closeDir(n);
      currentDir = v.dir;
      dirFirst = n;
    }
    Put32(page, dirCount);
    Put16(page, static_cast<uint16_t>(v.name.size()));
    page.append(v.name);
    page.append(v.rest, 1 + 16 + 8);
    // A page closes at 1024 entries or once its payload reaches 64 KiB.
    if (++inPage == kPageEntries || page.size() >= kPageBytes) {
      if (int r = flush(); r < 0) {
        file_.Abort();
        return r;
      }
    }
  }
  // An empty catalog has no directories and no pages; flush writes nothing when inPage is 0.
  if (!offsets_.empty()) closeDir(offsets_.size());
  if (int r = flush(); r < 0) {
    file_.Abort();
    return r;
  }
  std::string index;
  Put32(index, dirCount);
  Put32(index, pageCount);
  index += pageTable;
  index += dirTable;
  index += pool;
  std::string trailer(kTrailerMagic, 4);
  Put32(trailer, kVersion);
  // offset now equals the index position, since every page has been written.
  Put64(trailer, offsets_.size());
  Put64(trailer, offset);
  Put32(trailer, static_cast<uint32_t>(index.size()));
  Put32(trailer, Crc(index.data(), index.size()));
  // A zero word follows, then the CRC over the first 36 trailer bytes.
  Put32(trailer, 0);
  Put32(trailer, Crc(trailer.data(), trailer.size()));
  // The arena is freed before the index and trailer are written; no view into it is used after
  // this point.
  arena_.clear();
  arena_.shrink_to_fit();
  offsets_.clear();
  if (int r = file_.Write(index); r < 0) return r;
  if (int r = file_.Write(trailer); r < 0) return r;
  // The result of Commit is returned as the result of Close.
  return file_.Commit();
}
