/*
 * Checks BlockPadder against its header's rules: the padding formula and the single written byte,
 * errors that leave the buffer as it was, sizes that would pass 2^64 - 1, removal of the padding,
 * and the layout CombineAndPad builds, whether or not the blocks already lie in the output.
 * ErrorOf runs a call, checks that any VI18NError belongs to module 60 and turns it into its
 * number and parameter texts, so each case compares both in one step.
 */
#include "records/blockpadder.h"

#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/vi18n_error.h"

namespace {

using csl::BlockPadder;
using Bytes = std::vector<unsigned char>;

// Number and parameter texts of the error that call raises (number 0: none).
template <class F>
std::pair<int, std::vector<std::string>> ErrorOf(F call) {
  // A call that throws nothing gives number 0, which no expected error uses; exceptions of other
  // types are not caught here and reach gtest.
  try {
    call();
  } catch (const VI18NError& e) {
    std::vector<std::string> values;
    for (const auto& p : e.GetMessage()->GetParameters()) values.push_back(p.GetValue());
    EXPECT_EQ(e.GetModule(), 60);
    return {e.GetNumber(), values};
  }
  return {0, {}};
}

TEST(BlockPadder, BlockSizeZeroIsRefused) { EXPECT_THROW(BlockPadder(0), std::invalid_argument); }

TEST(BlockPadder, AddPaddingTable) {
  struct Case {
    uint8_t block;
    uint64_t length, room;
    // Worked cases: b=16, n=17 gives p = 16 - 1 = 15 and 32 bytes in a room of 64; b=16, n=16
    // needs 32 but has 31, and b=8, n=5 needs 8 but has 7, so both of those raise.
    uint64_t padded;  // 0: raises 10393
  } cases[] = {
      {16, 0, 16, 16}, {16, 15, 16, 16}, {16, 16, 32, 32}, {16, 17, 64, 32}, {1, 0, 1, 1},
      {1, 7, 8, 8},    {255, 1, 255, 255}, {16, 16, 31, 0}, {8, 5, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("b=" + std::to_string(c.block) + " n=" + std::to_string(c.length) + " room=" + std::to_string(c.room));
    const BlockPadder padder(c.block);
    // 0xAA marks bytes the padder must leave alone; comparing with before shows that a failed call
    // writes nothing.
    Bytes buffer(c.room, 0xAA);
    const Bytes before = buffer;
    if (c.padded == 0) {
      auto [number, values] = ErrorOf([&] { padder.AddPadding(c.length, c.room, buffer.data()); });
      EXPECT_EQ(number, 10393);
      // The padder's formula n + (b - n mod b), usable here because no table case comes near 2^64.
      const uint64_t wanted = c.length + (c.block - c.length % c.block);
      EXPECT_EQ(values, (std::vector<std::string>{std::to_string(wanted), std::to_string(c.room)}));
      EXPECT_EQ(buffer, before);
      continue;
    }
    EXPECT_EQ(padder.AddPadding(c.length, c.room, buffer.data()), c.padded);
    // The last padded byte holds the count p, for example 15 for b=16, n=17.
    EXPECT_EQ(buffer[c.padded - 1], c.padded - c.length);
    // Nothing but the last byte is written.
    for (uint64_t i = 0; i < c.room; ++i) {
      if (i != c.padded - 1) {
        EXPECT_EQ(buffer[i], 0xAA) << i;
      }
    }
  }
}

TEST(BlockPadder, PaddedSizePastTheRangeRaisesInsteadOfWrapping) {
  const BlockPadder padder(16);
  unsigned char byte = 0;
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  // 2^64 - 1 is 15 mod 16, so max - 3 is 12 mod 16, p = 4, and n + p would wrap to 0; the error
  // reports max as the required size instead.
  auto [number, values] = ErrorOf([&] { padder.AddPadding(max - 3, max, &byte); });
  EXPECT_EQ(number, 10393);
  EXPECT_EQ(values, (std::vector<std::string>{std::to_string(max), std::to_string(max)}));
}

// 15 bytes is shorter than one 16-byte block (10394); a last byte of 0, 17 or 255 is no count from
// 1 to 16 (10395, with that byte as its parameter).
TEST(BlockPadder, GetSizeWithoutPaddingErrors) {
  const BlockPadder padder(16);
  struct Case {
    Bytes data;
    int number;
    std::vector<std::string> values;
  } cases[] = {
      {Bytes(15, 1), 10394, {}},
      {Bytes(16, 0), 10395, {"0"}},
      {Bytes(16, 17), 10395, {"17"}},
      {Bytes(32, 255), 10395, {"255"}},
  };
  for (const Case& c : cases) {
    auto [number, values] = ErrorOf([&] { padder.GetSizeWithoutPadding(c.data.data(), c.data.size()); });
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(values, c.values);
  }
}

TEST(BlockPadder, RemovingThePaddingGivesEveryLengthBack) {
  for (uint8_t b : {1, 7, 16, 255}) {
    const BlockPadder padder(b);
    // n up to 3b pads to at most 4b, the buffer's room, so AddPadding never raises here; the
    // fillers 0x00, 0x01 and 0xFF show that the unwritten bytes between the data and the count do
    // not change the result.
    for (uint64_t n = 0; n <= 3u * b; ++n) {
      for (unsigned char filler : {0x00, 0x01, 0xFF}) {
        Bytes buffer(4u * b, filler);
        const uint64_t padded = padder.AddPadding(n, buffer.size(), buffer.data());
        ASSERT_EQ(padded % b, 0u);
        ASSERT_EQ(padder.GetSizeWithoutPadding(buffer.data(), padded), n) << "b=" << int(b) << " n=" << n;
      }
    }
  }
}

// Block a of 5 bytes pads to 8 (count 3 at out[7]) and b of 16 bytes pads to 24 (count 8 at
// out[31]); together they fill out[0..31] and out[32] keeps its 0xEE.
TEST(BlockPadder, CombineAndPadLaysBlocksBackToBack) {
  const BlockPadder padder(8);
  Bytes a(5, 'a'), b(16, 'b');
  Bytes out(40, 0xEE);
  std::vector<BlockPadder::PtrSize> padded{{nullptr, 99}};  // appended to, not cleared
  // total starts at 7 and ends at 32, so totalLength is overwritten, not added to.
  uint64_t total = 7;
  padder.CombineAndPad({{a.data(), a.size()}, {b.data(), b.size()}}, out.data(), out.size(), padded, total);
  EXPECT_EQ(total, 32u);
  ASSERT_EQ(padded.size(), 3u);
  EXPECT_EQ(padded[1].data, out.data());
  EXPECT_EQ(padded[1].size, 8u);
  EXPECT_EQ(padded[2].data, out.data() + 8);
  EXPECT_EQ(padded[2].size, 24u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 5), "aaaaa");
  EXPECT_EQ(out[7], 3);
  EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 24), std::string(16, 'b'));
  EXPECT_EQ(out[31], 8);
  EXPECT_EQ(out[32], 0xEE);
  EXPECT_EQ(padder.GetSizeWithoutPadding(padded[2].data, padded[2].size), 16u);
}

// Each text already lies in out at offsets 0, 3, 11, 11 and 21, at or before its destination; with
// blocks of 8 they pad to 8, 16, 8, 16 and 8 and land at 0, 8, 24, 32 and 48, and reading each
// back shows no block was overwritten before it moved.
TEST(BlockPadder, CombineAndPadMovesBlocksThatAlreadyLieInTheOutput) {
  const BlockPadder padder(8);
  const std::vector<std::string> texts{"abc", "defghijk", "", "lmnopqrstu", "v"};
  Bytes out(128, 0);
  std::vector<BlockPadder::PtrSize> blocks;
  size_t at = 0;
  for (const std::string& t : texts) {
    std::memcpy(out.data() + at, t.data(), t.size());
    blocks.push_back({out.data() + at, t.size()});
    at += t.size();
  }
  std::vector<BlockPadder::PtrSize> padded;
  uint64_t total = 0;
  padder.CombineAndPad(blocks, out.data(), out.size(), padded, total);
  ASSERT_EQ(padded.size(), texts.size());
  uint64_t offset = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(padded[i].data, out.data() + offset);
    const uint64_t size = padder.GetSizeWithoutPadding(padded[i].data, padded[i].size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(padded[i].data), size), texts[i]);
    offset += padded[i].size;
  }
  EXPECT_EQ(total, offset);
  // 56 bytes in all: the empty text still takes a whole block that holds only its count 8.
  EXPECT_EQ(total, 8u + 16 + 8 + 16 + 8);
}

TEST(BlockPadder, CombineAndPadOfNothing) {
  const BlockPadder padder(8);
  std::vector<BlockPadder::PtrSize> padded;
  uint64_t total = 5;
  // An empty list with a null output of size 0 lays out nothing and sets total to 0.
  padder.CombineAndPad({}, nullptr, 0, padded, total);
  EXPECT_EQ(total, 0u);
  EXPECT_TRUE(padded.empty());
}

TEST(BlockPadder, CombineAndPadIntoTooSmallAnOutputWritesNothing) {
  const BlockPadder padder(8);
  Bytes a(5, 'a'), b(16, 'b');
  // 31 bytes is one short of the 8 + 24 = 32 the two blocks need.
  Bytes out(31, 0x5C);
  const Bytes before = out;
  std::vector<BlockPadder::PtrSize> padded;
  uint64_t total = 0;
  auto [number, values] =
      ErrorOf([&] { padder.CombineAndPad({{a.data(), 5}, {b.data(), 16}}, out.data(), out.size(), padded, total); });
  EXPECT_EQ(number, 10393);
  EXPECT_EQ(values, (std::vector<std::string>{"32", "31"}));
  EXPECT_EQ(out, before);
  // Although nothing was written, the planned layout stays in padded and total.
  EXPECT_EQ(total, 32u);
  ASSERT_EQ(padded.size(), 2u);
  EXPECT_EQ(padded[0].size, 8u);
  EXPECT_EQ(padded[1].data, out.data() + 8);
  EXPECT_EQ(padded[1].size, 24u);
}

// max / 2 is 2^63 - 1, which is 7 mod 8, so each block pads to 2^63 and the two sum past 2^64 - 1;
// the error reports max as the required size, with the room of 16.
TEST(BlockPadder, CombineAndPadTotalPastTheRangeRaises) {
  const BlockPadder padder(8);
  Bytes out(16, 0x11);
  const Bytes before = out;
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  std::vector<BlockPadder::PtrSize> padded;
  uint64_t total = 0;
  // Never read: the layout fails before any byte moves.
  unsigned char* nowhere = out.data();
  auto [number, values] = ErrorOf(
      [&] { padder.CombineAndPad({{nowhere, max / 2}, {nowhere, max / 2}}, out.data(), out.size(), padded, total); });
  EXPECT_EQ(number, 10393);
  EXPECT_EQ(values, (std::vector<std::string>{std::to_string(max), "16"}));
  EXPECT_EQ(out, before);
}

}  // namespace
