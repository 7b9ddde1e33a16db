/*
 * Tests VSynchSet and VSynchStream against real files in a temporary directory, and VSynchRecord
 * and VSynchWriter against bytes built by SynchFileStoring. The set tests save through SaveJobSet,
 * then reopen, damage or fault the files. The record tests check that indexed entries validate,
 * order and write back exactly as their decoded entries do.
 */
#include "platform/client/synchset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/client/filefaults.h"
#include "platform/client/filetypes.h"
#include "platform/client/synch_bytes_test.h"
#include "platform/client/sysfile.h"
#include "platform/client/testutil_test.h"

namespace {

using clienttest::ReadFile;
using clienttest::StoredSynchEntry;
using clienttest::SynchFileStoring;
using clienttest::TempDir;
using clienttest::WriteFile;

// Entries differ by number in sizes and location; for example, number 7 has sizes 2^40 + 70 to
// 2^40 + 73, so the high word of each u64 is exercised. Retention values run from -3 to 2 to
// exercise the signed cast.
VSynchEntry Entry(uint32_t number, uint32_t peripheral, bool active = true) {
  VSynchEntry e;
  e.m_synchnum = number;
  e.m_flags = 0x01 | 0x20 | 0x40;
  e.m_backupTime = {0, 2026, 12, 14, 10, 30, 15, 5, 6, 7, {}};
  for (int i = 0; i < 4; ++i) e.m_sizes[i] = VBigInt((uint64_t{1} << 40) + number * 10 + i);
  e.m_peripheral = peripheral;
  e.m_location = VFileName("//vault1/ACME/user/job1/" + std::to_string(number), kVaultListingNameSpace);
  for (int i = 0; i < 6; ++i) e.m_retention.values[i] = -3 + i;
  e.m_retention.text = "keep";
  e.m_bActive = active;
  return e;
}

// Copies the set's entries so whole lists can be compared with operator==.
std::vector<VSynchEntry> Entries(const VSynchSet& set) {
  std::vector<VSynchEntry> out;
  for (int i = 0; i < set.NumEntries(); ++i) out.push_back(set.GetAt(i));
  return out;
}

// Main and Mirror are JOB1's file paths; SaveJobSet creates or opens the set, appends, and asserts
// that the save succeeded.
class SynchSetTest : public ::testing::Test {
 protected:
  std::string Main() const { return dir_ / "JOB1/SYNCH.DAT"; }
  std::string Mirror() const { return dir_ / "JOB1/SYNCH.MIR"; }
  void SaveJobSet(const std::vector<VSynchEntry>& entries) {
    VSynchSet set;
    ASSERT_EQ(set.Open(dir_.path(), "JOB1", true), 1);
    for (const VSynchEntry& e : entries) set.AddEntry(e);
    ASSERT_EQ(set.Close(true), 1);
  }
  TempDir dir_;
};

TEST_F(SynchSetTest, RoundTripOfEveryFieldAndReadableAfterClose) {
  // Unsorted numbers and one inactive entry show that the order and the activity are stored as
  // given.
  std::vector<VSynchEntry> saved = {Entry(7, 0x10204), Entry(3, 0x80002, false), Entry(12, 0x40004)};
  SaveJobSet(saved);
  EXPECT_EQ(ReadFile(Main()), ReadFile(Mirror()));

  VSynchSet set;
  ASSERT_EQ(set.Open(dir_.path(), "JOB1", false), 1);
  // Close(false) returns 1 but writes nothing; the entries stay readable.
  EXPECT_EQ(set.Close(false), 1);
  EXPECT_FALSE(set.LoadedFromMirror());
  ASSERT_EQ(Entries(set), saved);  // still readable after Close(false)
  EXPECT_EQ(set.GetAt(1).m_location.GetNameSpace(), kVaultListingNameSpace);
  EXPECT_EQ(set.FindEntry(12), 2);
  EXPECT_EQ(set.FindEntry(99), -1);
  EXPECT_THROW(set.GetAt(3), std::out_of_range);
  // The first Close already cleared open_, so a second Close finds nothing open.
  EXPECT_EQ(set.Close(false), 0);  // nothing open any more
}

TEST_F(SynchSetTest, OpenResultsAndPerVaultFiles) {
  VSynchSet set;
  // A missing job with create false returns 0, not an error.
  EXPECT_EQ(set.Open(dir_.path(), "NOJOB", false), 0);
  ASSERT_EQ(set.OpenVaultSynchSet(dir_.path(), "JOB2", "V-1", true), 1);
  set.AddEntry(Entry(1, 0x10004));
  ASSERT_EQ(set.Close(true), 1);  // makes the job directory
  EXPECT_TRUE(doesFileExist((dir_ / "JOB2/V-1.SYN").c_str()));
  EXPECT_TRUE(doesFileExist((dir_ / "JOB2/V-1.MIR").c_str()));
  EXPECT_FALSE(doesFileExist((dir_ / "JOB2/SYNCH.DAT").c_str()));

  // create true adds to what is there.
  ASSERT_EQ(set.OpenByFile(dir_ / "JOB2/V-1.SYN", true), 1);
  set.AddEntry(Entry(2, 0x10004));
  ASSERT_EQ(set.Close(true), 1);

  VSynchStream stream;
  std::vector<VSynchEntry> loaded;
  ASSERT_TRUE(stream.Open(dir_ / "JOB2/V-1.SYN", VSynchStream::READ));
  EXPECT_EQ(stream.Load(loaded), 2);
  EXPECT_EQ(loaded[1], Entry(2, 0x10004));
  // The failed open clears read_, so the following Load returns -1.
  EXPECT_FALSE(stream.Open(dir_ / "JOB2/none.SYN", VSynchStream::READ));
  EXPECT_EQ(stream.Load(loaded), -1);
}

TEST_F(SynchSetTest, DamagedMainLoadsFromMirrorAndBothDamagedFails) {
  std::vector<VSynchEntry> saved = {Entry(4, 0x10204), Entry(5, 0x10204)};
  SaveJobSet(saved);
  const std::string good = ReadFile(Main());
  struct Damage {
    const char* what;
    std::string bytes;
  } damages[] = {
      {"flipped byte", [&] { std::string d = good; d[d.size() / 2] ^= 0x10; return d; }()},
      {"cut short", good.substr(0, good.size() - 9)},
      {"empty", ""},
      {"trailing byte", good + "x"},
      {"other version", [&] { std::string d = good; d[4] = 2; return d; }()},
  };
  for (const Damage& d : damages) {
    WriteFile(Main(), d.bytes);
    WriteFile(Mirror(), good);
    VSynchSet set;
    ASSERT_EQ(set.Open(dir_.path(), "JOB1", false), 1) << d.what;
    EXPECT_TRUE(set.LoadedFromMirror()) << d.what;
    EXPECT_EQ(Entries(set), saved) << d.what;

    // Both files now damaged: even create true returns -1 and leaves no entries.
    WriteFile(Mirror(), d.bytes);
    VSynchSet broken;
    EXPECT_EQ(broken.Open(dir_.path(), "JOB1", true), -1) << d.what;
    EXPECT_EQ(broken.NumEntries(), 0);
  }
  // Only the mirror left: it is read.
  std::remove(Main().c_str());
  WriteFile(Mirror(), good);
  VSynchSet set;
  EXPECT_EQ(set.Open(dir_.path(), "JOB1", false), 1);
  EXPECT_EQ(set.NumEntries(), 2);
}

TEST_F(SynchSetTest, FailedSaveAtAnyWriteLeavesBothFilesByteIdentical) {
  SaveJobSet({Entry(1, 0x10204)});
  const std::string mainBefore = ReadFile(Main());
  const std::string mirrorBefore = ReadFile(Mirror());
  for (csl::FileFaults::Kind kind :
       {csl::FileFaults::kDiskFull, csl::FileFaults::kIoError, csl::FileFaults::kOpenError,
        csl::FileFaults::kRenameError}) {
    // skip grows until the save gets through. Every failing attempt must leave both files byte for
    // byte as they were, and at most 10 attempts are allowed per kind.
    for (int skip = 0;; ++skip) {
      ASSERT_LT(skip, 10) << "the save never got through";
      VSynchSet set;
      ASSERT_EQ(set.Open(dir_.path(), "JOB1", true), 1);
      set.AddEntry(Entry(2, 0x10204));
      int result;
      {
        csl::ScopedFileFault fault(kind, "JOB1/SYNCH", skip);
        result = set.Close(true);
      }
      if (result == 1) {
        EXPECT_GT(skip, 0) << kind;  // the first write of each kind fails
        // Put the old files back for the next kind.
        WriteFile(Main(), mainBefore);
        WriteFile(Mirror(), mirrorBefore);
        break;
      }
      EXPECT_EQ(result, -1);
      EXPECT_EQ(ReadFile(Main()), mainBefore) << kind << " " << skip;
      EXPECT_EQ(ReadFile(Mirror()), mirrorBefore) << kind << " " << skip;
    }
  }
}

// Entry 9 counts only when activeOnly is 0. Flags 0x10004 match entries 3 and 5 but not 7 (0x80204
// & 0x10004 = 0x4), so 5 wins. Starting at index 3 leaves only entry 5.
TEST(SynchSet, FindLatestByFlagsAndStrictOrder) {
  VSynchSet set;
  set.AddEntry(Entry(3, 0x10204));
  set.AddEntry(Entry(9, 0x10204, false));  // inactive
  set.AddEntry(Entry(7, 0x80204));
  set.AddEntry(Entry(5, 0x10004));         // no 0x200
  struct Case {
    int activeOnly;
    uint32_t flags;
    uint32_t latest;  // 0: none
  } cases[] = {
      {1, 0x10204, 3}, {0, 0x10204, 9}, {1, 0x80204, 7}, {1, 0xFFFFFFFF, 7}, {1, 0x20000, 0}, {1, 0x10004, 5},
  };
  for (const Case& c : cases) {
    const VSynchEntry* e = set.FindLatest(0, c.activeOnly, c.flags);
    EXPECT_EQ(e ? e->m_synchnum : 0u, c.latest) << std::hex << c.flags;
  }
  EXPECT_EQ(set.FindLatest(3, 1, 0xFFFFFFFF)->m_synchnum, 5u);

  std::vector<VSynchEntry> list = {Entry(5, 4), Entry(2, 4), Entry(5, 2), Entry(5, 4, false)};
  // Entry(5, 2) sorts before Entry(5, 4) by peripheral, and the inactive Entry(5, 4, false) comes
  // before the active one.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list[0].m_synchnum, 2u);
  EXPECT_EQ(list[1].m_peripheral, 2u);
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    EXPECT_TRUE(list[i] < list[i + 1]);
    EXPECT_FALSE(list[i + 1] < list[i]);
  }
  EXPECT_FALSE(list[0] < list[0]);
  catgret_args batch;
  // A batch holds 16 entries.
  EXPECT_EQ(sizeof batch.ent / sizeof batch.ent[0], 16u);
}

// Stored location texts of every shape: kept where the parsed name gives
// them back, else rewritten as decoding and encoding the entry would.
std::vector<StoredSynchEntry> StoredShapes() {
  const uint32_t local = static_cast<uint32_t>(sidf_get_ns());
  struct Shape {
    const char* text;
    uint32_t nameSpace;
  } shapes[] = {
      {"//vault1/ACME/user/job1/00000007", kVaultListingNameSpace},
      {"\\\\vault1\\ACME\\user\\job1\\", kVaultListingNameSpace},  // backslashes
      {"//vault1/ACME//user/job1//", local},                         // doubled separators
      {"//vault1", local},
      {"///vault1/x", local},
      {"C:dir/x", local},
      {"//host/x", local},
      {"//host/x", kVsphereInventoryNameSpace},  // the same text: no server part there
      {"/a/b/", 0xFFFFFFFFu},                    // stored below 0: the local one
      {"", local},
      {"relative/name", local},
  };
  std::vector<StoredSynchEntry> out;
  // Numbers 1 to 11 follow the shapes in order; even numbers are inactive.
  for (const Shape& s : shapes) {
    const uint32_t number = static_cast<uint32_t>(out.size()) + 1;
    out.push_back({Entry(number, 0x10204, number % 2 == 0), s.text, s.nameSpace});
  }
  return out;
}

TEST(SynchRecords, IndexedEntriesWriteBackAsTheirDecodedEntries) {
  const std::string file = SynchFileStoring(StoredShapes());
  std::vector<VSynchEntry> decoded;
  ASSERT_TRUE(VSynchStream::Decode(file, decoded));
  // A default record already in the vector shows that Index appends after it instead of replacing
  // it.
  std::vector<VSynchRecord> records = {VSynchRecord{}};  // appended after what is there
  ASSERT_TRUE(VSynchStream::Index(file, records));
  ASSERT_EQ(records.size(), decoded.size() + 1);
  VSynchWriter writer(static_cast<uint32_t>(decoded.size()));
  for (size_t i = 0; i < decoded.size(); ++i) {
    const VSynchRecord& r = records[i + 1];
    EXPECT_EQ(r.synchnum, decoded[i].m_synchnum);
    EXPECT_EQ(r.flags, decoded[i].m_flags);
    EXPECT_EQ(r.peripheral, decoded[i].m_peripheral);
    EXPECT_EQ(r.active, decoded[i].m_bActive);
    // Each record written alone must match the encoding of its decoded entry. The first 12 bytes
    // are skipped, leaving the entry and the CRC.
    EXPECT_EQ(VSynchStream::Encode({decoded[i]}).substr(12), [&] {
      VSynchWriter one(1);
      one.Add(r);
      return one.Finish().substr(12);
    }()) << i;
    writer.Add(r);
  }
  const std::string written = writer.Finish();
  EXPECT_EQ(written, VSynchStream::Encode(decoded));
  EXPECT_NE(written, file);  // some texts were rewritten
  // A file in the parsed form is written back byte for byte, in pieces
  // taken at any point as well.
  records.clear();
  ASSERT_TRUE(VSynchStream::Index(written, records));
  // every 1 takes a piece after each entry; every 100 takes only after the first, leaving the rest
  // to Finish.
  for (size_t every : {1u, 3u, 100u}) {
    VSynchWriter pieces(static_cast<uint32_t>(records.size()));
    std::string whole, piece = "reused";
    for (size_t i = 0; i < records.size(); ++i) {
      pieces.Add(records[i]);
      if (i % every == 0) {
        pieces.Take(piece);
        EXPECT_EQ(pieces.Pending(), 0u);
        whole += piece;
      }
    }
    whole += pieces.Finish();
    EXPECT_EQ(whole, written) << every;
  }
  // A writer with no entries gives the 16-byte empty file.
  EXPECT_EQ(VSynchWriter(0).Finish(), VSynchStream::Encode({}));
  // A count that the entries do not make is refused, not written.
  VSynchWriter shortOne(2);
  shortOne.Add(records[0]);
  EXPECT_THROW(shortOne.Finish(), std::logic_error);
}

TEST(SynchRecords, DamagedFilesIndexNothing) {
  const std::vector<StoredSynchEntry> shapes = StoredShapes();
  const std::string good = SynchFileStoring(shapes);
  const std::string body = good.substr(0, good.size() - 4);
  auto patched = [&body](size_t at, const std::string& bytes) {
    std::string d = body;
    d.replace(at, bytes.size(), bytes);
    return clienttest::WithSynchCrc(d);
  };
  // The offset of the first entry's location length field.
  const size_t firstText = 12 + clienttest::kSynchLocationAt;
  const struct {
    const char* what;
    std::string bytes;
  } damages[] = {
      {"flipped byte", [&] { std::string d = good; d[d.size() / 2] ^= 0x10; return d; }()},
      {"cut short", good.substr(0, good.size() - 9)},
      {"trailing byte under its CRC", clienttest::WithSynchCrc(body + "x")},
      {"other version", patched(4, std::string("\2", 1))},
      {"count past the end", patched(8, std::string("\xff\xff\0\0", 4))},
      {"one entry more than stored", patched(8, std::string(1, static_cast<char>(shapes.size() + 1)))},
      {"active neither 0 nor 1", patched(12 + 12, std::string("\2", 1))},
      {"text longer than the limit", patched(firstText, std::string("\x01\x00\x01\x00", 4))},
      {"text past the end", patched(firstText, std::string("\xff\xff\x00\x00", 4))},
  };
  for (const auto& d : damages) {
    std::vector<VSynchEntry> entries;
    EXPECT_FALSE(VSynchStream::Decode(d.bytes, entries)) << d.what;
    std::vector<VSynchRecord> records(2);
    EXPECT_FALSE(VSynchStream::Index(d.bytes, records)) << d.what;
    // Index leaves the two records that were already there.
    EXPECT_EQ(records.size(), 2u) << d.what;
  }
}

TEST(SynchRecords, OrderIsTheDecodedEntriesOrder) {
  const uint32_t local = static_cast<uint32_t>(sidf_get_ns());
  // Copies an entry and sets the fields the order compares: second of backup time, activity,
  // peripheral and flags.
  auto at = [](VSynchEntry e, int second, bool active, uint32_t peripheral, uint32_t flags) {
    e.m_backupTime.second = static_cast<uint8_t>(second);
    e.m_bActive = active;
    e.m_peripheral = peripheral;
    e.m_flags = flags;
    return e;
  };
  const VSynchEntry base = Entry(5, 0x10000);
  // Stored texts whose bytes order otherwise than their parsed names do.
  const std::vector<StoredSynchEntry> stored = {
      {at(base, 1, true, 0x10000, 1), "\\\\a\\x", local},
      {at(base, 1, true, 0x10000, 1), "//b/x", local},
      {at(base, 1, true, 0x10000, 1), "//a//x", local},
      {at(base, 1, true, 0x10000, 1), "//a/x", local},
      {at(base, 0, true, 0x10000, 1), "//a/x", local},
      {at(base, 1, false, 0x10000, 1), "//a/x", local},
      {at(base, 1, true, 0x10000, 0), "//z/x", local},
      {at(base, 1, true, 0x0FFFF, 9), "//z/x", local},
      {at(Entry(4, 0x10000), 9, true, 0x90000, 9), "//z/x", local},
  };
  const std::string file = SynchFileStoring(stored);
  std::vector<VSynchEntry> decoded;
  std::vector<VSynchRecord> records;
  ASSERT_TRUE(VSynchStream::Decode(file, decoded));
  ASSERT_TRUE(VSynchStream::Index(file, records));
  for (size_t i = 0; i < records.size(); ++i) {
    for (size_t j = 0; j < records.size(); ++j) {
      // For every pair, the record order must agree with the order of the decoded entries, even
      // though the records compare their stored texts only on ties.
      EXPECT_EQ(records[i] < records[j], decoded[i] < decoded[j]) << i << " " << j;
    }
  }
  EXPECT_TRUE(records[0] < records[1]);  // "//a/x" before "//b/x"
  // Records 2 and 3 are expected to be equivalent: neither comes before the other.
  EXPECT_FALSE(records[2] < records[3]);
  EXPECT_FALSE(records[3] < records[2]);
}

}  // namespace
