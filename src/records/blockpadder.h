// Pads data to whole blocks of a fixed size and removes the padding again.
//
// Data of n bytes becomes n + p bytes with p = b - (n mod b), 1 <= p <= b:
// the next multiple of b strictly above n. Only the last byte of the padded
// data is written (it holds p); the bytes between the data and it keep what
// the buffer held. Failures throw VI18NError of module 60 by value:
//   10393 (required size, available size)  the padded data does not fit;
//   10394                                   the data is shorter than a block;
//   10395 (last byte)                       the pad count is 0 or above b.
// A buffer is left as it was when an error is raised.
#pragma once

#include <cstdint>
#include <vector>

namespace csl {

// One block of CombineAndPad's work list.
struct BlockInfo {
  const unsigned char* source = nullptr;
  uint64_t size = 0;
  unsigned char* destination = nullptr;
};

class BlockPadder {
 public:
  struct PtrSize {
    unsigned char* data = nullptr;
    uint64_t size = 0;
  };

  // A block size of 0 throws std::invalid_argument.
  explicit BlockPadder(uint8_t blockSize);
  virtual ~BlockPadder() = default;

  uint8_t GetBlockSize() const { return m_blockSize; }

  // Pads the first dataLength bytes of buffer (bufferSize bytes of room) and
  // returns the padded length. A padded length past 2^64 - 1 raises 10393
  // with the required size given as 2^64 - 1.
  uint64_t AddPadding(uint64_t dataLength, uint64_t bufferSize, unsigned char* buffer) const;

  // The length of data (length bytes, padded) without its padding.
  uint64_t GetSizeWithoutPadding(const unsigned char* data, uint64_t length) const;

  // Lays the blocks back to back in out (outSize bytes), each padded on its
  // own, and appends to padded one entry per block (its place in out and
  // padded size); totalLength is the sum of the padded sizes. Blocks may
  // already lie in out, in list order at or before their destinations.
  // When the total does not fit, 10393 (total, outSize) is raised before
  // any byte of out is written; padded and totalLength then hold the
  // planned layout (up to the block whose size passes 2^64 - 1, if any).
  void CombineAndPad(const std::vector<PtrSize>& blocks, unsigned char* out, uint64_t outSize,
                     std::vector<PtrSize>& padded, uint64_t& totalLength) const;

 private:
  // False when n padded passes 2^64 - 1.
  bool PaddedSize(uint64_t n, uint64_t& padded) const;

  uint8_t m_blockSize;
};

}  // namespace csl
