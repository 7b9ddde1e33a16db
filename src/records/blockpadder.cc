/*
 * Pads data to whole blocks and strips that padding again. Each piece grows by 1 to blockSize
 * bytes up to the next multiple of the block size, and only the last byte written holds how many
 * bytes were added. CombineAndPad lays several pieces end to end in one buffer. It first plans
 * every destination and the total size, throwing before touching memory when they do not fit, and
 * then moves and pads the pieces from last to first. Failures throw VI18NError through
 * QVTRACE_THROW, with a size overflow reported as needing the largest uint64_t.
 */
#include "records/blockpadder.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "messages/vi18n_error.h"
#include "platform/client/vstring.h"
#include "platform/trace/trace.h"

namespace csl {
namespace {

constexpr int kModule = 60;
constexpr uint64_t kMaxSize = std::numeric_limits<uint64_t>::max();

[[noreturn]] void ThrowTooSmall(uint64_t required, uint64_t available) {
  throw QVTRACE_THROW(VI18NError(kModule, 10393, I18NMessage::SEVERITY_ERROR, VI18NError::Parameter(VBigInt(required)),
                                 VI18NError::Parameter(VBigInt(available))));
}

// out + offset without pointer arithmetic past the buffer: the planned
// places of a layout that does not fit are reported, never dereferenced.
unsigned char* At(unsigned char* out, uint64_t offset) {
  return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(out) + offset);
}

}  // namespace

BlockPadder::BlockPadder(uint8_t blockSize) : m_blockSize(blockSize) {
  // Zero is the only value the uint8_t allows that is refused; it would divide by zero in
  // PaddedSize.
  if (blockSize == 0) throw std::invalid_argument("BlockPadder: the block size must be 1 to 255");
}

bool BlockPadder::PaddedSize(uint64_t n, uint64_t& padded) const {
  // p runs from 1 to m_blockSize and is a full block when n already fits. With size 16, n 20 gives
  // p 12 and a padded size of 32, while n 32 gives p 16 and 48.
  const uint64_t p = m_blockSize - n % m_blockSize;
  if (n > kMaxSize - p) return false;
  padded = n + p;
  return true;
}

uint64_t BlockPadder::AddPadding(uint64_t dataLength, uint64_t bufferSize, unsigned char* buffer) const {
  uint64_t padded = 0;
  if (!PaddedSize(dataLength, padded)) ThrowTooSmall(kMaxSize, bufferSize);
  if (padded > bufferSize) ThrowTooSmall(padded, bufferSize);
  // Only the count byte is written, for example buffer[31] = 12 for 20 bytes padded to 32; the
  // bytes in between are left as they were.
  buffer[padded - 1] = static_cast<unsigned char>(padded - dataLength);
  return padded;
}

uint64_t BlockPadder::GetSizeWithoutPadding(const unsigned char* data, uint64_t length) const {
  if (length < m_blockSize) throw QVTRACE_THROW(VI18NError(kModule, 10394, I18NMessage::SEVERITY_ERROR));
  const unsigned p = data[length - 1];
  // Only the last byte is read: with length 32 and a last byte of 12, the data is 20 bytes long.
  if (p == 0 || p > m_blockSize) {
    throw QVTRACE_THROW(VI18NError(kModule, 10395, I18NMessage::SEVERITY_ERROR, VI18NError::Parameter(static_cast<int>(p))));
  }
  return length - p;
}

void BlockPadder::CombineAndPad(const std::vector<PtrSize>& blocks, unsigned char* out, uint64_t outSize,
                                std::vector<PtrSize>& padded, uint64_t& totalLength) const {
  totalLength = 0;
  std::vector<BlockInfo> work;
  work.reserve(blocks.size());
  // padded is appended to, so whatever the caller already had in it is kept.
  padded.reserve(padded.size() + blocks.size());
  for (const PtrSize& block : blocks) {
    uint64_t paddedSize = 0;
    if (!PaddedSize(block.size, paddedSize) || totalLength > kMaxSize - paddedSize) {
      ThrowTooSmall(kMaxSize, outSize);
    }
    // With block size 8, pieces of 5 and 8 bytes go to offsets 0 and 8 with padded sizes 8 and 16,
    // for a total of 24.
    unsigned char* destination = At(out, totalLength);
    work.push_back({block.data, block.size, destination});
    padded.push_back({destination, paddedSize});
    totalLength += paddedSize;
  }
  if (totalLength > outSize) ThrowTooSmall(totalLength, outSize);

  // Last to first: a block that already lies in out moves forward, over
  // where later blocks came from, only after those have moved on.
  for (auto it = work.rbegin(); it != work.rend(); ++it) {
    if (it->destination != it->source && it->size != 0) std::memmove(it->destination, it->source, it->size);
    // The room given is what lies from the destination to the end of out, and the size check above
    // already showed it holds the padded piece.
    AddPadding(it->size, outSize - static_cast<uint64_t>(it->destination - out), it->destination);
  }
}

}  // namespace csl
