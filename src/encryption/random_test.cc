#include "encryption/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(GenerateSeed, ReadsTheRequestedBytes) {
  std::vector<unsigned char> a(64, 0), b(64, 0);
  EXPECT_TRUE(Encryption::generateSeed(a.data(), a.size()));
  EXPECT_TRUE(Encryption::generateSeed(b.data(), b.size()));
  EXPECT_NE(a, b);
  EXPECT_TRUE(Encryption::generateSeed(nullptr, 0));
  EXPECT_FALSE(Encryption::generateSeed(nullptr, 8));
}

// The published reference run: all-zero seed, randinit with flag, then two
// more batches; the first words printed are those of the first isaac call
// after randinit.
TEST(Isaac, PublishedReferenceVector) {
  randctx ctx;
  std::memset(&ctx, 0, sizeof ctx);
  randinit(&ctx, 1);
  EXPECT_EQ(ctx.randcnt, 256u);
  isaac(&ctx);
  const uint32_t expected[] = {0xf650e4c8, 0xe448e96d, 0x98db2fb4, 0xf5fad54f,
                               0x433f1afb, 0xedec154a, 0xd8370487, 0x46ca4f9a};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ctx.randrsl[i], expected[i]) << i;
}

TEST(Isaac, SameSeedSameWords) {
  randctx a, b;
  std::memset(&a, 0, sizeof a);
  for (int i = 0; i < RANDSIZ; ++i) a.randrsl[i] = static_cast<uint32_t>(i * 2654435761u);
  b = a;
  randinit(&a, 1);
  randinit(&b, 1);
  EXPECT_EQ(std::memcmp(a.randrsl, b.randrsl, sizeof a.randrsl), 0);
  b.randrsl[0] = 0;
  std::memset(&b, 0, sizeof b);
  randinit(&b, 1);
  EXPECT_NE(std::memcmp(a.randrsl, b.randrsl, sizeof a.randrsl), 0);
}

}  // namespace
