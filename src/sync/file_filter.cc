/*
 * Turns filter entries into MD5 digests and reads and writes digest lists with a header.
 * FileFilterManager collects digests unsorted and sorts them through FilterListManager only when
 * find, checkBuild or saveToFile needs order. FileFilterArchiver builds the header with
 * FileFilterArchiveHelper and checksums the digests with CrcCalculator; a read checks magic,
 * version, size and CRC in that order.
 */
#include "sync/file_filter.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "messages/vi18n_error.h"
#include "platform/client/atomicfile.h"
#include "platform/client/binarystream.h"
#include "platform/client/crc.h"

namespace cff {

const char* const FILTER_EXTENSION = "flt";

namespace {

constexpr int kModule = 96;
constexpr uint32_t kMagic = 0xCFFCCFFCu;
constexpr uint32_t kVersion = 1;
constexpr int kCrcKind = 3;
// Size of the reader's text buffer; ReadPrefixedString fills at most this many bytes, so a stored
// text must be shorter than it.
constexpr unsigned kTextBuffer = 4096;

// The error is thrown as VError*, so it reaches catch (VError*) handlers, which must delete it.
[[noreturn]] void Fail(int number) { throw static_cast<VError*>(new VI18NError(kModule, number, I18NMessage::SEVERITY_ERROR)); }
[[noreturn]] void Fail(int number, const std::string& path) {
  throw static_cast<VError*>(new VI18NError(kModule, number, I18NMessage::SEVERITY_ERROR, path));
}

// Least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
void PutInt32(std::string& out, uint32_t value) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  out.append(bytes, 4);
}

void PutText(std::string& out, const std::string& text) {
  PutInt32(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

std::string GetText(VBinaryStream& stream) {
  char buffer[kTextBuffer];
  stream.ReadPrefixedString(buffer, kTextBuffer);
  return std::string(buffer);  // up to the first NUL
}

}  // namespace

// Digest of the option word, little-endian, followed by the path bytes; path "a" with options 1
// hashes the five bytes 01 00 00 00 61.
FilterEntryToHashConverter::Hash FilterEntryToHashConverter::convert(const FileFilterEntry& entry) {
  // One buffer (options then path) gives the same digest as two updates; a
  // short path stays on the stack.
  unsigned char small[512];
  std::vector<unsigned char> large;
  const size_t length = 4 + entry.path.size();
  unsigned char* bytes = small;
  if (length > sizeof small) {
    large.resize(length);
    bytes = large.data();
  }
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(entry.options >> (8 * i));
  std::memcpy(bytes + 4, entry.path.data(), entry.path.size());
  Hash hash{};
  unsigned int written = 0;
  // A digest of any other length would not fill the 16-byte Hash, so it counts as a failure.
  if (EVP_Digest(bytes, length, hash.data(), &written, EVP_md5(), nullptr) != 1 || written != size) {
    throw std::runtime_error("MD5 digest failed");
  }
  return hash;
}

// Bit 4 wins over bits 2 and 3; for example 0x5 gives "Modify Date, Directory and Filename" and
// 0x8 gives "Device and Filename".
std::string optionsToString(unsigned options) {
  std::string text;
  if (options & 0x1) text += "Modify Date, ";
  if (options & 0x2) text += "Attributes, ";
  if (options & 0x10) {
    text += "Device, Directory, and Filename";
  } else if ((options & 0xC) == 0) {
    text += "Filename only";
  } else if (options & 0x4) {
    text += "Directory and Filename";
  } else {
    text += "Device and Filename";
  }
  return text;
}

void FilterListManager::rebuild(HashList& list) {
  // std::array compares bytes lexicographically; unique removes only adjacent equals, so sorting
  // must come first.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

void FilterListManager::merge(HashList& target, const HashList& source) {
  // Inserting a vector's own range into itself is not allowed by the standard, so a self merge
  // only rebuilds.
  if (&target == &source) {
    rebuild(target);
    return;
  }
  target.insert(target.end(), source.begin(), source.end());
  rebuild(target);
}

CrcCalculator::~CrcCalculator() {
  try {
    // A destructor must not throw, so any exception from freeing the generator is swallowed.
    crc_destroy(generator_);
  } catch (...) {
  }
  generator_ = nullptr;
}

void CrcCalculator::init() {
  if (generator_ == nullptr) generator_ = crc_create(kCrcKind);
  if (generator_ == nullptr) Fail(5732);
}

// Requires init; a count of zero leaves value_ unchanged.
void CrcCalculator::add(const Hash* hashes, size_t count) {
  // The CRC continues from value_, so one call over the contiguous digests
  // equals one call per digest.
  if (count != 0) value_ = crc_byte_calculate(generator_, hashes, count * sizeof(Hash), value_);
}

// Starts from 0 on a fresh generator, so an empty list has CRC 0, though init must still succeed.
uint32_t CrcCalculator::of(const HashList& hashes) {
  CrcCalculator crc;
  crc.init();
  crc.add(hashes.data(), hashes.size());
  return crc.value();
}

// Five 32-bit words, then three length-prefixed texts: a header with empty texts takes 20 + 3 × 4
// = 32 bytes.
void FileFilterArchiveHelper::store(std::string& out, const FilterSourceInfo& info) {
  PutInt32(out, kMagic);
  PutInt32(out, info.version);
  PutInt32(out, info.hashCount);
  PutInt32(out, info.crc);
  PutInt32(out, info.sourceValue);
  PutText(out, info.sourceText1);
  PutText(out, info.sourceText2);
  PutText(out, info.sourceText3);
}

void FileFilterArchiveHelper::load(VBinaryStream& stream, FilterSourceInfo& info) {
  unsigned int magic = 0;
  stream.ReadInt32(magic, 4);
  if (magic != kMagic) Fail(5730);
  stream.ReadInt32(info.version, 4);
  if (info.version != kVersion) Fail(5731);
  stream.ReadInt32(info.hashCount, 4);
  stream.ReadInt32(info.crc, 4);
  stream.ReadInt32(info.sourceValue, 4);
  info.sourceText1 = GetText(stream);
  info.sourceText2 = GetText(stream);
  info.sourceText3 = GetText(stream);
}

void FileFilterArchiveHelper::store(std::string& out, const HashList& hashes) {
  // Digests are copied raw, 16 bytes each in list order, with no count; the count lives in the
  // header.
  out.append(reinterpret_cast<const char*>(hashes.data()), hashes.size() * sizeof(Hash));
}

void FileFilterArchiveHelper::load(VBinaryStream& stream, HashList& hashes) {
  static_assert(sizeof(Hash) == FilterEntryToHashConverter::size, "digests are stored back to back");
  if (!hashes.empty()) stream.ReadBytes(hashes.data(), static_cast<unsigned int>(hashes.size() * sizeof(Hash)));
}

void FileFilterArchiver::save(const char* path, const FilterSourceInfo& info, const HashList& hashes) const {
  // A text the reader's buffer cannot hold would make a file that cannot
  // be read back; refuse it before the old file is touched.
  for (const std::string* text : {&info.sourceText1, &info.sourceText2, &info.sourceText3}) {
    if (text->size() >= kTextBuffer) Fail(5734, path);
  }
  FilterSourceInfo header = info;
  header.version = kVersion;
  header.crc = CrcCalculator::of(hashes);  // 5732 before anything is written
  header.hashCount = static_cast<uint32_t>(hashes.size());
  std::string head;
  FileFilterArchiveHelper::store(head, header);

  csl::AtomicFileWriter file;
  int result = file.Open(path);
  // Each step runs only after a positive result from the one before; after any failure Commit is
  // skipped and the path keeps its old content.
  if (result > 0) result = file.Write(head);
  if (result > 0 && !hashes.empty()) result = file.Write(hashes.data(), hashes.size() * sizeof(Hash));
  if (result > 0) result = file.Commit();
  if (result <= 0) Fail(5734, path);
}

void FileFilterArchiver::retrieve(const char* path, FilterSourceInfo& info, HashList& hashes) const {
  VBinaryStream stream;
  stream.Open(path, VBinaryStream::READ);
  FilterSourceInfo header;
  FileFilterArchiveHelper::load(stream, header);
  // A damaged count must not size the list: compare it with what is left.
  long left = stream.GetFileSize() - stream.GetCurFilePos();
  // The product is taken in 64 bits: a count of 0x10000000 needs 4 GiB, which 32-bit arithmetic
  // would wrap to 0 and accept.
  if (left < 0 || static_cast<uint64_t>(header.hashCount) * sizeof(Hash) > static_cast<uint64_t>(left)) Fail(5733);
  hashes.resize(header.hashCount);
  FileFilterArchiveHelper::load(stream, hashes);
  if (CrcCalculator::of(hashes) != header.crc) Fail(5733);
  // Copied last, so a size or CRC failure leaves the caller's info untouched.
  info = header;
}

void FileFilterArchiver::retrieve(const char* path, FilterSourceInfo& info) const {
  VBinaryStream stream;
  stream.Open(path, VBinaryStream::READ);
  FileFilterArchiveHelper::load(stream, info);
}

void FileFilterManager::insert(const FileFilterEntry& entry) {
  needsRebuild_ = true;
  hashes_.push_back(FilterEntryToHashConverter::convert(entry));
}

// binary_search needs a sorted list, so a pending insert forces a rebuild first.
bool FileFilterManager::find(const FileFilterEntry& entry) {
  checkBuild();
  return std::binary_search(hashes_.begin(), hashes_.end(), FilterEntryToHashConverter::convert(entry));
}

void FileFilterManager::checkBuild() {
  if (!needsRebuild_) return;
  FilterListManager::rebuild(hashes_);
  needsRebuild_ = false;
}

// The merged list is rebuilt in full, so target ends sorted whatever its earlier state.
void FileFilterManager::merge(FileFilterManager& other) {
  FilterListManager::merge(hashes_, other.hashes_);
  needsRebuild_ = false;
}

void FileFilterManager::saveToFile(const char* path) {
  checkBuild();
  FileFilterArchiver().save(path, info_, hashes_);
}

void FileFilterManager::readFromFile(const char* path, bool headerOnly) {
  FileFilterArchiver archiver;
  // A header-only read leaves hashes_ and needsRebuild_ as they were.
  if (headerOnly) {
    archiver.retrieve(path, info_);
    return;
  }
  archiver.retrieve(path, info_, hashes_);
  // The digests are kept in file order and not sorted again.
  needsRebuild_ = false;
}

}  // namespace cff
