/*
 * Keeps a file-backed open-addressing index from key texts to offsets in a separate data stream.
 * Create checks the sizes, writes the zeroed table and maps it shared. Hash turns a key into a
 * 32-bit hash and scales it to a starting slot. It probes forward slot by slot until it reaches an
 * empty slot, or a slot whose hash matches and whose offset in the data stream holds the same key
 * text. Slots inside the mapping are read in memory and later ones through positioned reads in
 * chunks, and the file grows as probing passes its end. The object deletes its file when
 * destroyed.
 */
#include "records/hashtable.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/vi18n_error.h"
#include "platform/client/verror.h"
#include "platform/client/vstring.h"
#include "platform/trace/trace.h"

// Any 256 distinct values with about half their bits set serve: every table
// file is written and read by the same object. The first four and the last
// are fixed.
const uint32_t g_HashingBitMatrix[256] = {
    0xC28568FD, 0x1F2030B6, 0xF03875BA, 0x7621987E,  // 0-3
    0x280BEAA8, 0x19871CF9, 0x4A4158B8, 0x1FFAD85B,  // 4-7
    0x972C97B6, 0x1633BE73, 0x5E859D7D, 0x97255030,  // 8-11
    0x4C6B1287, 0x1465C9B3, 0x346CA79A, 0x46AB6E48,  // 12-15
    0x31E94344, 0x842FB582, 0x49BAAF78, 0xE24F766F,  // 16-19
    0x24AEC20E, 0x2594A0F9, 0x9A347204, 0xCBC97DE6,  // 20-23
    0x4BD839CE, 0x03639183, 0x009E3D61, 0x944865EC,  // 24-27
    0xB4FB909F, 0x7A3FD891, 0xDED04F81, 0x9B16A366,  // 28-31
    0xD04FC7A9, 0xD7014FCF, 0xEFD06F4C, 0x413209BB,  // 32-35
    0x326E25E5, 0xCF6E4944, 0xF034A6AB, 0x039301D5,  // 36-39
    0x89A50D5B, 0xFA61A575, 0xAE93409E, 0x20AC3EA0,  // 40-43
    0xCF8B28E8, 0x2B48890B, 0x0F83CD25, 0x2CD3ACBA,  // 44-47
    0x3D26A85C, 0x08770AEE, 0x445A25F9, 0xC81AF2A5,  // 48-51
    0xB9B4995D, 0xFE06EF78, 0x85FDBC0B, 0x6F0D689A,  // 52-55
    0xD4F1C676, 0x330A4BBC, 0x17ED49AE, 0x5DA6AACB,  // 56-59
    0x41AEE542, 0x45337CF7, 0x3316F6F8, 0xD84F991E,  // 60-63
    0xD46247D0, 0x51F08A0F, 0xB4838D7B, 0xBCA6D390,  // 64-67
    0x29BAE7BD, 0x0CE9B2FF, 0x56A02585, 0xE07812EA,  // 68-71
    0x57E12637, 0x3C188F6F, 0x6A3C8BCB, 0x70AE5CAE,  // 72-75
    0xA69917B0, 0xA2392EAB, 0xCE6D5D5B, 0x1FB800EA,  // 76-79
    0x0EB52A5F, 0xCA0893EE, 0x27CD8154, 0x96076A71,  // 80-83
    0x0AFEA778, 0xA9236355, 0xA06B7450, 0x61A92744,  // 84-87
    0xB19A2584, 0xDA2C01E8, 0xDF598B20, 0x917FAA5D,  // 88-91
    0xA0790770, 0x2734D123, 0x511D2195, 0x2741E815,  // 92-95
    0x908A24CF, 0xFD10C7EB, 0x4457D570, 0xE517D675,  // 96-99
    0xBE9ECD72, 0x2E906945, 0x24ABCEF4, 0xBCE81BB3,  // 100-103
    0xCE34D5D2, 0x6E6A4452, 0xDDA4406C, 0x53A19B89,  // 104-107
    0x8D934A3B, 0xADEC1580, 0x064EDA78, 0x6CE226AE,  // 108-111
    0x77EEF434, 0x5585BEEB, 0xEEF55098, 0xAFB2889C,  // 112-115
    0x5CC8F234, 0x2C9EE264, 0x74D78050, 0x1EB6C82F,  // 116-119
    0x8E2C6DFA, 0xE342B141, 0x3BECB82C, 0x11CE158B,  // 120-123
    0xB833F421, 0xC63EDD36, 0x6BE816C0, 0x155D24B8,  // 124-127
    0x4E916BCA, 0x62BBFE34, 0x23CAA328, 0xF339709C,  // 128-131
    0x7DD8F938, 0x2E49EC77, 0xB551EAAC, 0x64C3D0C9,  // 132-135
    0x565A94B4, 0x92F132E6, 0xC9B4A780, 0x3AF60434,  // 136-139
    0xA8A03176, 0x1C335EB8, 0xC1C51941, 0xB8EAA3CF,  // 140-143
    0x03DF1621, 0x10BBB5FB, 0x0E382A74, 0xCA9FE60B,  // 144-147
    0xA9889D75, 0xAAF73902, 0xCA877EB3, 0xB5ED7212,  // 148-151
    0xE6F5B8B4, 0xEFD97A58, 0x872F393A, 0x1E83F1FD,  // 152-155
    0xC75DAE76, 0x6ED87F0D, 0x72B3399F, 0x1ADAA476,  // 156-159
    0xAFB10016, 0x3E82908B, 0xDFC7F40E, 0x35B8C3D4,  // 160-163
    0xDA15DA1E, 0x42BD227A, 0x109B5A96, 0xD6E14821,  // 164-167
    0xB013CED0, 0xD784C5CB, 0x1F653D59, 0x88258FA1,  // 168-171
    0x6E531394, 0x32F4D734, 0xECF87223, 0x7D6C0854,  // 172-175
    0xEB257545, 0x5A526AFE, 0x7693E0E0, 0xC988AE05,  // 176-179
    0x7946787F, 0x97E65283, 0x6069AA7E, 0x4AD8C3A4,  // 180-183
    0xF7146CD6, 0xE610D39F, 0xA282C34C, 0x22FAE470,  // 184-187
    0xCE757886, 0x74454E13, 0x45B02FD4, 0xAE5C22C1,  // 188-191
    0x70CE7575, 0xEFB189BD, 0x0436D063, 0xAA167276,  // 192-195
    0x27ACC7D2, 0x1849F3E2, 0x45BCAF1A, 0xA773F86A,  // 196-199
    0x521152BF, 0xCECED854, 0xBAD6E218, 0x2E1E64DD,  // 200-203
    0xE21970AE, 0x70E6FD53, 0x652FB96A, 0xFF4608B6,  // 204-207
    0x67A9701A, 0x6372FED3, 0xF3102347, 0x532FE18E,  // 208-211
    0x8A87F603, 0x204167FB, 0xCF6713AE, 0x0A8875F2,  // 212-215
    0x1D8E1940, 0xE4E37D3C, 0x75042777, 0x6591FE96,  // 216-219
    0x92105179, 0x6EA19393, 0x5F9C9507, 0xAED13759,  // 220-223
    0x7C43E10A, 0x0C80296F, 0x66D3B880, 0xEDAE0DCF,  // 224-227
    0xB273E6B6, 0x34123A71, 0x2FB88E4D, 0xB10D009E,  // 228-231
    0x88F201E5, 0x3C2E16DA, 0xF903F9AD, 0x81A72B48,  // 232-235
    0x47198F1F, 0x128DE98D, 0xEEDB423C, 0x6078703C,  // 236-239
    0x6CE05AF1, 0xCA90EDBA, 0xF0DC7B1E, 0x23362C03,  // 240-243
    0x1676DC5E, 0x2EAD875B, 0xCBC8221B, 0xA0D5F21C,  // 244-247
    0x2D5DCBC1, 0x56E4AC50, 0xFA2D8ECE, 0x984B07E6,  // 248-251
    0x4E541905, 0x4D7FD730, 0x3C378D80, 0x9DE9E56E,  // 252-255
};

namespace {

// Each slot holds a 4-byte hash, then a 4-byte offset; Create accepts no other size.
constexpr uint32_t kSlotBytes = 8;
constexpr uint32_t kRefusedHash = 0xFFFFFFFFu;
// Slots read at once while probing past the mapping: one read usually
// covers a whole run.
constexpr size_t kProbeChunk = 8 * kSlotBytes;
// Create writes zeros in pieces of this size, so its buffer does not grow with the table.
constexpr size_t kZeroChunk = 10000;

// Works byte by byte, so the layout is little-endian on any host.
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// An errno of 0 becomes -1, so the thrown error never carries a zero code.
[[noreturn]] void FailIo(const char* what, const std::string& path) {
  throw QVTRACE_THROW(VError(VString(std::string(what) + ": " + path), errno != 0 ? errno : -1));
}

// True when the data stream holds key, zero-terminated (or ended by the end
// of the file), at offset; the stream's position stays. A file is read with
// one positioned read after writing out what the stream still buffers; a
// stream held in memory has no descriptor and is read through the stream.
bool KeyAt(VBinaryStream& data, uint32_t offset, const char* key, size_t length) {
  FILE* file = data.GetFile();
  // A stream with no FILE has nothing to read, and no key is found.
  if (file == nullptr) return false;
  unsigned char small[256];
  std::unique_ptr<unsigned char[]> large;
  unsigned char* text = small;
  // Keys of up to 255 bytes use the stack buffer; length + 1 leaves room to see the byte after the
  // key.
  if (length + 1 > sizeof small) {
    large.reset(new unsigned char[length + 1]);
    text = large.get();
  }
  size_t got = 0;
  const int fd = fileno(file);
  if (fd < 0) {
    // The stream is moved to offset and then put back, so the caller's position survives. A failed
    // seek to offset leaves got at 0, which is a non-match.
    const long saved = data.GetCurFilePos();
    if (saved < 0) FailIo("read failed", data.GetFileName());
    // An offset past the end of the stream holds no key.
    if (data.SetCurFilePos(static_cast<long>(offset))) got = data.ReadRawData(text, length + 1);
    const bool failed = std::ferror(file) != 0;
    if (!data.SetCurFilePos(saved) || failed) FailIo("read failed", data.GetFileName());
  } else {
    // Buffered writes are flushed first, because pread reads the file and would miss bytes still
    // in the stream's buffer.
    if (__fpending(file) > 0 && std::fflush(file) != 0) FailIo("write failed", data.GetFileName());
    while (got < length + 1) {
      const ssize_t n = pread(fd, text + got, length + 1 - got, static_cast<off_t>(offset) + got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailIo("read failed", data.GetFileName());
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
  }
  // Example: key "ab" at offset 10 over "ab\0" gives got 3 and a 0 after the key, which is a
  // match. Over "abc" the next byte is 'c', so a longer key with that prefix does not match. A key
  // that ends exactly at the file's end gives got == length and matches.
  if (got < length || std::memcmp(text, key, length) != 0) return false;
  return got == length || text[length] == 0;
}

}  // namespace

VHashTable::~VHashTable() {
  Remove();
  // The stream may have been closed through the base class.
  Unmap();
}

void VHashTable::Unmap() {
  if (m_map != nullptr) munmap(m_map, m_mapBytes);
  // Resetting both lets Unmap run twice and makes Mapped return null for every slot.
  m_map = nullptr;
  m_mapBytes = 0;
}

void VHashTable::Remove() {
  Unmap();
  if (!IsOpened()) return;
  // The name is copied before Close, then the file is unlinked by that name.
  const std::string path = GetFileName();
  Close();
  // Only this name: never a pattern, never a directory's contents.
  unlink(path.c_str());
}

uint32_t VHashTable::RawHash(const char* key) {
  // Each byte xors its table entry into h, then h rotates left one bit; the rotation makes the
  // order of the bytes matter. Example: a one-byte key gives its entry rotated once.
  uint32_t h = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(key); *c != 0; ++c) {
    h ^= g_HashingBitMatrix[*c];
    h = h << 1 | h >> 31;
  }
  return h;
}

uint32_t VHashTable::KeyHash(const char* key) const {
  // An empty key gets 0, the empty-slot mark. Hash then stops at the first empty slot without a
  // match, and an insert writes a slot that still reads as empty.
  if (key[0] == 0) return 0;
  const uint32_t h = m_hashFunction != nullptr ? m_hashFunction(key) : RawHash(key);
  // 0 marks an empty slot and 0xFFFFFFFF a refused one: a key stored under
  // either would be lost or break every later probe.
  if (h == 0) return 1;
  // Example: a raw hash of 0 is stored as 1, and 0xFFFFFFFF as 0xFFFFFFFE, so two keys may share
  // those values; KeyAt tells them apart.
  if (h == kRefusedHash) return kRefusedHash - 1;
  return h;
}

void VHashTable::Create(const char* fileName, uint32_t slotSize, uint32_t entryCount, float loadFactor) {
  if (fileName == nullptr || fileName[0] == 0) throw std::invalid_argument("VHashTable: no file name");
  if (slotSize != kSlotBytes) throw std::invalid_argument("VHashTable: the slot size must be 8");
  // The negated comparisons also refuse NaN, which compares false with everything.
  if (!std::isfinite(loadFactor) || !(loadFactor > 0)) {
    throw std::invalid_argument("VHashTable: the load factor must be a finite number above 0");
  }
  // Table bytes are the entries' slot bytes divided by the load factor. Example: 1000 entries at
  // 0.5 give 16000 bytes, which is 2000 slots. The product is taken in 64 bits, so it cannot wrap.
  const float size = static_cast<float>(static_cast<uint64_t>(entryCount) * slotSize) / loadFactor;
  if (!(size >= static_cast<float>(slotSize))) throw std::invalid_argument("VHashTable: too few entries for one slot");
  // The file is tableSize + slotSize + 1 bytes, so that total must fit in 32 bits too.
  if (!(static_cast<double>(size) + slotSize + 1 <= 4294967295.0)) {
    throw std::invalid_argument("VHashTable: the table does not fit in 32 bits");
  }
  const uint32_t tableSize = static_cast<uint32_t>(size);

  // Drops this object's earlier table and mapping; the name is then unlinked so that Open makes a
  // new, empty file.
  Remove();
  unlink(fileName);
  if (!Open(fileName, READ_WRITE)) FailIo("cannot create", fileName);
  // The name may have been replaced between the removal and the open: write
  // only into the regular file just created, never through a link.
  struct stat opened {}, named {};
  // The open descriptor must be the same inode as the name, a regular file, and empty. Otherwise
  // the file is closed and the call throws with EEXIST.
  if (fstat(fileno(GetFile()), &opened) != 0 || lstat(fileName, &named) != 0 || !S_ISREG(named.st_mode) ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || opened.st_size != 0) {
    Close();
    errno = EEXIST;
    FailIo("not a new regular file", fileName);
  }

  m_slotSize = slotSize;
  m_tableSize = tableSize;
  m_entryCount = entryCount;
  // Scales a hash in 0..0xFFFFFFFF onto slot indexes 0..(tableSize - slotSize) / slotSize.
  // Example: 16000 bytes give 1999 / 4294967295 per unit, so hash 0x80000000 lands on index 999,
  // which is byte 7992.
  m_positionScale = static_cast<double>(tableSize - slotSize) / 4294967295.0 / slotSize;
  // One slot past the table plus one spare byte: the same margin ExpandTo keeps after the last
  // slot in use.
  uint64_t remaining = static_cast<uint64_t>(tableSize) + slotSize + 1;
  const std::vector<unsigned char> zeros(kZeroChunk, 0);
  while (remaining > 0) {
    const uint64_t count = remaining < kZeroChunk ? remaining : kZeroChunk;
    WriteRawData(zeros.data(), count);
    remaining -= count;
  }
  // Flushed so that the zeros are in the file before it is mapped and read with pread.
  if (std::fflush(GetFile()) != 0) FailIo("write failed", fileName);
  m_fileSize = static_cast<uint64_t>(tableSize) + slotSize + 1;
  // Shared, so that the file and the mapping always agree; without it the
  // probes read the file.
  void* map = mmap(nullptr, m_fileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(GetFile()), 0);
  // On failure m_map stays null, and every probe goes through ReadAt.
  if (map != MAP_FAILED) {
    m_map = static_cast<unsigned char*>(map);
    m_mapBytes = m_fileSize;
  }
}

// Loops over short reads and EINTR, and stops at the end of the file with *got below count.
void VHashTable::ReadAt(uint64_t position, unsigned char* buffer, size_t count, size_t* got) const {
  *got = 0;
  while (*got < count) {
    const ssize_t n = pread(fileno(GetFile()), buffer + *got, count - *got, static_cast<off_t>(position + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailIo("read failed", GetFileName());
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
}

void VHashTable::WriteAt(uint64_t position, const unsigned char* buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pwrite(fileno(GetFile()), buffer + done, count - done, static_cast<off_t>(position + done));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes also throws, so the loop cannot spin.
    if (n <= 0) FailIo("write failed", GetFileName());
    done += static_cast<size_t>(n);
  }
  // m_fileSize follows every write, which lets ExpandTo decide without asking the file.
  if (position + count > m_fileSize) m_fileSize = position + count;
}

void VHashTable::ExpandTo(uint64_t position) {
  // Example with tableSize 16000 and a file of 16009 bytes: position 16000 needs 16009 bytes, so
  // nothing is written. Position 16008 writes one zero at 16016, making 16017 bytes; the gap reads
  // as zeros, that is, as an empty slot.
  if (position + m_slotSize + 1 <= m_fileSize) return;
  const unsigned char zero = 0;
  WriteAt(position + m_slotSize, &zero, 1);
}

void VHashTable::ExpandCheck() {
  if (!IsOpened()) return;
  const long position = GetCurFilePos();
  // A failed position query, which gives a negative value, grows nothing.
  if (position >= 0) ExpandTo(static_cast<uint64_t>(position));
}

bool VHashTable::Hash(const char* key, VBinaryStream& dataStream, uint32_t& offset, bool insert) {
  if (!IsOpened()) FailIo("stream not open", GetFileName());
  const uint32_t h = KeyHash(key);
  const size_t length = std::strlen(key);
  // The hash picks a slot index, which is multiplied back into a byte position.
  uint64_t slot = static_cast<uint32_t>(static_cast<uint32_t>(h * m_positionScale) * m_slotSize);

  unsigned char chunk[kProbeChunk];
  uint64_t chunkStart = 0;
  size_t chunkBytes = 0;
  bool present = false;
  for (;;) {
    const unsigned char* entry = Mapped(slot);
    if (entry == nullptr) {
      // A new chunk is read only when the slot is not wholly inside the cached one, so a run of
      // slots past the mapping costs one read per eight slots.
      if (slot < chunkStart || slot + kSlotBytes > chunkStart + chunkBytes) {
        chunkStart = slot;
        ReadAt(slot, chunk, sizeof chunk, &chunkBytes);
        // Bytes past the end of the file read as zeros.
        std::memset(chunk + chunkBytes, 0, sizeof chunk - chunkBytes);
        chunkBytes = sizeof chunk;
      }
      entry = chunk + (slot - chunkStart);
    }
    const uint32_t v = Le32(entry);
    // An empty slot ends the probe: the key is absent, and this slot is where an insert goes.
    if (v == 0) break;
    if (v == kRefusedHash) throw QVTRACE_THROW(new VI18NError(30, 5240, I18NMessage::SEVERITY_ERROR));
    // Equal hashes are not enough; the key text at the stored offset must match too.
    if (v == h && KeyAt(dataStream, Le32(entry + 4), key, length)) {
      present = true;
      if (!insert) offset = Le32(entry + 4);
      break;
    }
    slot += m_slotSize;
    // The file is grown before the next slot is examined, so an insert there stays inside the file
    // with the spare byte kept.
    ExpandTo(slot);
  }
  if (!present && insert) {
    unsigned char entry[kSlotBytes];
    PutLe32(entry, h);
    PutLe32(entry + 4, offset);
    // A write through the shared mapping reaches the file without a pwrite.
    if (unsigned char* mapped = Mapped(slot)) {
      std::memcpy(mapped, entry, sizeof entry);
    } else {
      WriteAt(slot, entry, sizeof entry);
    }
  }
  return present;
}
