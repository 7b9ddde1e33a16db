/*
 * Tests DiskSearchContext on temporary directories: ordering, "*.*" matching, lazy file status and
 * the record form. It also checks the CRC generator against the standard check value and against
 * zlib's crc32 across lengths, alignments, seeds and split points. Further tests cover sync object
 * names derived from file paths, header checksum matching, and full_pth::Init.
 */
#include "platform/client/disksearch.h"

#include <zlib.h>

#include <filesystem>
#include <vector>

#include "gtest/gtest.h"
#include "platform/client/crc.h"
#include "platform/client/records.h"
#include "platform/client/testutil_test.h"

namespace {

using clienttest::TempDir;
using clienttest::WriteFile;

TEST(DiskSearchTest, StarDotStarFindsNamesWithoutDotSorted) {
  TempDir dir;
  std::filesystem::create_directories(dir / "dbs/sub");
  for (const char* n : {"orapwORCL", "initORCL.ora", "spfileORCL.ora", "Zeta", "alpha.lng"}) WriteFile(dir / ("dbs/" + std::string(n)), "x");
  // The "./" in the pattern must not appear in the returned paths, and "*.*" must also match
  // "orapwORCL", "Zeta" and the subdirectory.
  DiskSearchContext search(dir / "dbs/./*.*", 0, true, false, nullptr);
  std::vector<std::string> found;
  std::vector<bool> isDir;
  std::string path;
  while (search.GetNextFile(path)) {
    found.push_back(path);
    isDir.push_back(search.IsDirectory());
  }
  std::string d = dir / "dbs/";
  // Byte-wise order puts the uppercase "Zeta" before every lowercase name.
  EXPECT_EQ(found, (std::vector<std::string>{d + "Zeta", d + "alpha.lng", d + "initORCL.ora", d + "orapwORCL",
                                             d + "spfileORCL.ora", d + "sub"}));
  EXPECT_EQ(isDir, (std::vector<bool>{false, false, false, false, false, true}));
  EXPECT_EQ(search.Count(), 6u);
  // After the last entry the mode reads 0.
  EXPECT_EQ(search.GetFileMode(), 0u);

  // The entry's kind is the one it has when asked, as often as asked.
  DiskSearchContext late(dir / "dbs/*.*", 3, false, false, nullptr);
  ASSERT_TRUE(late.GetNextFile(path));
  EXPECT_EQ(path, d + "Zeta");
  // Zeta becomes a directory after it was found but before its kind is asked. The deferred lstat
  // sees the directory, and the second call uses the cached answer.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_TRUE(late.IsDirectory());
  EXPECT_TRUE(late.IsDirectory());
  ASSERT_TRUE(late.GetNextFile(path));
  // The next entry, alpha.lng, gets its own lookup.
  EXPECT_FALSE(late.IsDirectory());
  EXPECT_NE(late.GetFileMode(), 0u);

  DiskSearchContext lng(dir / "dbs/*.lng", 3, true, false, nullptr);
  full_pth rec;
  ASSERT_TRUE(lng.GetNextFile(rec));
  ASSERT_EQ(rec.blocks.size(), 1u);
  EXPECT_EQ(rec.blocks[0].path, d + "alpha.lng");
  EXPECT_FALSE(lng.GetNextFile(rec));
  // A directory that cannot be opened yields no entries.
  EXPECT_FALSE(DiskSearchContext(dir / "none/*.*").GetNextFile(path));
}

TEST(CrcTest, Crc32AndGenerators) {
  crc_generator* g = crc_create(1);
  ASSERT_NE(g, nullptr);
  // 0xCBF43926 is the standard CRC-32 check value for "123456789".
  EXPECT_EQ(crc_calculate(g, std::string("123456789"), 0), 0xCBF43926u);
  uint32_t part = crc_calculate(g, "1234", 4, 0);
  // Continuing from the value of "1234" must give the value of the whole text.
  EXPECT_EQ(crc_byte_calculate(g, "56789", 5, part), 0xCBF43926u);
  crc_destroy(g);
  // crc_create returns null for 2.
  EXPECT_EQ(crc_create(2), nullptr);
}

// Stored checksums are zlib's crc32: every length, alignment and running
// value gives its result, whole or continued from any split point.
TEST(CrcTest, SameAsZlibForAnyLengthAlignmentAndSplit) {
  // A fixed-seed linear congruential generator fills the buffer, so every run tests the same
  // bytes; the extra 64 bytes leave room for the offsets.
  std::vector<unsigned char> data((1 << 20) + 64);
  uint32_t seed = 12345;
  for (auto& b : data) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 23);
  }
  crc_generator* g = crc_create(3);
  ASSERT_NE(g, nullptr);
  // Short and long buffers, around the block sizes a folding CRC works in, and every tail.
  const size_t lengths[] = {0,   1,   15,  16,  17,  63,  64,   65,   79,    80,     127, 128, 129,
                            191, 255, 256, 257, 271, 319, 320, 336, 511, 560, 1000, 4103, 65536, 1 << 20};
  for (size_t length : lengths) {
    for (size_t offset : {0, 1, 7, 16}) {
      const unsigned char* p = data.data() + offset;
      for (uint32_t initial : {0u, 0xCBF43926u, 0xFFFFFFFFu}) {
        const uint32_t expected = static_cast<uint32_t>(crc32(initial, p, static_cast<uInt>(length)));
        EXPECT_EQ(crc_calculate(g, p, length, initial), expected) << length << " at " << offset << " from " << initial;
        // Each split point continues a partial value. For short lengths, splits beyond the length
        // are skipped, and length/3 can be 0, which checks continuing from an empty first part.
        for (size_t split : {size_t{1}, size_t{64}, length / 3, length - length / 5}) {
          if (split > length) continue;
          EXPECT_EQ(crc_byte_calculate(g, p + split, length - split, crc_calculate(g, p, split, initial)), expected)
              << length << " split at " << split;
        }
      }
    }
  }
  // All-zero and all-one blocks (no table entry to hide in).
  for (unsigned char fill : {0x00, 0xFF}) {
    // Uniform blocks catch results that depend only on the table entries a varied buffer happens
    // to touch.
    std::vector<unsigned char> block(4096 + 48, fill);
    EXPECT_EQ(crc_calculate(g, block.data(), block.size(), 0),
              static_cast<uint32_t>(crc32(0, block.data(), static_cast<uInt>(block.size()))));
  }
  crc_destroy(g);
}

TEST(CrcTest, SyncObjectNameIsPerFileAndSemaphoreSafe) {
  TempDir dir;
  WriteFile(dir / "events.rec", "x");
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink(dir.path(), dir / "link");
  std::string name = GetSyncObjectNameFromFile(dir / "events.rec");
  // The same file reached through "..", or through a symlink to its directory, must give the same
  // name.
  EXPECT_EQ(name, GetSyncObjectNameFromFile(dir / "sub/../events.rec"));
  EXPECT_EQ(name, GetSyncObjectNameFromFile(dir / "link/events.rec"));
  EXPECT_NE(name, GetSyncObjectNameFromFile(dir / "other.rec"));
  // A file that does not exist yet has a stable name too.
  EXPECT_EQ(GetSyncObjectNameFromFile(dir / "new/x.rec"), GetSyncObjectNameFromFile(dir / "sub/../new/x.rec"));
  EXPECT_EQ(GetSyncObjectNameFromFile(dir / "x.rec"), GetSyncObjectNameFromFile(dir / "new/./../x.rec"));
  // 41 characters with a single leading '/': the form a POSIX named semaphore name needs.
  ASSERT_EQ(name.size(), 41u);
  EXPECT_EQ(name[0], '/');
  EXPECT_EQ(name.find('/', 1), std::string::npos);
}

TEST(RecordsTest, HeaderChecksumMatch) {
  unsigned char date[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  FileHdrChecksum a(date, 8, nullptr, 0, nullptr, 0, false);
  FileHdrChecksum b(date, 8, nullptr, 0, nullptr, 0, false);
  date[0] = 9;
  FileHdrChecksum c(date, 8, nullptr, 0, nullptr, 0, false);
  EXPECT_TRUE(a.DataHeaderMatch(b));
  EXPECT_FALSE(a.DataHeaderMatch(c));
  // A default-constructed checksum matches nothing, not even a filled one.
  EXPECT_FALSE(FileHdrChecksum().DataHeaderMatch(a));
  full_pth rec;
  rec.blocks.emplace_back();
  rec.valid = 1;
  // Init empties blocks and clears valid.
  rec.Init();
  EXPECT_TRUE(rec.blocks.empty());
  EXPECT_EQ(rec.valid, 0);
}

}  // namespace
