/*
 * Tests VTaskData's text format, password protection and file saving against real temporary
 * directories. The fixture points the key file into each test's own directory, then resets it and
 * clears injected file faults afterwards, so no test sees another's key. Cases cover byte-exact
 * round trips of hostile values, defaults for missing keys, binding of passwords to key number and
 * key file, saves that fail under injected or real disk-full faults without harm, rejection of
 * truncated, garbled or non-regular inputs, section ranges, read and write hooks, text parsing and
 * signature stability.
 */
#include "platform/client/taskdata.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "gtest/gtest.h"
#include "platform/client/filefaults.h"
#include "platform/client/testutil_test.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;
using clienttest::WriteFile;

// Used as the file comment; the saved file records its length, and the garbled "comment 152" case
// edits that count.
const std::string kHeader =
    "// Automatically Generated File\r\n// *** Do NOT manually edit this file ***\r\n//\r\n"
    "// Global Configuration File\r\n// -----------------------------------\r\n\r\n";

class TaskDataTest : public ::testing::Test {
 protected:
  // The key file is created here on the first Protect, so each test starts without a key.
  void SetUp() override { TaskDataKeyFile::SetPath(dir_ / "keys/taskdata.key"); }
  void TearDown() override {
    TaskDataKeyFile::SetPath("");
    csl::FileFaults::Clear();
  }
  TempDir dir_;
};

TEST_F(TaskDataTest, HostileValuesRoundTripByteForByte) {
  ASSERT_EQ(kHeader.size(), 152u);
  // Each value is saved both as a string and as raw data: quotes and separators, line endings, an
  // embedded NUL, backslashes, invalid UTF-8, text that looks like the format's own header and end
  // lines, and a long value.
  const std::string values[] = {
      "",
      "plain text",
      "\"quoted\", with, commas",
      "caret^separated^items",
      "cr\rlf\ncrlf\r\n",
      std::string("nul\0inside", 10),
      "\\ backslash \\x41 not an escape",
      "\xff\xfe non-UTF-8 \x80\xc3",
      "end 0\nVTASKDATA 1\n",
      std::string(5000, 'x'),
  };
  VTaskData out(dir_ / "Global.tqc", true);
  out.SetComment(kHeader);
  out.SetVersion(920);
  out.SetVersionText("9.41.1020");
  int key = 100;
  for (const std::string& v : values) {
    out.SetString(key, v, true);
    out.SetRaw(key + 1000, v, true);
    ++key;
  }
  // The smallest int32 is written as -2147483647 - 1 because 2147483648 does not fit an int before
  // negation.
  out.SetNumeric(-5, -2147483647 - 1, true);
  out.SetBool(7, true, true);
  ASSERT_GT(out.SaveToFile(""), 0);
  std::string first = ReadFile(dir_ / "Global.tqc");

  VTaskData in(dir_ / "Global.tqc", true);
  ASSERT_EQ(in.LoadFromFile("", false, "", true), 1);
  EXPECT_EQ(in.GetComment(), kHeader);
  EXPECT_EQ(in.GetVersion(), 920);
  EXPECT_EQ(in.GetVersionText(), "9.41.1020");
  key = 100;
  for (const std::string& v : values) {
    std::string s, r;
    EXPECT_EQ(in.GetString(key, &s), 1);
    EXPECT_EQ(s, v) << "key " << key;
    EXPECT_EQ(in.GetRaw(key + 1000, &r), 1);
    EXPECT_EQ(r, v);
    ++key;
  }
  int32_t n = 0;
  bool b = false;
  EXPECT_EQ(in.GetNumeric(-5, &n), 1);
  EXPECT_EQ(n, -2147483647 - 1);
  EXPECT_EQ(in.GetBool(7, &b, false), 1);
  EXPECT_TRUE(b);
  // Saving what was loaded gives the same bytes.
  ASSERT_GT(in.SaveToFile(dir_ / "again.tqc"), 0);
  EXPECT_EQ(ReadFile(dir_ / "again.tqc"), first);
}

TEST_F(TaskDataTest, MissingKeysReadAsEmptyZeroOrDefault) {
  VTaskData t("", true);
  std::string s = "left over";
  int32_t n = 9;
  bool b = false;
  // Getters on missing keys return zero or less and still reset their outputs: empty string,
  // number 0, and the bool set to the given default true.
  EXPECT_LE(t.GetString(1, &s), 0);
  EXPECT_EQ(s, "");
  EXPECT_LE(t.GetNumeric(1, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_LE(t.GetBool(1, &b, true), 0);
  EXPECT_TRUE(b);
  EXPECT_LE(t.GetPassword(1, &s), 0);
  EXPECT_EQ(t.DeleteKey(1), 1);  // a missing key is no error
}

TEST_F(TaskDataTest, PasswordNeverStoredInClearAndReadsBack) {
  const std::string secret = "S3cret\"pass^word";
  VTaskData out(dir_ / "job.tqc", false);
  ASSERT_EQ(out.SetPassword(202000, secret, true, 9), 1);
  ASSERT_GT(out.SaveToFile(""), 0);
  std::string bytes = ReadFile(dir_ / "job.tqc");
  // The clear text never reaches the file; the item is stored with type P and the gcm1 prefix.
  EXPECT_EQ(bytes.find("S3cret"), std::string::npos);
  EXPECT_NE(bytes.find("202000 P \"gcm1:"), std::string::npos);

  struct stat st;
  ASSERT_EQ(stat((dir_ / "keys/taskdata.key").c_str(), &st), 0);
  // The key file is created owner-only, which ReadKey requires.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  VTaskData in(dir_ / "job.tqc", true);
  ASSERT_EQ(in.LoadFromFile(), 1);
  EXPECT_TRUE(in.IsSecure());
  std::string clear;
  EXPECT_EQ(in.GetPassword(202000, &clear), 1);
  EXPECT_EQ(clear, secret);

  // The value is bound to its key number: moved to another key it fails.
  VTaskData moved("", true);
  moved.SetString(1, "x");
  std::string buffer;
  in.SaveToBuffer(buffer);
  // Only the key number changes and the ciphertext stays intact, so the failure comes from the
  // authenticated key number.
  buffer.replace(buffer.find("202000 P"), 8, "202001 P");
  ASSERT_EQ(moved.LoadFromBuffer(buffer), 1);
  EXPECT_LE(moved.GetPassword(202001, &clear), 0);
  EXPECT_EQ(clear, "");

  // Another installation's key cannot read it.
  TaskDataKeyFile::SetPath(dir_ / "other.key");
  VTaskData other(dir_ / "job.tqc", true);
  ASSERT_EQ(other.LoadFromFile(), 1);
  EXPECT_LE(other.GetPassword(202000, &clear), 0);
}

TEST_F(TaskDataTest, KeyFileThatOthersCanReadIsRefused) {
  VTaskData t("", true);
  ASSERT_EQ(t.SetPassword(1, "pw", true, 9), 1);
  // Group and others gain read access, so ReadKey refuses the file. Because it exists, no new key
  // is made either, and SetPassword fails without adding key 2.
  ASSERT_EQ(chmod((dir_ / "keys/taskdata.key").c_str(), 0644), 0);
  TaskDataKeyFile::SetPath(dir_ / "keys/taskdata.key");  // drops the cached key
  std::string clear;
  EXPECT_LE(t.GetPassword(1, &clear), 0);
  EXPECT_LE(t.SetPassword(2, "pw", true, 9), 0);
  EXPECT_FALSE(t.HasKey(2));
}

// In each case the injected fault hits the save of Global.tqc. The old file must stay
// byte-identical and no temporary file may remain. Disk full reports -3; the other faults report
// some other negative value.
TEST_F(TaskDataTest, FailedSaveLeavesOldFileByteIdentical) {
  struct Case {
    csl::FileFaults::Kind kind;
    int skip;
    bool diskFull;
  };
  const Case cases[] = {
      {csl::FileFaults::kDiskFull, 0, true},
      {csl::FileFaults::kIoError, 0, false},
      {csl::FileFaults::kOpenError, 0, false},
      {csl::FileFaults::kRenameError, 0, false},
  };
  for (const Case& c : cases) {
    VTaskData t(dir_ / "Global.tqc", true);
    t.SetString(1, "old");
    ASSERT_GT(t.SaveToFile(), 0);
    std::string before = ReadFile(dir_ / "Global.tqc");
    t.SetString(1, std::string(100000, 'n'));
    int r;
    {
      // The fault lasts only for this scope, so the setup save above succeeded.
      csl::ScopedFileFault fault(c.kind, "Global.tqc", c.skip);
      r = t.SaveToFile();
    }
    if (c.diskFull) {
      EXPECT_EQ(r, -3);
    } else {
      EXPECT_LT(r, 0);
      EXPECT_NE(r, -3);
    }
    EXPECT_EQ(ReadFile(dir_ / "Global.tqc"), before) << "kind " << c.kind;
    int entries = 0;
    // Only regular files are counted, so subdirectories do not affect the check.
    for (auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
  }
}

TEST_F(TaskDataTest, SaveOntoRealFullFileSystem) {
  std::string mnt = dir_ / "small";
  std::filesystem::create_directory(mnt);
  // Mounting needs privileges; without them the test is skipped, not failed.
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  VTaskData t(mnt + "/Global.tqc", true);
  t.SetString(1, "old");
  ASSERT_GT(t.SaveToFile(), 0);
  std::string before = ReadFile(mnt + "/Global.tqc");
  // 200000 bytes do not fit the 64 KiB tmpfs, so this save meets a real full file system and must
  // report -3 while keeping the old file.
  t.SetString(1, std::string(200000, 'n'));
  EXPECT_EQ(t.SaveToFile(), -3);
  EXPECT_EQ(ReadFile(mnt + "/Global.tqc"), before);
  umount(mnt.c_str());
}

TEST_F(TaskDataTest, TruncatedOrGarbledFilesDoNotLoad) {
  VTaskData t(dir_ / "x.tqc", true);
  t.SetComment(kHeader);
  t.SetVersion(920);
  t.SetString(10, "a \"b\"\n");
  t.SetNumeric(11, 5);
  std::string good;
  t.SaveToBuffer(good);
  // Every proper prefix fails (the end line carries the count).
  for (size_t n = 0; n < good.size(); ++n) {
    VTaskData in("", true);
    EXPECT_LE(in.LoadFromBuffer(good.substr(0, n)), 0) << "prefix " << n;
  }
  // Each case breaks one rule: unknown format number, trailing bytes, unknown type letter, wrong
  // item count, wrong comment length, unknown escape, a duplicate key, and a version number beyond
  // the int32 range.
  const std::string garbled[] = {
      "VTASKDATA 2\n",
      good + "junk",
      std::string(good).replace(good.find("10 S"), 4, "10 Q"),
      std::string(good).replace(good.find("end 2"), 5, "end 3"),
      std::string(good).replace(good.find("comment 152"), 11, "comment 999"),
      std::string(good).replace(good.find("\\\""), 2, "\\q"),
      std::string(good).replace(good.find("11 N"), 4, "10 N"),  // duplicate key
      "VTASKDATA 1\nversion 99999999999\nversiontext \"\"\ncomment 0\n\nend 0\n",
  };
  for (const std::string& g : garbled) {
    VTaskData in("", true);
    // The preloaded key shows that a failed load leaves the object unchanged.
    in.SetString(1, "kept");
    EXPECT_LE(in.LoadFromBuffer(g), 0);
    EXPECT_TRUE(in.HasKey(1)) << "a failed load must not change the object";
  }
  EXPECT_LE(VTaskData(dir_ / "missing.tqc").LoadFromFile(), 0);

  // Anything but a regular file (a FIFO without a writer, a link to an
  // endless device, a directory) is refused on the opened file, before
  // anything is read.
  ASSERT_EQ(mkfifo((dir_ / "fifo.tqc").c_str(), 0600), 0);
  // Reading /dev/zero would never end; the empty name opens the directory itself.
  std::filesystem::create_symlink("/dev/zero", dir_ / "zero.tqc");
  for (const char* name : {"fifo.tqc", "zero.tqc", ""}) {
    VTaskData in(dir_ / name, true);
    in.SetString(1, "kept");
    EXPECT_LE(in.LoadFromFile(), 0) << name;
    EXPECT_TRUE(in.HasKey(1)) << name;
  }
}

// Whatever was saved loads back: a file read in many pieces (items larger
// than a read), here through a link to it, which loads as the file.
TEST_F(TaskDataTest, LargeFilesLoadBack) {
  VTaskData out(dir_ / "big.tqc", true);
  const std::string values[] = {std::string(100 * 1024, 'a'), std::string(300 * 1024, '\x01'), "last"};
  int key = 1;
  for (const std::string& v : values) out.SetRaw(key++, v);
  ASSERT_GT(out.SaveToFile(), 0);
  ASSERT_GT(std::filesystem::file_size(dir_ / "big.tqc"), 1024u * 1024u);
  std::filesystem::create_symlink(dir_ / "big.tqc", dir_ / "link.tqc");
  VTaskData in(dir_ / "link.tqc", true);
  ASSERT_EQ(in.LoadFromFile(), 1);
  key = 1;
  for (const std::string& v : values) {
    std::string got;
    EXPECT_EQ(in.GetRaw(key, &got), 1);
    EXPECT_TRUE(got == v) << "key " << key << ": " << got.size() << " bytes";
    ++key;
  }
}

TEST_F(TaskDataTest, SectionsAreBaseKeysWithTenSlots) {
  // DeleteSection(10000, 10350) is the vault block 10000..10359; a single
  // section (k, k) covers k..k+9.
  struct Case {
    int first, last;
    std::vector<int> gone, kept;
  };
  // The range ends at the ten-key block that holds last: 214999 lies in 214990..214999, so 215000
  // is kept.
  const Case cases[] = {
      {10000, 10350, {10000, 10009, 10355, 10359}, {9999, 10360}},
      {201000, 201000, {201000, 201009}, {201010, 200999}},
      {210000, 214999, {210000, 213999, 214999}, {215000}},
  };
  for (const Case& c : cases) {
    VTaskData t("", true);
    for (int k : c.gone) t.SetString(k, "v");
    for (int k : c.kept) t.SetString(k, "v");
    t.DeleteSection(c.first, c.last);
    for (int k : c.gone) EXPECT_FALSE(t.HasKey(k)) << k;
    for (int k : c.kept) EXPECT_TRUE(t.HasKey(k)) << k;
  }
  VTaskData a("", true), b("", true);
  for (int k : {13100, 13103, 13110, 13113, 13200, 13203}) a.SetString(k, std::to_string(k));
  // Copies slot 3 of each section based from 13100 to 13200 in steps of ten, which is 13103, 13113
  // and 13203, so 3; slot 0 keys are not copied.
  EXPECT_EQ(a.CopySectionSlot(b, 13100, 13200, 3), 3);
  EXPECT_TRUE(b.HasKey(13113) && b.HasKey(13203) && !b.HasKey(13110));
  // Deletes the same three keys from a and keeps slot 0 keys such as 13110.
  EXPECT_EQ(a.DeleteSectionSlot(13100, 13200, 3), 3);
  EXPECT_TRUE(a.HasKey(13110) && !a.HasKey(13103));
}

// The test seams: chosen keys fail to be written or read; the others pass.
TEST_F(TaskDataTest, HooksFailChosenKeysOnly) {
  VTaskData file;
  ASSERT_EQ(file.SetString(1, "one"), 1);
  ASSERT_EQ(file.SetPassword(2, "secret"), 1);
  ASSERT_EQ(file.SetNumeric(3, 7), 1);
  ASSERT_EQ(file.SetBool(4, true), 1);
  ASSERT_EQ(file.SetString(5, "five"), 1);
  // The write hook returns 0 for key 5, so setters of key 5 report 0 and keep its old value. The
  // read hook returns -1 for every other key, so their getters return -1 and reset outputs as for
  // missing keys.
  taskdata_testing::SetWriteHook([](int key) { return key == 5 ? 0 : 1; });
  taskdata_testing::SetReadHook([](int key) { return key == 5 ? 1 : -1; });
  EXPECT_EQ(file.SetString(6, "six"), 1);
  EXPECT_EQ(file.SetString(5, "changed"), 0);
  EXPECT_EQ(file.SetPassword(5, "changed"), 0);

  std::string text = "left";
  int32_t number = 9;
  bool flag = false;
  EXPECT_EQ(file.GetString(1, &text), -1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(file.GetRaw(1, &text), -1);
  EXPECT_EQ(file.GetPassword(2, &text), -1);
  EXPECT_EQ(file.GetNumeric(3, &number), -1);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(file.GetBool(4, &flag, true), -1);
  EXPECT_TRUE(flag);
  EXPECT_EQ(file.GetString(5, &text), 1);
  EXPECT_EQ(text, "five");

  // With both hooks cleared, reads and writes work again, including decryption of the password.
  taskdata_testing::SetReadHook(nullptr);
  taskdata_testing::SetWriteHook(nullptr);
  EXPECT_EQ(file.GetPassword(2, &text), 1);
  EXPECT_EQ(text, "secret");
  EXPECT_EQ(file.SetString(5, "changed"), 1);
}

TEST_F(TaskDataTest, BooleansAndNumbersFromText) {
  VTaskData t("", true);
  t.SetString(1, "TRUE");
  t.SetString(2, "0");
  t.SetString(3, "maybe");
  t.SetString(4, "42");
  bool b = false, error = false;
  // Text values are parsed: "TRUE" reads as true and "0" as false, while "maybe" cannot be parsed
  // and sets the error flag.
  t.GetBool(1, &b, false, &error);
  EXPECT_TRUE(b);
  t.GetBool(2, &b, true, &error);
  EXPECT_FALSE(b);
  t.GetBool(3, &b, true, &error);
  EXPECT_TRUE(error);
  int32_t n = 0;
  EXPECT_EQ(t.GetNumeric(4, &n), 1);
  EXPECT_EQ(n, 42);
  _TOInfo info;
  // GetKeyInfo needs no object: key 607 is described as raw data and 1001 is not.
  EXPECT_GT(VTaskData::GetKeyInfo(607, info), 0);
  EXPECT_TRUE(info.IsRawData());
  VTaskData::GetKeyInfo(1001, info);
  EXPECT_FALSE(info.IsRawData());
}

TEST_F(TaskDataTest, CopyItemsOfTypeCopiesProtectedItems) {
  VTaskData old("", true), fresh("", true);
  old.SetPassword(10080, "vault pw");
  old.SetString(10060, "guid");
  // Copying by type kPassword carries the protected value over and it stays readable, while the
  // string item is not copied.
  EXPECT_EQ(fresh.CopyItemsOfTypeFrom(old, VTaskData::kPassword), 1);
  std::string pw;
  EXPECT_EQ(fresh.GetPassword(10080, &pw), 1);
  EXPECT_EQ(pw, "vault pw");
  EXPECT_FALSE(fresh.HasKey(10060));
}

}  // namespace

#include "platform/ccl/signature.h"

namespace {

TEST_F(TaskDataTest, SignatureFollowsKeysAndValuesOnly) {
  VTaskData a("", true), b("", true);
  a.SetString(13110, "oracle");
  b.SetString(13110, "oracle");
  b.SetComment(kHeader);
  b.SetVersion(920);
  // Comment and version differ without changing the signature, but one trailing blank in a value
  // does change it.
  EXPECT_EQ(qvccl::Signature::of(a), qvccl::Signature::of(b));
  b.SetString(13110, "oracle ");
  EXPECT_NE(qvccl::Signature::of(a), qvccl::Signature::of(b));
}

}  // namespace

namespace {

TEST_F(TaskDataTest, FaultFromEnvironment) {
  VTaskData t(dir_ / "Global.tqc", true);
  ASSERT_GT(t.SaveToFile(), 0);
  // This fault applies only to saves to that file name, and they report -3.
  setenv("AGENT_FILE_FAULT", "diskfull:Global.tqc", 1);
  csl::FileFaults::ConfigureFromEnvironment();
  EXPECT_EQ(t.SaveToFile(), -3);
  EXPECT_GT(t.SaveToFile(dir_ / "Other.tqc"), 0);  // another path is not touched
  setenv("AGENT_FILE_FAULT", "renameerror::1", 1);   // every path; the first rename still succeeds
  csl::FileFaults::ConfigureFromEnvironment();
  EXPECT_GT(t.SaveToFile(), 0);
  // A rename error makes the save report -4.
  EXPECT_EQ(t.SaveToFile(), -4);
  unsetenv("AGENT_FILE_FAULT");
  // Reading the variable again after unsetting it removes every fault.
  csl::FileFaults::ConfigureFromEnvironment();
  EXPECT_GT(t.SaveToFile(), 0);
}

}  // namespace
