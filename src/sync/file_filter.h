// File filters: a set of file identities kept as a sorted list of 16-byte
// MD5 digests (one per entry: the entry's option word, least significant
// byte first, then its path), with a header that says where the filter came
// from. Stored in files with the extension FILTER_EXTENSION.
//
// File layout (integers 32-bit little-endian; a text is its 32-bit length
// and its bytes):
//   magic 0xCFFCCFFC, version 1, number of digests n, CRC-32 of the digest
//   bytes, sourceValue, sourceText1, sourceText2, sourceText3, then the n
//   digests, 16 raw bytes each, in list order.
//
// Errors are thrown as a new VI18NError of module 96 typed as VError*; the
// catcher deletes it: 5730 not a filter file, 5731 unknown version, 5732 no
// checksum generator, 5733 the digests do not match the header (a CRC
// mismatch, or fewer bytes than the header promises), 5734 the file could
// not be written (or a source text is longer than 4095 bytes, which could
// not be read back). Failures of the reading stream itself (a file that
// cannot be opened or ends early, a text longer than 4095 bytes) are thrown
// by value as its VError.
//
// A manager is used by one thread at a time; find may sort the list, so
// even lookups change the object.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class VBinaryStream;
struct crc_generator;

namespace cff {

// The extension of filter files, without the dot.
extern const char* const FILTER_EXTENSION;

struct FileFilterEntry {
  std::string path;
  uint32_t options = 0;  // hashed with the path: see optionsToString
};

class FilterEntryToHashConverter {
 public:
  static constexpr size_t size = 16;
  using Hash = std::array<uint8_t, size>;
  static Hash convert(const FileFilterEntry& entry);
};

using Hash = FilterEntryToHashConverter::Hash;
// Sorted ascending (byte-wise unsigned) and without duplicates once built.
using HashList = std::vector<Hash>;

struct FilterSourceInfo {
  uint32_t version = 0;    // after a read: the file's version; written as 1
  uint32_t crc = 0;        // after a full read: the file's CRC; computed on save
  uint32_t hashCount = 0;  // after a read: the file's n; the list size on save
  uint32_t sourceValue = 0;
  std::string sourceText1;
  std::string sourceText2;
  std::string sourceText3;
};

// The text form of an entry's option word: "Modify Date" (bit 0),
// "Attributes" (bit 1), then one name form: "Device, Directory, and
// Filename" (bit 4), else "Filename only" (bits 2 and 3 clear), else
// "Directory and Filename" (bit 2), else "Device and Filename"; joined by
// ", ".
std::string optionsToString(unsigned options);

class FilterListManager {
 public:
  // Sorts and removes duplicates.
  static void rebuild(HashList& list);
  // Appends copies of source to target, then rebuilds target.
  static void merge(HashList& target, const HashList& source);
};

// The running CRC of a digest list (a client-library generator of kind 3).
class CrcCalculator {
 public:
  CrcCalculator() = default;
  ~CrcCalculator();
  CrcCalculator(const CrcCalculator&) = delete;
  CrcCalculator& operator=(const CrcCalculator&) = delete;

  // Makes the generator; throws 5732 when there is none.
  void init();
  void add(const Hash* hashes, size_t count);
  uint32_t value() const { return value_; }
  // The CRC of a whole list; throws 5732.
  static uint32_t of(const HashList& hashes);

 private:
  uint32_t value_ = 0;
  crc_generator* generator_ = nullptr;
};

class FileFilterArchiveHelper {
 public:
  // Header items (magic to sourceText3); store appends their bytes to out.
  static void store(std::string& out, const FilterSourceInfo& info);
  // Reads the header into info field by field (a version error leaves the
  // wrong version in info).
  static void load(VBinaryStream& stream, FilterSourceInfo& info);
  static void store(std::string& out, const HashList& hashes);
  // Reads hashes.size() digests.
  static void load(VBinaryStream& stream, HashList& hashes);
};

class FileFilterArchiver {
 public:
  virtual ~FileFilterArchiver() = default;
  // Writes the file atomically (a temporary file renamed over the path): a
  // failure leaves the old file and throws 5734 naming the path. info's
  // version, crc and hashCount are ignored.
  virtual void save(const char* path, const FilterSourceInfo& info, const HashList& hashes) const;
  // Header and digests; info changes only on success (hashes may already
  // hold what was read when the CRC check fails). A header that promises
  // more digests than the file holds fails with 5733 before any digest
  // space is taken.
  virtual void retrieve(const char* path, FilterSourceInfo& info, HashList& hashes) const;
  // The header only, straight into info.
  virtual void retrieve(const char* path, FilterSourceInfo& info) const;
};

class FileFilterManager {
 public:
  void insert(const FileFilterEntry& entry);
  bool find(const FileFilterEntry& entry);
  void checkBuild();
  // other must be a different manager; it is left unchanged.
  void merge(FileFilterManager& other);
  void saveToFile(const char* path);
  void readFromFile(const char* path, bool headerOnly);
  void setFilterInformation(const FilterSourceInfo& info) { info_ = info; }
  FilterSourceInfo getFilterInformation() const { return info_; }

  bool needsRebuild() const { return needsRebuild_; }
  const HashList& hashes() const { return hashes_; }

 private:
  bool needsRebuild_ = false;
  HashList hashes_;
  FilterSourceInfo info_;
};

}  // namespace cff
