/*
 * Checks VHashTable, a file of fixed-size slots that maps zero-terminated key texts to their
 * offsets in a separate data stream, against what the shown tests pin down. Each slot holds the
 * stored key hash and then the offset, 4 bytes each, and a key starts at a home slot scaled from
 * its hash. Colliding keys take the following slots, and probing past the end grows the file by
 * one slot. Hash(key, stream, offset, insert) returns true when the key is present; a lookup then
 * writes the stored offset, and an insert of a new key stores the given one.
 */
#include "records/hashtable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "messages/vi18n_error.h"
#include "platform/client/testutil_test.h"

namespace {

using clienttest::TempDir;

// Returns -1 when stat fails, so a missing file can be told from an empty one.
long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// A data stream of zero-terminated key texts, written through the stream.
class KeyStream {
 public:
  // Read-write so that lookups can read back key texts that Add has just written.
  explicit KeyStream(const std::string& path) { EXPECT_TRUE(stream.Open(path, VBinaryStream::READ_WRITE)); }
  // Returns the position before the write, which is the key's offset. Each key takes its length
  // plus one terminator byte, so "alpha" then "beta" give offsets 0 and 6.
  uint32_t Add(const std::string& key) {
    const long at = stream.GetCurFilePos();
    stream.WriteRawData(key.c_str(), key.size() + 1);
    return static_cast<uint32_t>(at);
  }
  VBinaryStream stream;
};

// A table of 100 entries at load 0.5 with 8-byte slots: 200 slots, 1600 bytes, and a file of 1609
// bytes.
struct Table {
  explicit Table(const TempDir& dir, uint32_t entries = 100) : path(dir / "table.hash"), keys(dir / "keys.dat") {
    table.Create(path.c_str(), 8, entries, 0.5f);
  }
  bool Insert(const std::string& key) {
    uint32_t offset = keys.Add(key);
    return table.Hash(key.c_str(), keys.stream, offset, true);
  }
  bool Find(const std::string& key, uint32_t& offset) { return table.Hash(key.c_str(), keys.stream, offset, false); }
  // Mirrors the table's scaling only for the default 200 slots, where 1592 is the last slot's
  // start. Hash 0xFFFFFFFE gives 198.99… slots, truncated to 198, so byte 1584; hash 0xFFFFFFFF
  // gives exactly 199, so byte 1592.
  uint32_t HomeSlot(const std::string& key) const {
    return static_cast<uint32_t>(table.KeyHash(key.c_str()) * (1592 / 4294967295.0 / 8)) * 8;
  }
  std::string path;
  KeyStream keys;
  VHashTable table;
};

// Only checks that the 256 entries are distinct and each has 12 to 20 of its 32 bits set; a few
// entries are pinned so that a changed table fails.
TEST(HashingBitMatrix, DistinctValuesWithAboutHalfTheirBitsSet) {
  std::set<uint32_t> seen(std::begin(g_HashingBitMatrix), std::end(g_HashingBitMatrix));
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(g_HashingBitMatrix[0], 0xC28568FDu);
  EXPECT_EQ(g_HashingBitMatrix[1], 0x1F2030B6u);
  EXPECT_EQ(g_HashingBitMatrix[2], 0xF03875BAu);
  EXPECT_EQ(g_HashingBitMatrix[3], 0x7621987Eu);
  EXPECT_EQ(g_HashingBitMatrix[255], 0x9DE9E56Eu);
  for (int i = 0; i < 256; ++i) {
    const int bits = std::popcount(g_HashingBitMatrix[i]);
    EXPECT_GE(bits, 12) << i;
    EXPECT_LE(bits, 20) << i;
  }
}

// Starting from 0, each byte XORs its table entry into the hash and then rotates left by 1. "\xff"
// reads entry 255, so bytes index the table as unsigned.
TEST(VHashTable, HashRotatesAndXorsEachByte) {
  EXPECT_EQ(VHashTable::RawHash(""), 0u);
  const uint32_t a = std::rotl(g_HashingBitMatrix[0x61], 1);
  EXPECT_EQ(VHashTable::RawHash("a"), a);
  EXPECT_EQ(VHashTable::RawHash("ab"), std::rotl(a ^ g_HashingBitMatrix[0x62], 1));
  EXPECT_EQ(VHashTable::RawHash("\xff"), std::rotl(0x9DE9E56Eu, 1));
}

TEST(VHashTable, CreateMakesTheZeroFilledFile) {
  TempDir dir;
  Table t(dir);
  // File sizes follow as slots times 8 plus 9: 200 slots give 1609 bytes, 20 give 169, 2000 give
  // 16009, and one gives 17.
  EXPECT_EQ(clienttest::ReadFile(t.path), std::string(1609, '\0'));
  // Home slots from 0 to 1592 in steps of 8, as the scale gives them.
  for (const char* key : {"a", "b", "some/longer/key", "\x01", "\xff\xff"}) {
    const uint32_t home = t.HomeSlot(key);
    EXPECT_LE(home, 1592u);
    EXPECT_EQ(home % 8, 0u);
    uint32_t offset = t.keys.Add(key);
    t.table.Hash(key, t.keys.stream, offset, true);
    const std::string file = clienttest::ReadFile(t.path);
    uint32_t stored = 0;
    std::memcpy(&stored, file.data() + home, 4);
    // The slot stores KeyHash, which the tests compare against rather than the raw hash function's
    // value.
    EXPECT_EQ(stored, t.table.KeyHash(key)) << key;
  }
}

// Slot sizes other than 8 are refused, as are non-positive or non-finite loads and zero entries.
// So are sizes too large: 0x40000000 entries at 0.5 would need 2^31 slots, 2^34 bytes. Each
// refusal throws before the file is opened, so its old contents stay.
TEST(VHashTable, CreateRefusesBadArgumentsBeforeTouchingTheFile) {
  TempDir dir;
  const std::string path = dir / "kept";
  clienttest::WriteFile(path, "keep me");
  struct Case {
    uint32_t slot, entries;
    float load;
  } cases[] = {
      {4, 100, 0.5f}, {16, 100, 0.5f}, {0, 100, 0.5f}, {8, 100, 0.0f}, {8, 100, -1.0f},
      {8, 100, std::numeric_limits<float>::quiet_NaN()}, {8, 100, std::numeric_limits<float>::infinity()},
      {8, 0, 0.5f}, {8, 1, 2.0f}, {8, 0x40000000u, 0.5f}, {8, 0xFFFFFFFFu, 1.0f},
  };
  for (const Case& c : cases) {
    VHashTable table;
    EXPECT_THROW(table.Create(path.c_str(), c.slot, c.entries, c.load), std::invalid_argument)
        << c.slot << " " << c.entries << " " << c.load;
    EXPECT_FALSE(table.IsOpened());
  }
  EXPECT_EQ(clienttest::ReadFile(path), "keep me");
  // The smallest table: one slot.
  VHashTable one;
  // One entry at load 1.0 is one 8-byte slot, 8 + 9 = 17 bytes.
  one.Create(path.c_str(), 8, 1, 1.0f);
  EXPECT_EQ(FileSize(path), 17);
}

TEST(VHashTable, CreateWritesNoFileThroughALink) {
  TempDir dir;
  const std::string target = dir / "target";
  clienttest::WriteFile(target, "precious");
  // A link at the name goes with the old file; its target is never written.
  const std::string link = dir / "table";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  {
    VHashTable table;
    table.Create(link.c_str(), 8, 10, 0.5f);
    EXPECT_EQ(FileSize(link), 169);
  }
  EXPECT_EQ(clienttest::ReadFile(target), "precious");
}

TEST(VHashTable, InsertThenLookUp) {
  TempDir dir;
  Table t(dir);
  uint32_t offset = 10;
  // The key text at offset 10 of the data stream.
  t.keys.Add("0123456789");
  ASSERT_EQ(t.keys.Add("a"), 11u);
  offset = 11;
  // An insert of a new key returns false.
  EXPECT_FALSE(t.table.Hash("a", t.keys.stream, offset, true));
  uint32_t found = 777;
  EXPECT_TRUE(t.Find("a", found));
  EXPECT_EQ(found, 11u);
  found = 777;
  EXPECT_FALSE(t.Find("b", found));
  // A miss leaves the offset argument as it was.
  EXPECT_EQ(found, 777u);
  // Inserting a present key keeps the stored offset and the argument.
  uint32_t again = 0;
  EXPECT_TRUE(t.table.Hash("a", t.keys.stream, again, true));
  EXPECT_EQ(again, 0u);
  EXPECT_TRUE(t.Find("a", found));
  EXPECT_EQ(found, 11u);
  // A prefix or an extension of a stored key is another key.
  EXPECT_FALSE(t.Find("", found));
  EXPECT_FALSE(t.Find("aa", found));
}

// Searches key1, key2 and so on until one shares key0's home slot, so the second insert must
// probe.
TEST(VHashTable, KeysSharingAHomeSlotAreBothFound) {
  TempDir dir;
  Table t(dir);
  const std::string first = "key0";
  std::string second;
  for (int i = 1; second.empty(); ++i) {
    const std::string candidate = "key" + std::to_string(i);
    if (t.HomeSlot(candidate) == t.HomeSlot(first)) second = candidate;
  }
  EXPECT_FALSE(t.Insert(first));
  EXPECT_FALSE(t.Insert(second));
  const std::string file = clienttest::ReadFile(t.path);
  uint32_t next = 0;
  // The second key lands in the next slot, 8 bytes on, and its stored hash is there.
  std::memcpy(&next, file.data() + t.HomeSlot(first) + 8, 4);
  EXPECT_EQ(next, t.table.KeyHash(second.c_str()));
  uint32_t offset = 0;
  EXPECT_TRUE(t.Find(first, offset));
  EXPECT_EQ(offset, 0u);
  EXPECT_TRUE(t.Find(second, offset));
  // key0 takes offsets 0 to 4, so key1 starts at 5.
  EXPECT_EQ(offset, first.size() + 1);
}

// Every key of this table lands in the last home slot a stored hash reaches.
uint32_t LastSlotHash(const char*) { return 0xFFFFFFFEu; }

// All five keys share home byte 1584. k3 at 1600 still fits in 1609 bytes, while k4 at 1608 needs
// bytes up to 1615, so the file first grows by 8.
TEST(VHashTable, ProbingPastTheEndGrowsTheFile) {
  TempDir dir;
  Table t(dir);
  t.table.SetHashFunctionForTesting(LastSlotHash);
  ASSERT_EQ(t.HomeSlot("x"), 1584u);
  EXPECT_FALSE(t.Insert("k1"));  // 1584
  EXPECT_FALSE(t.Insert("k2"));  // 1592
  EXPECT_FALSE(t.Insert("k3"));  // 1600
  EXPECT_EQ(FileSize(t.path), 1609);
  EXPECT_FALSE(t.Insert("k4"));  // 1608: the file grows first
  EXPECT_EQ(FileSize(t.path), 1617);
  EXPECT_FALSE(t.Insert("k5"));
  EXPECT_EQ(FileSize(t.path), 1625);
  uint32_t offset = 0;
  for (const char* key : {"k1", "k2", "k3", "k4", "k5"}) EXPECT_TRUE(t.Find(key, offset)) << key;
  // Keys of 2 bytes plus a terminator, so k5 sits at 4 × 3 = 12.
  EXPECT_EQ(offset, 12u);
  EXPECT_FALSE(t.Find("k6", offset));
  // A failed lookup that probes past the end also grows the file by one slot.
  EXPECT_EQ(FileSize(t.path), 1633);
}

TEST(VHashTable, TheEmptyKeyIsNeverFound) {
  TempDir dir;
  Table t(dir);
  EXPECT_FALSE(t.Insert(""));
  // RawHash("") is 0, home slot 0, and the slot's hash bytes stay zero: nothing is stored.
  EXPECT_EQ(clienttest::ReadFile(t.path).substr(0, 4), std::string(4, '\0'));
  uint32_t offset = 5;
  EXPECT_FALSE(t.Find("", offset));
  EXPECT_EQ(offset, 5u);
}

TEST(VHashTable, TheDataStreamKeepsItsPosition) {
  TempDir dir;
  Table t(dir);
  EXPECT_FALSE(t.Insert("alpha"));
  EXPECT_FALSE(t.Insert("beta"));
  // Written but still buffered: the lookup sees it all the same.
  EXPECT_FALSE(t.Insert("gamma"));
  t.keys.stream.SetCurFilePos(3);
  uint32_t offset = 0;
  EXPECT_TRUE(t.Find("beta", offset));
  // alpha takes offsets 0 to 5, so beta is at 6 and gamma at 11. The lookups read the texts
  // without moving the stream from position 3.
  EXPECT_EQ(offset, 6u);
  EXPECT_EQ(t.keys.stream.GetCurFilePos(), 3);
  EXPECT_TRUE(t.Find("gamma", offset));
  EXPECT_EQ(offset, 11u);
  EXPECT_EQ(t.keys.stream.GetCurFilePos(), 3);
}

// One hash for every key, so all keys share a home slot and only a text compare tells them apart.
uint32_t OneHashForAll(const char*) { return 0x12345678u; }

// A data stream held in memory has no file to read at an offset: its key
// texts are read through the stream, whose position stays. With one hash for
// all keys, every probe compares the texts of the keys stored before.
TEST(VHashTable, ADataStreamHeldInMemory) {
  // The explicit length keeps the embedded terminators: 17 bytes in all.
  const std::string data("alpha\0beta\0gamma\0", 17);
  const struct {
    const char* key;
    uint32_t offset;
  } keys[] = {{"alpha", 0}, {"beta", 6}, {"gamma", 11}};
  for (VHashTable::HashFunction f : {static_cast<VHashTable::HashFunction>(nullptr), OneHashForAll}) {
    SCOPED_TRACE(f == nullptr ? "own hash" : "one hash for all");
    TempDir dir;
    VHashTable table;
    table.Create((dir / "table.hash").c_str(), 8, 100, 0.5f);
    table.SetHashFunctionForTesting(f);
    VBinaryStream stream;
    ASSERT_TRUE(stream.OpenMemory(data.data(), data.size(), "keys"));
    for (const auto& k : keys) {
      uint32_t offset = k.offset;
      EXPECT_FALSE(table.Hash(k.key, stream, offset, true)) << k.key;
    }
    // A stored offset past the end of the stream holds no key.
    uint32_t past = 1000;
    // "delta" is inserted with an offset past the data and is still reported as new.
    EXPECT_FALSE(table.Hash("delta", stream, past, true));
    ASSERT_TRUE(stream.SetCurFilePos(3));
    for (const auto& k : keys) {
      uint32_t offset = 777;
      EXPECT_TRUE(table.Hash(k.key, stream, offset, false)) << k.key;
      EXPECT_EQ(offset, k.offset);
      uint32_t again = 0;
      EXPECT_TRUE(table.Hash(k.key, stream, again, true)) << k.key;
      EXPECT_EQ(again, 0u);
      EXPECT_EQ(stream.GetCurFilePos(), 3);
    }
    uint32_t offset = 777;
    // Prefixes, extensions and unknown texts must all miss through the text compare, even when
    // every hash is equal.
    for (const char* absent : {"alph", "alphas", "delta", "epsilon"}) {
      EXPECT_FALSE(table.Hash(absent, stream, offset, false)) << absent;
    }
    EXPECT_EQ(offset, 777u);
    EXPECT_EQ(stream.GetCurFilePos(), 3);
  }
}

TEST(VHashTable, ACreateAgainStartsAnEmptyTableOfTheNewSize) {
  TempDir dir;
  Table t(dir);
  EXPECT_FALSE(t.Insert("kept"));
  EXPECT_FALSE(t.Insert("also"));
  // Creating again wipes the table, but the key stream keeps its contents. "kept" (0 to 4) and
  // "also" (5 to 9) push the new copy of "kept" to offset 10.
  t.table.Create(t.path.c_str(), 8, 1000, 0.5f);
  EXPECT_EQ(clienttest::ReadFile(t.path), std::string(16009, '\0'));
  uint32_t offset = 0;
  EXPECT_FALSE(t.Find("kept", offset));
  EXPECT_FALSE(t.Insert("kept"));
  EXPECT_TRUE(t.Find("kept", offset));
  EXPECT_EQ(offset, 10u);
  // What the table writes is in the file at once, as a reader of it sees.
  const std::string file = clienttest::ReadFile(t.path);
  const uint32_t home =
      static_cast<uint32_t>(t.table.KeyHash("kept") * ((16000 - 8) / 4294967295.0 / 8)) * 8;
  uint32_t stored[2] = {};
  // Reads the slot's two 4-byte fields: the stored hash, then the offset.
  std::memcpy(stored, file.data() + home, 8);
  EXPECT_EQ(stored[0], t.table.KeyHash("kept"));
  EXPECT_EQ(stored[1], 10u);
}

TEST(VHashTable, DestructionDeletesTheFile) {
  TempDir dir;
  const std::string path = dir / "t.hash";
  {
    VHashTable table;
    table.Create(path.c_str(), 8, 10, 0.5f);
    EXPECT_EQ(FileSize(path), 169);
  }
  // The table removes its own file when destroyed.
  EXPECT_EQ(FileSize(path), -1);
  clienttest::WriteFile(path, "other");
  { VHashTable never; }
  // A table never created leaves any file of that name alone.
  EXPECT_EQ(clienttest::ReadFile(path), "other");
}

TEST(VHashTable, ARefusedSlotRaisesOnThePointer) {
  TempDir dir;
  Table t(dir);
  const uint32_t home = t.HomeSlot("probe");
  {
    std::FILE* f = std::fopen(t.path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, home, SEEK_SET);
    // Writes all-ones over the stored hash of the home slot, a value the table itself never stores
    // there.
    const unsigned char refused[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::fwrite(refused, 1, 4, f);
    std::fclose(f);
  }
  uint32_t offset = 0;
  try {
    t.Find("probe", offset);
    ADD_FAILURE() << "no error";
  } catch (VI18NError* e) {
    std::unique_ptr<VI18NError> owned(e);
    EXPECT_EQ(e->GetModule(), 30);
    EXPECT_EQ(e->GetNumber(), 5240);
  }
}

// Raw hash values at both ends of the range; the later check shows that such keys are still stored
// and found.
uint32_t HashZero(const char*) { return 0; }
uint32_t HashAllOnes(const char*) { return 0xFFFFFFFFu; }

TEST(VHashTable, KeysHashingToTheMarkerValuesAreStoredAndFound) {
  for (VHashTable::HashFunction f : {HashZero, HashAllOnes}) {
    TempDir dir;
    Table t(dir);
    t.table.SetHashFunctionForTesting(f);
    EXPECT_FALSE(t.Insert("one"));
    EXPECT_FALSE(t.Insert("two"));
    uint32_t offset = 0;
    EXPECT_TRUE(t.Find("one", offset));
    EXPECT_EQ(offset, 0u);
    EXPECT_TRUE(t.Find("two", offset));
    // "one" takes offsets 0 to 3, so "two" is at 4.
    EXPECT_EQ(offset, 4u);
    EXPECT_FALSE(t.Find("three", offset));
  }
}

TEST(VHashTable, AgreesWithAnInMemoryMapOverManyRandomKeys) {
  TempDir dir;
  constexpr int kKeys = 100000;
  // 100000 entries at load 0.5 give 200000 slots. HomeSlot's fixed scale does not hold here and is
  // not used.
  Table t(dir, kKeys);
  // A fixed seed makes every run see the same keys.
  std::mt19937_64 random(42);
  std::unordered_map<std::string, uint32_t> reference;
  auto randomKey = [&] {
    std::string key(1 + random() % 24, ' ');
    // Bytes 1 to 255 only, so no key holds a terminator that would cut its text short.
    for (char& c : key) c = static_cast<char>(1 + random() % 255);
    return key;
  };
  while (reference.size() < kKeys) {
    const std::string key = randomKey();
    if (reference.count(key)) continue;
    uint32_t offset = t.keys.Add(key);
    ASSERT_FALSE(t.table.Hash(key.c_str(), t.keys.stream, offset, true));
    reference.emplace(key, offset);
  }
  for (const auto& [key, stored] : reference) {
    uint32_t offset = 0;
    ASSERT_TRUE(t.Find(key, offset));
    ASSERT_EQ(offset, stored);
  }
  for (int i = 0; i < 10000; ++i) {
    const std::string key = randomKey();
    uint32_t offset = 0;
    // Random probes must be found exactly when the map holds them.
    ASSERT_EQ(t.Find(key, offset), reference.count(key) == 1);
  }
}

}  // namespace
