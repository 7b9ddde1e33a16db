/*
 * Tests catalog recovery, catalog inclusion lists, restore through an external command, and
 * cleanup of stale safeset files, against a simulated vault served on a local port. The Recovery
 * fixture points the client data directory at a temporary folder, trusts the test certificate
 * authority, and builds a vault with one computer and the task "Daily". Tests then add safesets
 * with listings and write the vault's synch set into a work folder. Serve must run before Open,
 * because Open reads the server's port. TearDown disconnects every session Open returned, then
 * stops the server and resets the global settings SetUp changed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/client/catalog.h"
#include "platform/client/params.h"
#include "platform/client/progress.h"
#include "platform/client/synchset.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/vault/tls.h"
#include "platform/vault/test_keys_test.h"
#include "sync/catalog_recovery.h"
#include "sync/lvr_helper.h"
#include "sync/sync_test_support.h"
#include "sync/synchreq.h"

namespace {

namespace fs = std::filesystem;
using clienttest::ReadFile;
using clienttest::TempDir;
using synctest::RecordingLogger;

// kVaultId also starts the names of the per-vault synch files, which the recatalog test relies on
// when it checks what is left in the job folder.
const char* kVaultId = "11111111-2222-3333-4444-555555555555";
const char* kCid = "c0000000-0000-0000-0000-000000000001";
const char* kTid = "t0000000-0000-0000-0000-000000000001";

using vaulttest::Keys;

// Returns the file's lines without their line ends; a file that cannot be opened gives an empty
// vector, because the read loop never runs.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class Recovery : public ::testing::Test {
 protected:
  // The data directory is set first so that everything later resolves its files under the
  // temporary folder. The vault keeps its state under state_, which Restore later saves for the
  // stub program.
  void SetUp() override {
    prs_setdatadir(data_.path());
    vaultsession::SetTrustFile(Keys() + "/ca.pem");
    vaultsession::SetTimeoutMs(2000);
    vault_ = std::make_unique<vaultsim::Vault>(state_.path());
    vault_->SetIdentity(kVaultId);
    vault_->SetLogin("acme", "backup", "pass word");
    vault_->AddComputer(kCid, "srv1");
    vault_->AddTask(kCid, kTid, job_);
  }
  // Sessions are disconnected while the server is still running, and only then is the server
  // stopped.
  void TearDown() override {
    for (ss* s : open_) ss_disconnect(s, nullptr, nullptr, nullptr);
    if (server_) server_->Stop();
    vaultsession::SetTimeoutMs(0);
    vaultsession::SetTrustFile("");
    prs_setjob(nullptr, "");
  }
  // A safeset of the vault with files entries in its listing.
  void AddSafeset(uint32_t number, int files) {
    vault_->AddSafeset(kCid, kTid, number);
    for (int i = 0; i < files; ++i) {
      VCatalogEntry e;
      e.m_type = CATALOG_FILE;
      e.m_size = VBigInt(static_cast<uint64_t>(i * 10));
      e.m_name = VFileName("/data/d" + std::to_string(i % 3) + "/f" + std::to_string(i));
      vault_->AddListingEntry(kCid, kTid, number, e);
    }
  }
  void Serve() {
    // Port 0 lets the server choose a free port; Open reads it back from server_->port(). The
    // ASSERT leaves only Serve, so callers carry on after a failed start.
    server_ = std::make_unique<vaultsim::VaultServer>(vault_.get(), vaultsim::KeyFiles::In(Keys()));
    std::string error;
    ASSERT_TRUE(server_->Start(0, &error)) << error;
  }
  // Each call starts from a fresh condef filled with the login SetUp gave the vault. A session
  // that connects is recorded in open_ so TearDown disconnects it, and it gets workdir; null is
  // returned when the connection fails.
  ss* Open(const std::string& workdir) {
    definition_ = condef();
    condef::Set(definition_.nodename, "127.0.0.1");
    condef::Set(definition_.account, "acme");
    condef::Set(definition_.username, "backup");
    condef::Set(definition_.password, "pass word");
    condef::Set(definition_.taskname, job_);
    definition_.ports[0] = server_->port();
    definition_.portCount = 1;
    isotime when = NULL_ISOTIME;
    int status = 0;
    ss* s = ss_connect(&definition_, &when, nullptr, nullptr, 1, 5, nullptr, &status);
    if (s != nullptr) {
      open_.push_back(s);
      s->workdir = workdir;
    }
    return s;
  }
  // The vault's synch set in the job folder below workdir.
  void WriteVaultSet(const std::string& workdir, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    fs::create_directories(workdir + "/" + job_);
    VSynchSet set;
    ASSERT_GT(set.OpenVaultSynchSet(workdir, job_, kVaultId, true), 0);
    for (auto [number, peripheral] : entries) {
      VSynchEntry e;
      e.m_synchnum = number;
      e.m_peripheral = peripheral;
      e.m_location = VFileName("//127.0.0.1/acme/backup/" + job_ + "/");
      set.AddEntry(e);
    }
    ASSERT_GT(set.Close(true), 0);
  }

  // Tests change job_ to try other task names, and must put "Daily" back before they rely on it
  // again.
  std::string job_ = "Daily";
  TempDir data_, state_, work_;
  std::vector<ss*> open_;
  std::unique_ptr<vaultsim::Vault> vault_;
  std::unique_ptr<vaultsim::VaultServer> server_;
  condef definition_;
};

TEST_F(Recovery, RecatalogFromBatchesFaultsLeaveNothingBehind) {
  AddSafeset(12, 50);  // three batches: 24, 24, 2
  Serve();
  WriteVaultSet(work_.path(), {{12, 0x10204}});
  synchreq request;
  // init reads the vault set written just above, so WriteVaultSet has to come first; it must name
  // job_ as the safeset.
  ASSERT_TRUE(request.init(work_.path(), Open(work_.path())));
  ASSERT_EQ(request.safeset, job_);
  const std::string cat = VCatalogStream::buildCatalogName(work_.path(), job_, 12);
  const std::string tmp = work_ / (job_ + "/00000012.tmp");

  RecordingLogger log;
  // Safeset 9 is not on the vault, so SynchRecatalog drops it from numbers and leaves {12};
  // messages 9118 and 4183 are each expected once.
  std::vector<unsigned> numbers{12, 9};
  ss* s = request.pss = open_.back();
  ASSERT_TRUE(SynchRecatalog(&s, numbers, kVaultId, &request));
  EXPECT_EQ(numbers, std::vector<unsigned>{12});
  EXPECT_EQ(log.Count(9118), 1u);
  EXPECT_EQ(log.Count(4183), 1u);
  std::unique_ptr<VCatalogStream> read(VCatalogStream::OpenExisting(cat, false, false));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->NumEntries(), 50u);
  read.reset();
  // The healthy catalog's bytes are kept so that the final run after the failing cases can be
  // checked to produce the same file.
  const std::string undisturbed = ReadFile(cat);
  EXPECT_TRUE(CatalogFilesExist({12}, work_.path(), job_));

  // A non-empty fault.op injects a vault fault; a non-negative cancelAfter is passed to
  // RecordingProgress, which is attached to the session.
  struct Case {
    const char* what;
    vaultsim::Fault fault;
    int cancelAfter;
  } cases[] = {
      {"dropped", {"FilesAll", "drop", 0, ""}, -1},
      {"damaged", {"FilesAll", "damaged", 0, ""}, -1},
      {"cancelled", {"", "", 0, ""}, 30},
  };
  for (const Case& c : cases) {
    // The catalog is removed each round, so its absence afterwards shows that the failed run left
    // no partial catalog in its place.
    fs::remove(cat);
    vault_->ClearFaults();
    ss* session = Open(work_.path());
    ASSERT_NE(session, nullptr) << c.what;
    if (!c.fault.op.empty()) {
      // The first batch comes through; the fault hits the listing's next call.
      vaultsim::Fault f = c.fault;
      int listed = 0;
      // For example, 3 FilesAll calls already recorded puts the fault at call 5, which is the
      // second listing call of this run.
      for (const vaultsim::CallRecord& call : vault_->Calls()) listed += call.op == "FilesAll" ? 1 : 0;
      f.at = listed + 2;
      vault_->AddFault(f);
    }
    RecordingProgress progress(c.cancelAfter);
    if (c.cancelAfter >= 0) session->progress = &progress;
    std::vector<unsigned> again{12};
    RecordingLogger failed;
    // SynchRecatalog still returns true when the safeset fails: it removes 12 from again and logs
    // 5727 once.
    ASSERT_TRUE(SynchRecatalog(&session, again, kVaultId, &request)) << c.what;
    EXPECT_TRUE(again.empty()) << c.what;
    EXPECT_EQ(failed.Count(5727), 1u) << c.what;
    EXPECT_FALSE(fs::exists(cat)) << c.what;
    EXPECT_FALSE(fs::exists(tmp)) << c.what;
    // Only files whose names start with the vault id may remain in the job folder; any other file
    // would be something a failed run left behind.
    for (auto& e : fs::directory_iterator(work_ / job_)) {
      EXPECT_EQ(e.path().filename().string().rfind(kVaultId, 0), 0u) << c.what << " left " << e.path();
    }
    EXPECT_FALSE(CatalogFilesExist(again, work_.path(), job_));
    session->progress = nullptr;
  }
  vault_->ClearFaults();
  // With the faults cleared, a fresh session must rebuild a catalog byte for byte equal to the
  // first one.
  ss* healthy = Open(work_.path());
  std::vector<unsigned> last{12};
  ASSERT_TRUE(SynchRecatalog(&healthy, last, kVaultId, &request));
  EXPECT_EQ(ReadFile(cat), undisturbed);

  // A null session pointer or a null request is refused with false.
  EXPECT_FALSE(SynchRecatalog(nullptr, last, kVaultId, &request));
  EXPECT_FALSE(SynchRecatalog(&healthy, last, kVaultId, nullptr));
}

// The masks in all are what the function yields when it does not list each catalog. In these cases
// that happens when setting 9104 is absent or 0, or when 9105 is "true" even with a limit of 1000.
TEST(CatalogInclusion, ListLimitsAndMasks) {
  const std::string all = "$CAT$:\\*.CAT,/$CAT$/*.CAT";
  std::vector<unsigned> many;
  for (unsigned n = 1; n <= 501; ++n) many.push_back(n);
  struct Case {
    const char* limit;  // setting 9104 (null: absent)
    const char* every;  // setting 9105
    bool listed;
  } cases[] = {{nullptr, nullptr, false}, {"1000", nullptr, true}, {"0", nullptr, false}, {"1000", "true", false}};
  for (const Case& c : cases) {
    VTaskData params;
    if (c.limit != nullptr) params.SetString(9104, c.limit);
    if (c.every != nullptr) params.SetString(9105, c.every);
    prs_setjob(&params, "Daily");
    std::string list;
    GetCatalogFileInclusionList(many, list);
    if (c.listed) {
      EXPECT_EQ(list.rfind("$CAT$:\\00000001.CAT,/$CAT$/00000001.CAT,$CAT$:\\00000002.CAT,", 0), 0u);
      // 501 safesets with two patterns each give 1002 items, and so 1001 commas.
      EXPECT_EQ(std::count(list.begin(), list.end(), ','), 2 * 501 - 1);
    } else {
      EXPECT_EQ(list, all) << (c.limit ? c.limit : "-");
    }
    prs_setjob(nullptr, "");
  }
  std::string list = "x";
  // An empty number list leaves the output string untouched.
  GetCatalogFileInclusionList({}, list);
  EXPECT_EQ(list, "x");
}

class Restore : public Recovery {
 protected:
  // Safesets 3, 5 and 7 get four files each. The vault is saved to disk because Configure hands
  // its state path to the stub linked as data_/TQ, and Serve comes last.
  void SetUp() override {
    Recovery::SetUp();
    for (uint32_t n : {3u, 5u, 7u}) AddSafeset(n, 4);
    std::string error;
    ASSERT_TRUE(vault_->Save(&error)) << error;
    fs::create_symlink(TQ_STUB_PROGRAM, data_ / "TQ");
    Configure(0, false);
    Serve();
  }
  // The stub's configuration sets its exit status and whether it treats the data as encrypted.
  void Configure(int status, bool encrypted) {
    clienttest::WriteFile(data_ / "TQ.conf", "vault " + state_.path() + "\nexit " + std::to_string(status) +
                                                 "\nencrypted " + (encrypted ? "1" : "0") + "\n");
  }
  // The job file and the vault's synch set below workdir.
  void WriteJob(const std::string& workdir, const std::string& method, const std::string& password) {
    // The job file is <workdir>/<job>.tqc; an empty method or password leaves setting 1009 or 104
    // unset.
    VTaskData job(workdir + "/" + job_ + ".tqc");
    job.SetString(1001, "//127.0.0.1/acme/backup/" + job_ + "/");
    if (!method.empty()) job.SetString(1009, method);
    if (!password.empty()) job.SetPassword(104, password, true, 9);
    ASSERT_GT(job.SaveToFile(), 0);
    WriteVaultSet(workdir, {{3, 0x10204}, {5, 0x10204}, {7, 0x10204}});
  }
  // Args reads TQ.args, which the tests compare with the expected command line; a run that started
  // nothing leaves no such file.
  std::vector<std::string> Args() { return Lines(data_ / "TQ.args"); }
};

TEST_F(Restore, MissingCatalogsComeBackThroughTheCommand) {
  WriteJob(work_.path(), "NONE", "");
  ss* s = Open(work_.path());
  ASSERT_NE(s, nullptr);
  // /SOURCE names safeset 7, while /INCLUDE keeps the order the numbers were given in, 3, 7, 5.
  EXPECT_EQ(SynchRestore(&s, {3, 7, 5}, nullptr), 1);
  const std::string dir = work_ / job_;
  EXPECT_EQ(Args(), (std::vector<std::string>{
                        "restore", dir, "/SOURCE=//127.0.0.1/acme/backup/Daily/00000007", "/ORIGDIR=NO",
                        "/Destination=" + dir,
                        "/INCLUDE=$CAT$:\\00000003.CAT,/$CAT$/00000003.CAT,$CAT$:\\00000007.CAT,/$CAT$/00000007.CAT,"
                        "$CAT$:\\00000005.CAT,/$CAT$/00000005.CAT",
                        "/OVRWRITE=NO", "/RENAMEOVER=SKIP", "/DISABLE_PRESCAN=YES", "/DETAIL=FILES",
                        "/LOADPLUGINS=NO", "/RESTORE_CATS=YES", "/SVRADDRESS=127.0.0.1"}));
  EXPECT_TRUE(CatalogFilesExist({3, 7, 5}, work_.path(), job_));
}

TEST_F(Restore, EncryptionPasswordGoesThroughAnOwnerOnlyFileThatIsRemoved) {
  const std::string password = "Secret pass 104";
  WriteJob(work_.path(), "AES256", password);
  Configure(0, true);
  ss* s = Open(work_.path());
  ASSERT_NE(s, nullptr);
  RecordingLogger log;
  EXPECT_EQ(SynchRestore(&s, 7u, nullptr), 1);
  std::vector<std::string> args = Args();
  // The encrypted run has two more arguments than the plain run's 13: /PARAM, naming a file in the
  // work folder, and the stub's "param" line.
  ASSERT_EQ(args.size(), 15u);
  EXPECT_EQ(args[12], "/PARAM=Daily_00000007.RPO");
  EXPECT_EQ(args[13], "/SVRADDRESS=127.0.0.1");
  EXPECT_EQ(args[14].rfind("param 600 ", 0), 0u);
  // The password may appear in no file the stub kept, nor in the log. The .RPO file passed to the
  // stub must be gone afterwards.
  EXPECT_EQ(ReadFile(data_ / "TQ.param").find(password), std::string::npos);
  EXPECT_FALSE(fs::exists(work_ / "Daily_00000007.RPO"));
  EXPECT_EQ(log.All().find(password), std::string::npos);
}

TEST_F(Restore, RefusalsRunNothing) {
  struct Case {
    const char* what;
    std::string method, password, job;
    int message;
  } cases[] = {
      {"encrypted without password", "AES256", "", "Daily", 4217},
      {"job name leaving its folder", "NONE", "", "../Daily", 0},
      {"no job file", "", "", "Other", 7206},
  };
  for (const Case& c : cases) {
    // The job file is always written for the job named in job_ at that point, "Daily". job_ then
    // changes, so the "no job file" case looks up "Other", which has no file.
    WriteJob(work_.path(), c.method, c.password);
    job_ = c.job;
    ss* s = Open(work_.path());
    ASSERT_NE(s, nullptr);
    RecordingLogger log;
    EXPECT_EQ(SynchRestore(&s, 7u, nullptr), 0) << c.what;
    if (c.message != 0) {
      // A case with message 0 checks no log entry, only that nothing ran.
      EXPECT_EQ(log.Count(c.message), 1u) << c.what << log.All();
    }
    EXPECT_FALSE(fs::exists(data_ / "TQ.args")) << c.what;
    job_ = "Daily";
  }
  ss* s = Open(work_.path());
  // An empty list of safesets returns 0. A safeset missing from the vault's set also returns 0,
  // and logs 4140.
  EXPECT_EQ(SynchRestore(&s, std::vector<unsigned>{}, nullptr), 0);
  WriteJob(work_.path(), "", "");
  RecordingLogger log;
  EXPECT_EQ(SynchRestore(&s, 9u, nullptr), 0);  // not in the vault's set
  EXPECT_EQ(log.Count(4140), 1u);
}

TEST_F(Restore, NotEncryptedInAnyCaseAndTheDataDirectoryGivesTheNameAlone) {
  // The shell characters in the job name must reach the stub as part of one argument and never
  // run; no file named x may appear.
  job_ = "Daily; $(touch x)";
  vault_->AddTask(kCid, "t2", job_);
  WriteJob(data_.path(), "none", "");
  // An empty work folder makes the data directory the place of the job, so the second argument is
  // the bare job name.
  ss* s = Open("");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SynchRestore(&s, 5u, nullptr), 1);
  std::vector<std::string> args = Args();
  ASSERT_EQ(args.size(), 13u);
  EXPECT_EQ(args[1], job_);
  EXPECT_EQ(args[4], "/Destination=" + (data_ / job_));
  EXPECT_EQ(args[12], "/SVRADDRESS=127.0.0.1");
  EXPECT_FALSE(fs::exists(data_ / "x"));

  // Without the program the restore returns less than 1 and logs 6060 once.
  fs::remove(data_ / "TQ");
  RecordingLogger log;
  EXPECT_LT(SynchRestore(&s, 5u, nullptr), 1);
  EXPECT_EQ(log.Count(6060), 1u);
}

TEST(CleanUp, DeletesFilesOfSafesetsNoLongerListed) {
  TempDir work;
  const std::string dir = work / "Job";
  fs::create_directories(dir);
  VSynchSet set;
  ASSERT_GT(set.Open(work.path(), "Job", true), 0);
  for (auto [number, peripheral, active] : std::vector<std::tuple<uint32_t, uint32_t, bool>>{
           {10, 0x10204, true}, {11, 0x40204, false}, {12, 0x10204, true}}) {
    VSynchEntry e;
    e.m_synchnum = number;
    e.m_peripheral = peripheral;
    e.m_bActive = active;
    set.AddEntry(e);
  }
  ASSERT_GT(set.Close(true), 0);
  // Six files are expected to go, matching the six 4180 messages checked below; names outside the
  // pattern, such as notes.CAT or lowercase .dta, stay.
  const std::pair<const char*, bool> files[] = {
      {"00000009.CAT", false}, {"00000009.cst", false}, {"00000010.DTA", false}, {"00000010.DTX", false},
      {"00000010.CAT", true},  {"00000011.CAT", true},  {"00000011.DTA", false}, {"00000012.DTA", true},
      {"00000012.DTX", true},  {"00000012.CAT", true},  {"00000013.CAT", false}, {"notes.CAT", true},
      {"00000000.DTA", true},  {"00000009.dta", true},  {"00000009.TXT", true},
  };
  for (auto [name, kept] : files) clienttest::WriteFile(dir + "/" + name, "x");
  req request;
  request.workdir = work.path();
  request.safeset = "Job";
  RecordingLogger log;
  EXPECT_EQ(SynchDeleteCatDtaDtxFilesNotActive(&request), 1);
  for (auto [name, kept] : files) EXPECT_EQ(fs::exists(dir + "/" + name), kept) << name;
  EXPECT_EQ(log.Count(4180), 6u);

  // A null request gives 0; a job folder that does not exist, or the name "..", gives -1.
  EXPECT_EQ(SynchDeleteCatDtaDtxFilesNotActive(nullptr), 0);
  request.safeset = "Gone";
  EXPECT_EQ(SynchDeleteCatDtaDtxFilesNotActive(&request), -1);
  request.safeset = "..";
  EXPECT_EQ(SynchDeleteCatDtaDtxFilesNotActive(&request), -1);
}

}  // namespace
