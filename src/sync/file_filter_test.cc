/*
 * Checks the file filter from the digest through to the file. An entry's 16-byte digest is MD5
 * over its option word, low byte first, followed by the path. Option words have fixed texts. The
 * manager holds inserts until a lookup sorts them and drops duplicates. A saved file is a 20-byte
 * header, then three length-prefixed texts, then the sorted digests. Failed reads and saves must
 * throw a VError* with a known number and leave the manager's information or the old file
 * unchanged.
 */
#include "sync/file_filter.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "messages/vi18n_error.h"
#include "platform/client/filefaults.h"
#include "platform/client/testutil_test.h"

namespace {

using cff::FileFilterEntry;
using cff::FileFilterManager;
using cff::FilterSourceInfo;
using clienttest::ReadFile;
using clienttest::WriteFile;

// The message number of a thrown VError* (0 for another kind of error).
template <class F>
int ThrownNumber(F&& f) {
  // Nothing thrown gives 0. A VError* that is not a VI18NError, or one whose module is not 96,
  // gives -1. An exception of any other type passes through to the test.
  try {
    f();
  } catch (VError* e) {
    auto* i18n = dynamic_cast<VI18NError*>(e);
    int number = i18n != nullptr && i18n->GetModule() == 96 ? i18n->GetNumber() : -1;
    // The catcher deletes the caught error once its number is read; every catch of a VError* in
    // these tests does the same.
    delete e;
    return number;
  }
  return 0;
}

// Writes the lowest byte first, so 0x01020304 becomes "\x04\x03\x02\x01", as the digest test
// spells out by hand.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

TEST(FileFilterDigest, IsMd5OfOptionsLittleEndianThenPath) {
  FileFilterEntry entry{"/home/a/report.txt", 0x01020304};
  std::string bytes = std::string("\x04\x03\x02\x01", 4) + entry.path;
  unsigned char expected[16];
  unsigned int length = 0;
  // EVP_Digest computes the MD5 in one call and sets length to 16, the size the converter's Hash
  // is compared at.
  ASSERT_EQ(EVP_Digest(bytes.data(), bytes.size(), expected, &length, EVP_md5(), nullptr), 1);
  cff::Hash got = cff::FilterEntryToHashConverter::convert(entry);
  EXPECT_EQ(std::string(got.begin(), got.end()), std::string(expected, expected + 16));
  // The option word is part of the identity.
  EXPECT_NE(cff::FilterEntryToHashConverter::convert({"/a", 4}), cff::FilterEntryToHashConverter::convert({"/a", 8}));
}

// In this table 0xC reads as "Directory" even though it includes 0x8, and 0x1C reads the same as
// 0x10 alone.
TEST(FileFilterOptions, TextForms) {
  const std::pair<unsigned, const char*> cases[] = {
      {0, "Filename only"},
      {3, "Modify Date, Attributes, Filename only"},
      {8, "Device and Filename"},
      {0xC, "Directory and Filename"},
      {0x10, "Device, Directory, and Filename"},
      {0x1C, "Device, Directory, and Filename"},
      {0x5, "Modify Date, Directory and Filename"},
  };
  for (const auto& [options, text] : cases) EXPECT_EQ(cff::optionsToString(options), text) << options;
}

TEST(FileFilterManager, InsertFindAndMerge) {
  FileFilterManager m;
  m.insert({"/x", 1});
  // This is a duplicate of the previous insert; the hash count checked below shows it is kept only
  // once.
  m.insert({"/x", 1});
  m.insert({"/a", 1});
  EXPECT_TRUE(m.needsRebuild());
  EXPECT_TRUE(m.find({"/x", 1}));  // sorts the pending inserts first
  EXPECT_FALSE(m.needsRebuild());
  EXPECT_EQ(m.hashes().size(), 2u);
  // The same path with another option word hashes differently, so this lookup misses.
  EXPECT_FALSE(m.find({"/x", 2}));
  EXPECT_TRUE(std::is_sorted(m.hashes().begin(), m.hashes().end()));

  FileFilterManager other;
  other.insert({"/a", 1});
  other.insert({"/b", 1});
  // The union of {/x, /a} and {/a, /b} has three digests; the shared /a appears once.
  m.merge(other);
  EXPECT_EQ(m.hashes().size(), 3u);
  EXPECT_EQ(other.hashes().size(), 2u);  // the source keeps its list
  EXPECT_TRUE(m.find({"/b", 1}));
  m.merge(m);  // merging with itself changes nothing
  EXPECT_EQ(m.hashes().size(), 3u);
}

// Each test gets a fresh temporary directory and a file path inside it, so no file outlives its
// test.
class FileFilterFile : public ::testing::Test {
 protected:
  clienttest::TempDir dir;
  std::string path = dir / "f.flt";
};

TEST_F(FileFilterFile, EmptySaveIsExactlyTheHeader) {
  FileFilterManager m;
  FilterSourceInfo info;
  info.version = 77;  // ignored on save
  // The crc and hash count set here are not written; the header below holds 0 and 0 for the empty
  // list.
  info.crc = 5;
  info.hashCount = 9;
  info.sourceValue = 0xA1B2C3D4;
  info.sourceText1 = "one";
  info.sourceText3 = "three";
  m.setFilterInformation(info);
  m.saveToFile(path.c_str());
  // Fixed part: the leading word, version 1, count 0, crc 0 and the source value. Each text
  // follows as a 32-bit length and its bytes, so the empty second text is just Le32(0).
  std::string expected = Le32(0xCFFCCFFC) + Le32(1) + Le32(0) + Le32(0) + Le32(0xA1B2C3D4) + Le32(3) + "one" +
                         Le32(0) + Le32(5) + "three";
  EXPECT_EQ(ReadFile(path), expected);

  FileFilterManager back;
  // The read replaces this pending entry instead of adding to it.
  back.insert({"/stale", 0});
  back.readFromFile(path.c_str(), false);
  EXPECT_TRUE(back.hashes().empty());
  // A list read from a file arrives sorted, so no rebuild is pending.
  EXPECT_FALSE(back.needsRebuild());
  FilterSourceInfo got = back.getFilterInformation();
  EXPECT_EQ(got.version, 1u);
  EXPECT_EQ(got.hashCount, 0u);
  EXPECT_EQ(got.sourceValue, 0xA1B2C3D4u);
  EXPECT_EQ(got.sourceText1, "one");
  EXPECT_EQ(got.sourceText2, "");
  EXPECT_EQ(got.sourceText3, "three");
}

TEST_F(FileFilterFile, RoundTripSortsAndDropsDuplicates) {
  FileFilterManager m;
  // 50 inserts over i % 40 give 40 distinct paths, so 40 digests.
  for (int i = 0; i < 50; ++i) m.insert({"/data/file" + std::to_string(i % 40), 4});
  FilterSourceInfo info;
  info.sourceText2 = std::string("before\0after", 12);  // read back up to the NUL
  m.setFilterInformation(info);
  m.saveToFile(path.c_str());
  // 20 header bytes, plus 4 for the empty first text, 4 + 12 for the second, 4 for the empty
  // third, and 40 × 16 = 640 digest bytes: 684 in all.
  EXPECT_EQ(ReadFile(path).size(), 20 + 4 + 4 + 12 + 4 + 40 * 16u);

  FileFilterManager back;
  back.readFromFile(path.c_str(), false);
  EXPECT_EQ(back.hashes(), m.hashes());
  EXPECT_EQ(back.getFilterInformation().hashCount, 40u);
  // The crc saved in the header is CrcCalculator::of applied to the sorted digest list.
  EXPECT_EQ(back.getFilterInformation().crc, cff::CrcCalculator::of(m.hashes()));
  EXPECT_EQ(back.getFilterInformation().sourceText2, "before");
  EXPECT_TRUE(back.find({"/data/file39", 4}));
}

TEST_F(FileFilterFile, DamagedFilesFailWithTheirMessages) {
  FileFilterManager m;
  m.insert({"/a", 0});
  m.insert({"/b", 0});
  m.saveToFile(path.c_str());
  const std::string good = ReadFile(path);
  // Two 16-byte digests end the file, so they start 32 bytes before its end.
  const size_t digests = good.size() - 32;

  // One digest byte flipped: a full read fails, a header-only read passes.
  std::string flipped = good;
  flipped[digests + 5] ^= 0x40;
  WriteFile(path, flipped);
  FileFilterManager r;
  r.setFilterInformation(FilterSourceInfo{0, 0, 0, 42, "keep", "", ""});
  // A full read of the damaged file throws 5733 and leaves the earlier information, including
  // source value 42, in place.
  EXPECT_EQ(ThrownNumber([&] { r.readFromFile(path.c_str(), false); }), 5733);
  EXPECT_EQ(r.getFilterInformation().sourceValue, 42u);  // info untouched on failure
  // A header-only read (true) of the same file passes and takes the header's count of 2.
  EXPECT_EQ(ThrownNumber([&] { r.readFromFile(path.c_str(), true); }), 0);
  EXPECT_EQ(r.getFilterInformation().hashCount, 2u);

  std::string magic = good;
  magic[0] = 0;
  WriteFile(path, magic);
  EXPECT_EQ(ThrownNumber([&] { r.readFromFile(path.c_str(), false); }), 5730);

  std::string version = good;
  // Byte 4 is the low byte of the version word.
  version[4] = 2;
  WriteFile(path, version);
  FileFilterManager v;
  EXPECT_EQ(ThrownNumber([&] { v.readFromFile(path.c_str(), true); }), 5731);
  EXPECT_EQ(v.getFilterInformation().version, 2u);  // header-only writes as it reads

  // A count far beyond the file fails before the list is sized.
  std::string huge = good;
  // The count word sits at offset 8; the maximum value must be refused before any list is sized.
  huge.replace(8, 4, Le32(0xFFFFFFFF));
  WriteFile(path, huge);
  FileFilterManager h;
  EXPECT_EQ(ThrownNumber([&] { h.readFromFile(path.c_str(), false); }), 5733);
  EXPECT_TRUE(h.hashes().empty());
  std::string one_more = good;
  // A count of 3 against 2 stored digests is refused the same way.
  one_more.replace(8, 4, Le32(3));
  WriteFile(path, one_more);
  EXPECT_EQ(ThrownNumber([&] { h.readFromFile(path.c_str(), false); }), 5733);

  // A file cut inside its header is the stream's error, thrown by value.
  WriteFile(path, good.substr(0, 10));
  // Ten bytes stop inside the 20-byte header; this error is thrown by value, not as a pointer, so
  // ThrownNumber cannot catch it.
  EXPECT_THROW(h.readFromFile(path.c_str(), true), VError);
}

TEST_F(FileFilterFile, FailedSaveKeepsTheOldFile) {
  FileFilterManager m;
  m.insert({"/a", 0});
  m.saveToFile(path.c_str());
  const std::string before = ReadFile(path);
  m.insert({"/b", 0});
  // Each injected failure applies to files named f.flt for as long as its guard object lives.
  for (auto kind : {csl::FileFaults::kDiskFull, csl::FileFaults::kOpenError, csl::FileFaults::kRenameError}) {
    csl::ScopedFileFault fault(kind, "f.flt");
    try {
      m.saveToFile(path.c_str());
      ADD_FAILURE() << "save must fail";
    } catch (VError* e) {
      auto* i18n = dynamic_cast<VI18NError*>(e);
      ASSERT_NE(i18n, nullptr);
      EXPECT_EQ(i18n->GetNumber(), 5734);
      // The message's first parameter names the file that could not be saved.
      EXPECT_NE(i18n->GetMessage()->GetParameters().at(0).GetValue().find("f.flt"), std::string::npos);
      delete e;
    }
    EXPECT_EQ(ReadFile(path), before);
  }
  // A target whose directories do not exist fails with the same number.
  EXPECT_EQ(ThrownNumber([&] { m.saveToFile((dir.path() + "/missing/dir/f.flt").c_str()); }), 5734);
}

TEST_F(FileFilterFile, SourceTextOverTheReadLimitIsRefusedAndTheOldFileStays) {
  using Text = std::string FilterSourceInfo::*;
  for (Text field : {&FilterSourceInfo::sourceText1, &FilterSourceInfo::sourceText2, &FilterSourceInfo::sourceText3}) {
    FileFilterManager m;
    m.insert({"/a", 0});
    FilterSourceInfo info;
    // 4095 bytes is the longest text that saves and reads back.
    info.*field = std::string(4095, 'x');
    m.setFilterInformation(info);
    ASSERT_EQ(ThrownNumber([&] { m.saveToFile(path.c_str()); }), 0);
    FileFilterManager back;
    ASSERT_EQ(ThrownNumber([&] { back.readFromFile(path.c_str(), false); }), 0);
    EXPECT_EQ(back.getFilterInformation().*field, info.*field);
    EXPECT_EQ(back.hashes(), m.hashes());

    const std::string before = ReadFile(path);
    // At 4096 bytes the save must throw 5734. The extra /b means a completed write would have
    // changed the file, so an unchanged file proves the old one was kept.
    info.*field += 'x';
    m.setFilterInformation(info);
    m.insert({"/b", 0});
    EXPECT_EQ(ThrownNumber([&] { m.saveToFile(path.c_str()); }), 5734);
    EXPECT_EQ(ReadFile(path), before);
  }
}

}  // namespace
