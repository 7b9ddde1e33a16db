// CombineAndPad of 1000 blocks of 4 KiB into one buffer against memmove of
// the same bytes to the same places; the ratio (bound 1.2) is printed, exit
// status 1 when it is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/goal.h"
#include "records/blockpadder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlocks = 1000;
constexpr size_t kBlockSize = 4096;
constexpr int kRounds = 200;

volatile unsigned char g_sink;

}  // namespace

int main() {
  const csl::BlockPadder padder(16);
  std::vector<unsigned char> source(kBlocks * kBlockSize);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 131);
  std::vector<csl::BlockPadder::PtrSize> blocks;
  for (size_t i = 0; i < kBlocks; ++i) blocks.push_back({source.data() + i * kBlockSize, kBlockSize});
  std::vector<unsigned char> out(kBlocks * (kBlockSize + 16));

  double best[2] = {1e30, 1e30};
  for (int round = 0; round < kRounds; ++round) {
    auto t0 = Clock::now();
    std::vector<csl::BlockPadder::PtrSize> padded;
    uint64_t total = 0;
    padder.CombineAndPad(blocks, out.data(), out.size(), padded, total);
    auto t1 = Clock::now();
    g_sink = out[total - 1];
    // The same bytes to the same places.
    auto t2 = Clock::now();
    for (size_t i = kBlocks; i-- > 0;) std::memmove(out.data() + i * (kBlockSize + 16), blocks[i].data, kBlockSize);
    auto t3 = Clock::now();
    g_sink = out[1];
    best[0] = std::min(best[0], std::chrono::duration<double, std::micro>(t1 - t0).count());
    best[1] = std::min(best[1], std::chrono::duration<double, std::micro>(t3 - t2).count());
  }
  const double ratio = best[0] / best[1];
  std::printf("CombineAndPad %zu x %zu bytes: %.1f us; memmove: %.1f us\n", kBlocks, kBlockSize, best[0], best[1]);
  BenchGoals goals("blockpadder");
  goals.AtMost("CombineAndPad time/memmove time", ratio, 1.2);
  return goals.Finish();
}
