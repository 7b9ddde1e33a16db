// A scratch hash index kept in a file: maps a key text to its 32-bit offset
// in the caller's data stream, where the key lies as a zero-terminated text.
//
// The table file is a run of 8-byte slots from offset 0: the key's hash
// (32-bit, 0 = empty slot) and the key's offset, both little-endian. It
// starts as table size + slot size + 1 zero bytes and grows at its end when
// probing (linear, towards the end, never wrapping) passes it. The file is
// private to the object: Create empties it, the destructor deletes it.
// The slots Create writes are probed through a shared mapping of the file
// (no read per probe); slots the table grew by are read and written in the
// file.
//
// A slot hash of 0xFFFFFFFF met while probing throws a VI18NError of module
// 30, message 5240, by pointer (the catcher deletes it). Failed reads and
// writes of the table file throw VError by value.
#pragma once

#include <cstdint>
#include <sys/types.h>

#include "platform/client/binarystream.h"

// One value per byte value, all different, about half their bits set.
extern const uint32_t g_HashingBitMatrix[256];

class VHashTable : public VBinaryStream {
 public:
  using HashFunction = uint32_t (*)(const char* key);

  VHashTable() = default;
  ~VHashTable() override;

  // Creates (empties) the table file for entryCount keys at loadFactor (the
  // fraction of slots expected in use). Checks its arguments before touching
  // any file and throws std::invalid_argument for a slot size other than 8,
  // a load factor that is not a finite number above 0, too few entries for
  // one slot, or a table whose size does not fit in 32 bits. Only a regular
  // file is created; a name that turns out to be a link is refused (VError).
  void Create(const char* fileName, uint32_t slotSize, uint32_t entryCount, float loadFactor);

  // Looks key up; when insert is true and the key is absent, adds it with
  // offset. True when the key was present: offset then receives its stored
  // offset on a lookup (insert false) and is left alone on an insert. The
  // data stream is read at the stored offsets without moving its position.
  // The empty key is never found.
  bool Hash(const char* key, VBinaryStream& dataStream, uint32_t& offset, bool insert);

  // Makes sure the slot after the current stream position lies wholly
  // inside the file (the file then holds at least one byte beyond it).
  void ExpandCheck();

  // The hash stored for key (never 0 or 0xFFFFFFFF for a non-empty key).
  uint32_t KeyHash(const char* key) const;
  // The plain rotate-and-xor hash of a key's bytes.
  static uint32_t RawHash(const char* key);

  // Tests only: replaces RawHash for this table.
  void SetHashFunctionForTesting(HashFunction function) { m_hashFunction = function; }

 private:
  // Grows the file so that the slot at position lies wholly inside it, with
  // one byte to spare; the file size is known, so nothing is read.
  void ExpandTo(uint64_t position);
  void ReadAt(uint64_t position, unsigned char* buffer, size_t count, size_t* got) const;
  void WriteAt(uint64_t position, const unsigned char* buffer, size_t count);
  void Remove();
  void Unmap();
  // The mapped slot bytes, or null when the slot lies beyond the mapping.
  unsigned char* Mapped(uint64_t position) const {
    return position + 8 <= m_mapBytes ? m_map + position : nullptr;
  }

  uint32_t m_entryCount = 0;
  uint32_t m_tableSize = 0;
  uint32_t m_slotSize = 0;
  double m_positionScale = 0;
  uint64_t m_fileSize = 0;
  HashFunction m_hashFunction = nullptr;
  // The file's first m_mapBytes bytes, shared with the file; null when the
  // mapping could not be made (every probe then reads the file).
  unsigned char* m_map = nullptr;
  uint64_t m_mapBytes = 0;
};
