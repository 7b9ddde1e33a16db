// Verification-result files and pinned peer keys.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/client/crc.h"
#include "platform/client/filefaults.h"
#include "platform/client/sysinfo.h"
#include "records/peer_cert_verify_result.h"
#include "records/peer_public_key_map.h"
#include "records/testkit_test.h"

namespace {

using CertHandling::CERT_PEER_TYPE;
using CertHandling::PeerCertVerifyResult;
using CertHandling::PeerCertVerifyResultUpdater;
using CertHandling::PeerPublicKeyMap;
using recordtest::ReadFile;
using recordtest::WriteFile;

// The fixture tests work on the vault kind, whose files are vault_certificate_verify_result and
// vault_certificate_pinning in the data directory.
constexpr CERT_PEER_TYPE kVault = CertHandling::CERT_PEER_VAULT;

// A data directory of its own, with the locks of its files removed before
// and after.
class CertFiles : public ::testing::Test {
 protected:
  // Points the data directory at a fresh temporary one, so the path functions below resolve into
  // it.
  void SetUp() override {
    prs_setdatadir(dir.path());
    RemoveLocks();
  }
  void TearDown() override {
    RemoveLocks();
    prs_setdatadir("");
  }
  // Kinds 0 to 5 cover the five known kinds and one unknown one; removing their named locks keeps
  // a lock left by one test from affecting the next.
  void RemoveLocks() {
    for (int kind = 0; kind <= 5; ++kind) {
      const auto peer = static_cast<CERT_PEER_TYPE>(kind);
      csl::InterprocessMutex::Remove(PeerCertVerifyResult::GetLockName(PeerCertVerifyResult::ResultFilePath(peer)));
      csl::InterprocessMutex::Remove(PeerPublicKeyMap::GetLockName(PeerPublicKeyMap::FilePath(peer)));
    }
  }
  std::string ResultPath() const { return dir / "vault_certificate_verify_result"; }
  std::string PinPath() const { return dir / "vault_certificate_pinning"; }
  std::string Result() const { return ReadFile(ResultPath()); }

  recordtest::TempDir dir;
};

TEST(CertPeerType, TextsAndResultWords) {
  const struct {
    int peer;
    const char* text;
  } kinds[] = {{0, "ut"}, {1, "vault"}, {2, "vsphere"}, {3, "hyperv_management"}, {4, "hyperv_host"}, {5, ""}, {-1, ""}};
  for (const auto& k : kinds) {
    EXPECT_EQ(CertHandling::CertPeerTypeToString(static_cast<CERT_PEER_TYPE>(k.peer)), k.text) << k.peer;
  }
  const struct {
    const char* text;
    PeerCertVerifyResult::verify_result result;
  } words[] = {{"OK", PeerCertVerifyResult::kVerifyOK},        {"ok", PeerCertVerifyResult::kVerifyOK},
               {"Ok", PeerCertVerifyResult::kVerifyOK},        {"FAIL", PeerCertVerifyResult::kVerifyFail},
               {"fail", PeerCertVerifyResult::kVerifyFail},    {"OKAY", PeerCertVerifyResult::kVerifyUnknown},
               {"FAILED", PeerCertVerifyResult::kVerifyUnknown}, {"", PeerCertVerifyResult::kVerifyUnknown},
               {"UNKNOWN", PeerCertVerifyResult::kVerifyUnknown}, {" OK", PeerCertVerifyResult::kVerifyUnknown}};
  for (const auto& w : words) EXPECT_EQ(PeerCertVerifyResult::ConvertResult(w.text), w.result) << w.text;
}

TEST_F(CertFiles, FileNamesOfThePeerKinds) {
  const char* names[] = {"ut", "vault", "vsphere", "hyperv_management", "hyperv_host"};
  for (int kind = 0; kind < 5; ++kind) {
    const auto peer = static_cast<CERT_PEER_TYPE>(kind);
    EXPECT_EQ(PeerCertVerifyResult::ResultFilePath(peer), dir / (std::string(names[kind]) + "_certificate_verify_result"));
    EXPECT_EQ(PeerPublicKeyMap::FilePath(peer), dir / (std::string(names[kind]) + "_certificate_pinning"));
  }
  // An unknown kind gives an empty prefix, so the file name starts with the underscore.
  EXPECT_EQ(PeerCertVerifyResult::ResultFilePath(static_cast<CERT_PEER_TYPE>(9)), dir / "_certificate_verify_result");
  // Each lock is named after its file's sync-object name plus a suffix of its own, so the result
  // file and the pin file get different locks.
  EXPECT_EQ(PeerCertVerifyResult::GetLockName(ResultPath()),
            GetSyncObjectNameFromFile(ResultPath()) + ".ResultFileLock");
  EXPECT_EQ(PeerPublicKeyMap::GetLockName(PinPath()), GetSyncObjectNameFromFile(PinPath()) + ".KeyMapFileLock");
}

// Constructing a reader when no file exists writes UNKNOWN; NeedUpload is true once after the word
// in the file changes and false on the next call.
TEST_F(CertFiles, ReaderCreatesTheFileAndSeesTheUpdatersWord) {
  PeerCertVerifyResult reader(kVault);
  EXPECT_EQ(Result(), "UNKNOWN\n");
  EXPECT_FALSE(reader.NeedUpload());

  // Updater value 1 writes FAIL; value 0 writes OK, as a later test shows.
  EXPECT_TRUE(PeerCertVerifyResultUpdater(kVault, 1).Succeeded());
  EXPECT_EQ(Result(), "FAIL\n");
  EXPECT_TRUE(reader.NeedUpload());
  EXPECT_FALSE(reader.NeedUpload());
  EXPECT_EQ(reader.GetResultInFile(), PeerCertVerifyResult::kVerifyFail);

  // Any value but 0 and 1 is written as UNKNOWN.
  PeerCertVerifyResultUpdater(kVault, 7);
  EXPECT_EQ(Result(), "UNKNOWN\n");
  EXPECT_EQ(reader.GetResultInFile(), PeerCertVerifyResult::kVerifyUnknown);

  // A file gone later reads as the empty word: a change, then none.
  ASSERT_EQ(unlink(ResultPath().c_str()), 0);
  EXPECT_TRUE(reader.NeedUpload());
  EXPECT_FALSE(reader.NeedUpload());
  EXPECT_EQ(reader.GetResultInFile(), PeerCertVerifyResult::kVerifyUnknown);
}

// Only the first whitespace-delimited word counts, with the spaces around it dropped; a reader
// that starts from an existing file sees no change to upload.
TEST_F(CertFiles, ReaderTakesTheFirstWord) {
  WriteFile(ResultPath(), " OK \nFAIL\n");
  PeerCertVerifyResult reader(kVault);
  EXPECT_EQ(reader.GetResultInFileNoLock(), "OK");
  EXPECT_EQ(reader.GetResultInFile(), PeerCertVerifyResult::kVerifyOK);
  EXPECT_FALSE(reader.NeedUpload());
  EXPECT_EQ(ReadFile(ResultPath()), " OK \nFAIL\n");  // an existing file is only read
}

TEST_F(CertFiles, WithoutALockTheReaderNeitherReadsNorReports) {
  // A semaphore that others may use is refused when the lock is set up.
  const std::string name = PeerCertVerifyResult::GetLockName(ResultPath());
  // Creating the semaphore first and opening its /dev/shm file to everyone makes the reader refuse
  // it; the reader then keeps its own starting value and never reports a change.
  ASSERT_TRUE(csl::InterprocessMutex(name).Initialize());
  ASSERT_EQ(chmod(("/dev/shm/sem." + name.substr(1)).c_str(), 0666), 0);
  recordtest::RecordingLogger logger;

  WriteFile(ResultPath(), "FAIL\n");
  PeerCertVerifyResult reader(kVault);
  EXPECT_FALSE(reader.CheckMutex());
  EXPECT_EQ(reader.GetResultInFile(), PeerCertVerifyResult::kVerifyUnknown);  // the cache, not the file
  for (int result : {0, 1, 0}) {
    PeerCertVerifyResultUpdater(kVault, result);
    EXPECT_FALSE(reader.NeedUpload());
  }
  EXPECT_EQ(Result(), "OK\n");  // the updater writes all the same
  // 9487 is logged at least once for the refused lock.
  EXPECT_GE(logger.Count(9487), 1u);
}

TEST_F(CertFiles, UpdaterFailureIsLoggedAndLeavesTheFile) {
  WriteFile(ResultPath(), "OK\n");
  recordtest::RecordingLogger logger;
  {
    // While the fault is in scope for the result file, the updater reports failure, logs 4146 once
    // and the earlier OK stays.
    csl::ScopedFileFault fault(csl::FileFaults::kIoError, "_certificate_verify_result");
    EXPECT_FALSE(PeerCertVerifyResultUpdater(kVault, 1).Succeeded());
  }
  EXPECT_EQ(Result(), "OK\n");
  EXPECT_EQ(logger.Count(4146), 1u);
}

TEST(PinningLines, SerializeAndDeserialize) {
  const PeerPublicKeyMap::Entry entry("AB12", 812, true);
  // A pin line is address, key, stamp and TRUE or FALSE separated by commas; an empty key and a
  // negative stamp are written as they are.
  EXPECT_EQ(PeerPublicKeyMap::Serialize("10.0.0.5", entry), "10.0.0.5,AB12,812,TRUE");
  EXPECT_EQ(PeerPublicKeyMap::Serialize("h", PeerPublicKeyMap::Entry("", -3, false)), "h,,-3,FALSE");

  // Deserialize needs exactly four comma-separated fields, so three, five or a trailing comma
  // fail. The stamp takes leading spaces, a sign and digits up to the first other character, 0
  // when there are none; status is true only for the exact text TRUE, so lower case, a carriage
  // return or a leading space give false.
  const struct {
    const char* line;
    bool ok;
    const char* address;
    const char* key;
    int64_t stamp;
    bool status;
  } cases[] = {
      {"10.0.0.5,AB12,812,TRUE", true, "10.0.0.5", "AB12", 812, true},
      {"a,k,812", false, "", "", 0, false},
      {"a,k,812,TRUE,x", false, "", "", 0, false},
      {"a,k,812,TRUE,", false, "", "", 0, false},
      {"", false, "", "", 0, false},
      {"a,k,,TRUE", true, "a", "k", 0, true},
      {"a,k,  -42abc,TRUE", true, "a", "k", -42, true},
      {"a,k,x9,TRUE", true, "a", "k", 0, true},
      {"a,k,9,true", true, "a", "k", 9, false},
      {"a,k,9,TRUE\r", true, "a", "k", 9, false},
      {"a,k,9, TRUE", true, "a", "k", 9, false},
      {",,,", true, "", "", 0, false},
  };
  for (const auto& c : cases) {
    std::string address;
    PeerPublicKeyMap::Entry read("", 0, false);
    ASSERT_EQ(PeerPublicKeyMap::Deserialize(c.line, address, read), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(address, c.address) << c.line;
    EXPECT_EQ(read, PeerPublicKeyMap::Entry(c.key, c.stamp, c.status)) << c.line;
  }

  // The first line of an address wins; bad lines are skipped.
  PeerPublicKeyMap::Map map;
  // The last line needs no newline; the line with missing fields is skipped and the second line
  // for a is ignored.
  PeerPublicKeyMap::ReadTextToMap("a,K1,1,TRUE\nbad\na,K2,2,TRUE\nb,K3,3,FALSE", map);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map["a"], PeerPublicKeyMap::Entry("K1", 1, true));
  EXPECT_EQ(map["b"], PeerPublicKeyMap::Entry("K3", 3, false));
}

// Insert changes only this object's memory: a forked child loading its own map finds nothing and
// no pin file exists until PersistentStore writes it, which also sets the result file to OK.
TEST_F(CertFiles, InsertIsSavedOnlyByPersistentStore) {
  PeerPublicKeyMap pins(kVault);
  EXPECT_TRUE(pins.IsEmpty());
  ASSERT_TRUE(pins.Insert("10.0.0.5", "AB12"));
  EXPECT_FALSE(pins.IsEmpty());
  std::string key;
  EXPECT_TRUE(pins.Find("10.0.0.5", key));
  EXPECT_EQ(key, "AB12");

  auto seenElsewhere = [] {
    // Exit status 0 means the child's fresh map found the address.
    const auto children = recordtest::ForkChildren(1, [](int) { return PeerPublicKeyMap(kVault).Find("10.0.0.5") ? 0 : 1; });
    int status = 0;
    waitpid(children.at(0), &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(seenElsewhere());
  EXPECT_FALSE(std::filesystem::exists(PinPath()));
  ASSERT_TRUE(pins.PersistentStore("10.0.0.5"));
  EXPECT_TRUE(seenElsewhere());
  EXPECT_EQ(Result(), "OK\n");
}

TEST_F(CertFiles, AbsentAddressWritesNothing) {
  PeerPublicKeyMap pins(kVault);
  EXPECT_FALSE(pins.PersistentStore("10.0.0.9"));
  EXPECT_FALSE(pins.Erase("10.0.0.9"));
  EXPECT_FALSE(pins.SetStatus("10.0.0.9", false));
  PeerPublicKeyMap::Entry entry("x", 1, true);
  EXPECT_FALSE(pins.Find("10.0.0.9", entry));
  EXPECT_EQ(entry, PeerPublicKeyMap::Entry("x", 1, true));
  EXPECT_FALSE(std::filesystem::exists(PinPath()));
  EXPECT_FALSE(std::filesystem::exists(ResultPath()));
}

// On save the pin file's entry wins when its stamp is newer and memory's wins when newer or equal;
// the winner is written whole, status included, and is what Find returns afterwards.
TEST_F(CertFiles, SaveMergesByTimestamp) {
  const struct {
    int64_t memory;
    int64_t file;
    const char* kept;
  } cases[] = {{100, 200, "FILEKEY"}, {200, 100, "MEMKEY"}, {150, 150, "MEMKEY"}};
  for (const auto& c : cases) {
    std::filesystem::remove(PinPath());
    PeerPublicKeyMap pins(kVault);
    WriteFile(PinPath(), "x,FILEKEY," + std::to_string(c.file) + ",FALSE\n");
    ASSERT_TRUE(pins.Insert("x", PeerPublicKeyMap::Entry("MEMKEY", c.memory, true)));
    ASSERT_TRUE(pins.PersistentStore("x"));
    PeerPublicKeyMap::Entry entry;
    ASSERT_TRUE(pins.Find("x", entry));
    EXPECT_EQ(std::get<PeerPublicKeyMap::kPublicKey>(entry), c.kept) << c.memory << " " << c.file;
    const PeerPublicKeyMap::Entry expected = std::string(c.kept) == "MEMKEY"
                                                 ? PeerPublicKeyMap::Entry("MEMKEY", c.memory, true)
                                                 : PeerPublicKeyMap::Entry("FILEKEY", c.file, false);
    EXPECT_EQ(ReadFile(PinPath()), PeerPublicKeyMap::Serialize("x", expected) + "\n");
  }
}

// The result word after each step: OK after a is saved, FAIL once b is set false, OK again when b
// is erased, UNKNOWN when no pin is left; Erase also rewrites the pin file without b.
TEST_F(CertFiles, ResultFileHoldsTheAggregateStatus) {
  PeerPublicKeyMap pins(kVault);
  ASSERT_TRUE(pins.Insert("a", "KA"));
  ASSERT_TRUE(pins.Insert("b", "KB"));
  ASSERT_TRUE(pins.PersistentStore("a"));
  EXPECT_EQ(Result(), "OK\n");
  ASSERT_TRUE(pins.SetStatus("b", false));
  EXPECT_EQ(Result(), "FAIL\n");
  PeerPublicKeyMap::Entry entry;
  ASSERT_TRUE(pins.Find("b", entry));
  EXPECT_FALSE(std::get<PeerPublicKeyMap::kStatus>(entry));
  ASSERT_TRUE(pins.Erase("b"));
  EXPECT_EQ(Result(), "OK\n");
  EXPECT_EQ(ReadFile(PinPath()).find("b,"), std::string::npos);
  ASSERT_TRUE(pins.Erase("a"));
  EXPECT_EQ(Result(), "UNKNOWN\n");

  ASSERT_TRUE(pins.Insert("c", "KC"));
  ASSERT_TRUE(pins.PersistentStore("c"));
  EXPECT_EQ(Result(), "OK\n");
  // Clear empties memory, deletes the pin file and resets the result word to UNKNOWN.
  EXPECT_TRUE(pins.Clear());
  EXPECT_TRUE(pins.IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(PinPath()));
  EXPECT_EQ(Result(), "UNKNOWN\n");
  EXPECT_TRUE(pins.Clear());  // no file: nothing to remove
}

TEST_F(CertFiles, ClearReportsAFileThatStays) {
  // A non-empty directory at the pin path cannot be removed, so Clear reports false.
  std::filesystem::create_directory(PinPath());
  WriteFile(PinPath() + "/inside", "x");
  PeerPublicKeyMap pins(kVault);
  EXPECT_FALSE(pins.Clear());
}

// Both forked saves keep the other's pin, so a save merges with what the file holds rather than
// writing only its own memory. The second part shows the same for erasures: the adder's stale copy
// of a does not bring it back, whichever process saves first.
TEST_F(CertFiles, TwoProcessesKeepEachOthersPinsAndErasures) {
  {
    // Both load the empty file before either saves.
    PeerPublicKeyMap first(kVault);
    PeerPublicKeyMap second(kVault);
    PeerPublicKeyMap* maps[] = {&first, &second};
    recordtest::WaitAll(recordtest::ForkChildren(2, [&](int c) {
      const std::string address = c == 0 ? "a" : "b";
      return maps[c]->Insert(address, "K" + address) && maps[c]->PersistentStore(address) ? 0 : 1;
    }));
  }
  {
    PeerPublicKeyMap check(kVault);
    EXPECT_TRUE(check.Find("a"));
    EXPECT_TRUE(check.Find("b"));
  }
  // Both hold a and b; one erases a while the other pins c, saving in
  // either order.
  for (bool eraserFirst : {true, false}) {
    WriteFile(PinPath(), "a,KA,1,TRUE\nb,KB,1,TRUE\n");
    PeerPublicKeyMap eraser(kVault);
    PeerPublicKeyMap adder(kVault);
    auto erase = [&](int) { return eraser.Erase("a") ? 0 : 1; };
    auto add = [&](int) { return adder.Insert("c", "KC") && adder.PersistentStore("c") ? 0 : 1; };
    if (eraserFirst) {
      recordtest::WaitAll(recordtest::ForkChildren(1, erase));
      recordtest::WaitAll(recordtest::ForkChildren(1, add));
    } else {
      recordtest::WaitAll(recordtest::ForkChildren(1, add));
      recordtest::WaitAll(recordtest::ForkChildren(1, erase));
    }
    PeerPublicKeyMap check(kVault);
    EXPECT_FALSE(check.Find("a")) << eraserFirst;
    EXPECT_TRUE(check.Find("b")) << eraserFirst;
    EXPECT_TRUE(check.Find("c")) << eraserFirst;
  }
}

// Addresses and keys that could add or split lines, with a comma, newline, carriage return, DEL or
// NUL, are refused by Insert, PersistentStore and SetStatus, and the pin file keeps its bytes.
TEST_F(CertFiles, ForgedAddressesAndKeysAreRefused) {
  PeerPublicKeyMap pins(kVault);
  ASSERT_TRUE(pins.Insert("b", "KB"));
  ASSERT_TRUE(pins.PersistentStore("b"));
  const std::string before = ReadFile(PinPath());

  const std::string forged = "a,KEY,9,TRUE\nb";
  EXPECT_FALSE(pins.Insert(forged, "K"));
  EXPECT_FALSE(pins.Insert("a", "KEY,9,TRUE\nb"));
  EXPECT_FALSE(pins.Insert(forged, PeerPublicKeyMap::Entry("K", 1, true)));
  EXPECT_FALSE(pins.Insert("a", PeerPublicKeyMap::Entry(std::string("K\0", 2), 1, true)));
  EXPECT_FALSE(pins.Insert("a\r", "K"));
  EXPECT_FALSE(pins.Insert("a\x7f", "K"));
  EXPECT_FALSE(pins.PersistentStore(forged));
  EXPECT_FALSE(pins.SetStatus(forged, true));
  EXPECT_FALSE(pins.Find("a"));
  EXPECT_EQ(ReadFile(PinPath()), before);
}

TEST_F(CertFiles, FailedSaveLeavesBothFiles) {
  PeerPublicKeyMap pins(kVault);
  ASSERT_TRUE(pins.Insert("a", "KA"));
  ASSERT_TRUE(pins.PersistentStore("a"));
  const std::string pinned = ReadFile(PinPath());
  const std::string result = Result();
  // For each kind of write failure, SetStatus and PersistentStore both fail and neither file
  // changes; the Insert of b still succeeds each round although b is already held.
  for (auto kind : {csl::FileFaults::kIoError, csl::FileFaults::kDiskFull, csl::FileFaults::kOpenError,
                    csl::FileFaults::kRenameError}) {
    csl::ScopedFileFault fault(kind, "_certificate_pinning");
    EXPECT_FALSE(pins.SetStatus("a", false)) << kind;
    ASSERT_TRUE(pins.Insert("b", "KB"));
    EXPECT_FALSE(pins.PersistentStore("b")) << kind;
    EXPECT_EQ(ReadFile(PinPath()), pinned) << kind;
    EXPECT_EQ(Result(), result) << kind;
  }
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.path(), ec)) {
    EXPECT_TRUE(e.path().filename() == "vault_certificate_pinning" ||
                e.path().filename() == "vault_certificate_verify_result")
        << e.path();  // no temporary file left behind
  }
  // Without the fault the next save writes what memory holds.
  ASSERT_TRUE(pins.PersistentStore("b"));
  // FAIL because memory kept a's status false from the failed SetStatus, and this save writes it
  // out.
  EXPECT_EQ(Result(), "FAIL\n");
}

// With the pin lock refused, the map loads nothing from the existing file and every operation
// fails, Clear included, leaving the file as it was.
TEST_F(CertFiles, WithoutALockThePinsAreNotTouched) {
  WriteFile(PinPath(), "a,KA,1,TRUE\n");
  const std::string name = PeerPublicKeyMap::GetLockName(PinPath());
  ASSERT_TRUE(csl::InterprocessMutex(name).Initialize());
  ASSERT_EQ(chmod(("/dev/shm/sem." + name.substr(1)).c_str(), 0666), 0);
  recordtest::RecordingLogger logger;
  PeerPublicKeyMap pins(kVault);
  EXPECT_TRUE(pins.IsEmpty());
  EXPECT_FALSE(pins.Insert("b", "KB"));
  EXPECT_FALSE(pins.Find("a"));
  EXPECT_FALSE(pins.PersistentStore("a"));
  EXPECT_FALSE(pins.Erase("a"));
  EXPECT_FALSE(pins.SetStatus("a", true));
  EXPECT_FALSE(pins.Clear());  // the file stays
  EXPECT_EQ(ReadFile(PinPath()), "a,KA,1,TRUE\n");
}

}  // namespace
