/*
 * Tests a vault client session against an in-process simulated vault. The fixture gives the client
 * a temporary data folder and a trust file. It builds a vaultsim::Vault with one login, one
 * computer and one task, and most tests then start a loopback TLS server on it and connect through
 * ss_connect. Faults added to the vault turn single calls into refusals, drops, stalls or
 * malformed replies, and the tests check the status codes, batch sizes and stored state the client
 * ends up with. The two plain tests at the end check the wire text reader and the simulator's
 * request decoder directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "platform/client/sysinfo.h"
#include "platform/client/testutil_test.h"
#include "platform/vault/protocol.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/vault/tls.h"
#include "platform/vault/test_keys_test.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;
using vaultsim::Fault;

// Ids the fixture registers in the vault; kVaultId is also what the simulator reports at login, so
// it must come back in the definition after a connect.
const char* kVaultId = "11111111-2222-3333-4444-555555555555";
const char* kCid = "c0000000-0000-0000-0000-000000000001";
const char* kTid = "t0000000-0000-0000-0000-000000000001";

using vaulttest::Keys;

// SetUp runs before Serve, and Serve must run before Definition or Connect because Definition
// reads server_->port(). Sessions pushed into open_ are disconnected in TearDown before the server
// stops.
class VaultSession : public ::testing::Test {
 protected:
  // The client settings set here are process-wide, so TearDown undoes them; the simulated vault
  // keeps its state in state_ and only writes files there on Save or on a call that registers
  // something.
  void SetUp() override {
    prs_setdatadir(data_.path());
    vaultsession::SetTrustFile(Keys() + "/ca.pem");
    vaultsession::SetTimeoutMs(20000);  // a safety net: nothing here waits for it
    vault_ = std::make_unique<vaultsim::Vault>(state_.path());
    vault_->SetIdentity(kVaultId);
    vault_->SetLogin("acme", "backup", "s3cret pass");
    // A feature the vault reports; ConnectKeepsTheAddressReachedAndTheVaultId reads it back
    // through getSupportedFeatures.
    vault_->SetFeature("CertificatePinning", "1");
    vault_->AddComputer(kCid, "srv1");
    vault_->AddTask(kCid, kTid, "Daily");
  }
  void TearDown() override {
    // Sessions are closed while the server still runs, so their logout reaches it; Stop then joins
    // the server's connection threads.
    for (ss* s : open_) ss_disconnect(s, nullptr, nullptr, nullptr);
    if (server_) server_->Stop();
    // Undoes the process-wide settings SetUp made so the next test starts from them again.
    vaultsession::SetTimeoutMs(0);
    vaultsession::SetTrustFile("");
  }

  // cert names a pair <cert>.pem and <cert>.key in the keys folder; the second pair from
  // KeyFiles::In stays in place for newcert faults. Port 0 lets the system pick a free port.
  void Serve(const std::string& cert = "server") {
    vaultsim::KeyFiles keys = vaultsim::KeyFiles::In(Keys());
    keys.cert = Keys() + "/" + cert + ".pem";
    keys.key = Keys() + "/" + cert + ".key";
    server_ = std::make_unique<vaultsim::VaultServer>(vault_.get(), keys);
    std::string error;
    ASSERT_TRUE(server_->Start(0, &error)) << error;
  }

  // nodes may list several addresses separated by ";", and all of them are dialed on the one port
  // this server listens on.
  condef Definition(const std::string& nodes = "127.0.0.1", const std::string& password = "s3cret pass") {
    condef c;
    condef::Set(c.nodename, nodes);
    condef::Set(c.account, "acme");
    condef::Set(c.username, "backup");
    condef::Set(c.password, password);
    // Only one port is given, so every address in nodes is tried at the server's port.
    c.ports[0] = server_->port();
    c.portCount = 1;
    return c;
  }

  // Keeps the definition in definition_ because ss_connect writes the reached node and the vault
  // id back into it; on failure it returns null and sets *status.
  ss* Connect(int* status, const std::string& nodes = "127.0.0.1", const std::string& password = "s3cret pass") {
    definition_ = Definition(nodes, password);
    isotime when = NULL_ISOTIME;
    return ss_connect(&definition_, &when, nullptr, nullptr, 1, 5, nullptr, status);
  }

  // A connected session, closed when the test ends.
  ss* Open() {
    int status = 0;
    ss* s = Connect(&status);
    if (s != nullptr) open_.push_back(s);
    return s;
  }

  // What one downloadFile call reports: the answer, the bytes received in size, flags where the
  // value 2 says more follows, the whole file's size in total, and a status that is 3 for a file
  // the vault does not have.
  struct Chunk {
    int answer = 0;
    uint32_t size = 0, flags = 0, total = 0;
    int status = 0;
  };
  // Each call offers room for 32000 bytes; start sets flag 2 to open the file from its beginning,
  // while a call without it continues the download already open on the same session. Example: a
  // 32100-byte file gives 32000 bytes with flag 2 on the first call and 100 bytes without it on
  // the second.
  static Chunk Download(ss* s, const std::string& tid, const std::string& name, bool start) {
    RegistrationClientImpl client(s);
    std::string buffer(32000, '\0');
    Chunk c;
    c.size = 32000;
    c.flags = start ? 2 : 0;
    c.answer = client.downloadFile(kVaultId, kCid, tid, name, buffer.data(), c.size, c.flags, c.status, c.total);
    return c;
  }

  // data_ is the client's data folder and state_ the simulated vault's folder; both are removed
  // with the fixture.
  TempDir data_, state_;
  std::vector<ss*> open_;
  std::unique_ptr<vaultsim::Vault> vault_;
  std::unique_ptr<vaultsim::VaultServer> server_;
  condef definition_;
};

TEST_F(VaultSession, ConnectKeepsTheAddressReachedAndTheVaultId) {
  Serve();
  // status starts at 99 so the test sees ss_connect write 0 on success.
  int status = 99;
  // The first address has nothing listening; blanks around ";" are allowed.
  ss* s = Connect(&status, "127.0.0.2 ;127.0.0.1");
  ASSERT_NE(s, nullptr);
  open_.push_back(s);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(s->state, 4);
  // The version packs major, minor and patch one byte each, here 9.4.1.
  EXPECT_EQ(s->version, (9u << 16) | (4u << 8) | 1u);
  EXPECT_TRUE(csl::isSupportedVaultVersion(s->version));
  // ss_connect rewrites the node list to the single address that answered and stores the vault id
  // reported at login.
  EXPECT_EQ(condef::Get(definition_.nodename), "127.0.0.1");
  EXPECT_EQ(condef::Get(definition_.vmVaultIdString), kVaultId);
  EXPECT_EQ(condef::Get(s->connectionManager->GetVaultConnectionInfo().nodename), "127.0.0.1");
  EXPECT_EQ(clnt_getinterfaceaddr(s), "127.0.0.1");
  // Each of these session calls answers with a positive value on success.
  EXPECT_GT(ss_assign(s, data_.path(), -1), 0);
  EXPECT_GT(ss_timeconfig(s), 0);
  EXPECT_GT(ss_dassgn(s), 0);

  RegistrationClientImpl client(s);
  std::map<std::string, std::string> features;
  EXPECT_EQ(client.getSupportedFeatures(false, features), 1);
  EXPECT_EQ(features["CertificatePinning"], "1");
}

TEST_F(VaultSession, PasswordIsMaskedInTheCallLogAndNeverStored) {
  Serve();
  int status = 0;
  ss* s = Connect(&status);
  ASSERT_NE(s, nullptr);
  // Disconnecting first means every call of the session is already in calls.log when the files are
  // read.
  ss_disconnect(s, nullptr, nullptr, nullptr);
  std::string error;
  // Save writes vault.txt with only the salted hash; calls.log gets a line for every call, so both
  // files are searched for the password.
  ASSERT_TRUE(vault_->Save(&error)) << error;
  auto calls = vault_->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].op, "Login");
  // Login's third argument is the password, which the simulator logs as ***.
  EXPECT_EQ(calls[0].args.at(2), "***");
  for (const char* file : {"calls.log", "vault.txt"}) {
    std::string text = ReadFile(state_ / file);
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << file;
  }
}

// Operation, fault and the answer the client sees.
TEST_F(VaultSession, FaultTable) {
  struct Case {
    Fault fault;
    int expect;
  };
  // Login faults and the status ss_connect reports: refuse with -1 or -2 passes that number
  // through, any other refuse value gives -3, and an unreachable connect closes the socket before
  // TLS and gives -1.
  const Case login[] = {
      {{"Login", "refuse", 0, "-1"}, -1},
      {{"Login", "refuse", 0, "-2"}, -2},
      {{"Login", "refuse", 0, "rejected"}, -3},
      {{"connect", "unreachable", 0, ""}, -1},
  };
  Serve();
  for (const Case& c : login) {
    vault_->ClearFaults();
    vault_->AddFault(c.fault);
    int status = 0;
    ss* s = Connect(&status);
    EXPECT_EQ(s, nullptr) << c.fault.kind << " " << c.fault.value;
    ss_disconnect(s, nullptr, nullptr, nullptr);
    EXPECT_EQ(status, c.expect) << c.fault.kind << " " << c.fault.value;
  }
  vault_->ClearFaults();
  int status = 0;
  // A wrong password is refused by the vault's own check and reports -3, the same as a rejected
  // refuse.
  EXPECT_EQ(Connect(&status, "127.0.0.1", "wrong"), nullptr);
  EXPECT_EQ(status, -3);

  // answer faults replace the number a call returns: 0 for task validation and creation, -2 for
  // registration.
  vault_->AddFault({"ValidateTask", "answer", 0, "0"});
  vault_->AddFault({"CreateTask", "answer", 0, "0"});
  vault_->AddFault({"RegisterComputer", "answer", 0, "-2"});
  ss* s = Connect(&status);
  ASSERT_NE(s, nullptr);
  open_.push_back(s);
  RegistrationClientImpl client(s);
  TaskInfo_t task{kTid, kVaultId, kCid, "Daily"};
  EXPECT_FALSE(client.isTaskValid(kVaultId, kCid, task));
  std::string id = "unchanged";
  // A failed createTask leaves its id argument untouched.
  EXPECT_EQ(client.createTask(kVaultId, kCid, TaskInfo_t{"", kVaultId, kCid, "Weekly"}, id), 0);
  EXPECT_EQ(id, "unchanged");
  ComputerInfo_t me;
  me.m_nodeName = "srv2";
  EXPECT_EQ(client.registerComputer(kVaultId, me, "", id), -2);

  vault_->ClearFaults();
  EXPECT_TRUE(client.isTaskValid(kVaultId, kCid, task));
  // A task id the vault does not know is invalid even with the right vault and computer.
  EXPECT_FALSE(client.isTaskValid(kVaultId, kCid, TaskInfo_t{"other", kVaultId, kCid, "Daily"}));
  EXPECT_EQ(client.createTask(kVaultId, kCid, TaskInfo_t{"", kVaultId, kCid, "Weekly"}, id), 1);
  // A new id is 36 characters: 32 hex digits in five groups joined by dashes.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(client.registerComputer(kVaultId, me, "text", id), 1);
  EXPECT_TRUE(client.setComputerAgentType(kVaultId, id, 2));
  ComputerInfo_t registered;
  registered.m_computerIdString = id;
  EXPECT_NE(client.validateComputer(kVaultId, registered), 0);
}

TEST_F(VaultSession, DownloadComesInChunksOf32000) {
  // 32100 bytes need two chunks of at most 32000: 32000, then 100.
  ASSERT_TRUE(vault_->PutFile(kCid, kTid, "Daily.tqc", std::string(32100, 'j')));
  Serve();
  ss* s = Open();
  ASSERT_NE(s, nullptr);
  Chunk c = Download(s, kTid, "Daily.tqc", true);
  EXPECT_EQ(c.answer, 1);
  EXPECT_EQ(c.size, 32000u);
  EXPECT_EQ(c.flags & 2, 2u);
  EXPECT_EQ(c.total, 32100u);
  c = Download(s, kTid, "Daily.tqc", false);
  EXPECT_EQ(c.answer, 1);
  EXPECT_EQ(c.size, 100u);
  EXPECT_EQ(c.flags & 2, 0u);

  // An empty task id names a computer-level file; Global.cfg was never put there, so the download
  // fails with status 3.
  c = Download(s, "", "Global.cfg", true);
  EXPECT_EQ(c.answer, -1);
  EXPECT_EQ(c.status, 3);
  // A name that would leave the vault's folder is no file of it.
  c = Download(s, kTid, "../computer.txt", true);
  EXPECT_EQ(c.answer, -1);
  EXPECT_EQ(c.status, 3);
}

TEST_F(VaultSession, DroppedOrMalformedChunksFailTheCall) {
  ASSERT_TRUE(vault_->PutFile(kCid, kTid, "Daily.tqc", std::string(70000, 'j')));
  Serve();
  for (const char* kind : {"drop", "shortchunk", "bigchunk"}) {
    vault_->ClearFaults();
    // drop closes the connection after sending the first 20 bytes of the reply frame, shortchunk
    // states 100 bytes more than it sends, and bigchunk sends one byte more than a full chunk;
    // each must fail the call with nothing reported received.
    vault_->AddFault({"Download", kind, 0, std::string(kind) == "drop" ? "20" : ""});
    ss* s = Open();
    ASSERT_NE(s, nullptr);
    Chunk c = Download(s, kTid, "Daily.tqc", true);
    EXPECT_EQ(c.answer, -1) << kind;
    EXPECT_EQ(c.size, 0u) << kind;
    EXPECT_EQ(c.flags, 0u) << kind;
  }
}

// The first chunk arrives, the second fails, and the broken session is not
// used again.
TEST_F(VaultSession, ConnectionDroppedAtTheSecondChunk) {
  ASSERT_TRUE(vault_->PutFile(kCid, kTid, "Daily.tqc", std::string(70000, 'j')));
  Serve();
  ss* s = Open();
  ASSERT_NE(s, nullptr);
  // at=2 makes the drop hit only the vault's second Download call, after 30 bytes of the reply.
  vault_->AddFault({"Download", "drop", 2, "30"});
  ASSERT_EQ(Download(s, kTid, "Daily.tqc", true).answer, 1);
  Chunk c = Download(s, kTid, "Daily.tqc", false);
  EXPECT_EQ(c.answer, -1);
  EXPECT_EQ(c.flags & 2, 0u);
  // The later call on the same session fails as well.
  EXPECT_EQ(ss_timeconfig(s), 0);
}

TEST_F(VaultSession, CatalogBatchesOf16) {
  // 17 safesets fill a batch of 16 and leave 1; the task with exactly 16 needs a second, empty
  // batch before its listing ends.
  for (uint32_t n = 1; n <= 17; ++n) vault_->AddSafeset(kCid, kTid, n);
  vault_->AddTask(kCid, "t16", "Sixteen");
  for (uint32_t n = 1; n <= 16; ++n) vault_->AddSafeset(kCid, "t16", n);
  Serve();
  ss* s = Open();
  ASSERT_NE(s, nullptr);
  auto list = [&](const std::string& task) {
    std::string name;
    // Parts 1 to 4 are node, account, user and task, the parts the simulator's TaskByPath reads
    // back with nam_fmtextr.
    nam_fmtincl(name, 1, "127.0.0.1", -1);
    nam_fmtincl(name, 2, "acme", -1);
    nam_fmtincl(name, 3, "backup", -1);
    nam_fmtincl(name, 4, task, -1);
    std::vector<int> counts;
    catgret_args batch;
    int r = ss_catalogs(s, name, -1, &batch);
    // A batch shorter than 16 ends the listing; an empty name continues from where the previous
    // call stopped.
    while (r == 1) {
      counts.push_back(batch.count);
      if (batch.count != 16) break;
      r = ss_catalogs(s, "", -1, &batch);
    }
    return counts;
  };
  EXPECT_EQ(list("Daily"), (std::vector<int>{16, 1}));
  EXPECT_EQ(list("Sixteen"), (std::vector<int>{16, 0}));
  // An unknown task gives no batch at all, since the first call does not return 1.
  EXPECT_TRUE(list("Nothing").empty());

  // count17 sends 17 records, more than one batch may hold, and the client refuses the whole
  // reply.
  vault_->AddFault({"Catalogs", "count17", 0, ""});
  catgret_args batch;
  std::string name = "//127.0.0.1/acme/backup/Daily";
  EXPECT_EQ(ss_catalogs(s, name, -1, &batch), 0);
}

TEST_F(VaultSession, CatalogsOfAnotherAccountAreNotListed) {
  vault_->AddSafeset(kCid, kTid, 1);
  Serve();
  ss* s = Open();
  ASSERT_NE(s, nullptr);
  catgret_args batch;
  // Another account or another node is refused; node and account compare without regard to case,
  // and localhost counts as the vault's own node.
  EXPECT_EQ(ss_catalogs(s, "//127.0.0.1/other/backup/Daily", -1, &batch), 0);
  EXPECT_EQ(ss_catalogs(s, "//elsewhere/acme/backup/Daily", -1, &batch), 0);
  EXPECT_EQ(ss_catalogs(s, "//localhost/ACME/backup/Daily", -1, &batch), 1);
  EXPECT_EQ(batch.count, 1);
}

TEST_F(VaultSession, FileListingsInBatchesOf24AndADamagedListingFails) {
  vault_->AddSafeset(kCid, kTid, 12);
  // Thirty entries in safeset 12 arrive as 24, then 6, then an empty batch.
  for (int i = 0; i < 30; ++i) {
    VCatalogEntry e;
    e.m_type = CATALOG_FILE;
    e.m_size = VBigInt(static_cast<uint64_t>(i));
    e.m_name = VFileName("/data/f" + std::to_string(i));
    vault_->AddListingEntry(kCid, kTid, 12, e);
  }
  Serve();
  ss* s = Open();
  ASSERT_NE(s, nullptr);
  fileret_args batch;
  // The fifth part is the safeset number, read as decimal, so 00000012 is 12.
  ASSERT_EQ(ss_filesall(s, "//127.0.0.1/acme/backup/Daily/00000012", -1, &batch, 7002), 1);
  EXPECT_EQ(batch.count, 24);
  EXPECT_EQ(std::string(batch.ent[3].m_name.GetFullName()), "/data/f3");
  ASSERT_EQ(ss_filesall(s, "", -1, &batch, 7002), 1);
  EXPECT_EQ(batch.count, 6);
  ASSERT_EQ(ss_filesall(s, "", -1, &batch, 7002), 1);
  EXPECT_EQ(batch.count, 0);

  // damaged breaks the reply halfway through the batch with a name length larger than the reply
  // itself.
  vault_->AddFault({"FilesAll", "damaged", 0, ""});
  EXPECT_EQ(ss_filesall(s, "//127.0.0.1/acme/backup/Daily/00000012", -1, &batch, 7002), 0);
}

TEST_F(VaultSession, TaskAndComputerListsInBatchesOfFive) {
  // The eleven tasks added here plus Daily from SetUp make 12, listed as 5, 5 and 2; Daily comes
  // first because it was added first.
  for (int i = 0; i < 11; ++i) vault_->AddTask(kCid, "t" + std::to_string(i), "Job" + std::to_string(i));
  Serve();
  ss* s = Open();
  ASSERT_NE(s, nullptr);
  RegistrationClientImpl client(s);
  std::vector<uint32_t> counts;
  int more = 1;
  // The more value set by each call ends the loop; first restarts the listing only on the first
  // call.
  for (bool first = true; more != 0; first = false) {
    TaskInfoList_t batch;
    ASSERT_GT(client.getTaskList(first, kVaultId, kCid, batch, more), 0);
    counts.push_back(batch.count);
    if (first) {
      EXPECT_EQ(batch.tasks[0].m_taskName, "Daily");
    }
  }
  EXPECT_EQ(counts, (std::vector<uint32_t>{5, 5, 2}));
  ComputerInfoList_t computers;
  EXPECT_GT(client.getComputerList(true, kVaultId, computers, more), 0);
  EXPECT_EQ(computers.count, 1u);
  EXPECT_EQ(more, 0);
  EXPECT_EQ(computers.computers[0].m_computerName, "srv1");
}

TEST_F(VaultSession, StalledCallTimesOut) {
  Serve();
  ss* s = Open();
  ASSERT_NE(s, nullptr);
  // Only the stalled call waits this short (the time-out is read per call).
  vaultsession::SetTimeoutMs(200);
  // stall makes the server read the request and never answer, so the call waits out the 200 ms
  // time-out.
  vault_->AddFault({"TimeConfig", "stall", 0, ""});
  EXPECT_EQ(ss_timeconfig(s), 0);
  EXPECT_EQ(s->rpcStatus, RPC_TIMEDOUT);
}

TEST_F(VaultSession, UntrustedOrChangedCertificateIsRefused) {
  // rogue is a certificate the trust file does not accept, so the handshake fails and the connect
  // reports -3.
  Serve("rogue");
  int status = 0;
  EXPECT_EQ(Connect(&status), nullptr);
  EXPECT_EQ(status, -3);
  server_->Stop();

  Serve();
  ss* s = Connect(&status);
  ASSERT_NE(s, nullptr);
  // The first accepted connection pins the certificate, and the pin file must be readable and
  // writable only by its owner.
  EXPECT_TRUE(s->connectionManager->PinTlsCertificate());
  ss_disconnect(s, nullptr, nullptr, nullptr);
  struct stat st {};
  ASSERT_EQ(stat(vaultsession::PinFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Same CA, another key: trusted, but not the pinned key. A definition
  // that names the vault has the key compared before the login, so no
  // password goes out; without a name, once the vault has said who it is.
  const std::string pinnedId = condef::Get(definition_.vmVaultIdString);
  ASSERT_FALSE(pinnedId.empty());
  // newcert makes the server present its second key pair, server2 from KeyFiles::In.
  vault_->AddFault({"connect", "newcert", 0, ""});
  const size_t callsBefore = vault_->Calls().size();
  definition_ = Definition("127.0.0.1", "s3cret pass");
  condef::Set(definition_.vmVaultIdString, pinnedId);
  isotime when = NULL_ISOTIME;
  EXPECT_EQ(ss_connect(&definition_, &when, nullptr, nullptr, 1, 5, nullptr, &status), nullptr);
  EXPECT_EQ(status, -3);
  // No call at all, not even Login, may reach the vault when the definition names the pinned
  // vault.
  EXPECT_EQ(vault_->Calls().size(), callsBefore) << "a call reached a vault that showed another key";
  // Without the vault id in the definition the connect gets as far as the login and still fails on
  // the key.
  EXPECT_EQ(Connect(&status), nullptr);
  EXPECT_EQ(status, -3);
  vault_->ClearFaults();
  s = Connect(&status);
  EXPECT_NE(s, nullptr);
  ss_disconnect(s, nullptr, nullptr, nullptr);

  // A vault that reports another id is not held to the first one's key.
  vault_->AddFault({"connect", "newcert", 0, ""});
  vault_->AddFault({"Login", "vaultid", 0, "99999999-0000-0000-0000-000000000000"});
  s = Connect(&status);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(condef::Get(definition_.vmVaultIdString), "99999999-0000-0000-0000-000000000000");
  ss_disconnect(s, nullptr, nullptr, nullptr);
}

TEST_F(VaultSession, UploadLandsBesideTheTaskFilesUnlessTheDiskIsFull) {
  Serve();
  int status = 0;
  req request;
  request.pss = Connect(&status);
  ASSERT_NE(request.pss, nullptr);
  open_.push_back(request.pss);
  // Computer and task in the request place the upload in that task's files folder of the vault.
  condef::Set(request.conn.computerId, kCid);
  condef::Set(request.conn.taskId, kTid);
  std::string local = data_ / "Daily.sts";
  std::string content(40000, 's');
  clienttest::WriteFile(local, content);
  // An empty remote name keeps the local file's name, Daily.sts.
  EXPECT_EQ(UploadFileToVault(&request, local, "", 1), 1);
  EXPECT_EQ(ReadFile(vault_->FilePath(kCid, kTid, "Daily.sts")), content);
  vault_->AddFault({"Upload", "diskfull", 0, ""});
  // The vault's disk-full answer -3 comes back from UploadFileToVault as -2, and no file is
  // written.
  EXPECT_EQ(UploadFileToVault(&request, local, "Other.sts", 1), -2);
  EXPECT_FALSE(std::filesystem::exists(vault_->FilePath(kCid, kTid, "Other.sts")));
  // A local file that does not exist fails with -1.
  EXPECT_EQ(UploadFileToVault(&request, data_ / "missing", "", 1), -1);
}

TEST_F(VaultSession, VaultStateAndFixtureRoundTrip) {
  // The fixture reads the password through env:, so it is hashed as the line is applied and only
  // the hash reaches vault.txt.
  setenv("VAULTSIM_TEST_PASSWORD", "pw 1", 1);
  // srv%201 unescapes to "srv 1", a task of "-" means a computer-level file, and filebytes writes
  // 40000 generated bytes.
  std::string description =
      "vault one\n"
      "id V-1\nversion 7.1.2\ncapabilities lvr,fallback\nfeature SupportTaskIpBinding 1\n"
      "login acme backup env:VAULTSIM_TEST_PASSWORD\n"
      "alternate 10.0.0.9 2547\nfallback vault-b\n"
      "computer C1 name=srv%201 node=srv1 os=Linux agenttype=2\n"
      "task C1 T1 Daily bound=127.0.0.1\n"
      "safeset C1 T1 12 size=100\n"
      "entry C1 T1 12 3 5 /etc/hosts\n"
      "file C1 T1 Daily.tqc [job]\n"
      "filebytes C1 - Global.cfg 40000\n"
      "fault Download drop at=2 value=10\n";
  TempDir base;
  std::string error;
  ASSERT_TRUE(vaultsim::MakeFixture(description, base.path(), &error)) << error;
  vaultsim::Vault loaded(base / "one");
  ASSERT_TRUE(loaded.Load(&error)) << error;
  vaultsim::Identity id = loaded.GetIdentity();
  EXPECT_EQ(id.id, "V-1");
  // 7.1.2 packs to 7<<16 | 1<<8 | 2.
  EXPECT_EQ(id.version, (7u << 16) | (1u << 8) | 2u);
  EXPECT_EQ(id.capabilities, vaultproto::kCapLvr | vaultproto::kCapFallbackList);
  EXPECT_TRUE(vaultsim::CheckPassword(id.passwordHash, "pw 1"));
  EXPECT_EQ(ReadFile(base / "one/vault.txt").find("pw 1"), std::string::npos);
  auto computers = loaded.Computers();
  ASSERT_EQ(computers.size(), 1u);
  EXPECT_EQ(computers[0].info.m_computerName, "srv 1");
  EXPECT_EQ(computers[0].agentType, 2);
  ASSERT_EQ(computers[0].tasks.size(), 1u);
  EXPECT_EQ(computers[0].tasks[0].bound, "127.0.0.1");
  ASSERT_EQ(computers[0].tasks[0].safesets.size(), 1u);
  EXPECT_EQ(computers[0].tasks[0].safesets[0].files.size(), 1u);
  EXPECT_EQ(ReadFile(loaded.FilePath("C1", "T1", "Daily.tqc")), "[job]");
  EXPECT_EQ(ReadFile(loaded.FilePath("C1", "", "Global.cfg")).size(), 40000u);

  // Three broken fixtures: a line before any vault line, a vault folder name with a slash, and a
  // task of an unknown computer, whose error message names its line.
  EXPECT_FALSE(vaultsim::MakeFixture("id X\n", base.path(), &error));
  EXPECT_FALSE(vaultsim::MakeFixture("vault ../x\n", base.path(), &error));
  EXPECT_FALSE(vaultsim::MakeFixture("vault two\ntask C9 T1 x\n", base.path(), &error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
}

TEST(VaultXdr, TextLimitsAndEmbeddedNul) {
  // A length at the limit is read; one more fails before reading bytes.
  for (uint32_t length : {RPC_MAX_MESSAGE, RPC_MAX_MESSAGE + 1}) {
    xdr enc = xdr::Encoder();
    ASSERT_TRUE(xdr_u_int(&enc, &length));
    // Only the accepted length is followed by its bytes; the one too long has none, so its failure
    // must come from the length alone.
    std::string bytes = enc.Buffer() + std::string(length == RPC_MAX_MESSAGE ? length : 0, 'a');
    xdr dec = xdr::Decoder(bytes);
    std::string text;
    EXPECT_EQ(vaultwire::Text(&dec, &text), length == RPC_MAX_MESSAGE);
  }
  xdr enc = xdr::Encoder();
  uint32_t four = 4;
  xdr_u_int(&enc, &four);
  // The text stops at the embedded NUL: four bytes are read and "ab" is kept.
  xdr_putbytes(&enc, "ab\0c", 4);
  xdr dec = xdr::Decoder(enc.Buffer());
  std::string text;
  ASSERT_TRUE(vaultwire::Text(&dec, &text));
  EXPECT_EQ(text, "ab");
}

TEST(VaultRequestDecoder, ValidateTaskIsReadIndependently) {
  xdr enc = xdr::Encoder();
  uint32_t proc = vaultproto::kValidateTask, call = 7;
  std::string parts[] = {"guid", "cid", "tid", "vid", "cid2", "Daily"};
  xdr_u_int(&enc, &proc);
  xdr_u_int(&enc, &call);
  // Six texts: the vault GUID, the computer id, then the task's four fields, matching the layout
  // ttT.
  for (std::string& p : parts) vaultwire::Text(&enc, &p);
  vaultsim::Request q;
  bool known = false;
  ASSERT_TRUE(vaultsim::DecodeRequest(enc.Buffer(), &q, &known));
  EXPECT_EQ(q.call, 7u);
  ASSERT_EQ(q.args.size(), 6u);
  EXPECT_EQ(q.Text(5), "Daily");
  // One trailing byte fails the decoding because every byte must be used, while known still says
  // the procedure was recognized.
  EXPECT_FALSE(vaultsim::DecodeRequest(enc.Buffer() + "x", &q, &known));
  EXPECT_TRUE(known);
  // A missing last byte fails too.
  EXPECT_FALSE(vaultsim::DecodeRequest(enc.Buffer().substr(0, enc.Buffer().size() - 1), &q, &known));
}

}  // namespace
