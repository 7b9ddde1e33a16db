/*
 * Drives LVRVault and LVRProcessor against simulated vaults (vaultsim::Vault, served by
 * VaultServer on loopback ports) and checks three kinds of evidence: the session connect calls
 * recorded by vaultsession::testing, the operations each simulated vault logs, and the records
 * caught by RecordingLogger, together with the files left in temporary data and work directories.
 * The fixture builds a request whose connection definition points at a served vault, and its
 * helpers serve further vaults, write address maps and the alternate cache, and count operations.
 * Global state (recorded connects, trust file, timeout, client factory, scripted answers, file
 * faults) is set per test and put back in TearDown, so each test relies on TearDown having run
 * after the one before. The tests climb from a single vault's connect, redirect and caches through
 * process and synchWithServer up to LVRProcessor choosing among a preferred vault and two
 * alternates.
 */
#include "sync/lvr_vault.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <cstring>
#include <set>
#include <stdexcept>

#include "messages/vi18n_error.h"
#include "platform/client/addressmap.h"
#include "platform/client/catalog.h"
#include "platform/client/filefaults.h"
#include "platform/client/filetypes.h"
#include "platform/client/records.h"
#include "platform/client/synchset.h"
#include "platform/client/sysinfo.h"
#include "platform/client/testutil_test.h"
#include "platform/trace/trace.h"
#include "platform/vault/protocol.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/vault/test_keys_test.h"
#include "sync/lvr_helper.h"
#include "sync/lvr_processor.h"
#include "platform/client/progress.h"
#include "platform/client/vault_records.h"
#include "sync/resync.h"
#include "sync/sync_test_support.h"
#include "sync/synchreq.h"

namespace {

namespace fs = std::filesystem;
using clienttest::ReadFile;
using clienttest::TempDir;
using clienttest::WriteFile;
using synctest::RecordingLogger;
using vaultsession::testing::ConnectCall;
using vaulttest::Keys;

// Identity shared by the simulated vault and the request. The vault id also names the alternate
// cache file, and a redirected session is compared against it.
const char* kVaultId = "11111111-2222-3333-4444-555555555555";
const char* kCid = "c0000000-0000-0000-0000-000000000001";
const char* kTid = "t0000000-0000-0000-0000-000000000001";
const char* kPassword = "Kn0wn-Vault-Secret";
const char* kJob = "Daily";

// The four capabilities combined, for tests where every probe of a connect (LVR, delta recreation,
// task binding, fallback list) must run against the vault.
constexpr uint32_t kAllCaps = vaultproto::kCapLvr | vaultproto::kCapDeltaRecreation | vaultproto::kCapTaskBinding |
                              vaultproto::kCapFallbackList;

// A loopback port with nothing listening. Its socket stays bound, without
// listening, until the test program ends: connections are refused, and no
// other program can take the port meanwhile.
int ClosedPort() {
  // The socket is never closed and never listens, so the port stays reserved for the rest of the
  // program and connections to it are refused.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port was zeroed by the value initialisation of a, and binding to port 0 lets the kernel
  // pick a free ephemeral port.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  // getsockname reads back the port the kernel chose; ntohs turns it into host order for the
  // request's port table.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

// A registration client whose bound-node answers and failures a test sets.
struct ScriptedClient : RegistrationClientImpl {
  using RegistrationClientImpl::RegistrationClientImpl;
  // Answers to getTaskBoundAddress in call order. Once next passes the end, the last answer
  // repeats, so with four answers the fifth and every later call also get the fourth. When empty,
  // the vault's own answer is used.
  static std::vector<std::string> bound;
  // Index of the next scripted answer; TearDown puts it back to 0 so that each test starts at the
  // first answer.
  static size_t next;
  // When set, getFallbackIPList throws a heap-allocated VI18NError pointer instead of asking the
  // vault, and the catching test deletes it.
  static bool throwOnFallback;
  std::string getTaskBoundAddress(const std::string& c, const std::string& t) override {
    if (bound.empty()) return RegistrationClientImpl::getTaskBoundAddress(c, t);
    // std::min keeps the index within the vector while next still advances on every call.
    return bound[std::min(next++, bound.size() - 1)];
  }
  int getFallbackIPList(std::vector<std::string>& out) override {
    if (throwOnFallback) throw new VI18NError(49, 4151, I18NMessage::SEVERITY_ERROR, I18NMessage::Parameter("x"));
    return RegistrationClientImpl::getFallbackIPList(out);
  }
  // Given to lvrtest::SetRegistrationClientFactory, so every registration client LVRVault makes in
  // that test is a ScriptedClient; per the header the caller of the factory owns the client.
  static RegistrationClientImpl* Make(ss* s) { return new ScriptedClient(s); }
};
std::vector<std::string> ScriptedClient::bound;
size_t ScriptedClient::next = 0;
bool ScriptedClient::throwOnFallback = false;

class LvrVaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the temporary data_ directory the agent data directory, where the fallback map, the
    // binding files and the agent settings are looked for.
    prs_setdatadir(data_.path());
    vaultsession::SetTrustFile(Keys() + "/ca.pem");
    vaultsession::SetTimeoutMs(20000);  // a safety net: nothing here waits for it
    // With recording on, ConnectCalls returns the arguments of each session connect, which most
    // tests compare against expected attempts, ports and retry values.
    vaultsession::testing::RecordConnects(true);
    // The fixture vault only advertises LVR; tests that need more probes call SetCapabilities
    // before serving. It knows one computer and one task of job Daily.
    vault_ = std::make_unique<vaultsim::Vault>(state_.path());
    vault_->SetIdentity(kVaultId);
    vault_->SetLogin("acme", "backup", kPassword);
    vault_->SetCapabilities(vaultproto::kCapLvr);
    vault_->AddComputer(kCid, "srv1");
    vault_->AddTask(kCid, kTid, kJob);
    // The job directory under the data directory, where <job>.binding is written when a redirect
    // records its bound node.
    fs::create_directories(data_.path() + "/" + kJob);
  }
  void TearDown() override {
    // A session a test left in the request is closed before the servers stop, so no session
    // outlives its server.
    if (request_.pss != nullptr) ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
    for (auto& s : servers_) s->Stop();
    vaultsession::testing::RecordConnects(false);
    vaultsession::SetTimeoutMs(0);
    vaultsession::SetTrustFile("");
    // Back to the client library's own registration clients, so a ScriptedClient from one test
    // never serves the next.
    lvrtest::SetRegistrationClientFactory(nullptr);
    ScriptedClient::bound.clear();
    ScriptedClient::next = 0;
    ScriptedClient::throwOnFallback = false;
    // File faults are global; clearing them here keeps a fault scoped to one test even if its
    // ScopedFileFault was never reached.
    csl::FileFaults::Clear();
  }

  // Serves vault (default: the fixture's) on a new port.
  int Serve(vaultsim::Vault* vault = nullptr) {
    // Each call adds a server, possibly for a vault that is already served, so one vault can
    // answer on two ports; the redirect tests move a session between them. Start(0) lets the
    // server pick its own free port.
    servers_.push_back(
        std::make_unique<vaultsim::VaultServer>(vault != nullptr ? vault : vault_.get(), vaultsim::KeyFiles::In(Keys())));
    std::string error;
    EXPECT_TRUE(servers_.back()->Start(0, &error)) << error;
    return servers_.back()->port();
  }

  // The request of the job, on the vault at localhost:port.
  void Request(int port, const std::string& node = "localhost") {
    // A fresh condef on every call, so a loop that calls Request per case never carries a field
    // over from the case before.
    request_.conn = condef();
    condef::Set(request_.conn.nodename, node);
    condef::Set(request_.conn.account, "acme");
    condef::Set(request_.conn.username, "backup");
    condef::Set(request_.conn.password, kPassword);
    condef::Set(request_.conn.taskId, kTid);
    condef::Set(request_.conn.computerId, kCid);
    condef::Set(request_.conn.computerId2, kCid);
    condef::Set(request_.conn.vaultId, kVaultId);
    // Only one port is set; tests that need a second write ports[1] and portCount themselves.
    request_.conn.ports[0] = port;
    request_.conn.portCount = 1;
    request_.conn.settings[0] = 0;
    // These non-zero retry values (3, 3, retryTotal 120, retryWait 40) are the ones the first
    // connect attempt must zero for its call and put back afterwards; 40 seconds reappears as a
    // retryInterval of 40000 on the session.
    request_.conn.settings[1] = 3;
    request_.conn.settings[2] = 3;
    request_.conn.retryTotal = 120;
    request_.conn.retryWait = 40;
    // The work directory holds the job's synch set, the per-vault synch files, the catalogs and
    // the alternate cache.
    request_.workdir = work_.path();
    request_.safeset = kJob;
  }

  // The vault's address is the request's nodename, so a connect compares against the same host the
  // session is opened on. The default type is FINDTARGET, under which connect skips the task
  // validation.
  LVRVault Vault(bool preferred = true, LVR_PROCTYPE type = LVR_FINDTARGET) {
    LVRVault v(condef::Get(request_.conn.nodename), &request_, preferred);
    v.lvrProcType = type;
    return v;
  }

  // Operation names of every call the given vault has logged, in order.
  std::vector<std::string> Ops(const vaultsim::Vault& vault) const {
    std::vector<std::string> ops;
    for (const auto& c : vault.Calls()) ops.push_back(c.op);
    return ops;
  }
  // Counts only the fixture vault's operations; calls on a second vault are read with Ops on that
  // vault.
  size_t Count(const std::string& op) const {
    auto ops = Ops(*vault_);
    return static_cast<size_t>(std::count(ops.begin(), ops.end(), op));
  }

  // Paths are built here independently of LVRVault, so the tests check the layout that the header
  // describes rather than what the class computes.
  std::string AltFile() const { return LVRHelper::getAltFileName(work_.path(), kVaultId); }
  std::string BindingFile() const { return data_.path() + "/" + kJob + "/" + kJob + ".binding"; }
  std::string FallbackFile() const { return data_.path() + "/FallbackAddresses.config"; }

  // Loads whatever the file already holds, replaces one key and saves, so other keys survive;
  // tests use this to write a decoy key and then compare the whole file byte for byte.
  void WriteMap(const std::string& path, const std::string& key, const std::vector<std::string>& values) {
    qvccl::AddressMap map;
    map.Load(path);
    map[key] = values;
    ASSERT_GT(map.Save(path), 0);
  }

  // A second vault (its server stops before it goes).
  vaultsim::Vault* Other(const std::string& id) {
    // Replaces any earlier second vault and reuses state2_. servers_ is declared after other_, so
    // at fixture destruction the servers go before the vaults they serve.
    other_ = std::make_unique<vaultsim::Vault>(state2_.path());
    other_->SetIdentity(id);
    other_->SetLogin("acme", "backup", kPassword);
    other_->AddComputer(kCid, "srv1");
    other_->AddTask(kCid, kTid, kJob);
    return other_.get();
  }
  void Bind(const std::string& node) {
    // Sets the task's bound node in the simulator, so the vault's TaskBound answer names node
    // (which may carry ":port").
    ASSERT_TRUE(vault_->ApplyLine("task " + std::string(kCid) + " " + kTid + " " + kJob + " bound=" + node, nullptr));
  }

  // Member order matters at destruction: request_ goes first, then the servers, then the vaults,
  // then the temporary directories.
  TempDir data_, state_, state2_, work_;
  std::unique_ptr<vaultsim::Vault> vault_, other_;
  std::vector<std::unique_ptr<vaultsim::VaultServer>> servers_;
  req request_;
};

// ---- construction and copying ----

TEST_F(LvrVaultTest, ConstructorTakesIdPasswordAndAValidPort) {
  // requestPort is what the definition holds, port what the vault must take: anything outside
  // 1..65535 (0, -1, 65536, 70000) becomes 2546, while 1, 65535 and 2547 are kept.
  struct Case {
    int32_t requestPort;
    int32_t port;
  } cases[] = {{0, 2546}, {65536, 2546}, {70000, 2546}, {-1, 2546}, {1, 1}, {65535, 65535}, {2547, 2547}};
  for (const Case& c : cases) {
    Request(c.requestPort);
    LVRVault v("vault1", &request_, true);
    EXPECT_EQ(v.port, c.port) << c.requestPort;
    EXPECT_EQ(v.vaultId, kVaultId);
    EXPECT_EQ(v.password, kPassword);
    EXPECT_EQ(v.vaultAddress, "vault1");
    EXPECT_TRUE(v.preferred);
  }
  // A default-constructed vault has no request and the defaults the header gives; it is the state
  // getAltVaultList must reset its copies back towards.
  LVRVault d;
  EXPECT_EQ(d.port, 2546);
  EXPECT_EQ(d.sessionState, 1);
  EXPECT_TRUE(d.synchSucceeded && d.lvrSupported && d.connectionStatus);
  EXPECT_FALSE(d.preferred || d.lvrStatus || d.forceTaskAllowed || d.lvrConnectDone || d.taskBlocked);
  EXPECT_EQ(d.connectResult, 0);
  EXPECT_EQ(d.request, nullptr);
}

// v.altVaultList holds a copy of v itself, so copying v must copy a nested vault with its own
// alternate set.
TEST_F(LvrVaultTest, CopiesCarryEverythingAndSelfCopyChangesNothing) {
  Request(2546);
  LVRVault v = Vault();
  v.altVaults = {{"a1", 2547}, {"a2", 2546}};
  v.conCount = 3;
  v.lvrToken = "tok";
  v.altVaultList.push_back(v);
  LVRVault copy(v);
  EXPECT_EQ(copy.altVaults, v.altVaults);
  ASSERT_EQ(copy.altVaultList.size(), 1u);
  EXPECT_EQ(copy.altVaultList[0].altVaults, v.altVaults);
  EXPECT_EQ(copy.conCount, 3);
  EXPECT_EQ(copy.request, &request_);
  // same is an alias of v, so copyFrom and operator= run with source and target being one object;
  // the token, list and password must come out unchanged.
  LVRVault& same = v;
  v.copyFrom(same);
  v = same;
  EXPECT_EQ(v.lvrToken, "tok");
  EXPECT_EQ(v.altVaultList.size(), 1u);
  EXPECT_EQ(v.password, kPassword);
}

// ---- connect ----

TEST_F(LvrVaultTest, FirstAttemptZeroesRetrySettingsForTheCallOnly) {
  // First attempt of a vault (conCount 0): one attempt, 30 s, only the first port, and settings,
  // retryTotal, retryWait and reserved2 all zero in the call. ports[1] and reserved2 are set to
  // show that they are hidden from the call yet still there afterwards.
  int port = Serve();
  Request(port);
  request_.conn.ports[1] = 9999;
  request_.conn.portCount = 2;
  request_.conn.reserved2 = 7;
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  auto calls = vaultsession::testing::ConnectCalls();
  ASSERT_EQ(calls.size(), 1u);
  const ConnectCall& c = calls[0];
  EXPECT_EQ(c.attempts, 1);
  EXPECT_EQ(c.timeoutSeconds, 30);
  EXPECT_EQ(c.ports, std::vector<int32_t>{port});
  EXPECT_EQ(c.settings[0] | c.settings[1] | c.settings[2], 0);
  EXPECT_EQ(c.retryTotal, 0);
  EXPECT_EQ(c.retryWait, 0);
  EXPECT_EQ(c.reserved2, 0);
  EXPECT_TRUE(c.withRequest && c.withStatus);
  // Put back after the call, and applied to the session.
  EXPECT_EQ(request_.conn.settings[1], 3);
  EXPECT_EQ(request_.conn.settings[2], 3);
  EXPECT_EQ(request_.conn.retryTotal, 120);
  EXPECT_EQ(request_.conn.retryWait, 40);
  EXPECT_EQ(request_.conn.portCount, 2);
  EXPECT_EQ(request_.conn.ports[1], 9999);
  ASSERT_NE(request_.pss, nullptr);
  EXPECT_EQ(request_.pss->retryCount, 3);
  EXPECT_EQ(request_.pss->retryInterval, 40000);
  EXPECT_EQ(request_.pss->rpc->timeoutSeconds, 3);
  EXPECT_EQ(v.conCount, 1);
  EXPECT_EQ(v.connectResult, 1);
  EXPECT_TRUE(v.connectionStatus);
  EXPECT_EQ(v.vaultId, kVaultId);
  EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString), kVaultId);

  // A vault given a request through setRequest starts with sessionState 4, against 1 for a default
  // vault.
  LVRVault other;
  other.setRequest(&request_);
  EXPECT_EQ(other.sessionState, 4);
  std::string location;
  get_agent_location(location);
  EXPECT_EQ(location, data_.path() + "/");

  // A later attempt: 10 and 30, nothing zeroed.
  v.disconnect(false);
  ASSERT_TRUE(v.connect());
  calls = vaultsession::testing::ConnectCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].attempts, 10);
  EXPECT_EQ(calls[1].timeoutSeconds, 30);
  EXPECT_EQ(calls[1].settings[1], 3);
  EXPECT_EQ(calls[1].retryTotal, 120);
  EXPECT_EQ(v.conCount, 2);
}

TEST_F(LvrVaultTest, RefusesAtOnceAfterARejectionOrADisallowedTask) {
  // Each row presets the state a previous connect would have left. refused means connect returns
  // false before any session connect or login, still counting the attempt.
  struct Case {
    int32_t connectResult;
    bool connectionStatus;
    bool lvrStatus;
    bool lvrSupported;
    bool refused;
  } cases[] = {
      {3, true, true, true, true},    // rejected
      {1, false, true, true, true},   // the last connect failed after connecting
      {1, true, false, true, true},   // the vault does not allow the task
      {1, true, false, false, false}, // ... but it does not do LVR at all
      {2, true, false, true, false},  // failed: try again
  };
  int port = Serve();
  for (const Case& c : cases) {
    Request(port);
    LVRVault v = Vault();
    v.conCount = 1;
    v.connectResult = c.connectResult;
    v.connectionStatus = c.connectionStatus;
    v.lvrStatus = c.lvrStatus;
    v.lvrSupported = c.lvrSupported;
    // Recording is switched on again per case; only refused cases assert that no connect call was
    // made.
    vaultsession::testing::RecordConnects(true);
    // Logins before this case, so that only a login this case causes would change the count.
    size_t logins = Count("Login");
    bool result = v.connect();
    EXPECT_EQ(result, !c.refused) << c.connectResult;
    if (c.refused) {
      EXPECT_EQ(v.conCount, 2);
      EXPECT_FALSE(v.connectionStatus);
      EXPECT_TRUE(vaultsession::testing::ConnectCalls().empty());
      EXPECT_EQ(Count("Login"), logins);
      EXPECT_EQ(request_.pss, nullptr);
    }
    // skipRelease true: closes whatever is open without releasing the task assignment first.
    v.disconnect(true);
  }
}

// The session is reused when the vault address equals the session's node in any letter case: still
// one connect and one login, while conCount still rises to 2. A different address releases the
// task (one Deassign) and opens a new session.
TEST_F(LvrVaultTest, ReusesASessionOnTheSameAddressInAnyCase) {
  int port = Serve();
  Request(port);
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  ss* first = request_.pss;
  v.vaultAddress = "LOCALHOST";
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(request_.pss, first);
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 1u);
  EXPECT_EQ(Count("Login"), 1u);
  EXPECT_EQ(v.conCount, 2);
  EXPECT_EQ(v.connectResult, 1);
  // Another address: the session is released and a new one opened.
  v.vaultAddress = "127.0.0.1";
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 2u);
  EXPECT_EQ(Count("Deassign"), 1u);
}

// 102 characters is the limit (kMaxPassword). 103 throws 49/8377 before anything is changed: no
// connect call, conCount still 0 and the earlier vmVaultIdString kept.
TEST_F(LvrVaultTest, PasswordOf102ConnectsAnd103Throws) {
  std::string p102(102, 'p'), p103(103, 'p');
  vault_->SetLogin("acme", "backup", p102);
  int port = Serve();
  Request(port);
  condef::Set(request_.conn.vmVaultIdString, "earlier-id");
  LVRVault v = Vault();
  v.password = p103;
  try {
    v.connect();
    ADD_FAILURE() << "no error";
  } catch (const VI18NError& e) {
    EXPECT_EQ(e.GetModule(), 49);
    EXPECT_EQ(e.GetNumber(), 8377);
    ASSERT_NE(e.GetMessage(), nullptr);
    std::string record = e.GetMessage()->GetString();
    EXPECT_NE(record.find("password is unexpectly longer than limitation"), std::string::npos) << record;
    EXPECT_NE(record.find("connect"), std::string::npos);
  }
  EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString), "earlier-id");
  EXPECT_TRUE(vaultsession::testing::ConnectCalls().empty());
  EXPECT_EQ(v.conCount, 0);

  // The 102-character password reaches the definition. disconnect with a 103-character password
  // throws as well, yet the session is already closed.
  v.password = p102;
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(condef::Get(request_.conn.password), p102);
  v.password = p103;
  EXPECT_THROW(v.disconnect(false), VI18NError);
  EXPECT_EQ(request_.pss, nullptr);  // closed all the same
}

// A BACKUP vault validates the task and assigns it (one Validate, one Assign). A task id the vault
// does not know makes connect fail with no session open, and the earlier vault id string is kept.
TEST_F(LvrVaultTest, ValidatesTheTaskExceptWhenFindingTheTarget) {
  int port = Serve();
  Request(port);
  LVRVault v = Vault(true, LVR_BACKUP);
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(Count("Validate"), 1u);
  EXPECT_EQ(Count("Assign"), 1u);
  v.disconnect(false);
  // A task the vault does not know: the failure ending.
  condef::Set(request_.conn.taskId, "t0000000-0000-0000-0000-00000000dead");
  condef::Set(request_.conn.vmVaultIdString, "earlier-id");
  EXPECT_FALSE(v.connect());
  EXPECT_EQ(request_.pss, nullptr);
  EXPECT_FALSE(v.connectionStatus);
  EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString), "earlier-id");
}

TEST_F(LvrVaultTest, OldVaultsLoseTheBackupOptionBit) {
  struct Case {
    uint32_t version;
    bool kept;
  } cases[] = {{(1u << 16) | 4u, false}, {(1u << 16) | 5u, true}, {(9u << 16) | (4u << 8) | 1u, true}};
  for (const Case& c : cases) {
    vault_->SetIdentity(kVaultId, c.version);
    Request(Serve());
    request_.options = 0x01000001;
    LVRVault v = Vault();
    ASSERT_TRUE(v.connect());
    EXPECT_EQ(request_.options, c.kept ? 0x01000001u : 0x00000001u) << c.version;
    v.disconnect(false);
  }
}

// The simulator answers 0 to Deassign, so the release fails. disconnect still returns true, logs
// 7714 naming the address, closes the session, clears lvrConnectDone and leaves the definition's
// password as it was.
TEST_F(LvrVaultTest, FailedReleaseIsLoggedAndTheSessionClosedAllTheSame) {
  vault_->AddFault({"Deassign", "answer", 0, "0"});
  Request(Serve());
  RecordingLogger log;
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  EXPECT_TRUE(v.disconnect(false));
  ASSERT_EQ(log.Count(7714), 1u);
  EXPECT_NE(log.Of(7714)[0].find("localhost"), std::string::npos);
  EXPECT_EQ(request_.pss, nullptr);
  EXPECT_FALSE(v.lvrConnectDone);
  EXPECT_EQ(condef::Get(request_.conn.password), kPassword);
  // With nothing open, disconnect has nothing to close and still returns true.
  EXPECT_TRUE(v.disconnect(false));  // nothing open: true
}

// Nothing listens on the port, so the attempt fails: connectResult 2, conCount 1, connectionStatus
// false. An empty vaultId is filled from the definition's earlier vault id string, which stays as
// it was.
TEST_F(LvrVaultTest, UnreachableVaultKeepsTheEarlierVaultId) {
  Request(ClosedPort());
  condef::Set(request_.conn.vmVaultIdString, "earlier-id");
  LVRVault v = Vault();
  v.vaultId = "";
  EXPECT_FALSE(v.connect());
  EXPECT_EQ(v.connectResult, 2);
  EXPECT_EQ(v.conCount, 1);
  EXPECT_FALSE(v.connectionStatus);
  EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString), "earlier-id");
  EXPECT_EQ(v.vaultId, "earlier-id");  // FINDTARGET keeps the vault it knew
}

// Login answered with -3 counts as a rejection (connectResult 3). The second connect is refused
// without a new session connect, so the recorded calls stay at one while conCount reaches 2.
TEST_F(LvrVaultTest, RefusedLoginIsARejection) {
  vault_->AddFault({"Login", "refuse", 0, "-3"});
  Request(Serve());
  LVRVault v = Vault();
  EXPECT_FALSE(v.connect());
  EXPECT_EQ(v.connectResult, 3);
  EXPECT_FALSE(v.connect());  // refused at once now
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 1u);
  EXPECT_EQ(v.conCount, 2);
}

// ---- address list ----

TEST_F(LvrVaultTest, AddressListFromFallbacksAndBoundNode) {
  // Worked first row: "primary;" plus the 8-character a8 is 16 characters; adding ";" and the
  // 125-character a125 would make 142, over 127, so the list stops there and "ddd" stays out
  // although 20 characters would fit.
  std::string a8(8, 'b'), a125(125, 'c'), a3 = "ddd";
  struct Case {
    std::vector<std::string> fallbacks;
    std::string bound;
    std::string expected;
  } cases[] = {
      // Stops at the first address that does not fit; the short one after it stays out too.
      {{a8, a125, a3}, "", "primary;" + a8},
      {{"f1", "F2", "f3"}, "f2", "F2;primary;f1;f3"},
      {{"f1", "f2"}, "bound", "bound;primary;f1;f2"},
      {{"f1"}, "PRIMARY", "primary;f1"},
      {{}, "", "primary"},
      // Entries that are no host name are dropped.
      {{"f1", "x;y", "", "a b", "f2"}, "", "primary;f1;f2"},
      {{"f1"}, "bad;node", "primary;f1"},
      {{"f1"}, "node:2547", "node:2547;primary;f1"},
      // A bound node that could never fit would push everything out.
      {{"f1"}, std::string(128, 'n'), "primary;f1"},
  };
  // The fallback map is keyed "PRIMARY" while the nodename is "primary", so the lookup must ignore
  // letter case. The bound node file is keyed by the lower-case name.
  Request(2546, "primary");
  for (const Case& c : cases) {
    // Both files are removed per case so that no row sees the map or binding of the row before.
    std::filesystem::remove(FallbackFile());
    std::filesystem::remove(BindingFile());
    WriteMap(FallbackFile(), "PRIMARY", c.fallbacks);
    if (!c.bound.empty()) WriteMap(BindingFile(), "primary", {c.bound});
    condef::Set(request_.conn.nodename, "primary");
    LVRVault v = Vault();
    v.BuildAddressList();
    EXPECT_EQ(condef::Get(request_.conn.nodename), c.expected);
  }
  // Pins the worked length of the first row, 16 characters.
  EXPECT_EQ(cases[0].expected.size(), 16u);
}

// Forty names of 5 or 6 characters cannot all fit in 127. The list must end on a whole entry,
// never on a separator.
TEST_F(LvrVaultTest, AddressListNeverExceeds127) {
  Request(2546, "p");
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back("host" + std::to_string(i));
  WriteMap(FallbackFile(), "p", many);
  LVRVault v = Vault();
  v.BuildAddressList();
  std::string list = condef::Get(request_.conn.nodename);
  EXPECT_LE(list.size(), 127u);
  EXPECT_NE(list.back(), ';');
  // An empty nodename stays empty.
  condef::Set(request_.conn.nodename, "");
  v.BuildAddressList();
  EXPECT_EQ(condef::Get(request_.conn.nodename), "");
}

// The connect call gets the whole ";"-separated list, primary first. Afterwards the vault address
// is the entry the session was opened on, here localhost.
TEST_F(LvrVaultTest, ConnectTriesFallbacksInOrder) {
  int port = Serve();
  Request(port, "127.0.0.2");
  WriteMap(FallbackFile(), "127.0.0.2", {"localhost"});
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  auto calls = vaultsession::testing::ConnectCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].nodename, "127.0.0.2;localhost");
  EXPECT_EQ(v.vaultAddress, "localhost");
}

// ---- fallback list and bound node ----

TEST_F(LvrVaultTest, StoresTheVaultsFallbackListWithoutBadEntries) {
  // With the fallback-list capability, the vault's list is stored under the session's address,
  // localhost. The entry "bad;entry" is dropped and the other key of the file survives.
  vault_->SetCapabilities(vaultproto::kCapFallbackList);
  vault_->ApplyLine("fallback fb1.example", nullptr);
  vault_->ApplyLine("fallback bad;entry", nullptr);
  vault_->ApplyLine("fallback 10.1.2.3", nullptr);
  Request(Serve());
  WriteMap(FallbackFile(), "other", {"o1"});
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  qvccl::AddressMap map = v.getFallbackIPAddresses();
  EXPECT_EQ(map["localhost"], (std::vector<std::string>{"fb1.example", "10.1.2.3"}));
  EXPECT_EQ(map["other"], std::vector<std::string>{"o1"});
}

// ports[0] is refused and ports[1] is served, so success with "localhost:port" shows that only the
// given port was tried: one attempt, 30 s, no retries, no request or status arguments. The
// request's own session stays null, while vmVaultIdString is still set.
TEST_F(LvrVaultTest, ConnectToAddressWithAndWithoutPort) {
  int port = Serve();
  Request(port);
  request_.conn.ports[0] = ClosedPort();
  request_.conn.ports[1] = port;
  request_.conn.portCount = 2;
  LVRVault v = Vault();
  ss* session = nullptr;
  v.ConnectToAddress("localhost:" + std::to_string(port), &session);
  ASSERT_NE(session, nullptr);
  auto calls = vaultsession::testing::ConnectCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].nodename, "localhost");
  EXPECT_EQ(calls[0].ports, std::vector<int32_t>{port});
  EXPECT_EQ(calls[0].attempts, 1);
  EXPECT_EQ(calls[0].timeoutSeconds, 30);
  EXPECT_EQ(calls[0].retryTotal, 0);
  EXPECT_FALSE(calls[0].withRequest || calls[0].withStatus);
  EXPECT_EQ(session->retryCount, 3);
  EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString), kVaultId);
  EXPECT_EQ(request_.pss, nullptr);
  ss_disconnect(session, nullptr, nullptr, nullptr);

  session = nullptr;
  // Without a port, every port of the definition is passed in order and the nodename becomes the
  // address given.
  v.ConnectToAddress("127.0.0.1", &session);
  ASSERT_NE(session, nullptr);
  calls = vaultsession::testing::ConnectCalls();
  EXPECT_EQ(calls[1].ports, (std::vector<int32_t>{request_.conn.ports[0], port}));
  EXPECT_EQ(condef::Get(request_.conn.nodename), "127.0.0.1");
  ss_disconnect(session, nullptr, nullptr, nullptr);

  // Ports and addresses that are no such thing are not tried.
  for (const char* bad : {"localhost:0", "localhost:65536", "localhost:12x", "a;b", "h:1:2", ""}) {
    session = nullptr;
    v.ConnectToAddress(bad, &session);
    EXPECT_EQ(session, nullptr) << bad;
  }
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 2u);
}

// Adds the task-binding capability, so every connect asks the vault for the task's bound node.
class BoundNode : public LvrVaultTest {
 protected:
  void SetUp() override {
    LvrVaultTest::SetUp();
    vault_->SetCapabilities(vaultproto::kCapLvr | vaultproto::kCapTaskBinding);
  }
};

// The bound node is a second server of the same vault. The session moves: two connects, two
// logins, record 10026. Nodename and vault address become the host without its port, and the
// binding file maps the old address to the full "host:port" answer.
TEST_F(BoundNode, RedirectsToTheSameVaultAndRecordsTheBinding) {
  int port = Serve();
  int second = Serve();
  std::string node = "127.0.0.1:" + std::to_string(second);
  Bind(node);
  Request(port);
  RecordingLogger log;
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(log.Count(10026), 1u);
  EXPECT_EQ(condef::Get(request_.conn.nodename), "127.0.0.1");
  EXPECT_EQ(v.vaultAddress, "127.0.0.1");
  qvccl::AddressMap binding;
  ASSERT_TRUE(binding.Load(BindingFile()));
  EXPECT_EQ(binding["localhost"], std::vector<std::string>{node});
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 2u);
  EXPECT_EQ(Count("Login"), 2u);
}

// The vault's answer against the session on localhost at its port: the
// session's own node, in any letter case and with or without its port,
// keeps the session; another port or another host moves it.
struct BoundAnswer {
  const char* name;
  const char* host;
  // kSessionPort answers with the port the session already uses, kOtherPort with the second
  // server's port.
  enum { kNoPort, kSessionPort, kOtherPort } port;
  bool moves;
};

class BoundNodeAnswer : public BoundNode, public ::testing::WithParamInterface<BoundAnswer> {};

TEST_P(BoundNodeAnswer, OnlyAnotherNodeMovesTheSession) {
  const BoundAnswer& c = GetParam();
  int port = Serve();
  int other = Serve();
  std::string answer = c.host;
  // Builds "host" or "host:port" from the row.
  if (c.port != BoundAnswer::kNoPort) answer += ":" + std::to_string(c.port == BoundAnswer::kSessionPort ? port : other);
  Bind(answer);
  Request(port);
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), c.moves ? 2u : 1u);
  EXPECT_EQ(Count("Login"), c.moves ? 2u : 1u);
  // A move logs the old session out once; staying adds neither a login nor a logout.
  EXPECT_EQ(Count("Logout"), c.moves ? 1u : 0u);
  if (c.moves) {
    qvccl::AddressMap binding;
    ASSERT_TRUE(binding.Load(BindingFile()));
    EXPECT_EQ(binding["localhost"], std::vector<std::string>{answer});
  } else {
    EXPECT_FALSE(fs::exists(BindingFile()));
    EXPECT_EQ(condef::Get(request_.conn.nodename), "localhost");
  }
}

INSTANTIATE_TEST_SUITE_P(Lvr, BoundNodeAnswer,
                         ::testing::Values(BoundAnswer{"OwnHostAndPort", "localhost", BoundAnswer::kSessionPort, false},
                                           BoundAnswer{"OwnHostInCapitals", "LocalHost", BoundAnswer::kSessionPort, false},
                                           BoundAnswer{"OwnHostWithoutPort", "LOCALHOST", BoundAnswer::kNoPort, false},
                                           BoundAnswer{"OwnHostOtherPort", "localhost", BoundAnswer::kOtherPort, true},
                                           BoundAnswer{"OtherHostSamePort", "127.0.0.1", BoundAnswer::kSessionPort, true}),
                         [](const ::testing::TestParamInfo<BoundAnswer>& info) { return std::string(info.param.name); });

// With no bound node the vault's answer is logged as 10025, the session stays, and no binding file
// is written.
TEST_F(BoundNode, NoBoundNodeKeepsTheSession) {
  Request(Serve());
  RecordingLogger log;
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(log.Count(10025), 1u);
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 1u);
  EXPECT_FALSE(fs::exists(BindingFile()));
}

// The bound node is refused. TaskBound is asked twice and two session connects are made before
// connect gives up with no session open; the decoy key keeps the binding file byte for byte.
TEST_F(BoundNode, SameUnreachableNodeTwiceFailsAtTheSecondAttempt) {
  Bind("localhost:" + std::to_string(ClosedPort()));
  Request(Serve());
  WriteMap(BindingFile(), "elsewhere", {"x"});
  std::string before = ReadFile(BindingFile());
  LVRVault v = Vault();
  EXPECT_FALSE(v.connect());
  EXPECT_EQ(Count("TaskBound"), 2u);
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 2u);
  EXPECT_EQ(request_.pss, nullptr);
  EXPECT_FALSE(v.connectionStatus);
  EXPECT_EQ(ReadFile(BindingFile()), before);
}

// Each answer names a different node, so every redirect is a new target; the count of four
// connects shows that redirects stop after three.
TEST_F(BoundNode, AtMostThreeRedirectAttempts) {
  lvrtest::SetRegistrationClientFactory(&ScriptedClient::Make);
  ScriptedClient::bound = {"localhost:1", "localhost:2", "localhost:3", "localhost:4"};
  Request(Serve());
  LVRVault v = Vault();
  EXPECT_FALSE(v.connect());
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 4u);  // one ss_connect + three redirects
  EXPECT_EQ(request_.pss, nullptr);
}

// The bound node is served by a vault with another id. The redirect fails: no session, no binding
// file, fallback file unchanged, and the other vault only sees a login and a logout.
TEST_F(BoundNode, AnotherVaultIdFailsTheRedirect) {
  vaultsim::Vault& other = *Other("99999999-2222-3333-4444-555555555555");
  int otherPort = Serve(&other);
  Bind("localhost:" + std::to_string(otherPort));
  Request(Serve());
  WriteMap(FallbackFile(), "keep", {"k"});
  std::string fallbackBefore = ReadFile(FallbackFile());
  LVRVault v = Vault();
  EXPECT_FALSE(v.connect());
  EXPECT_EQ(request_.pss, nullptr);
  EXPECT_FALSE(fs::exists(BindingFile()));
  EXPECT_EQ(ReadFile(FallbackFile()), fallbackBefore);
  EXPECT_EQ(Ops(other), (std::vector<std::string>{"Login", "Logout"}));
}

// Writing the binding file fails for a full disk: 9387 is logged and the old content stays, but
// the session has already moved, so the nodename is the new host.
TEST_F(BoundNode, BindingFileErrorIsLoggedAndTheRedirectHolds) {
  int port = Serve();
  int second = Serve();
  Bind("localhost:" + std::to_string(second));
  Request(port, "127.0.0.1");
  WriteMap(BindingFile(), "elsewhere", {"x"});
  std::string before = ReadFile(BindingFile());
  RecordingLogger log;
  csl::ScopedFileFault full(csl::FileFaults::kDiskFull, ".binding");
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(ReadFile(BindingFile()), before);
  EXPECT_EQ(log.Count(9387), 1u);
  EXPECT_EQ(condef::Get(request_.conn.nodename), "localhost");
}

// A bound node that is no host name is dropped before use: no second connect and no binding file.
TEST_F(BoundNode, AddressThatIsNoAddressIsDropped) {
  Bind("evil;host");
  Request(Serve());
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 1u);
  EXPECT_FALSE(fs::exists(BindingFile()));
}

// ---- faults: nothing left open, no file changed ----

struct FaultCase {
  const char* op;
  uint32_t caps;
  int at;
};

class ConnectFaults : public LvrVaultTest, public ::testing::WithParamInterface<FaultCase> {};

// Each fault drops the connection at one vault operation. connect either returns false or throws,
// and must leave no session, connectionStatus false and all three files byte for byte as before;
// the alternate, fallback and bound-node data the vault offers here would change each file if it
// were stored.
TEST_P(ConnectFaults, DroppedConnectionLeavesNoSessionAndNoChangedFile) {
  const FaultCase& c = GetParam();
  vault_->SetCapabilities(c.caps);
  vault_->ApplyLine("alternate alt1.example 2547", nullptr);
  vault_->ApplyLine("fallback fb1.example", nullptr);
  int port = Serve();
  int second = Serve();
  Bind("127.0.0.1:" + std::to_string(second));
  vault_->AddFault({c.op, "drop", c.at, ""});
  Request(port);
  WriteMap(FallbackFile(), "localhost", {"old-fallback"});
  WriteMap(BindingFile(), "other", {"old-node"});
  WriteFile(AltFile(), "old-alt,2546\n");
  std::string fallback = ReadFile(FallbackFile()), binding = ReadFile(BindingFile()), alt = ReadFile(AltFile());
  LVRVault v = Vault();
  bool result = true;
  try {
    result = v.connect();
  } catch (...) {
    result = false;
  }
  EXPECT_FALSE(result);
  EXPECT_EQ(request_.pss, nullptr);
  EXPECT_FALSE(v.connectionStatus);
  EXPECT_EQ(ReadFile(FallbackFile()), fallback);
  EXPECT_EQ(ReadFile(BindingFile()), binding);
  EXPECT_EQ(ReadFile(AltFile()), alt);
  // At most four connects even with a redirect in play.
  EXPECT_LE(vaultsession::testing::ConnectCalls().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Lvr, ConnectFaults,
    ::testing::Values(FaultCase{"LvrStatus", vaultproto::kCapLvr, 0}, FaultCase{"Alternates", vaultproto::kCapLvr, 0},
                      FaultCase{"LvrStatus", kAllCaps, 0}, FaultCase{"Alternates", kAllCaps, 0},
                      FaultCase{"FallbackList", kAllCaps, 0}, FaultCase{"TaskBound", kAllCaps, 0},
                      FaultCase{"Login", kAllCaps, 2}, FaultCase{"TimeConfig", kAllCaps, 1}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      // Test names such as "LvrStatusLvrOnly0", from the operation, the capability set and the
      // occurrence.
      return std::string(info.param.op) + (info.param.caps == kAllCaps ? "AllCapabilities" : "LvrOnly") +
             std::to_string(info.param.at);
    });

// The client library error passes through connect as the thrown pointer, and the session this call
// opened is already closed when it arrives.
TEST_F(LvrVaultTest, ClientErrorClosesTheSessionAndPassesOn) {
  vault_->SetCapabilities(vaultproto::kCapFallbackList);
  lvrtest::SetRegistrationClientFactory(&ScriptedClient::Make);
  ScriptedClient::throwOnFallback = true;
  Request(Serve());
  LVRVault v = Vault();
  try {
    v.connect();
    ADD_FAILURE() << "no error";
  } catch (VI18NError* e) {
    EXPECT_EQ(e->GetNumber(), 4151);
    delete e;
  }
  EXPECT_EQ(request_.pss, nullptr);
}

// A full disk while saving the fallback list does not fail the connect, and the old map stays
// whole.
TEST_F(LvrVaultTest, FullDiskWhileSavingFallbacksLeavesTheFile) {
  vault_->SetCapabilities(vaultproto::kCapFallbackList);
  vault_->ApplyLine("fallback fb1.example", nullptr);
  Request(Serve());
  WriteMap(FallbackFile(), "localhost", {"old"});
  std::string before = ReadFile(FallbackFile());
  csl::ScopedFileFault full(csl::FileFaults::kDiskFull, "FallbackAddresses");
  LVRVault v = Vault();
  EXPECT_TRUE(v.connect());
  EXPECT_EQ(ReadFile(FallbackFile()), before);
}

// ---- LVR steps ----

TEST_F(LvrVaultTest, PreferredVaultSavesOrDeletesTheAlternateCache) {
  // Four alternates are offered: "bad;alt" is no host name and port 0 is outside 1..65535, so both
  // are dropped, and the cache holds the other two ordered by address (alt1 before alt2).
  vault_->ApplyLine("alternate alt2.example 2547", nullptr);
  vault_->ApplyLine("alternate alt1.example 2546", nullptr);
  vault_->ApplyLine("alternate bad;alt 2546", nullptr);
  vault_->ApplyLine("alternate alt0.example 0", nullptr);
  Request(Serve());
  RecordingLogger log;
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(ReadFile(AltFile()), "alt1.example,2546\nalt2.example,2547\n");
  ASSERT_EQ(log.Count(7711), 1u);
  EXPECT_NE(log.Of(7711)[0].find("alt1.example"), std::string::npos);
  EXPECT_EQ(log.Count(7721), 1u);
  EXPECT_EQ(log.Count(8870), 1u);
  // A successful LVR connect marks lvrConnectDone; disconnect clears it again.
  EXPECT_TRUE(v.lvrConnectDone);
  EXPECT_TRUE(v.lvrStatus);
  v.disconnect(false);
  EXPECT_FALSE(v.lvrConnectDone);

  // The same vault naming none now, and not allowing the task: 7712 as a
  // warning, and the cache goes.
  vaultsim::Vault& bare = *Other(kVaultId);
  bare.SetCapabilities(vaultproto::kCapLvr);
  // Status 0 means the task is not allowed; with no alternates named, the preferred vault deletes
  // its cache and logs 7712 as a warning.
  bare.ApplyLine("lvr-status 0 tok", nullptr);
  Request(Serve(&bare));
  LVRVault w = Vault();
  ASSERT_TRUE(w.connect());
  EXPECT_FALSE(fs::exists(AltFile()));
  ASSERT_EQ(log.Count(7712), 1u);
  EXPECT_NE(log.Of(7712)[0].find(" S=\"W\""), std::string::npos) << log.Of(7712)[0];
  EXPECT_EQ(log.Count(8869), 1u);
}

// A vault with delta recreation but no LVR. Connected as an alternate, it leaves the cache alone,
// sets the request's deltaRecreation and logs 7722; connected as the preferred vault, it deletes
// the cache.
TEST_F(LvrVaultTest, VaultWithoutLvrDeletesTheCacheOfThePreferredVaultOnly) {
  vault_->SetCapabilities(vaultproto::kCapDeltaRecreation);
  Request(Serve());
  RecordingLogger log;
  WriteFile(AltFile(), "a1,2546\n");
  LVRVault alternate = Vault(false);
  ASSERT_TRUE(alternate.connect());
  EXPECT_TRUE(fs::exists(AltFile()));
  EXPECT_EQ(request_.deltaRecreation, 1);
  EXPECT_EQ(log.Count(7722), 1u);
  alternate.disconnect(false);
  LVRVault preferred = Vault(true);
  ASSERT_TRUE(preferred.connect());
  EXPECT_FALSE(fs::exists(AltFile()));
  std::string token;
  EXPECT_FALSE(preferred.lvrSupported);
  preferred.lvrStatus = false;
  // getLVRStatus is true for the preferred vault without LVR even with lvrStatus false, and false
  // for an alternate in the same state.
  EXPECT_TRUE(preferred.getLVRStatus(token));  // the preferred vault without LVR
  alternate.lvrStatus = false;
  alternate.lvrSupported = false;
  EXPECT_FALSE(alternate.getLVRStatus(token));
}

// The restore state is read from the RestoreState file of the data directory. 7721 is logged when
// both bits of 5 are set: of 0, 1, 4, 5 and 7 that holds for 5 and 7 (7 & 5 = 5).
TEST_F(LvrVaultTest, RestoreTellsLvrSupportOnlyInTheRestoreStateFive) {
  Request(Serve());
  RecordingLogger log;
  for (int state : {0, 1, 4, 5, 7}) {
    WriteFile(data_.path() + "/RestoreState", std::to_string(state) + "\n");
    LVRVault v = Vault(false, LVR_RESTORE);
    ASSERT_TRUE(v.connect());
    EXPECT_EQ(log.Count(7721), (state & 5) == 5 ? 1u : 0u) << state;
    v.disconnect(false);
    log.records.clear();
  }
}

TEST_F(LvrVaultTest, StatusQueriesAsSpecified) {
  // The simulator answers status 2 with the token "vault-token", which connect stores in lvrToken.
  vault_->ApplyLine("lvr-status 2 vault-token", nullptr);
  Request(Serve());
  LVRVault v = Vault(false);
  ASSERT_TRUE(v.connect());
  EXPECT_EQ(v.lvrToken, "vault-token");
  // The token argument overwrites the vault's token unless it is lvrToken itself.
  std::string other = "mine";
  EXPECT_TRUE(v.getLVRStatusFromVault(other));
  EXPECT_EQ(v.lvrToken, "mine");
  EXPECT_TRUE(v.getLVRStatusFromVault(v.lvrToken));
  EXPECT_EQ(v.lvrToken, "vault-token");

  // Bypass satellite is never reported supported; the task path runs only when set by hand.
  EXPECT_FALSE(v.isBypassSatelliteSupported());
  std::string token;
  EXPECT_EQ(v.getLVRTaskStatusFromVault(token), kLvrTaskStatusResultSuccess);
  EXPECT_EQ(Count("LvrTaskStatus"), 0u);
  v.bypassSatelliteSupported_ = true;
  EXPECT_EQ(v.getLVRTaskStatusFromVault(token), kLvrTaskStatusResultSuccess);
  EXPECT_FALSE(v.taskBlocked);
  EXPECT_TRUE(v.isTaskAllowed());
  EXPECT_EQ(Count("LvrTaskStatus"), 1u);
  EXPECT_EQ(Count("BypassOverride"), 0u);  // not asked: no bypass requested

  RecordingLogger log;
  // With bypassSatellite requested on a FINDTARGET vault, the override is asked; answered 0 it
  // fails the status with 8864.
  v.bypassSatellite = true;
  vault_->AddFault({"BypassOverride", "answer", 0, "0"});
  EXPECT_EQ(v.getLVRTaskStatusFromVault(token), kLvrTaskStatusResultFailure);
  EXPECT_EQ(log.Count(8864), 1u);
  // Under BACKUP the override is not asked, so the failure that follows comes from the
  // LvrTaskStatus fault and is logged as 8868.
  v.lvrProcType = LVR_BACKUP;  // the override is asked only when finding the target
  vault_->AddFault({"LvrTaskStatus", "answer", 0, "0"});
  EXPECT_EQ(v.getLVRTaskStatusFromVault(token), kLvrTaskStatusResultFailure);
  EXPECT_EQ(log.Count(8868), 1u);

  // do_LVRConnect clears the flag before it looks at it.
  v.disconnect(false);
  v.bypassSatelliteSupported_ = true;
  ASSERT_TRUE(v.connect());
  EXPECT_FALSE(v.bypassSatelliteSupported_);
}

// Without the agent settings entry the override check succeeds without asking the vault; with
// "BypassSatellite = 1" it asks once and still succeeds.
TEST_F(LvrVaultTest, BypassSatelliteFromTheAgentSettings) {
  Request(Serve());
  LVRVault v = Vault();
  ASSERT_TRUE(v.connect());
  RegistrationClientImpl client(request_.pss);
  EXPECT_TRUE(v.checkBypassSatelliteOverride(client));
  EXPECT_EQ(Count("BypassOverride"), 0u);
  WriteFile(data_.path() + "/AgentSettings.cfg", "BypassSatellite = 1\n");
  EXPECT_TRUE(v.checkBypassSatelliteOverride(client));
  EXPECT_EQ(Count("BypassOverride"), 1u);
}

TEST_F(LvrVaultTest, PasswordReachesNoTraceAndNoRecord) {
  // All capabilities, an alternate and a bound node make one connect run every step that handles
  // the password, including the redirect's second login.
  vault_->SetCapabilities(kAllCaps);
  vault_->ApplyLine("alternate alt1.example 2547", nullptr);
  int port = Serve();
  int second = Serve();
  Bind("127.0.0.1:" + std::to_string(second));
  Request(port);
  std::string traced;
  csl::QVTrace::EnableAll(true);
  auto old = csl::QVTrace::SetSink([&](csl::TraceCategory, const std::string& line) { traced += line + "\n"; });
  RecordingLogger log;
  {
    LVRVault v = Vault(true, LVR_BACKUP);
    ASSERT_TRUE(v.connect());
    v.disconnect(false);
    // Over 102 characters, so the 8377 path runs with the known secret inside the rejected value.
    v.password = std::string(103, 'x') + kPassword;
    EXPECT_ANY_THROW(v.connect());
  }
  csl::QVTrace::SetSink(old);
  csl::QVTrace::EnableAll(false);
  // Tracing is put back to the environment's settings, so the full tracing here does not reach
  // later tests.
  csl::QVTrace::ConfigureFromEnvironment();
  EXPECT_FALSE(traced.empty());
  EXPECT_EQ(traced.find(kPassword), std::string::npos);
  EXPECT_EQ(log.All().find(kPassword), std::string::npos);
  // Checks the trace lines, every logged record and the simulator's call log for the password.
  EXPECT_EQ(ReadFile(state_.path() + "/calls.log").find(kPassword), std::string::npos);
}

// ---- the alternate-vault cache ----

TEST_F(LvrVaultTest, AlternateCacheLines) {
  // Worked rows: ports 0, 65536 and 70000 read as 2546 while 65535 is kept; a line without a comma
  // is skipped; reading stops at an empty line, so a2 is lost; equal pairs collapse; the same
  // address with two ports, or in two letter cases, stays twice; "x;y" and an empty address are
  // dropped; a last line without a newline still counts; an empty file loads nothing and succeeds.
  struct Case {
    std::string file;
    std::set<std::pair<std::string, uint16_t>> expected;
  } cases[] = {
      {"a1,2547\na2,0\n", {{"a1", 2547}, {"a2", 2546}}},
      {"no comma\na1,2547\n", {{"a1", 2547}}},
      {"a1,2547\n\na2,2548\n", {{"a1", 2547}}},
      {"a1,2546\na1,2547\n", {{"a1", 2546}, {"a1", 2547}}},
      {"a1,2547\na1,2547\n", {{"a1", 2547}}},
      {"a,0\nb,65536\nc,70000\nd,65535\n", {{"a", 2546}, {"b", 2546}, {"c", 2546}, {"d", 65535}}},
      {"A1,1\na1,1\n", {{"A1", 1}, {"a1", 1}}},
      {"x;y,2547\n,2547\na1,2547", {{"a1", 2547}}},
      {"", {}},
  };
  Request(2546);
  for (const Case& c : cases) {
    WriteFile(AltFile(), c.file);
    LVRVault v = Vault();
    RecordingLogger log;
    EXPECT_TRUE(v.loadAltVaults()) << c.file;
    EXPECT_EQ(v.altVaults, c.expected) << c.file;
    // Every successful load logs 7728 once, even when it loads nothing.
    EXPECT_EQ(log.Count(7728), 1u);
  }
  std::filesystem::remove(AltFile());
  LVRVault v = Vault();
  v.altVaults = {{"kept", 1}};
  // A missing file makes the load fail and leaves the set as it was.
  EXPECT_FALSE(v.loadAltVaults());
  EXPECT_EQ(v.altVaults.size(), 1u);
  // A vault id that is no GUID names no file.
  v.vaultId = "../escape";
  v.saveAltVaults();
  EXPECT_FALSE(v.loadAltVaults());
  EXPECT_FALSE(fs::exists(work_.path() + "/../escape." + FileTypes::ALT_FILE_EXT));
}

TEST_F(LvrVaultTest, AlternateCacheSaveAndInfo) {
  Request(2546);
  LVRVault v = Vault();
  v.altVaults = {{"b", 2547}, {"a", 2546}};
  // Lines come out in the set's order, so "a" is written before "b" whatever order they were
  // inserted in.
  v.saveAltVaults();
  EXPECT_EQ(ReadFile(AltFile()), "a,2546\nb,2547\n");
  v.altVaults.clear();
  // An empty set still writes the file, empty.
  v.saveAltVaults();
  EXPECT_TRUE(fs::exists(AltFile()));
  EXPECT_EQ(ReadFile(AltFile()), "");

  // A full disk leaves the old cache whole.
  v.altVaults = {{"a", 2546}};
  v.saveAltVaults();
  {
    // The fault matches the cache's extension; the earlier content survives the failed save.
    csl::ScopedFileFault full(csl::FileFaults::kDiskFull, FileTypes::ALT_FILE_EXT);
    v.altVaults = {{"z", 1}};
    v.saveAltVaults();
  }
  EXPECT_EQ(ReadFile(AltFile()), "a,2546\n");

  AlternatvEzedoInfo info;
  EXPECT_EQ(info.port, 0);
  EXPECT_FALSE(info.deserialize("nocomma"));
  // The port is read after the first comma with leading spaces skipped and text after it ignored,
  // so "  77 rest" gives 77 and serialises back as "host,77".
  EXPECT_TRUE(info.deserialize("host,  77 rest"));
  EXPECT_EQ(info.address, "host");
  EXPECT_EQ(info.port, 77);
  EXPECT_EQ(info.serialize(), "host,77");
  // "a,b" is no port, so 2546 is taken; the address ends at the first comma, which lets "::1"
  // through.
  EXPECT_TRUE(info.deserialize("host,a,b"));
  EXPECT_EQ(info.port, 2546);
  EXPECT_TRUE(info.deserialize("::1,2547"));
  EXPECT_EQ(info.address, "::1");
}

// The vault's own counters and flags are set to non-default values to show the copies are reset,
// and the list is prefilled to show that it is replaced.
TEST_F(LvrVaultTest, AltVaultListIsBuiltOnceFromTheCache) {
  Request(2546);
  WriteFile(AltFile(), "b,2547\na,2546\n");
  LVRVault v = Vault();
  v.conCount = 5;
  v.connectResult = 3;
  v.lvrConnectDone = true;
  v.lvrToken = "t";
  std::vector<LVRVault> list{LVRVault()};
  v.getAltVaultList(list);
  // Two copies from the cache in set order, a before b, each an alternate with counters and
  // lvrConnectDone reset, and the token, request and vault id carried over.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].vaultAddress, "a");
  EXPECT_EQ(list[0].port, 2546);
  EXPECT_EQ(list[1].vaultAddress, "b");
  EXPECT_EQ(list[1].port, 2547);
  for (const LVRVault& a : list) {
    EXPECT_FALSE(a.preferred);
    EXPECT_FALSE(a.lvrConnectDone);
    EXPECT_EQ(a.conCount, 0);
    EXPECT_EQ(a.connectResult, 0);
    EXPECT_EQ(a.lvrToken, "t");
    EXPECT_EQ(a.request, &request_);
    EXPECT_EQ(a.vaultId, kVaultId);
  }
  EXPECT_EQ(list[1].altVaultList.size(), 1u);  // the part built so far
  v.altVaults.insert({"c", 1});
  // A second call ignores the now larger set and keeps the two vaults already built.
  v.getAltVaultList(list);
  EXPECT_EQ(list.size(), 2u);
}

// ---- processing one vault ----

class LvrProcess : public LvrVaultTest {
 protected:
  // The fixture vault holds safeset 7 of the task, and an empty synch set of the job is created in
  // the work directory so that a synchronisation has something to merge into.
  void SetUp() override {
    LvrVaultTest::SetUp();
    vault_->AddSafeset(kCid, kTid, 7);
    Request(Serve());
    condef::Set(request_.conn.taskpath, kJob);
    // The job's synch set, so that a synchronisation can run.
    fs::create_directories(work_.path() + "/" + kJob);
    VSynchSet set;
    EXPECT_GT(set.Open(work_.path(), kJob, true), 0);
    EXPECT_GT(set.Close(true), 0);
  }
  // Each synchronisation asks the vault for its catalogs once, so the Catalogs count stands for
  // the number of synchronisations.
  size_t Synchs() const { return Count("Catalogs"); }
};

// connected tells whether a session is left in the request after process. Without LVR only a
// backup synchronises; an alternate without LVR is of no use (7713). An alternate whose task is
// not allowed returns true unsynchronised and disconnected; find target, synch servers and restore
// with LVR all end disconnected.
TEST_F(LvrProcess, BranchesByVaultKindAndProcessingType) {
  struct Case {
    const char* what;
    bool preferred, lvr;
    LVR_PROCTYPE type;
    const char* lvrStatus;  // null: the vault's default (allowed)
    bool result, synchronised, connected;
    int message;
  } cases[] = {
      {"preferred without LVR, restore", true, false, LVR_RESTORE, nullptr, true, false, true, 0},
      {"preferred without LVR, find target", true, false, LVR_FINDTARGET, nullptr, true, false, true, 0},
      {"preferred without LVR, backup", true, false, LVR_BACKUP, nullptr, true, true, true, 0},
      {"alternate without LVR", false, false, LVR_BACKUP, nullptr, false, false, true, 7713},
      {"alternate backup, task not allowed", false, true, LVR_BACKUP, "lvr-status 0 t", true, false, false, 0},
      {"alternate backup, task allowed", false, true, LVR_BACKUP, nullptr, true, true, true, 0},
      {"find target with LVR", true, true, LVR_FINDTARGET, nullptr, true, false, false, 0},
      {"synch servers", true, true, LVR_SYNCHSERVERS, nullptr, true, true, false, 0},
      {"restore with LVR", true, true, LVR_RESTORE, nullptr, true, true, false, 0},
  };
  for (const Case& c : cases) {
    vault_->SetCapabilities(c.lvr ? uint32_t{vaultproto::kCapLvr} : 0u);
    // Every case sets the status line, so one case's "lvr-status 0" never carries over to the
    // next.
    ASSERT_TRUE(vault_->ApplyLine(c.lvrStatus != nullptr ? c.lvrStatus : "lvr-status 1 t", nullptr));
    size_t before = Synchs();
    LVRVault v = Vault(c.preferred, c.type);
    RecordingLogger log;
    EXPECT_EQ(v.process(), c.result) << c.what;
    EXPECT_EQ(Synchs() - before, c.synchronised ? 1u : 0u) << c.what;
    EXPECT_EQ(request_.pss != nullptr, c.connected) << c.what;
    if (c.message != 0) {
      EXPECT_EQ(log.Count(c.message), 1u) << c.what;
    }
    if (c.synchronised) {
      EXPECT_TRUE(v.synchSucceeded) << c.what;
    }
    // Whatever session a case left is closed and the pointer cleared, so the next case starts
    // without one.
    if (request_.pss != nullptr) ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
    request_.pss = nullptr;
  }
}

// A backup keeps the session of the preferred vault only when the vault
// names no alternates; with alternates the processor picks the target.
TEST_F(LvrProcess, PreferredVaultWithAlternatesLetsTheBackupSessionGo) {
  vault_->SetCapabilities(vaultproto::kCapLvr);
  ASSERT_TRUE(vault_->ApplyLine("lvr-status 1 t", nullptr));
  // The first pass runs without alternates; the second adds one, which stays in the simulator for
  // good.
  for (bool alternates : {false, true}) {
    if (alternates) {
      ASSERT_TRUE(vault_->ApplyLine("alternate alt1.example 2547", nullptr));
    }
    const size_t before = Synchs();
    LVRVault v = Vault(true, LVR_BACKUP);
    EXPECT_TRUE(v.process()) << alternates;
    EXPECT_EQ(v.altVaults.empty(), !alternates);
    EXPECT_EQ(Synchs() - before, 1u) << alternates;
    EXPECT_EQ(request_.pss != nullptr, !alternates);
    if (request_.pss != nullptr) ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
    request_.pss = nullptr;
  }
}

TEST_F(LvrProcess, SessionNotUsableReturnsAtOnce) {
  // "state 1" leaves the session in state 1. process then returns true at once: no Features probe,
  // no synchronisation, and the session stays in the request.
  ASSERT_TRUE(vault_->ApplyLine("state 1", nullptr));
  LVRVault v = Vault(true, LVR_SYNCHSERVERS);
  EXPECT_TRUE(v.process());
  EXPECT_EQ(v.sessionState, 1);
  EXPECT_NE(request_.pss, nullptr);
  EXPECT_EQ(Synchs(), 0u);
  EXPECT_EQ(Count("Features"), 0u);
}

TEST_F(LvrProcess, UnreachablePreferredVaultFallsBackToTheCacheOnce) {
  // Nothing is reachable, but the cache names two alternates. The first process logs 7715 and
  // 7728, takes both alternates into altVaults and succeeds.
  Request(ClosedPort());
  condef::Set(request_.conn.vmVaultIdString, kVaultId);
  WriteFile(AltFile(), "alt1,2546\nalt2,2547\n");
  LVRVault v = Vault(true, LVR_BACKUP);
  v.vaultId = kVaultId;
  RecordingLogger log;
  EXPECT_TRUE(v.process());
  EXPECT_EQ(log.Count(7715), 1u);
  EXPECT_EQ(log.Count(7728), 1u);
  EXPECT_EQ(v.altVaults, (LVRVault::AltVaultSet{{"alt1", 2546}, {"alt2", 2547}}));
  fs::remove(AltFile());
  // Second run with the cache gone: false, conCount 2, no second 7715, and the alternates loaded
  // before are kept.
  EXPECT_FALSE(v.process());
  EXPECT_EQ(v.conCount, 2);
  EXPECT_EQ(log.Count(7715), 1u);
  EXPECT_EQ(v.altVaults.size(), 2u);

  struct Case {
    const char* what;
    const char* cache;  // null: none
    bool preferred;
    int message;
  } cases[] = {{"no cache", nullptr, true, 7715}, {"empty cache", "", true, 7718}, {"alternate", nullptr, false, 7716}};
  for (const Case& c : cases) {
    if (c.cache != nullptr) WriteFile(AltFile(), c.cache);
    LVRVault other = Vault(c.preferred, LVR_BACKUP);
    other.vaultId = kVaultId;
    RecordingLogger caseLog;
    EXPECT_FALSE(other.process()) << c.what;
    EXPECT_EQ(caseLog.Count(c.message), 1u) << c.what;
    fs::remove(AltFile());
  }
}

TEST_F(LvrProcess, SynchWithServerKeepsTheSessionAndCopiesTheSynchNumber) {
  LVRVault v = Vault(true, LVR_SYNCHSERVERS);
  ASSERT_TRUE(v.connect());
  ss* session = request_.pss;
  // A marker value: a successful synchronisation sets synchnum to 0, a failed one leaves 77.
  request_.synchnum = 77;
  v.synchWithServer();
  EXPECT_TRUE(v.synchSucceeded);
  EXPECT_EQ(request_.pss, session);
  EXPECT_EQ(request_.synchnum, 0u);  // nothing in the run writes it
  EXPECT_EQ(LVRHelper::getVaultSynchFileName(work_.path(), kJob, kVaultId).empty(), false);

  // Without the job's synch set files the synchronisation fails; the session is still kept in the
  // request.
  fs::remove(work_.path() + "/" + kJob + "/SYNCH.DAT");
  fs::remove(work_.path() + "/" + kJob + "/SYNCH.MIR");
  request_.synchnum = 77;
  v.synchWithServer();
  EXPECT_FALSE(v.synchSucceeded);
  EXPECT_EQ(request_.synchnum, 77u);
  EXPECT_EQ(request_.pss, session);
}

TEST_F(LvrProcess, SynchCommandChecksTheCatalogsItAsks) {
  VCatalogEntry file;
  file.m_type = CATALOG_FILE;
  file.m_name = VFileName("/etc/hosts");
  vault_->AddListingEntry(kCid, kTid, 7, file);
  const std::string catalog = VCatalogStream::buildCatalogName(work_.path(), kJob, 7);
  // With only safeset 7 asked and recatalog on, the synch command writes catalog 7 while the
  // synchronisation with the servers does not; both end disconnected.
  for (LVR_PROCTYPE type : {LVR_SYNCHSERVERS, LVR_SYNCHCMD}) {
    synchreq asked;
    // Copies the fixture request into the req part of a synchreq, which adds the catalog options.
    static_cast<req&>(asked) = request_;
    std::set<unsigned> only{7};
    asked.catalogSafesets = &only;
    asked.recatalog = true;
    LVRVault v(condef::Get(asked.conn.nodename), &asked, true);
    v.lvrProcType = type;
    EXPECT_TRUE(v.process());
    EXPECT_TRUE(v.synchSucceeded);
    EXPECT_EQ(asked.pss, nullptr);  // disconnected
    EXPECT_EQ(fs::exists(catalog), type == LVR_SYNCHCMD) << type;
  }
}

TEST_F(LvrProcess, RestoreEntryIsLookedUpInTheVaultsSynchSet) {
  // The last path element names safeset 7, which the fixture vault holds.
  request_.restoreSource = "//localhost/acme/backup/Daily/00000007";
  // A connected backup vault whose synch set holds the safeset: only a
  // restore looks it up.
  LVRVault backup = Vault(true, LVR_BACKUP);
  // The BACKUP vault is connected and synchronised, yet isSynEntryContained only answers for a
  // RESTORE vault.
  ASSERT_TRUE(backup.process());
  ASSERT_TRUE(backup.connectionStatus);
  EXPECT_FALSE(backup.isSynEntryContained());
  if (request_.pss != nullptr) ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
  request_.pss = nullptr;
  LVRVault restore = Vault(true, LVR_RESTORE);
  ASSERT_TRUE(restore.process());
  ASSERT_TRUE(restore.connectionStatus);
  EXPECT_TRUE(restore.isSynEntryContained());
  // Safeset 8 is not in the vault's synch set.
  request_.restoreSource = "//localhost/acme/backup/Daily/00000008";
  EXPECT_FALSE(restore.isSynEntryContained());

  // A vault that never connected contains nothing, even for safeset 7.
  Request(ClosedPort());
  LVRVault failed = Vault(true, LVR_RESTORE);
  EXPECT_FALSE(failed.connect());
  request_.restoreSource = "//localhost/acme/backup/Daily/00000007";
  EXPECT_FALSE(failed.isSynEntryContained());
}

// ---- the LVR processor ----

TEST_F(LvrVaultTest, ProcessorTransportConstructorFillsTheConnectionBlock) {
  _VSMPVaultConnectionInfo info;
  info.account = "acme";
  info.username = "backup";
  info.password = kPassword;
  // Of 12 nodes only the first 10 count. Joined with "; ", they make 20 + 9 × 22 = 218 characters,
  // which is cut at 127, in the middle of a name.
  info.nodeCount = 12;  // more than there are; the first 10 count
  for (int i = 0; i < _VSMPVaultConnectionInfo::kMaxNodes; ++i) {
    info.nodes[i] = "vault-node-" + std::to_string(i) + ".example";
    // Of the first ten ports, the zero at index 3 is skipped, leaving 9, so index 3 holds 2550,
    // the port of node 4.
    info.ports[i] = i == 3 ? 0 : 2546 + i;  // a zero port is skipped
  }
  info.portCount = 12;
  svcxprt transport;
  {
    LVRProcessor p(&request_, info, &transport);
    EXPECT_EQ(p.lvrProcType, LVR_FINDTARGET);
    std::string joined = "vault-node-0.example";
    for (int i = 1; i < 10; ++i) joined += "; vault-node-" + std::to_string(i) + ".example";
    EXPECT_EQ(condef::Get(request_.conn.nodename), joined.substr(0, 127));  // cut where it stands
    EXPECT_EQ(condef::Get(request_.conn.password), kPassword);
    ASSERT_EQ(request_.conn.portCount, 9);
    EXPECT_EQ(request_.conn.ports[2], 2548);
    EXPECT_EQ(request_.conn.ports[3], 2550);
    EXPECT_EQ(condef::Get(request_.conn.protocol), "TCP");
    EXPECT_EQ(request_.conn.settings[0] + request_.conn.settings[1] + request_.conn.settings[2], 9);
    // The remaining block fields are fixed values the constructor writes whatever the connection
    // info holds.
    EXPECT_EQ(request_.conn.sessionOptions, 600000002);
    EXPECT_EQ(request_.conn.retryTotal, 3);
    EXPECT_EQ(request_.conn.retryWait, 3);
    EXPECT_EQ(request_.conn.useEncryption, 1);
    EXPECT_TRUE(p.useFallbackVault);
  }
  // No client: the vault id is zeroed all the same.
  std::memset(transport.vaultId, 'x', sizeof transport.vaultId - 1);
  { LVRProcessor p(&request_, info, &transport); }
  EXPECT_EQ(transport.vaultId[0], '\0');
  // A client is deleted with the processor (the sanitizer sees a leak).
  transport.client = new RegistrationClientImpl(nullptr);
  { LVRProcessor p(&request_, info, &transport); }
  EXPECT_EQ(transport.client, nullptr);
}

// The address list is "host1; host2". A name matches the whole list or any one host in it, in any
// letter case; "host", a prefix, matches nothing and an empty vault comes back.
TEST_F(LvrVaultTest, ProcessorFindsAVaultByAnyOfItsHostsInAnyCase) {
  Request(2546, "host1; host2");
  LVRProcessor p(&request_);
  p.preferredVault = Vault();
  for (const char* name : {"host1; host2", "HOST1; Host2", "host1", "HOST2", "Host1"}) {
    EXPECT_EQ(p.getVaultByAddr(name).vaultAddress, "host1; host2") << name;
  }
  EXPECT_TRUE(p.getVaultByAddr("host3").vaultAddress.empty());
  EXPECT_TRUE(p.getVaultByAddr("host").vaultAddress.empty());
}

class LvrProcessorRun : public LvrProcess {
 protected:
  void SetUp() override {
    LvrProcess::SetUp();
    // s_processedForRst is static and outlives each processor, so it is put back before and after
    // every test.
    LVRProcessor::s_processedForRst = false;
  }
  void TearDown() override {
    LVRProcessor::s_processedForRst = false;
    LvrProcess::TearDown();
  }
  // An entry of the job's own synch set.
  void AddJobEntry(uint32_t number, uint32_t kind, const std::string& location) {
    VSynchSet set;
    ASSERT_GT(set.Open(work_.path(), kJob, true), 0);
    VSynchEntry entry;
    entry.m_synchnum = number;
    entry.m_peripheral = kind;
    entry.m_location = VFileName(location);
    set.AddEntry(entry);
    ASSERT_GT(set.Close(true), 0);
  }
  // Two alternates of the preferred vault, each served on a port of its
  // own at 127.0.0.1 and holding safeset 8 or 9. The alternates are tried
  // in port order: early_ before late_.
  void ServeAlternates() {
    const char* ids[] = {"aaaaaaaa-0000-0000-0000-000000000001", "bbbbbbbb-0000-0000-0000-000000000002"};
    for (int i = 0; i < 2; ++i) {
      alternateStates_[i] = std::make_unique<TempDir>();
      alternates_[i] = std::make_unique<vaultsim::Vault>(alternateStates_[i]->path());
      vaultsim::Vault& v = *alternates_[i];
      v.SetIdentity(ids[i]);
      v.SetLogin("acme", "backup", kPassword);
      v.SetCapabilities(vaultproto::kCapLvr);
      v.AddComputer(kCid, "srv1");
      v.AddTask(kCid, kTid, kJob);
      v.AddSafeset(kCid, kTid, 8 + i);
      alternatePorts_[i] = Serve(&v);
      // Every alternate is named to the preferred vault with its own port at 127.0.0.1.
      ASSERT_TRUE(vault_->ApplyLine("alternate 127.0.0.1 " + std::to_string(alternatePorts_[i]), nullptr));
    }
    // Which of the two servers got the lower port depends on the kernel, so early_ and late_ are
    // picked after serving.
    int first = alternatePorts_[0] < alternatePorts_[1] ? 0 : 1;
    early_ = alternates_[first].get();
    late_ = alternates_[1 - first].get();
    earlyPort_ = alternatePorts_[first];
    latePort_ = alternatePorts_[1 - first];
  }
  // LVR status lines of the preferred, the early and the late vault.
  void Statuses(const char* preferred, const char* early, const char* late) {
    ASSERT_TRUE(vault_->ApplyLine(preferred, nullptr));
    ASSERT_TRUE(early_->ApplyLine(early, nullptr));
    ASSERT_TRUE(late_->ApplyLine(late, nullptr));
  }
  // ss_connect calls per port.
  std::map<int, int> ConnectsPerPort() const {
    std::map<int, int> counts;
    for (const ConnectCall& c : vaultsession::testing::ConnectCalls()) {
      if (!c.ports.empty()) ++counts[c.ports[0]];
    }
    return counts;
  }
  // A processor of the given type on the request.
  std::unique_ptr<LVRProcessor> Processor(LVR_PROCTYPE type, svcxprt* transport = nullptr) {
    auto p = std::make_unique<LVRProcessor>(&request_);
    p->lvrProcType = type;
    p->transport = transport;
    return p;
  }
  // Opens the synch set read-only; a set that cannot be opened holds nothing.
  bool JobHas(uint32_t number) const {
    VSynchSet set;
    if (set.Open(work_.path(), kJob, false) <= 0) return false;
    set.Close(false);
    return set.FindEntry(number) >= 0;
  }

  std::unique_ptr<TempDir> alternateStates_[2];
  std::unique_ptr<vaultsim::Vault> alternates_[2];
  int alternatePorts_[2] = {};
  vaultsim::Vault *early_ = nullptr, *late_ = nullptr;
  int earlyPort_ = 0, latePort_ = 0;
};

// FINDTARGET keeps the chosen vault's session, copies its id and the processor's registration
// client into the transport, logs 7726, clears the processing bit, and merges nothing.
TEST_F(LvrProcessorRun, FindTargetConnectsTheAllowedVaultAndFillsTheTransport) {
  svcxprt transport;
  RecordingLogger log;
  {
    auto processor = Processor(LVR_FINDTARGET, &transport);
    LVRProcessor& p = *processor;
    ASSERT_TRUE(p.process());
    EXPECT_EQ(p.targetVault.vaultAddress, "localhost");
    EXPECT_NE(request_.pss, nullptr);
    EXPECT_EQ(std::string(transport.vaultId), kVaultId);
    ASSERT_NE(transport.client, nullptr);
    EXPECT_EQ(transport.client, p.registrationClient);
    EXPECT_EQ(request_.conn.reserved4 & LVRProcessor::kProcessingBit, 0);
    EXPECT_EQ(log.Count(7726), 1u);
    EXPECT_EQ(Synchs(), 0u);  // no merge
  }
  // The processor's end deletes the client and clears the transport's vault id.
  EXPECT_EQ(transport.client, nullptr);
  EXPECT_EQ(transport.vaultId[0], '\0');
}

// A backup keeps the session, merges safeset 7 into the job's synch set (latestSynchNum 7) and
// leaves no per-vault synch file behind.
TEST_F(LvrProcessorRun, BackupChoosesMergesAndStaysConnected) {
  LVRProcessor p(&request_);
  p.lvrProcType = LVR_BACKUP;
  ASSERT_TRUE(p.process());
  EXPECT_EQ(p.targetVault.vaultAddress, "localhost");
  EXPECT_NE(request_.pss, nullptr);
  EXPECT_EQ(p.latestSynchNum, 7u);
  VSynchSet set;
  ASSERT_GT(set.Open(work_.path(), kJob, false), 0);
  EXPECT_GE(set.FindEntry(7), 0);
  EXPECT_TRUE(LVRHelper::getVaultSynchFileList(work_.path(), kJob).empty());
}

TEST_F(LvrProcessorRun, OutcomesWithoutATargetOrWithoutMerge) {
  struct Case {
    const char* what;
    LVR_PROCTYPE type;
    bool closedPort, lvr;
    const char* line;
    bool result;
    int message;
  } cases[] = {
      {"unreachable backup: one retry pass", LVR_BACKUP, true, true, nullptr, false, 7724},
      {"unreachable find target", LVR_FINDTARGET, true, true, nullptr, false, 7724},
      {"storage server: no merge", LVR_SYNCHSERVERS, false, true, "state 8", true, 0},
      {"restore, preferred vault without LVR", LVR_RESTORE, false, false, nullptr, true, 0},
      {"backup, task not allowed anywhere", LVR_BACKUP, false, true, "lvr-status 0 t", false, 7724},
  };
  for (const Case& c : cases) {
    LVRProcessor::s_processedForRst = false;
    // servers_.front() is the fixture vault's server started in LvrProcess::SetUp.
    Request(c.closedPort ? ClosedPort() : servers_.front()->port());
    condef::Set(request_.conn.taskpath, kJob);
    vault_->SetCapabilities(c.lvr ? uint32_t{vaultproto::kCapLvr} : 0u);
    // Rows without their own line put the vault in state 4 with an allowed task.
    ASSERT_TRUE(vault_->ApplyLine(c.line != nullptr ? c.line : "state 4", nullptr));
    if (c.line == nullptr) {
      ASSERT_TRUE(vault_->ApplyLine("lvr-status 1 t", nullptr));
    }
    vaultsession::testing::RecordConnects(true);
    size_t before = Synchs();
    RecordingLogger log;
    LVRProcessor p(&request_);
    p.lvrProcType = c.type;
    EXPECT_EQ(p.process(), c.result) << c.what;
    if (c.message != 0) {
      EXPECT_EQ(log.Count(c.message), 1u) << c.what;
    }
    // Two connects per pass and at most two passes bound the calls.
    EXPECT_LE(vaultsession::testing::ConnectCalls().size(), 4u) << c.what;  // two per pass, two passes
    EXPECT_EQ(log.Count(7727), 0u) << c.what;
    if (c.type == LVR_RESTORE) {
      EXPECT_EQ(request_.pss, nullptr) << c.what;
      EXPECT_FALSE(LVRProcessor::s_processedForRst) << c.what;
    }
    if (c.type == LVR_SYNCHSERVERS) {
      EXPECT_EQ(Synchs(), before) << c.what;
    }
    if (request_.pss != nullptr) ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
    request_.pss = nullptr;
    // Back to state 4 for the next row.
    ASSERT_TRUE(vault_->ApplyLine("state 4", nullptr));
  }
}

TEST_F(LvrProcessorRun, LaterRestoreOnlyPointsTheRequestAtTheSource) {
  // Safeset 7 is in the job's synch set as a local entry, not a vault one.
  AddJobEntry(7, 1, "/local/disk/00000007");  // not a vault entry
  // A restore has already been processed, so these runs must not connect at all.
  LVRProcessor::s_processedForRst = true;
  Request(ClosedPort());
  vaultsession::testing::RecordConnects(true);
  struct Case {
    const char* source;
    bool emptied;
  } cases[] = {{"//localhost/acme/backup/Daily/00000000", false}, {"//localhost/acme/backup/Daily/00000007", true}};
  for (const Case& c : cases) {
    condef::Set(request_.conn.nodename, "localhost");
    condef::Set(request_.conn.vmVaultIdString, kVaultId);
    request_.restoreSource = c.source;
    LVRProcessor p(&request_);
    p.lvrProcType = LVR_RESTORE;
    EXPECT_TRUE(p.process()) << c.source;
    EXPECT_EQ(condef::Get(request_.conn.nodename).empty(), c.emptied) << c.source;
    EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString).empty(), c.emptied) << c.source;
  }
  EXPECT_TRUE(vaultsession::testing::ConnectCalls().empty());
  // The rerun word 1 runs the vault choice again.
  request_.restoreRerun = 1;
  condef::Set(request_.conn.nodename, "localhost");
  LVRProcessor again(&request_);
  again.lvrProcType = LVR_RESTORE;
  again.process();
  EXPECT_FALSE(vaultsession::testing::ConnectCalls().empty());
}

// Cancelled() is asked once the preferred vault is processed.
struct ThrowingProgress : VProgress {
  req* request = nullptr;
  int32_t seen = 0;
  bool IsCancelled() override {
    // Records the processing bit as it stands when the processor asks about cancelling, then
    // throws.
    seen = request->conn.reserved4;
    throw std::runtime_error("progress gone");
  }
};

// The exception ends process with false and 7727; the bit was set while running and is cleared
// afterwards.
TEST_F(LvrProcessorRun, ProcessingBitIsClearedAfterAnException) {
  ThrowingProgress progress;
  progress.request = &request_;
  request_.progress = &progress;
  RecordingLogger log;
  LVRProcessor p(&request_);
  p.lvrProcType = LVR_SYNCHSERVERS;
  EXPECT_FALSE(p.process());
  request_.progress = nullptr;
  EXPECT_EQ(log.Count(7727), 1u);
  EXPECT_NE(progress.seen & LVRProcessor::kProcessingBit, 0);
  EXPECT_EQ(request_.conn.reserved4 & LVRProcessor::kProcessingBit, 0);
}

// ---- the vault choice among a preferred vault and two alternates ----

TEST_F(LvrProcessorRun, LaterOfTwoAllowedAlternatesIsTheTarget) {
  // All three vaults allow the task, and the later alternate is chosen. Each vault is connected
  // once and the target once more, and FINDTARGET merges nothing.
  ServeAlternates();
  Statuses("lvr-status 1 t", "lvr-status 1 t", "lvr-status 1 t");
  svcxprt transport;
  RecordingLogger log;
  auto processor = Processor(LVR_FINDTARGET, &transport);
  LVRProcessor& p = *processor;
  ASSERT_TRUE(p.process());
  EXPECT_EQ(p.targetVault.port, latePort_);
  EXPECT_EQ(p.targetVault.vaultId, late_->GetIdentity().id);
  EXPECT_EQ(std::string(transport.vaultId), late_->GetIdentity().id);
  ASSERT_NE(request_.pss, nullptr);
  EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString), late_->GetIdentity().id);
  EXPECT_EQ(p.preferredVault.altVaultList.size(), 2u);
  EXPECT_EQ(log.Count(7726), 1u);
  // Each vault once, the target once more; no merge.
  EXPECT_EQ(ConnectsPerPort(), (std::map<int, int>{{servers_.front()->port(), 1}, {earlyPort_, 1}, {latePort_, 2}}));
  EXPECT_FALSE(JobHas(7));
}

// No vault allows the task. With useFallbackVault the first connected vault, the preferred one,
// becomes the target with forceTaskAllowed set; without it there is no target. Safesets 7, 8 and 9
// are merged either way and no session is left.
TEST_F(LvrProcessorRun, RestoreWithoutAnyLvrStatusTakesTheFallbackVaultWhenAllowed) {
  ServeAlternates();
  Statuses("lvr-status 0 t", "lvr-status 0 t", "lvr-status 0 t");
  for (bool fallback : {true, false}) {
    LVRProcessor::s_processedForRst = false;
    request_.restoreSource = "//localhost/acme/backup/Daily/00000000";
    LVRProcessor p(&request_);
    p.lvrProcType = LVR_RESTORE;
    p.useFallbackVault = fallback;
    bool synch = false;
    ASSERT_TRUE(p.processResynch(synch)) << fallback;
    EXPECT_TRUE(synch) << fallback;
    if (fallback) {
      // The first connected vault without a status: the preferred one.
      EXPECT_EQ(p.targetVault.vaultAddress, "localhost");
      EXPECT_EQ(p.targetVault.vaultId, kVaultId);
      EXPECT_TRUE(p.targetVault.forceTaskAllowed);
    } else {
      EXPECT_TRUE(p.targetVault.vaultAddress.empty());
    }
    EXPECT_TRUE(LVRProcessor::s_processedForRst);
    // The entries of all three vaults, merged all the same.
    for (uint32_t number : {7u, 8u, 9u}) EXPECT_TRUE(JobHas(number)) << fallback << " " << number;
    EXPECT_TRUE(LVRHelper::getVaultSynchFileList(work_.path(), kJob).empty());
    EXPECT_EQ(request_.pss, nullptr);
  }
}

// Only the late vault allows the task, and its catalogs answer fails, so the backup stops: 7725,
// no 7726, no merge, no upload, and the processing bit cleared.
TEST_F(LvrProcessorRun, BackupToAVaultWhoseSynchronisationFailedStops) {
  ServeAlternates();
  Statuses("lvr-status 0 t", "lvr-status 0 t", "lvr-status 1 t");
  late_->AddFault({"Catalogs", "answer", 0, "0"});
  RecordingLogger log;
  LVRProcessor p(&request_);
  p.lvrProcType = LVR_BACKUP;
  EXPECT_FALSE(p.process());
  EXPECT_EQ(log.Count(7725), 1u);
  EXPECT_EQ(log.Count(7726), 0u);
  EXPECT_EQ(p.targetVault.port, latePort_);
  EXPECT_FALSE(p.targetVault.synchSucceeded);
  EXPECT_FALSE(JobHas(7));  // no merge
  EXPECT_EQ(Count("VmUpload"), 0u);
  EXPECT_EQ(request_.conn.reserved4 & LVRProcessor::kProcessingBit, 0);
}

// A run whose whole work is the synchronisation (the synch command, or the
// synchronisation with the servers that a job download runs) fails when a
// vault's synchronisation broke off, though the vault was reached; the run
// after it, undisturbed, succeeds.
TEST_F(LvrProcessorRun, SynchronisationThatBrokeOffFailsTheRun) {
  ServeAlternates();
  Statuses("lvr-status 0 t", "lvr-status 0 t", "lvr-status 1 t");
  for (LVR_PROCTYPE type : {LVR_SYNCHCMD, LVR_SYNCHSERVERS}) {
    for (bool brokeOff : {true, false}) {
      SCOPED_TRACE(std::to_string(type) + (brokeOff ? " broke off" : " undisturbed"));
      // The early vault's synchronisation breaks off in the first pass only; ClearFaults lets the
      // second pass run undisturbed.
      if (brokeOff) early_->AddFault({"Catalogs", "answer", 0, "0"});
      auto p = Processor(type);
      EXPECT_EQ(p->process(), !brokeOff);
      EXPECT_TRUE(JobHas(7));  // merged all the same
      early_->ClearFaults();
    }
  }
}

// The preferred vault's processing fails before its first connection
// attempt counts (a client-library error inside the login): nothing else is
// tried and nothing merged.
TEST_F(LvrProcessorRun, PreferredVaultFailingBeforeAnyAttemptStopsEverything) {
  ServeAlternates();
  // Every login throws inside the client library, so the preferred vault fails before an attempt
  // counts: one connect, the alternates never called, 7727, nothing merged and no session.
  vaultsession::testing::ThrowOnCall(vaultproto::kLogin, true);
  RecordingLogger log;
  LVRProcessor p(&request_);
  p.lvrProcType = LVR_SYNCHSERVERS;
  EXPECT_FALSE(p.process());
  // Stops the throwing again for later tests.
  vaultsession::testing::ThrowOnCall(0, false);
  EXPECT_EQ(log.Count(7727), 1u);
  EXPECT_EQ(vaultsession::testing::ConnectCalls().size(), 1u);
  EXPECT_TRUE(early_->Calls().empty());
  EXPECT_TRUE(late_->Calls().empty());
  EXPECT_FALSE(JobHas(7));
  EXPECT_TRUE(p.targetVault.vaultAddress.empty());
  EXPECT_EQ(request_.pss, nullptr);
}

// A vault that cannot be reached leaves its safesets out of the merge: the
// catalog and data files stay until a run that reaches every vault.
TEST_F(LvrProcessorRun, UnreachableAlternateKeepsCatalogFilesUntilACompleteRun) {
  ServeAlternates();
  Statuses("lvr-status 0 t", "lvr-status 0 t", "lvr-status 1 t");
  // The early vault holds 8 when it is alternates_[0], else 9.
  const uint32_t held = early_ == alternates_[0].get() ? 8 : 9;  // the early vault's safeset
  for (uint32_t number : {5u, held}) {
    // Catalog 5 belongs to no vault; catalog held belongs to the vault that cannot be reached.
    WriteFile(VCatalogStream::buildCatalogName(work_.path(), kJob, number), "catalog");
  }
  // The early vault refuses every connection. Its server keeps listening:
  // a port given back could be taken by another process before the second run.
  early_->AddFault({"connect", "unreachable", 0, ""});
  RecordingLogger log;
  auto p = Processor(LVR_SYNCHSERVERS);
  // The run succeeds with 7716 for the early vault; its safeset is not merged, and both catalogs
  // stay.
  ASSERT_TRUE(p->process());
  EXPECT_EQ(log.Count(7716), 1u);  // the alternate could not be reached
  EXPECT_FALSE(JobHas(held));
  EXPECT_TRUE(fs::exists(VCatalogStream::buildCatalogName(work_.path(), kJob, 5)));
  EXPECT_TRUE(fs::exists(VCatalogStream::buildCatalogName(work_.path(), kJob, held)));

  // Every vault reached: the catalog that no list has goes.
  early_->ClearFaults();
  // With every vault reached, catalog 5, which no synch set lists, is removed, and the held
  // safeset is merged with its catalog kept.
  auto again = Processor(LVR_SYNCHSERVERS);
  ASSERT_TRUE(again->process());
  EXPECT_TRUE(JobHas(held));
  EXPECT_FALSE(fs::exists(VCatalogStream::buildCatalogName(work_.path(), kJob, 5)));
  EXPECT_TRUE(fs::exists(VCatalogStream::buildCatalogName(work_.path(), kJob, held)));
}

}  // namespace
