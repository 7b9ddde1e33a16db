/*
 * Tests the resynchronisation of a job's synch sets against a simulated vault. The fixture starts
 * a vaultsim server with one computer and task, builds a request without a session, and writes
 * local synch sets with WriteSet before each call. Tests call SynchFileToMatchServer,
 * FindSafesetIndexInSynchList, RetrieveServerSynchList and synch_with_server, then check the
 * rewritten files through ReadSet, the vault's recorded operations through Calls, the messages
 * caught by RecordingLogger and the progress codes. ResyncFaults first records the files of an
 * undisturbed run as golden. It then injects vault faults, full disks and process ends, and checks
 * that a second run restores exactly those files.
 */
#include "sync/resync.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "platform/client/catalog.h"
#include "platform/client/filefaults.h"
#include "platform/client/progress.h"
#include "platform/client/synchset.h"
#include "platform/client/sysinfo.h"
#include "platform/client/testutil_test.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/vault/test_keys_test.h"
#include "sync/lvr_helper.h"
#include "sync/sync_test_support.h"
#include "sync/synchreq.h"

namespace {

namespace fs = std::filesystem;
using clienttest::ReadFile;
using clienttest::TempDir;
using synctest::RecordingLogger;
using vaulttest::Keys;

// Identity the simulated vault reports; the per-vault synch file is named after it, as in kVaultId
// + ".SYN" in CheckConsistent.
const char* kVaultId = "11111111-2222-3333-4444-555555555555";
const char* kCid = "c0000000-0000-0000-0000-000000000001";
const char* kTid = "t0000000-0000-0000-0000-000000000001";
const char* kJob = "Daily";
// Prefix that the locations of entries taken from the vault must carry: the node, account, user
// and job that VaultRequest sets, joined as a path.
const std::string kTaskName = "//127.0.0.1/acme/backup/Daily/";

// Records of message id that carry text as a parameter.
size_t CountWith(const RecordingLogger& log, int id, const std::string& text) {
  // Matching ">text<" rather than text alone makes the parameter match exactly, so counting "3"
  // does not also count a record that names 30.
  size_t n = 0;
  for (const std::string& r : log.Of(id)) n += r.find(">" + text + "<") != std::string::npos ? 1 : 0;
  return n;
}

// One entry to write into a local synch set; WriteSet gives it the location /local/<number>, which
// the tests use to tell a kept local entry from one the vault supplied.
struct Local {
  uint32_t number;
  uint32_t peripheral;
  bool active;
};

// The case tables' arrange lambdas call WriteSet, Connect and request_ through a Resync&, so these
// members stay public.
class Resync : public ::testing::Test {
 public:  // the case tables' arrangements reach in
  // Global settings (data dir, trust file, timeout) are set before the server starts. The server
  // listens on port 0 so the system picks a free one, and Request runs last because it needs
  // server_->port().
  void SetUp() override {
    prs_setdatadir(data_.path());
    vaultsession::SetTrustFile(Keys() + "/ca.pem");
    vaultsession::SetTimeoutMs(5000);
    vault_ = std::make_unique<vaultsim::Vault>(state_.path());
    vault_->SetIdentity(kVaultId);
    vault_->SetLogin("acme", "backup", "pass word");
    vault_->AddComputer(kCid, "srv1");
    vault_->AddTask(kCid, kTid, kJob);
    server_ = std::make_unique<vaultsim::VaultServer>(vault_.get(), vaultsim::KeyFiles::In(Keys()));
    std::string error;
    ASSERT_TRUE(server_->Start(0, &error)) << error;
    Request(work_.path());
  }
  // The session is closed before the server stops. The process-wide trust file, timeout, stage
  // hook and file faults set by tests are reset so they do not carry into the next test.
  void TearDown() override {
    if (request_.pss != nullptr) ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
    server_->Stop();
    vaultsession::SetTimeoutMs(0);
    vaultsession::SetTrustFile("");
    resynctest::SetStageHook(nullptr);
    csl::FileFaults::Clear();
  }
  // A request of the job in workdir, without a session.
  void Request(const std::string& workdir) {
    // Replaces the whole request, so every field a test changed (flags, progress, log, safeset)
    // starts again from VaultRequest's values.
    request_ = synctest::VaultRequest(workdir, kJob, kVaultId, kCid, kTid, server_->port());
  }
  // Opens the request's own session on the vault.
  void Connect() {
    isotime when = NULL_ISOTIME;
    // The session belongs to request_; TearDown disconnects it, and tests that disconnect earlier
    // set pss back to null.
    request_.pss = ss_connect(&request_.conn, &when, nullptr, nullptr, 1, 5, nullptr, nullptr);
    ASSERT_NE(request_.pss, nullptr);
  }
  // Each safeset may carry files listing entries named /srv/d<i%4>/f<i> with size i*7; for
  // example, 30 files spread over four directories, and file 5 lies in /srv/d1 with size 35.
  void AddSafeset(uint32_t number, int files = 0) {
    vault_->AddSafeset(kCid, kTid, number);
    for (int i = 0; i < files; ++i) {
      VCatalogEntry e;
      e.m_type = CATALOG_FILE;
      e.m_size = VBigInt(static_cast<uint64_t>(i * 7));
      e.m_name = VFileName("/srv/d" + std::to_string(i % 4) + "/f" + std::to_string(i));
      vault_->AddListingEntry(kCid, kTid, number, e);
    }
  }
  // An empty vaultId writes the job's own set and a vault id writes that vault's file; the job
  // folder is created first so the set can be opened for writing.
  static void WriteSet(const std::string& workdir, const std::string& vaultId, const std::vector<Local>& entries) {
    fs::create_directories(workdir + "/" + kJob);
    VSynchSet set;
    ASSERT_GT(set.OpenVaultSynchSet(workdir, kJob, vaultId, true), 0);
    for (const Local& l : entries) {
      VSynchEntry e;
      e.m_synchnum = l.number;
      e.m_peripheral = l.peripheral;
      e.m_bActive = l.active;
      e.m_location = VFileName("/local/" + std::to_string(l.number));
      set.AddEntry(e);
    }
    ASSERT_GT(set.Close(true), 0);
  }
  // Uses EXPECT rather than ASSERT because it returns a value. The entries are read after
  // Close(false), and the tests rely on them staying in memory.
  static std::vector<VSynchEntry> ReadSet(const std::string& workdir, const std::string& vaultId) {
    VSynchSet set;
    EXPECT_GT(set.OpenVaultSynchSet(workdir, kJob, vaultId, false), 0);
    set.Close(false);
    std::vector<VSynchEntry> out;
    for (int i = 0; i < set.NumEntries(); ++i) out.push_back(set.GetAt(i));
    return out;
  }
  // Vault call counts accumulate over the whole fixture, including ResyncFaults' undisturbed run,
  // so tests compare differences against a count taken before the run.
  size_t Calls(const std::string& op) const {
    size_t n = 0;
    for (const auto& c : vault_->Calls()) n += c.op == op ? 1 : 0;
    return n;
  }
  // Entries as the vault would list them: each carries the same peripheral value 0x10204 and no
  // location. FindSafesetIndexInSynchList later looks that value up to find a vault-supplied
  // entry.
  static std::vector<VSynchEntry> ServerList(const std::vector<uint32_t>& numbers) {
    std::vector<VSynchEntry> out;
    for (uint32_t n : numbers) {
      VSynchEntry e;
      e.m_synchnum = n;
      e.m_peripheral = 0x10204;
      out.push_back(e);
    }
    return out;
  }

  // data_ is the client data dir, state_ holds the simulated vault's state, and work_ is the
  // request's working directory.
  TempDir data_, state_, work_;
  std::unique_ptr<vaultsim::Vault> vault_;
  std::unique_ptr<vaultsim::VaultServer> server_;
  synchreq request_;
};

// ---- rebuilding the synch file ----

TEST_F(Resync, LocalEntriesAreDeactivatedByKindAndTheVaultsEntriesAdded) {
  // number, kind, listed by the vault, active afterwards, message 4730
  struct Case {
    // active is the state written before the run; activeAfter is what a number the vault does not
    // list must end with; message says whether exactly one 4730 record names the number.
    uint32_t number, peripheral;
    bool active, activeAfter, message;
  } cases[] = {
      {1, SYNCH_KIND_SIMULATION, true, false, true},        // simulation: always
      {2, SYNCH_KIND_SIMULATION | SYNCH_KIND_LOCAL, true, false, true},
      {3, SYNCH_KIND_LOCAL, true, false, true},             // local, listed
      {4, SYNCH_KIND_LOCAL, true, true, false},             // local, not listed
      {5, SYNCH_KIND_SERVER | 0x10200, true, false, false}, // server, listed: silent, added again
      {6, SYNCH_KIND_SERVER, true, false, true},            // server, no longer listed
      {7, 0, true, false, false},                           // other, listed
      {8, 0, true, true, false},                            // other, not listed
      {9, SYNCH_KIND_SIMULATION, false, false, false},      // inactive stays as it is
  };
  std::vector<Local> local;
  for (const Case& c : cases) local.push_back({c.number, c.peripheral, c.active});
  WriteSet(work_.path(), "", local);
  // A stale per-vault file; after.size() being cases + 1 shows that entry 99 does not survive the
  // rebuild.
  WriteSet(work_.path(), kVaultId, {{99, SYNCH_KIND_SERVER, true}});  // replaced whole
  VSynchSet set;
  ASSERT_GT(set.Open(work_.path(), kJob, false), 0);
  set.Close(false);
  // The vault lists 3, 5, 7 and a new 20. Entry 20 gets the bare location "00000020", which the
  // run must turn into kTaskName + "00000020".
  std::vector<VSynchEntry> listed = ServerList({3, 5, 7, 20});
  listed[3].m_location = VFileName("00000020");

  RecordingLogger log;
  // With true the per-vault file of the request's vault id is written. The calls below that pass
  // false rewrite the job's own set instead.
  ASSERT_EQ(SynchFileToMatchServer(&request_, &request_.pss, set, listed, true), 1);
  std::vector<VSynchEntry> after = ReadSet(work_.path(), kVaultId);
  // One entry per safeset: the vault's entry takes the place of the local
  // ones of its number (3, 5, 7); 20 is new and comes last.
  ASSERT_EQ(after.size(), std::size(cases) + 1);
  // Positions in after of the entries the vault supplied: the local slots of 3, 5 and 7, then the
  // appended 20.
  std::vector<size_t> listedAt;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const bool onVault = std::any_of(listed.begin(), listed.end(),
                                     [&](const VSynchEntry& e) { return e.m_synchnum == cases[i].number; });
    if (onVault) listedAt.push_back(i);
    EXPECT_EQ(after[i].m_synchnum, cases[i].number);
    // A listed number ends active whatever its local state; any other keeps activeAfter. For
    // example, 4 (local, not listed) stays active and 6 (server, not listed) goes inactive.
    EXPECT_EQ(after[i].m_bActive, onVault || cases[i].activeAfter) << cases[i].number;
    EXPECT_EQ(after[i].m_location.GetFullName() == "/local/" + std::to_string(cases[i].number), !onVault)
        << cases[i].number;
    // Cases 1, 2, 3 and 6 expect a message, which gives the four 4730 records counted below.
    EXPECT_EQ(CountWith(log, 4730, std::to_string(cases[i].number)), cases[i].message ? 1u : 0u) << cases[i].number;
  }
  // Number 20 is new, so it lands after the nine local entries, at index 9.
  listedAt.push_back(std::size(cases));
  EXPECT_EQ(log.Count(4730), 4u);
  // Four 4181 records here, as many as the vault listed; with the empty listing in the next test
  // the count is zero.
  EXPECT_EQ(log.Count(4181), 4u);
  ASSERT_EQ(listedAt.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    const VSynchEntry& added = after[listedAt[i]];
    EXPECT_EQ(added.m_synchnum, listed[i].m_synchnum);
    EXPECT_TRUE(added.m_bActive);
    // rfind(prefix, 0) == 0 tests that the location starts with kTaskName.
    EXPECT_EQ(added.m_location.GetFullName().rfind(kTaskName, 0), 0u) << added.m_location.GetFullName();
    // The caller's listed vector is compared with the file, so the run writes the rewritten
    // locations back into it.
    EXPECT_EQ(listed[i].m_location.GetFullName(), added.m_location.GetFullName());
  }
  EXPECT_EQ(after.back().m_location.GetFullName(), kTaskName + "00000020");
  // The job's own set is not touched with a vault id.
  EXPECT_EQ(ReadSet(work_.path(), "").size(), std::size(cases));
  // A second run (a set written with copies of one number, too) keeps one
  // entry per safeset, so a lookup by number finds the one in force.
  fs::remove(LVRHelper::getVaultSynchFileName(work_.path(), kJob, ""));
  // Both the job's set and its mirror are removed so that WriteSet below starts a fresh file
  // holding two copies of number 5, the first inactive and the second active.
  fs::remove(LVRHelper::getVaultSynchMirFileName(work_.path(), kJob, ""));
  WriteSet(work_.path(), "", {{5, SYNCH_KIND_SERVER | 0x10200, false}, {5, SYNCH_KIND_SERVER | 0x10200, true}});
  ASSERT_GT(set.Open(work_.path(), kJob, false), 0);
  set.Close(false);
  std::vector<VSynchEntry> again = ServerList({5});
  // With false the job's own set is rebuilt, which is why it is reopened with Open rather than
  // read by vault id.
  ASSERT_EQ(SynchFileToMatchServer(&request_, &request_.pss, set, again, false), 1);
  VSynchSet rebuilt;
  ASSERT_GT(rebuilt.Open(work_.path(), kJob, false), 0);
  rebuilt.Close(false);
  // The two copies of 5 collapse into one entry.
  ASSERT_EQ(rebuilt.NumEntries(), 1);
  int at = -1;
  // Searching with flags 0x10204, ServerList's peripheral, shows that the surviving entry is the
  // vault's.
  EXPECT_TRUE(FindSafesetIndexInSynchList(rebuilt, 5, 0x10204, at));
  // The mirror left by the first run holds the same bytes as the main per-vault file.
  EXPECT_EQ(ReadFile(LVRHelper::getVaultSynchMirFileName(work_.path(), kJob, kVaultId)),
            ReadFile(LVRHelper::getVaultSynchFileName(work_.path(), kJob, kVaultId)));
}

// An empty listing deactivates the simulation entry 1 and the server entry 3, keeps the local
// entry 2 and the other entry 4, and logs two 4730 records, one each for 1 and 3.
TEST_F(Resync, VaultListingNothingDeactivatesSimulationAndServerEntriesOnly) {
  WriteSet(work_.path(), "", {{1, SYNCH_KIND_SIMULATION, true}, {2, SYNCH_KIND_LOCAL, true},
                              {3, SYNCH_KIND_SERVER, true}, {4, 0, true}});
  VSynchSet set;
  ASSERT_GT(set.Open(work_.path(), kJob, false), 0);
  set.Close(false);
  std::vector<VSynchEntry> none;
  RecordingLogger log;
  // Without a vault id the job's own set is rebuilt.
  ASSERT_EQ(SynchFileToMatchServer(&request_, &request_.pss, set, none, false), 1);
  std::vector<VSynchEntry> after = ReadSet(work_.path(), "");
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ((std::vector<bool>{after[0].m_bActive, after[1].m_bActive, after[2].m_bActive, after[3].m_bActive}),
            (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(log.Count(4730), 2u);
  EXPECT_EQ(log.Count(4181), 0u);
  EXPECT_FALSE(fs::exists(LVRHelper::getVaultSynchFileName(work_.path(), kJob, kVaultId)));

  // A vault id or a job name that would leave the job's folder writes nothing.
  for (auto [id, job] : {std::pair<std::string, std::string>{"../x", kJob}, {kVaultId, "../Daily"}}) {
    // The vault id comes from vmVaultIdString and the job from safeset. A parent-directory step in
    // either makes the writing call return -1.
    condef::Set(request_.conn.vmVaultIdString, id);
    request_.safeset = job;
    EXPECT_EQ(SynchFileToMatchServer(&request_, &request_.pss, set, none, true), -1) << id << job;
  }
}

TEST_F(Resync, FindSafesetIndexByFlags) {
  // 5 is active with 0x10204, 6 is active with 0x10004, 7 is inactive, and 8 is active with
  // 0x80204. The cases then cover any flags (0xFFFFFFFF), exact flags and zero.
  WriteSet(work_.path(), "", {{5, 0x10204, true}, {6, 0x10004, true}, {7, 0x10204, false}, {8, 0x80204, true}});
  VSynchSet set;
  ASSERT_GT(set.Open(work_.path(), kJob, false), 0);
  struct Case {
    unsigned number, flags;
    bool found;
    int index;
  } cases[] = {
      {5, 0xFFFFFFFF, true, 0}, {6, 0xFFFFFFFF, true, 1}, {7, 0xFFFFFFFF, false, 2}, {9, 0xFFFFFFFF, false, -1},
      {5, 0x10204, true, 0},    {6, 0x10204, false, 1},   {8, 0x10204, false, 3},    {8, 0x80204, true, 3},
      {5, 0, true, 0},
  };
  for (const Case& c : cases) {
    // 42 is a sentinel: each case checks that the index is written. It is the entry's position
    // even when the entry is rejected (7 inactive, 6 and 8 with other flags), and -1 for a number
    // that is absent (9).
    int idx = 42;
    EXPECT_EQ(FindSafesetIndexInSynchList(set, c.number, c.flags, idx), c.found) << c.number << " " << c.flags;
    EXPECT_EQ(idx, c.index) << c.number;
  }
  std::vector<VSynchEntry> list = ServerList({4, 9});
  VSynchEntry probe;
  probe.m_synchnum = 9;
  // _FindEntry matches by number only; a null probe gives false.
  EXPECT_TRUE(_FindEntry(list, &probe));
  probe.m_synchnum = 5;
  EXPECT_FALSE(_FindEntry(list, &probe));
  EXPECT_FALSE(_FindEntry(list, nullptr));
}

// ---- the vault's list ----

TEST_F(Resync, ListingComesInBatchesOfSixteen) {
  // Numbers keep rising across all the tasks, so each task's safesets are distinct.
  uint32_t next = 1;
  // Pairs of (safesets, Catalogs calls): 15 takes one call, 16 and 17 take two, and 0 still takes
  // one. A full batch of sixteen leads to one more request.
  for (auto [count, calls] : std::vector<std::pair<int, size_t>>{{15, 1}, {16, 2}, {17, 2}, {0, 1}}) {
    vault_->ClearFaults();
    // Each case on a task of its own.
    std::string tid = "t" + std::to_string(count);
    std::string job = "Job" + std::to_string(count);
    vault_->AddTask(kCid, tid, job);
    for (int i = 0; i < count; ++i) vault_->AddSafeset(kCid, tid, next++);
    // The request's taskpath picks the task whose safesets are listed.
    condef::Set(request_.conn.taskpath, job);
    Connect();
    size_t before = Calls("Catalogs");
    // The default entry at index 0 stays in front, so the sizes checked are count + 1 and the
    // ordering check starts at index 1.
    std::vector<VSynchEntry> list(1);  // appended to
    EXPECT_EQ(RetrieveServerSynchList(&request_, request_.pss, list), 1) << count;
    EXPECT_EQ(Calls("Catalogs") - before, calls) << count;
    ASSERT_EQ(list.size(), static_cast<size_t>(count) + 1);
    for (int i = 1; i < count; ++i) EXPECT_LT(list[i].m_synchnum, list[i + 1].m_synchnum);
    // pss is nulled after the disconnect so the next Connect and TearDown do not close it twice.
    ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
    request_.pss = nullptr;
  }
  // A batch that claims more entries than it holds fails the listing.
  vault_->AddFault({"Catalogs", "count17", 0, ""});
  condef::Set(request_.conn.taskpath, "Job16");
  Connect();
  std::vector<VSynchEntry> list;
  // On a failed listing nothing is appended, not even the entries of the batches already received.
  EXPECT_EQ(RetrieveServerSynchList(&request_, request_.pss, list), -1);
  EXPECT_TRUE(list.empty());
}

// ---- whole runs ----

TEST_F(Resync, RunOnItsOwnSessionLogsAndClosesEverything) {
  // The vault has safesets 3 and 4; locally only 3 exists, as a local entry.
  AddSafeset(3);
  AddSafeset(4);
  WriteSet(work_.path(), "", {{3, SYNCH_KIND_LOCAL, true}});
  // Log flag 1 with a filename makes the run open a job log file, which must exist afterwards and
  // whose handle must be cleared.
  request_.log.flags = 1;
  request_.log.filename = work_ / "job.log";
  RecordingProgress progress;
  request_.progress = &progress;
  RecordingLogger log;
  // With no session on the request, the run opens its own: one Validate, Assign, Deassign and
  // Logout each, and the start and end messages are logged.
  EXPECT_EQ(synch_with_server(&request_), 1);
  for (int id : {4314, 4127, 4126, 4128}) EXPECT_EQ(log.Count(id), 1u) << id;
  EXPECT_EQ(CountWith(log, 4126, kJob), 1u);
  EXPECT_EQ(log.Count(4110), 0u);
  std::vector<int> codes;
  for (const auto& c : progress.Calls()) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<int>{5462, 5466, 5466}));
  EXPECT_EQ(request_.pss, nullptr);
  EXPECT_EQ(request_.log.handle, nullptr);
  EXPECT_TRUE(fs::exists(work_ / "job.log"));
  EXPECT_EQ(Calls("Validate"), 1u);
  EXPECT_EQ(Calls("Assign"), 1u);
  EXPECT_EQ(Calls("Deassign"), 1u);
  EXPECT_EQ(Calls("Logout"), 1u);
  // 3 keeps its slot but now carries the vault's location; 4 is appended.
  std::vector<VSynchEntry> after = ReadSet(work_.path(), kVaultId);
  // The local entry 3 gives way to the vault's.
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].m_synchnum, 3u);
  EXPECT_TRUE(after[0].m_bActive);
  EXPECT_EQ(after[0].m_location.GetFullName().rfind(kTaskName, 0), 0u);
  EXPECT_EQ(after[1].m_synchnum, 4u);
}

// With a session opened beforehand, the run uses it and leaves it open: pss is unchanged, and
// there is no Validate, Logout or start/end message.
TEST_F(Resync, RequestSessionAndLogAreBorrowedAndLeftOpen) {
  AddSafeset(3);
  WriteSet(work_.path(), "", {});
  Connect();
  ss* session = request_.pss;
  RecordingLogger log;
  EXPECT_EQ(synch_with_server(&request_), 1);
  EXPECT_EQ(request_.pss, session);
  EXPECT_EQ(log.Count(4314), 0u);  // start and end are logged by the session's owner
  EXPECT_EQ(log.Count(4128), 0u);
  EXPECT_EQ(Calls("Logout"), 0u);
  EXPECT_EQ(Calls("Validate"), 0u);
  EXPECT_EQ(ReadSet(work_.path(), kVaultId).size(), 1u);
}

// arrange runs after Request on the fixture itself. cancelAfter is handed to RecordingProgress: -1
// in the cases that must not be cancelled, and 0 or 3 for the two cancelled ones, whose codes end
// in 5469.
TEST_F(Resync, FailuresAndCancellations) {
  AddSafeset(3);
  struct Case {
    const char* what;
    std::function<void(Resync&)> arrange;
    int cancelAfter;
    int result, message;
    std::vector<int> codes;
  } cases[] = {
      {"no local synch set", [](Resync&) {}, -1, -1, 4110, {5471}},
      {"no node names", [](Resync& t) { WriteSet(t.request_.workdir, "", {}); condef::Set(t.request_.conn.nodename, ""); },
       -1, -1, 4110, {5462, 5471}},
      {"no node names with the request's session",
       [](Resync& t) {
         WriteSet(t.request_.workdir, "", {});
         // The session is opened before the node name is blanked, so the failure happens with a
         // borrowed session, which must still be on the request afterwards.
         t.Connect();
         condef::Set(t.request_.conn.nodename, "");
       },
       -1, -1, 4110, {5462, 5471}},
      {"log cannot be made",
       [](Resync& t) {
         WriteSet(t.request_.workdir, "", {});
         t.request_.log.flags = 1;
         // The log's directory does not exist, so opening the log fails and the run returns -1.
         t.request_.log.filename = t.work_ / "missing/dir/job.log";
       },
       -1, -1, 4110, {5462, 5471}},
      {"vault unreachable",
       [](Resync& t) {
         WriteSet(t.request_.workdir, "", {});
         t.vault_->AddFault({"connect", "unreachable", 0, ""});
       },
       -1, -1, 4110, {5462, 5471}},
      {"cancelled at once", [](Resync& t) { WriteSet(t.request_.workdir, "", {}); }, 0, 0, 4111, {5469}},
      // The synch file is rebuilt all the same.
      {"cancelled at the very end", [](Resync& t) { WriteSet(t.request_.workdir, "", {}); }, 3, 0, 4111,
       {5462, 5466, 5469}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh workdir and request, so no file or field of the previous case carries
    // over.
    TempDir work;
    Request(work.path());
    vault_->ClearFaults();
    c.arrange(*this);
    // Taken after arrange, so it is non-null only for the case that connected.
    ss* borrowed = request_.pss;
    RecordingProgress progress(c.cancelAfter);
    request_.progress = &progress;
    // Baselines so that only this run's logins and logouts are compared.
    size_t logins = Calls("Login"), logouts = Calls("Logout");
    RecordingLogger log;
    EXPECT_EQ(synch_with_server(&request_), c.result) << c.what;
    EXPECT_EQ(log.Count(c.message), 1u) << c.what;
    std::vector<int> codes;
    for (const auto& call : progress.Calls()) codes.push_back(call.code);
    EXPECT_EQ(codes, c.codes) << c.what;
    EXPECT_EQ(request_.pss, borrowed) << c.what;
    if (borrowed == nullptr) {
      // A run that opened its own session logs out once for each login, failed or cancelled.
      EXPECT_EQ(Calls("Logout") - logouts, Calls("Login") - logins) << c.what;
    }
    // Only the cancellation at the very end comes after the per-vault file is written; every other
    // case leaves no such file.
    EXPECT_EQ(fs::exists(LVRHelper::getVaultSynchFileName(work.path(), kJob, kVaultId)),
              std::string(c.what) == "cancelled at the very end")
        << c.what;
    // Closes the borrowed session before the next case replaces request_.
    if (request_.pss != nullptr) ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
    request_.pss = nullptr;
  }
}

// A Validate answer of "0" ends the run with -1 and no 4110 message. The run still logs out its
// own session and clears the log handle, and it never lists safesets (no Catalogs call).
TEST_F(Resync, InvalidTaskClosesTheRunsSessionAndRestoresTheRequest) {
  AddSafeset(3);
  WriteSet(work_.path(), "", {});
  vault_->AddFault({"Validate", "answer", 0, "0"});
  request_.log.flags = 1;
  request_.log.filename = work_ / "job.log";
  RecordingLogger log;
  EXPECT_EQ(synch_with_server(&request_), -1);
  EXPECT_EQ(log.Count(4110), 0u);
  EXPECT_EQ(request_.pss, nullptr);
  EXPECT_EQ(request_.log.handle, nullptr);
  EXPECT_EQ(Calls("Logout"), 1u);
  EXPECT_EQ(Calls("Catalogs"), 0u);
}

// ---- catalogs ----

TEST_F(Resync, CatalogCheckFollowsTheFlagAndTheSafesetsAsked) {
  // Two safesets with 30 listing entries each. For every catalog made, the test expects three
  // FilesAll calls.
  for (uint32_t n : {3u, 5u}) AddSafeset(n, 30);
  struct Case {
    int32_t flags;
    std::set<unsigned> only;
    bool cat3, cat5;
    bool known;  // the job's set lists both from an earlier run
  } cases[] = {{0, {}, false, false, false}, {2, {5}, false, true, false}, {2, {}, true, true, false},
               {2, {}, true, true, true}};
  for (const Case& c : cases) {
    TempDir work;
    Request(work.path());
    std::vector<Local> earlier;
    // Even when the job's set already lists 3 and 5 from an earlier run, the catalogs are still
    // made.
    if (c.known) earlier = {{3, SYNCH_KIND_SERVER | 0x10200, true}, {5, SYNCH_KIND_SERVER | 0x10200, true}};
    WriteSet(work.path(), "", earlier);
    std::set<unsigned> only = c.only;
    request_.synchFlags = c.flags;
    // catalogSafesets is not owned by the request; the local set outlives the call.
    request_.catalogSafesets = &only;
    request_.recatalog = true;
    size_t listings = Calls("FilesAll");
    EXPECT_EQ(synch_with_server(&request_), 1);
    EXPECT_EQ(fs::exists(VCatalogStream::buildCatalogName(work.path(), kJob, 3)), c.cat3);
    EXPECT_EQ(fs::exists(VCatalogStream::buildCatalogName(work.path(), kJob, 5)), c.cat5);
    EXPECT_EQ(Calls("FilesAll") - listings, (c.cat3 ? 3u : 0u) + (c.cat5 ? 3u : 0u));
  }
}

// ---- nothing lost ----

class ResyncFaults : public Resync {
 public:
  // Twenty safesets make the listing come in two batches (16 + 4); only 3 and 5 have files, for
  // catalogs. Undisturbed records the golden files once per test.
  void SetUp() override {
    Resync::SetUp();
    for (uint32_t n = 1; n <= 20; ++n) AddSafeset(n, n == 3 || n == 5 ? 30 : 0);  // listing: 16 + 4
    Undisturbed();
  }
  // The state before a run: the job's set and an older per-vault file.
  void Prepare(const std::string& workdir) {
    // The job's set holds a server entry 1, a local entry 2 and a simulation entry 30; the older
    // per-vault file holds only 1.
    WriteSet(workdir, "", {{1, SYNCH_KIND_SERVER, true}, {2, SYNCH_KIND_LOCAL, true}, {30, SYNCH_KIND_SIMULATION, true}});
    WriteSet(workdir, kVaultId, {{1, SYNCH_KIND_SERVER, true}});
    Request(workdir);
    request_.synchFlags = 2;
    request_.catalogSafesets = &only_;
    request_.recatalog = true;
  }
  // File name to bytes for every file in the job folder; comparing whole maps also catches stray
  // or missing files.
  std::map<std::string, std::string> Files(const std::string& workdir) const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(fs::path(workdir) / kJob)) {
      out[e.path().filename().string()] = ReadFile(e.path().string());
    }
    return out;
  }
  void Undisturbed() {
    Prepare(undisturbed_.path());
    ASSERT_EQ(synch_with_server(&request_), 1);
    golden_ = Files(undisturbed_.path());
    // The golden state must include both catalogs, or the catalog checks would compare nothing.
    ASSERT_EQ(golden_.count("00000003.CAT") + golden_.count("00000005.CAT"), 2u);
  }
  // Each synch file is whole old or whole new; every catalog whole or absent.
  void CheckConsistent(const std::string& workdir, bool oldSynchFile, const std::string& what) {
    std::map<std::string, std::string> files = Files(workdir);
    const std::string file = std::string(kVaultId) + ".SYN", mirror = std::string(kVaultId) + ".MIR";
    std::string oldBytes;
    {
      TempDir o;
      WriteSet(o.path(), kVaultId, {{1, SYNCH_KIND_SERVER, true}});
      oldBytes = ReadFile(o / (std::string(kJob) + "/" + file));
    }
    for (const std::string& name : {file, mirror}) {
      ASSERT_TRUE(files.count(name)) << what << " " << name;
      if (oldSynchFile) {
        EXPECT_EQ(files[name], oldBytes) << what << " " << name;
      } else {
        // Both names are compared with golden_[file] because a finished mirror holds the same
        // bytes as the main file.
        EXPECT_TRUE(files[name] == oldBytes || files[name] == golden_[file]) << what << " " << name;
      }
    }
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << what << " left " << name;
      // Only catalogs that are present are compared, so an absent catalog passes but a partial one
      // fails.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".CAT") {
        EXPECT_EQ(bytes, golden_[name]) << what << name;
      }
    }
  }

  std::set<unsigned> only_{3, 5};
  TempDir undisturbed_;
  std::map<std::string, std::string> golden_;
};

// A vault id the login reports in place of the request's; no file name in the job folder may
// contain it.
const char* const kFalseVaultId = "99999999-0000-0000-0000-000000000000";

// The hooks end only a forked child. If one fired in the test process itself, getpid() would equal
// g_parent and it would do nothing.
pid_t g_parent = 0;
void EndProcessAtListed(const char* stage) {
  if (getpid() != g_parent && std::string(stage) == "listed") _exit(0);
}
void EndProcessAtSaving(const char* stage) {
  if (getpid() != g_parent && std::string(stage) == "saving") _exit(0);
}

TEST_F(ResyncFaults, EveryFaultLeavesWholeFilesAndASecondRunRepairsAll) {
  struct Case {
    std::string what;
    // Fields, in order: the vault faults, the path part that hits a full disk, the stage at which
    // a forked run ends, whether the synch files must stay exactly old, the expected result, and
    // whether the vault is asked for safesets.
    std::vector<vaultsim::Fault> faults;  // at: counted from the run's start
    const char* diskFull;  // path part of the files that hit a full disk
    resynctest::StageHook endAt;
    bool oldSynchFile;
    int result;
    bool listed = true;  // the vault was asked for its safesets
  };
  std::vector<Case> cases;
  // Dropping either of the two listing batches (16 + 4) fails the run before the synch files are
  // replaced.
  for (int at = 1; at <= 2; ++at) {
    cases.push_back({"catalog batch " + std::to_string(at), {{"Catalogs", "drop", at, ""}}, nullptr, nullptr, true, -1});
  }
  // Two catalogs of three FilesAll calls each give six places to drop a batch; the synch files may
  // be old or new.
  for (int at = 1; at <= 6; ++at) {
    cases.push_back({"listing batch " + std::to_string(at), {{"FilesAll", "drop", at, ""}}, nullptr, nullptr, false, -1});
  }
  cases.push_back({"damaged listing", {{"FilesAll", "damaged", 0, ""}}, nullptr, nullptr, false, -1});
  cases.push_back({"full disk at the save", {}, ".SYN", nullptr, true, -1});
  cases.push_back({"full disk at the mirror", {}, ".MIR", nullptr, false, -1});
  cases.push_back({"ended after the listing", {}, nullptr, EndProcessAtListed, true, 0});
  cases.push_back({"ended at the save", {}, nullptr, EndProcessAtSaving, true, 0});
  cases.push_back({"damaged catalog page", {}, nullptr, nullptr, false, 1});
  // A login that reports another vault than the request's: no file is made
  // under that id, the synch files stay as they were.
  cases.push_back({"false vault id", {{"Login", "vaultid", 0, kFalseVaultId}}, nullptr, nullptr, true, -1, false});
  // The same with a vault that accepts the task all the same: the run stops
  // at the id it was told, before it asks for any safeset.
  cases.push_back({"false vault id, task accepted",
                   {{"Login", "vaultid", 0, kFalseVaultId}, {"Validate", "answer", 0, "1"}},
                   nullptr,
                   nullptr,
                   true,
                   -1,
                   false});
  // Set once before any fork, so a child's getpid() differs from it.
  g_parent = getpid();
  for (const Case& c : cases) {
    TempDir work;
    Prepare(work.path());
    vault_->ClearFaults();
    for (vaultsim::Fault f : c.faults) {
      // A positive at is shifted by the operation's current count. For example, with 8 Catalogs
      // calls so far, at 1 becomes 9, the run's first batch.
      if (f.at > 0) f.at += static_cast<int>(Calls(f.op));
      vault_->AddFault(f);
    }
    const size_t listings = Calls("Catalogs");
    // Sixteen bytes starting a third of the way into catalog 3 are flipped with 0x5a. The run
    // still returns 1, and CheckConsistent requires the catalog to be golden again.
    if (c.what == "damaged catalog page") {
      std::string bytes = golden_["00000003.CAT"];
      for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 16; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
      clienttest::WriteFile(work / (std::string(kJob) + "/00000003.CAT"), bytes);
    }
    int result = 0;
    if (c.endAt != nullptr) {
      resynctest::SetStageHook(c.endAt);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        synch_with_server(&request_);
        // Exit code 0 can only come from the hook, so the status check proves that the child
        // reached the stage.
        _exit(9);  // never reached: the hook ends the process
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
      // The hook is cleared so that the second run and later cases run through.
      resynctest::SetStageHook(nullptr);
    } else {
      std::unique_ptr<csl::ScopedFileFault> full;
      // The full-disk fault lives only for this run and ends before the repair run below.
      if (c.diskFull != nullptr) full = std::make_unique<csl::ScopedFileFault>(csl::FileFaults::kDiskFull, c.diskFull);
      result = synch_with_server(&request_);
      EXPECT_EQ(result, c.result) << c.what;
    }
    CheckConsistent(work.path(), c.oldSynchFile, c.what);
    if (!c.listed) {
      // A run stopped at the wrong vault id must not have asked for the safesets.
      EXPECT_EQ(Calls("Catalogs"), listings) << c.what;
    }
    for (const auto& [name, bytes] : Files(work.path())) {
      EXPECT_EQ(name.find(kFalseVaultId), std::string::npos) << c.what << " made " << name;
    }

    // From whatever the first run left, and the temporary file of a run
    // whose process is gone.
    clienttest::WriteFile(work / (std::string(kJob) + "/." + kVaultId + ".SYN.tmp999999999_1"), "partial");
    vault_->ClearFaults();
    // A fresh request with Prepare's fields, but the synch files are left as the first run left
    // them.
    Request(work.path());
    request_.synchFlags = 2;
    request_.catalogSafesets = &only_;
    request_.recatalog = true;
    EXPECT_EQ(synch_with_server(&request_), 1) << c.what;
    EXPECT_EQ(Files(work.path()), golden_) << c.what;
  }
}

}  // namespace
