/*
 * Tests the vault synch merge, the rules and helpers around it, the setup of a synch request and
 * the handling of client errors. The Merge fixture gives each test a temporary work directory with
 * a Job subdirectory. Tests write per-vault synch files with VSynchStream, then run
 * VirtualSynchProcessor::process, then read the job's SYNCH.DAT and SYNCH.MIR back through
 * VSynchSet or as raw bytes. Tests that run process more than once reuse the same directory, so
 * each run starts from the files that the previous run or the test left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "messages/vi18n_error.h"
#include "platform/client/filefaults.h"
#include "platform/client/synch_bytes_test.h"
#include "platform/client/synchset.h"
#include "platform/client/sysfile.h"
#include "platform/client/testutil_test.h"
#include "sync/client_error.h"
#include "sync/lvr_helper.h"
#include "sync/sync_test_support.h"
#include "sync/synchreq.h"
#include "sync/virtual_synch.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;
using synctest::RecordingLogger;

// GUID-shaped vault ids that the file-name helpers accept; kA is also the third constructor
// argument to every processor built by Processor().
const std::string kA = "aaaaaaaa-0000-0000-0000-000000000001";
const std::string kB = "bbbbbbbb-0000-0000-0000-000000000002";
const std::string kC = "cccccccc-0000-0000-0000-000000000003";

// Entry(7, 0x10000, "a") gives number 7, peripheral 0x10000 and location "//a/acme/backup/Job/",
// whose HOST part JobSet reports as "a"; an empty where gives host "v".
VSynchEntry Entry(uint32_t number, uint32_t peripheral, const std::string& where = "") {
  VSynchEntry e;
  e.m_synchnum = number;
  e.m_peripheral = peripheral;
  e.m_location = VFileName("//" + (where.empty() ? std::string("v") : where) + "/acme/backup/Job/");
  return e;
}

class Merge : public ::testing::Test {
 protected:
  // The Job directory must exist before WriteVault or WriteFile can put files in it.
  void SetUp() override { std::filesystem::create_directories(JobDir()); }
  std::string JobDir() const { return work_ / "Job"; }
  // Per the naming test, this resolves to "<work>/Job/<id>.SYN" for a GUID-shaped id.
  std::string VaultFile(const std::string& id) const { return LVRHelper::getVaultSynchFileName(work_.path(), "Job", id); }
  // Save must return a positive value even for an empty vector; the tie-break loop relies on WRITE
  // replacing any earlier file for the same id.
  void WriteVault(const std::string& id, const std::vector<VSynchEntry>& entries) {
    VSynchStream stream;
    ASSERT_TRUE(stream.Open(VaultFile(id), VSynchStream::WRITE));
    ASSERT_GT(stream.Save(entries), 0);
  }
  // The job's merged set: number and location host of every entry, in order.
  std::vector<std::pair<uint32_t, std::string>> JobSet() {
    // EXPECT rather than ASSERT is used because gtest's ASSERT macros only compile in functions
    // returning void.
    VSynchSet set;
    EXPECT_GT(set.Open(work_.path(), "Job", false), 0);
    std::vector<std::pair<uint32_t, std::string>> out;
    for (int i = 0; i < set.NumEntries(); ++i) {
      out.emplace_back(set.GetAt(i).m_synchnum, std::string(set.GetAt(i).m_location.GetPart(VFileName::HOST)));
    }
    return out;
  }
  // An empty preferred id gives no preference; the next test shows a preferred id must match a
  // vault id exactly.
  VirtualSynchProcessor Processor(const std::string& preferred = "") {
    VirtualSynchProcessor p(work_.path(), "Job", kA);
    p.lvrProcType = LVR_SYNCHSERVERS;
    p.preferredVaultID = preferred;
    return p;
  }
  TempDir work_;
};

// The empty id names the job's own SYNCH.DAT and SYNCH.MIR, and a braced GUID keeps its braces in
// the file name.
TEST(VaultSynchNames, OwnFilesForTheEmptyIdAndOnlyGuidShapedIds) {
  EXPECT_EQ(LVRHelper::getVaultSynchFileName("/w", "Job", ""), "/w/Job/SYNCH.DAT");
  EXPECT_EQ(LVRHelper::getVaultSynchMirFileName("/w", "Job", ""), "/w/Job/SYNCH.MIR");
  EXPECT_EQ(LVRHelper::getVaultSynchFileName("/w", "Job", kA), "/w/Job/" + kA + ".SYN");
  EXPECT_EQ(LVRHelper::getVaultSynchMirFileName("/w", "Job", "{" + kB + "}"), "/w/Job/{" + kB + "}.MIR");
  EXPECT_EQ(LVRHelper::getAltFileName("/w", kA), "/w/" + kA + ".ALT");
  EXPECT_EQ(LVRHelper::getAltFileName("/w", ""), "/w/.ALT");
  // The rejected inputs include path separators, a dot, an over-long id, unbalanced or empty
  // braces and a non-hex letter; each helper returns "" for all of them.
  for (const std::string& bad : std::vector<std::string>{"../x", "a/b", "abc.def", std::string(39, 'a'), "{abc", "abc}", "{}", "g123"}) {
    EXPECT_EQ(LVRHelper::getVaultSynchFileName("/w", "Job", bad), "") << bad;
    EXPECT_EQ(LVRHelper::getVaultSynchMirFileName("/w", "Job", bad), "") << bad;
    EXPECT_EQ(LVRHelper::getAltFileName("/w", bad), "") << bad;
  }
}

TEST_F(Merge, ListsAndDeletionKeepTheJobsOwnMirror) {
  // A missing job directory yields an empty list rather than a failure.
  EXPECT_TRUE(LVRHelper::getVaultSynchFileList(work_.path(), "Missing").empty());
  for (const std::string& name : std::vector<std::string>{kB + ".SYN", kA + ".SYN", kA + ".MIR", "SYNCH.MIR", "Synch.MIR", "SYNCH.DAT", "x.ALT"}) {
    clienttest::WriteFile(JobDir() + "/" + name, "x");
  }
  // Only GUID-named .SYN files are listed, sorted, so kA comes first even though kB was written
  // first.
  EXPECT_EQ(LVRHelper::getVaultSynchFileList(work_.path(), "Job"),
            (std::vector<std::string>{JobDir() + "/" + kA + ".SYN", JobDir() + "/" + kB + ".SYN"}));
  // The three .MIR files are kA.MIR, SYNCH.MIR and Synch.MIR.
  EXPECT_EQ(LVRHelper::getVaultSynchMirFileList(work_.path(), "Job").size(), 3u);
  // This removes the two .SYN files and kA.MIR; the job's own SYNCH.MIR, its case variant,
  // SYNCH.DAT and the .ALT file remain.
  LVRHelper::deletvEzedoSynchFiles(work_.path(), "Job");
  std::set<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(JobDir())) left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"SYNCH.MIR", "Synch.MIR", "SYNCH.DAT", "x.ALT"}));
}

TEST_F(Merge, AdmissibleStates) {
  VirtualSynchProcessor p;
  const std::pair<uint32_t, bool> cases[] = {
      {0x10000, true},  {0x20000, true},   {0x80000, true},    {0x60000, true}, {0xC0000, true},
      {0x40000, false}, {0x110000, false}, {0x1A0000, false}, {0x0, false},    {0x204, false},
  };
  // Each value is set as the peripheral field; on failure the value is printed in hex. For
  // example, 0x40000 alone is refused, while 0x60000 and 0xC0000 are accepted.
  for (auto [bits, admissible] : cases) EXPECT_EQ(p.isSynchEntryAdmissible(Entry(1, bits)), admissible) << std::hex << bits;
}

TEST_F(Merge, NoVaultFilesLeavesTheJobAlone) {
  clienttest::WriteFile(JobDir() + "/SYNCH.DAT", "old");
  VirtualSynchProcessor p = Processor();
  p.latestSynchNum = 42;
  // With no .SYN files, process reports failure, keeps latestSynchNum at 42 and leaves SYNCH.DAT
  // untouched.
  EXPECT_FALSE(p.process());
  EXPECT_EQ(p.latestSynchNum, 42u);
  EXPECT_EQ(ReadFile(JobDir() + "/SYNCH.DAT"), "old");
}

TEST_F(Merge, EmptyVaultFilesLeaveAnEmptyJobSet) {
  WriteVault(kA, {});
  WriteVault(kB, {});
  clienttest::WriteFile(JobDir() + "/SYNCH.DAT", "old");
  clienttest::WriteFile(JobDir() + "/SYNCH.MIR", "old");
  VirtualSynchProcessor p = Processor();
  p.latestSynchNum = 9;
  // Empty vault files still count as input: the job set is rewritten as empty, latestSynchNum
  // drops from 9 to 0, and the mirror matches the new set byte for byte.
  EXPECT_TRUE(p.process());
  EXPECT_EQ(p.latestSynchNum, 0u);
  VSynchSet set;
  ASSERT_EQ(set.Open(work_.path(), "Job", false), 1);
  EXPECT_EQ(set.NumEntries(), 0);
  EXPECT_FALSE(set.LoadedFromMirror());
  set.Close(false);
  EXPECT_EQ(ReadFile(JobDir() + "/SYNCH.MIR"), ReadFile(JobDir() + "/SYNCH.DAT"));
}

TEST_F(Merge, TieBreaksBetweenVaults) {
  struct Case {
    uint32_t first, second;
    std::string winner;
  } cases[] = {
      {0x40000, 0x10000, "b"},   // offline alone loses to online
      {0x20000, 0x10000, "a"},   // nearline is admissible: the first stays
      {0x110000, 0x80000, "b"},  // 0x100000 makes online inadmissible
      {0x40000, 0x40000, "a"},   // neither admissible: the first stays
      {0x60000, 0x10000, "a"},
      {0xC0000, 0x10000, "a"},
  };
  // Number 2 exists only in A and 9 only in B, so only 7 is contested; latestSynchNum ends at 9,
  // the highest number merged. For example, with {0x40000, 0x10000}, A's 7 is inadmissible and B's
  // is admissible, so host "b" wins.
  for (const Case& c : cases) {
    WriteVault(kA, {Entry(7, c.first, "a"), Entry(2, 0x10000, "a")});
    WriteVault(kB, {Entry(7, c.second, "b"), Entry(9, 0x40000, "b")});
    VirtualSynchProcessor p = Processor();
    ASSERT_TRUE(p.process());
    EXPECT_EQ(JobSet(), (std::vector<std::pair<uint32_t, std::string>>{{2, "a"}, {7, c.winner}, {9, "b"}}))
        << std::hex << c.first << " " << c.second;
    EXPECT_EQ(p.latestSynchNum, 9u);
  }
}

// A resynchronised vault file holds the job's earlier entries, no longer in
// force, beside the vault's own: the entry in force wins, within one file
// and across files, once it is admissible.
TEST_F(Merge, EntriesInForceWinOverEntriesNoLongerInForce) {
  // Builds an entry no longer in force by clearing m_bActive on an Entry.
  auto Inactive = [](uint32_t number, uint32_t peripheral, const std::string& where) {
    VSynchEntry e = Entry(number, peripheral, where);
    e.m_bActive = false;
    return e;
  };
  // Traced: 12 is both inactive and active in A, so the active copy wins; 13 is active only in B;
  // 14 is active in B but 0x40000 is inadmissible, so A's inactive copy stays; 15 appears only in
  // A.
  WriteVault(kA, {Inactive(12, 0x10000, "a"), Entry(12, 0x10000, "a"), Inactive(13, 0x10000, "b"),
                  Inactive(14, 0x10000, "c"), Inactive(15, 0x10000, "a")});
  WriteVault(kB, {Entry(13, 0x10000, "b"), Entry(14, 0x40000, "c")});
  // A is preferred here, yet B's active 13 still replaces A's inactive one.
  VirtualSynchProcessor p = Processor(kA);
  ASSERT_TRUE(p.process());
  VSynchSet set;
  ASSERT_GT(set.Open(work_.path(), "Job", false), 0);
  ASSERT_EQ(set.NumEntries(), 4);
  std::vector<std::pair<uint32_t, bool>> got;
  for (int i = 0; i < set.NumEntries(); ++i) got.emplace_back(set.GetAt(i).m_synchnum, set.GetAt(i).m_bActive);
  // 14 in force only offline stays as it was; 15 is in no vault's list.
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, bool>>{{12, true}, {13, true}, {14, false}, {15, false}}));
  // Index 1 is number 13, taken from vault B.
  EXPECT_EQ(std::string(set.GetAt(1).m_location.GetPart(VFileName::HOST)), "b");
}

TEST_F(Merge, PreferredVaultGoesFirstMatchedExactly) {
  WriteVault(kA, {Entry(7, 0x10000, "a")});
  WriteVault(kB, {Entry(7, 0x10000, "b")});
  WriteVault(kC, {Entry(7, 0x10000, "c"), Entry(3, 0x10000, "c")});
  // C is preferred, so its 7 wins over the identical entries in A and B, and its 3 is merged too.
  VirtualSynchProcessor p = Processor(kC);
  ASSERT_TRUE(p.process());
  EXPECT_EQ(JobSet(), (std::vector<std::pair<uint32_t, std::string>>{{3, "c"}, {7, "c"}}));
  std::string upper = kB;
  for (char& ch : upper) ch = static_cast<char>(toupper(ch));
  // The upper-cased kB does not match exactly, so there is no preference; 7 then comes from A, the
  // first in list order.
  VirtualSynchProcessor q = Processor(upper);
  ASSERT_TRUE(q.process());
  EXPECT_EQ(JobSet(), (std::vector<std::pair<uint32_t, std::string>>{{3, "c"}, {7, "a"}}));
  EXPECT_EQ(q.latestSynchNum, 7u);
}

// The first run builds the baseline set and mirror that every failing run below must leave
// byte-identical.
TEST_F(Merge, FailuresLeaveTheJobsSetAndMirrorAsTheyWere) {
  WriteVault(kA, {Entry(1, 0x10000, "old")});
  ASSERT_TRUE(Processor().process());
  const std::string set = ReadFile(JobDir() + "/SYNCH.DAT"), mirror = ReadFile(JobDir() + "/SYNCH.MIR");
  WriteVault(kA, {Entry(4, 0x10000, "a")});
  WriteVault(kB, {Entry(5, 0x10000, "b")});
  WriteVault(kC, {Entry(6, 0x10000, "c")});
  {
    RecordingLogger log;
    // The fault covers the job's SYNCH files only while this block lasts; process must fail, log
    // 7710 once and leave both files unchanged.
    csl::ScopedFileFault full(csl::FileFaults::kDiskFull, JobDir() + "/SYNCH");
    EXPECT_FALSE(Processor().process());
    EXPECT_EQ(log.Count(7710), 1u);
  }
  EXPECT_EQ(ReadFile(JobDir() + "/SYNCH.DAT"), set);
  EXPECT_EQ(ReadFile(JobDir() + "/SYNCH.MIR"), mirror);
  // Each vault file is corrupted in turn and restored afterwards, so exactly one file is bad per
  // run; a fresh logger counts one 7708 each time.
  for (const std::string& id : {kA, kB, kC}) {
    std::string good = ReadFile(VaultFile(id));
    std::string bad = good;
    // Flips bits of the middle byte, so the file keeps its length but no longer decodes.
    bad[bad.size() / 2] ^= 0x5a;
    clienttest::WriteFile(VaultFile(id), bad);
    RecordingLogger log;
    EXPECT_FALSE(Processor().process()) << id;
    EXPECT_EQ(log.Count(7708), 1u);
    EXPECT_EQ(ReadFile(JobDir() + "/SYNCH.DAT"), set);
    EXPECT_EQ(ReadFile(JobDir() + "/SYNCH.MIR"), mirror);
    clienttest::WriteFile(VaultFile(id), good);
  }
  // After the restores the merge succeeds, which shows the failed runs left nothing behind.
  ASSERT_TRUE(Processor().process());
  EXPECT_EQ(JobSet(), (std::vector<std::pair<uint32_t, std::string>>{{4, "a"}, {5, "b"}, {6, "c"}}));
}

// Another writer's texts: entries of one number in one file are ordered by
// their parsed locations, and a winner whose stored text is not in that
// form is written as decoded.
TEST_F(Merge, StoredLocationsOrderAndWriteAsDecoded) {
  // This value goes with every stored location text given to SynchFileStoring below.
  const uint32_t local = static_cast<uint32_t>(sidf_get_ns());
  const std::string a = clienttest::SynchFileStoring({
      {Entry(5, 0x10000), "//b/Job/", local},
      {Entry(5, 0x10000), "\\\\a\\Job\\", local},  // "//a/Job/": first of the two
      {Entry(6, 0x40000), "//c//Job//", local},
      {Entry(7, 0x10000), "//a/Job/", local},
  });
  clienttest::WriteFile(VaultFile(kA), a);
  WriteVault(kB, {Entry(6, 0x10000, "b"), Entry(7, 0x10000, "b")});
  VirtualSynchProcessor p = Processor();
  ASSERT_TRUE(p.process());
  // Traced: A's two 5s are ordered by parsed location, so the "a" form comes first and wins; c's 6
  // is inadmissible, so B's 6 wins; both 7s are admissible, so A's stays.
  EXPECT_EQ(JobSet(), (std::vector<std::pair<uint32_t, std::string>>{{5, "a"}, {6, "b"}, {7, "a"}}));
  std::vector<VSynchEntry> fromA, fromB;
  ASSERT_TRUE(VSynchStream::Decode(a, fromA));
  ASSERT_TRUE(VSynchStream::Decode(ReadFile(VaultFile(kB)), fromB));
  // The job file equals a fresh encoding of the decoded winners, so A's backslash text is written
  // in its parsed form, not as stored.
  EXPECT_EQ(ReadFile(JobDir() + "/SYNCH.DAT"), VSynchStream::Encode({fromA[1], fromB[0], fromA[3]}));
  EXPECT_EQ(ReadFile(JobDir() + "/SYNCH.MIR"), ReadFile(JobDir() + "/SYNCH.DAT"));

  // Only c's entry for 6: its text is rewritten.
  WriteVault(kB, {});
  // With B empty, c's inadmissible 6 is the only candidate and is kept, written as "//c/Job/"
  // rather than with doubled slashes.
  ASSERT_TRUE(Processor().process());
  EXPECT_EQ(ReadFile(JobDir() + "/SYNCH.DAT"), VSynchStream::Encode({fromA[1], fromA[2], fromA[3]}));
  EXPECT_EQ(fromA[2].m_location.GetFullName(), "//c/Job/");
}

TEST_F(Merge, UpdateSynchFileOnlyForAnExistingVaultFile) {
  VirtualSynchProcessor p(work_.path(), "Job");
  // Without an existing vault file the update fails and creates no file; a path-like id fails as
  // well.
  EXPECT_FALSE(p.updateSynchFile(kA, Entry(3, 0x10000)));
  EXPECT_FALSE(std::filesystem::exists(VaultFile(kA)));
  EXPECT_FALSE(p.updateSynchFile("../../x", Entry(3, 0x10000)));
  WriteVault(kA, {Entry(1, 0x10000)});
  // With the file present, the entry is added, so one entry becomes two.
  EXPECT_TRUE(p.updateSynchFile(kA, Entry(3, 0x10000)));
  VSynchSet set;
  ASSERT_GT(set.OpenByFile(VaultFile(kA), false), 0);
  EXPECT_EQ(set.NumEntries(), 2);
}

TEST(SynchRequest, InitFromATaskBoundsPortsAndFillsTheDefinition) {
  _VSMPVaultConnectionInfo connection;
  connection.account = "acme";
  connection.username = "backup";
  connection.password = std::string(200, 'p');
  connection.nodes[0] = "vault1";
  connection.nodes[1] = "vault2";
  connection.nodeCount = 2;
  for (int i = 0; i < 10; ++i) connection.ports[i] = static_cast<uint32_t>(2546 + i);
  connection.portCount = 12;
  connection.retryTotal = 7;
  connection.retryWait = 30;
  TaskInfo_t task{"tid", "vid", "cid", "Daily"};
  std::set<unsigned> wanted{3, 5};

  synchreq request;
  // init fails while catalogSafesets is null and succeeds once it points at a set, into which the
  // wanted numbers are copied.
  EXPECT_FALSE(request.init("/w", connection, task, wanted, "", ""));
  std::set<unsigned> selection;
  request.catalogSafesets = &selection;
  ASSERT_TRUE(request.init("/w", connection, task, wanted, "", ""));
  const condef& c = request.conn;
  // The two node names are joined with "; ".
  EXPECT_STREQ(c.nodename, "vault1; vault2");
  // The 200-character password comes out 102 characters long.
  EXPECT_EQ(std::string(c.password).size(), 102u);
  EXPECT_STREQ(c.protocol, "TCP");
  EXPECT_STREQ(c.protocol2, "BRTP");
  // portCount 12 is capped at 10, so ports[9] is 2546 + 9 = 2555.
  EXPECT_EQ(c.portCount, 10);
  EXPECT_EQ(c.ports[9], 2555);
  EXPECT_EQ(c.sessionOptions, 600000001);
  EXPECT_EQ(c.retryTotal, 7);
  EXPECT_EQ(c.retryWait, 30);
  EXPECT_STREQ(c.taskpath, "Daily");
  EXPECT_STREQ(c.vaultId, "vid");
  EXPECT_STREQ(c.vmVaultIdString, "vid");
  EXPECT_STREQ(c.computerId3, "cid");
  EXPECT_EQ(c.useEncryption, 1);
  EXPECT_EQ(request.workdir, "/w");
  EXPECT_EQ(request.safeset, "Daily");
  EXPECT_EQ(selection, wanted);

  // Passing the output set as the wanted set still leaves it equal to wanted; non-empty arguments
  // replace computerId3 and taskpath.
  ASSERT_TRUE(request.init("/w", connection, task, selection, "other", "/path/Daily"));
  EXPECT_STREQ(request.conn.computerId3, "other");
  EXPECT_STREQ(request.conn.taskpath, "/path/Daily");
  EXPECT_EQ(selection, wanted);
  // The single-pointer overload of init fails on nullptr.
  EXPECT_FALSE(request.init("/w", nullptr));
}

TEST(ClientErrors, ByValueAndByPointerAreLoggedAndFreed) {
  RecordingLogger log;
  int number = -1;
  try {
    throw new VI18NError(49, 7708, I18NMessage::SEVERITY_ERROR);
  } catch (...) {
    // HandleClientError runs inside catch(...) and returns the message number of a VI18NError
    // thrown by pointer.
    number = vaultsync::HandleClientError();
  }
  EXPECT_EQ(number, 7708);
  try {
    throw VI18NError(49, 7710, I18NMessage::SEVERITY_ERROR);
  } catch (...) {
    // The same number comes back when the error is thrown by value.
    number = vaultsync::HandleClientError();
  }
  EXPECT_EQ(number, 7710);
  try {
    throw new VError(VString("plain"), 5);
  } catch (...) {
    number = vaultsync::HandleClientError();
  }
  // A plain VError yields 0, and only the two VI18NErrors are logged, once each.
  EXPECT_EQ(number, 0);
  EXPECT_EQ(log.Count(7708), 1u);
  EXPECT_EQ(log.Count(7710), 1u);
}

}  // namespace
