/*
 * Tests the Global.tqc slot edit that upgrade() makes, the backup copy it takes first, rollback()
 * and backupFile(). upgrade() reads its request from the globals plugName and regType. Each
 * SlotsTest case starts with a fresh installation directory and an open test.xlog, then installs a
 * fixture and runs upgrade() through RunUpgrade(). It compares the saved file with the same
 * fixture edited in memory, and reads back the message ids that were logged. Failures are forced
 * through csl::FileFaults. TearDown clears those faults and the bakFiles list, so no fault or
 * recorded copy carries into the next test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "addonset/addonset.h"
#include "addonset/helpers_test.h"
#include "messages/vi18n_error.h"
#include "platform/client/filefaults.h"
#include "platform/client/logwriter.h"
#include "platform/client/taskdata.h"

namespace {

using addonsettest::Exists;
using addonsettest::Fixture;
using addonsettest::LoggedIds;
using addonsettest::Mode;
using clienttest::Names;
using addonsettest::ReadFile;
using addonsettest::TempDir;
using addonsettest::WriteFile;
// The check is non-fatal, so the data is returned even when loading fails, and the failure message
// names the path.
VTaskData Load(const std::string& path) {
  VTaskData data(path.c_str(), true);
  EXPECT_EQ(data.LoadFromFile(), 1) << path;
  return data;
}

// Fixture files are read from TESTDATA_DIR, which the build supplies.
VTaskData LoadFixture(const std::string& name) { return Load(std::string(TESTDATA_DIR) + "/" + name); }

// Runs upgrade() and gives the number of the error it threw (0: none).
int RunUpgrade() {
  try {
    upgrade();
    return 0;
  } catch (VI18NError* e) {
    // upgrade() throws by pointer, so the handler owns the error and the unique_ptr deletes it
    // when the handler returns.
    std::unique_ptr<VI18NError> owned(e);
    // Every error the edit throws must carry module 60, so callers compare only the number.
    EXPECT_EQ(e->GetModule(), 60);
    return e->GetNumber();
  }
}

class SlotsTest : public ::testing::Test {
 protected:
  // backupDir ends in a node-level folder below bak, the shape AddonsetMain gives it once it adds
  // the work directory.
  void SetUp() override {
    installationDir = dir_ / "inst/";
    backupDir = dir_ / "bak/node/";
    // Both setup steps must report 1; otherwise the test stops before it edits anything.
    ASSERT_EQ(dsk_credir(nullptr, installationDir, 0, 0, nullptr), 1);
    ASSERT_EQ(batutil_LogOpen(dir_.path().c_str(), "test.xlog", 0, false), 1);
  }
  // Faults are cleared last, so no injected failure reaches the next test's files.
  void TearDown() override {
    batutil_LogClose();
    clearBakFiles();
    csl::FileFaults::Clear();
  }
  void Install(const std::string& fixture) { WriteFile(global(), Fixture(fixture)); }
  // Edits a fresh copy of the fixture; the edit must succeed.
  void Edit(const std::string& fixture, const std::string& name, int type) {
    // Install overwrites Global.tqc on every call, so each Edit starts from the fixture's bytes.
    Install(fixture);
    plugName = name;
    // upgrade() reads the globals plugName and regType: regType 0 registers and 1 unregisters,
    // matching -r and -u in AddonsetMain.
    regType = type;
    ASSERT_EQ(RunUpgrade(), 0);
  }
  // The saved file holds expected's items less key 15, the header and 920.
  void ExpectSaved(VTaskData expected) {
    expected.DeleteKey(15);
    VTaskData saved = Load(global());
    // signatureText compares the items only; the header comment and the version are checked on
    // their own because the save sets them.
    EXPECT_EQ(saved.signatureText(), expected.signatureText());
    EXPECT_EQ(saved.GetComment(), TXT_GLOBAL_FILE_HEADER);
    EXPECT_EQ(saved.GetVersion(), 920);
  }
  std::string global() const { return installationDir + "Global.tqc"; }
  std::string elsewhere() const { return dir_ / "elsewhere/"; }
  std::vector<int> Logged() {
    // Buffered messages are flushed first; otherwise ids still waiting in the writer would be
    // missing from the file.
    batutil_FlushLog();
    return LoggedIds(dir_ / "test.xlog");
  }

  TempDir dir_;
};

// The lookups ignore case, and an empty name, an unknown name or a name with a trailing space
// gives an empty string from both.
TEST(PluginNames, DescriptionAndLibraryByName) {
  EXPECT_EQ(string2pluginName("oracle"), "Oracle Plug-in");
  EXPECT_EQ(string2dllName("OrAcLe"), "oracle.so");
  EXPECT_EQ(string2pluginName("ORACLE8I"), "Oracle 8i Plug-in");
  EXPECT_EQ(string2dllName("oracle8i"), "oracle8i.so");
  EXPECT_EQ(string2pluginName("TEST"), "Test Plug-in");
  for (const char* unknown : {"", "NOPE", "ORACLE "}) {
    EXPECT_EQ(string2pluginName(unknown), "") << unknown;
    EXPECT_EQ(string2dllName(unknown), "") << unknown;
  }
}

// Apart from the three keys the edit fills, the saved file must equal the fixture; the name stays
// "Oracle" as typed, not upper-cased.
TEST_F(SlotsTest, RegisterFillsFirstFreeSlotKeepingTheNameAsTyped) {
  Edit("global_slots.tqc", "Oracle", 0);
  VTaskData expected = LoadFixture("global_slots.tqc");
  expected.SetString(13110, "Oracle");
  expected.SetString(13120, "Oracle Plug-in");
  expected.SetString(13180, "oracle.so");
  ExpectSaved(expected);
  EXPECT_EQ(TXT_GLOBAL_FILE_HEADER.size(), 152u);
  // The copy was taken before the edit, in an owner-only directory.
  EXPECT_EQ(ReadFile(backupDir + "Global.tqc"), Fixture("global_slots.tqc"));
  // The backup folder is created owner-only (0700), and exactly one copy is recorded in bakFiles.
  EXPECT_EQ(Mode(backupDir), 0700u);
  EXPECT_EQ(bakFiles.GetSize(), 1);
  EXPECT_EQ(Logged(), (std::vector<int>{7953}));
}

// Each case leaves the file equal to its fixture, less key 15; a full fixture adds warning 7954
// ahead of 7953.
TEST_F(SlotsTest, SlotEditsThatChangeNoSlot) {
  struct Case {
    const char* fixture;
    const char* name;
    int type;
    std::vector<int> logged;
  } cases[] = {
      {"global_slots.tqc", "EXCH", 0, {7953}},          // present, in another case
      {"global_slots.tqc", "VAULT", 1, {7953}},         // absent
      {"global_full.tqc", "TEST", 0, {7954, 7953}},     // every slot used: warned
      {"global_full.tqc", "sharepoint", 0, {7953}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.name);
    // Each pass expects only its own ids, so the log is opened again before every pass.
    batutil_LogOpen(dir_.path().c_str(), "test.xlog", 0, false);
    Edit(c.fixture, c.name, c.type);
    ExpectSaved(LoadFixture(c.fixture));
    EXPECT_EQ(Logged(), c.logged);
    // Clearing the list means the next pass starts with no recorded copy.
    clearBakFiles();
  }
}

TEST_F(SlotsTest, UnregisterClearsEveryMatchingSlot) {
  Edit("global_slots.tqc", "eXcH", 1);
  VTaskData expected = LoadFixture("global_slots.tqc");
  // Blocks 13100 to 13200 in steps of 10 give eleven blocks. Deleting keys +3 and +7 in every
  // block covers whichever blocks held EXCH, whatever case it was written in.
  for (int key = 13100; key <= 13200; key += 10) {
    expected.DeleteKey(key + 3);
    expected.DeleteKey(key + 7);
  }
  ExpectSaved(expected);
}

TEST_F(SlotsTest, MissingFileEndsTheEditWithAWarning) {
  plugName = "ORACLE";
  // A missing Global.tqc is not an error: upgrade() returns normally, creates no backup folder,
  // records no copy and logs only 7955.
  ASSERT_EQ(RunUpgrade(), 0);
  EXPECT_FALSE(Exists(global()));
  EXPECT_FALSE(Exists(dir_ / "bak"));
  EXPECT_EQ(bakFiles.GetSize(), 0);
  EXPECT_EQ(Logged(), (std::vector<int>{7955}));
}

TEST_F(SlotsTest, FailuresLeaveTheFileAndRollBack) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int thrown;
    // A copy is recorded only once the backup has succeeded, so the cases that fail before or
    // during the copy list none.
    int pairs;  // backed-up files listed when it failed
    bool linked = false;  // Global.tqc is a link to elsewhere()
  } cases[] = {
      {"unreadable keyed file", [&] { WriteFile(global(), Fixture("global_corrupt.tqc")); }, 7948, 1},
      {"save fails: disk full", [&] { csl::FileFaults::Inject(csl::FileFaults::kDiskFull, "inst/Global.tqc"); }, 7947, 1},
      {"save fails: rename", [&] { csl::FileFaults::Inject(csl::FileFaults::kRenameError, "inst/Global.tqc"); }, 7947, 1},
      {"copy fails: open", [&] { csl::FileFaults::Inject(csl::FileFaults::kOpenError, "/bak/"); }, 7947, 0},
      {"copy fails: write", [&] { csl::FileFaults::Inject(csl::FileFaults::kIoError, "/bak/"); }, 7947, 0},
      {"work directory cannot be made",
       [&] {
         // A plain file at dir_/plain means the node folder below it cannot be created.
         WriteFile(dir_ / "plain", "x");
         backupDir = dir_ / "plain/node/";
       },
       4341, 0},
      {"file cannot be prepared",
       [&] {
         // Global.tqc is replaced by a directory of that name.
         std::remove(global().c_str());
         dsk_credir(nullptr, global(), 0, 0, nullptr);
       },
       4145, 0},
      {"save fails at its open, Global.tqc a link to another folder",
       [&] {
         std::filesystem::create_directories(elsewhere());
         std::filesystem::rename(global(), elsewhere() + "Global.tqc");
         std::filesystem::create_symlink(elsewhere() + "Global.tqc", global());
         csl::FileFaults::Inject(csl::FileFaults::kOpenError, "inst/Global.tqc");
       },
       7947, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass reinstalls the fixture and resets backupDir, because one case points it under a
    // plain file.
    Install("global_slots.tqc");
    backupDir = dir_ / "bak/node/";
    plugName = "ORACLE";
    regType = 0;
    c.arrange();
    // before is read after arrange, so the corrupt case is compared with the corrupt bytes.
    const std::string before = ReadFile(global());
    EXPECT_EQ(RunUpgrade(), c.thrown);
    // The faults are cleared before rollback() runs, so only the edit fails and the roll-back can
    // write.
    csl::FileFaults::Clear();
    EXPECT_EQ(bakFiles.GetSize(), c.pairs);
    // Roll-back succeeds, and 7945 is the last id logged, even in cases where nothing was copied.
    EXPECT_TRUE(rollback());
    EXPECT_EQ(ReadFile(global()), before);
    EXPECT_EQ(Logged().back(), 7945);
    if (c.linked) {
      // The copy went back where the save writes: the link stays, its end
      // holds the original bytes, nothing is left beside either.
      EXPECT_TRUE(std::filesystem::is_symlink(global()));
      EXPECT_EQ(ReadFile(elsewhere() + "Global.tqc"), before);
      EXPECT_EQ(Names(elsewhere()), std::set<std::string>{"Global.tqc"});
      EXPECT_EQ(Names(installationDir), std::set<std::string>{"Global.tqc"});
      std::filesystem::remove_all(elsewhere());
    }
    clearBakFiles();
    // remove_all handles a file, a link, or the directory that the prepare case left.
    std::filesystem::remove_all(global());
  }
}

// Also where Global.tqc is a link to a file in another folder: the edit
// and its roll-back both replace the file the link ends at, and the link
// stays.
TEST_F(SlotsTest, RollbackPutsTheCopyBackWithItsMode) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "a link" : "a file");
    Install("global_slots.tqc");
    const std::string end = linked ? elsewhere() + "Global.tqc" : global();
    if (linked) {
      std::filesystem::create_directories(elsewhere());
      std::filesystem::rename(global(), end);
      std::filesystem::create_symlink(end, global());
    }
    // The end file is set to 0600, a mode that differs from a default, so the checks show the copy
    // and the restored file carry the mode across.
    chmod(end.c_str(), 0600);
    plugName = "ORACLE";
    regType = 0;
    ASSERT_EQ(RunUpgrade(), 0);
    ASSERT_NE(ReadFile(end), Fixture("global_slots.tqc"));
    EXPECT_EQ(Mode(backupDir + "Global.tqc"), 0600u);

    EXPECT_TRUE(rollback());
    EXPECT_EQ(ReadFile(end), Fixture("global_slots.tqc"));
    EXPECT_EQ(Mode(end), 0600u);
    EXPECT_EQ(std::filesystem::is_symlink(global()), linked);
    // Only Global.tqc stays in the folder the save writes to, so no temporary file is left behind.
    EXPECT_EQ(Names(linked ? elsewhere() : installationDir), std::set<std::string>{"Global.tqc"});
    // The log is not reopened between passes, so the link pass sees the plain pass's 7953 and 7945
    // followed by its own two.
    EXPECT_EQ(Logged(), linked ? (std::vector<int>{7953, 7945, 7953, 7945}) : (std::vector<int>{7953, 7945}));
    clearBakFiles();
    std::filesystem::remove_all(global());
  }
}

TEST_F(SlotsTest, FailedRollbackKeepsTheFileAndReportsTheCopy) {
  Edit("global_slots.tqc", "ORACLE", 0);
  const std::string edited = ReadFile(global());
  {
    // The fault exists only inside this block; it makes rollback()'s write to inst/ fail.
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "inst/");
    EXPECT_FALSE(rollback());
  }
  EXPECT_EQ(ReadFile(global()), edited);  // not half written
  EXPECT_EQ(ReadFile(backupDir + "Global.tqc"), Fixture("global_slots.tqc"));
  batutil_FlushLog();
  const std::string log = ReadFile(dir_ / "test.xlog");
  // Roll-back logs 7943 with the backup path, and never 7945, which would mean the roll-back
  // succeeded.
  EXPECT_NE(log.find("ID=\"7943\""), std::string::npos);
  EXPECT_NE(log.find(backupDir), std::string::npos);  // where the good copy is
  EXPECT_EQ(log.find("ID=\"7945\""), std::string::npos);

  // A copy that has gone is a failed roll-back too.
  std::remove((backupDir + "Global.tqc").c_str());
  EXPECT_FALSE(rollback());
}

TEST_F(SlotsTest, CopyIsExactForBlockEdges) {
  const std::string src = dir_ / "src/";
  dsk_credir(nullptr, src, 0, 0, nullptr);
  // The sizes fall on both sides of a 4096-byte boundary; 3 * 4096 + 5 = 12293 ends partway
  // through a fourth block.
  for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{4097}, size_t{3 * 4096 + 5}}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    // Byte i holds i*7+3 modulo 256 (3, 10, 17...), so a block that is lost, doubled or shifted
    // would change the copy.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 3);
    WriteFile(src + "f.bin", data);
    chmod((src + "f.bin").c_str(), 0640);
    // backupFile creates the missing dst/sub path: the new folder gets 0700 and the file keeps the
    // source's 0640.
    backupFile(src, "f.bin", dir_ / "dst/sub/");
    EXPECT_EQ(ReadFile(dir_ / "dst/sub/f.bin"), data);
    EXPECT_EQ(Mode(dir_ / "dst/sub/f.bin"), 0640u);
    EXPECT_EQ(Mode(dir_ / "dst/sub"), 0700u);
  }
  // A missing source copies nothing.
  backupFile(src, "absent", dir_ / "none/");
  EXPECT_FALSE(Exists(dir_ / "none"));
}

}  // namespace
