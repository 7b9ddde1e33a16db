/*
 * Opens TLS sessions on a vault and runs remote calls over them. ss_connect tries each address,
 * port and attempt in turn, logs in, and checks any pinned key before and after the login; it then
 * builds an ss that owns a CLIENT and a ClntConnMgr. Every call goes through vaultwire::Call into
 * clnt_call, which frames the procedure and a call number, sends it, and requires the reply to
 * echo that number. The trust file and time-out settings sit under one mutex with an environment
 * fallback. Pins live in a file that is rewritten whole under its own lock, and test seams record
 * connects or make a chosen procedure throw.
 */
#include "platform/vault/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/client/filename.h"
#include "platform/client/progress.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/verror.h"
#include "platform/trace/trace.h"
#include "platform/vault/protocol.h"
#include "platform/vault/tls.h"
#include "platform/vault/wire.h"

using vaultwire::Call;
using vaultwire::Text;

namespace vaultsession {
std::string PinnedKey(const std::string& vaultId);
bool Pin(const std::string& vaultId, const std::string& hash);
namespace {
// Guards only g_trustFile and g_timeoutMs; the environment is read outside it.
std::mutex g_settingsLock;
std::string g_trustFile;
int g_timeoutMs = 0;
}  // namespace

void SetTrustFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_settingsLock);
  g_trustFile = path;
}

// The order of precedence is the setter's path, then AGENT_VAULT_TRUST_FILE when it is non-empty,
// then the data directory's VaultTrust.pem; the lock is released before the environment is read.
std::string TrustFile() {
  {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    if (!g_trustFile.empty()) return g_trustFile;
  }
  const char* env = std::getenv("AGENT_VAULT_TRUST_FILE");
  if (env != nullptr && *env != '\0') return env;
  return prs_getdatadir(true) + "VaultTrust.pem";
}

void SetTimeoutMs(int ms) {
  std::lock_guard<std::mutex> lock(g_settingsLock);
  g_timeoutMs = ms;
}

// The setter wins when it is > 0, else the environment, and atoi of a non-number gives 0, which
// means no override. Example: setter 0 and environment "250" turn a requested 30000 into 250 for
// every caller.
int TimeoutMs(int requestedMs) {
  int fixed;
  {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    fixed = g_timeoutMs;
  }
  if (fixed <= 0) {
    const char* env = std::getenv("AGENT_VAULT_TIMEOUT_MS");
    if (env != nullptr) fixed = std::atoi(env);
  }
  return fixed > 0 ? fixed : requestedMs;
}

std::string PinFile() { return prs_getdatadir(true) + "PinnedVaultKeys"; }

namespace testing {
namespace {
std::mutex g_connectLock;
bool g_recordConnects = false;
std::vector<ConnectCall> g_connectCalls;
}  // namespace

// Both switching on and switching off clear the calls recorded so far.
void RecordConnects(bool on) {
  std::lock_guard<std::mutex> lock(g_connectLock);
  g_recordConnects = on;
  g_connectCalls.clear();
}

std::vector<ConnectCall> ConnectCalls() {
  std::lock_guard<std::mutex> lock(g_connectLock);
  return g_connectCalls;
}

// Only fields of the definition are copied, never its password; ports are capped at kMaxPorts even
// when portCount is larger, and portCount is recorded as given.
void Record(const condef* definition, int attempts, int timeoutSeconds, bool withRequest, bool withStatus) {
  std::lock_guard<std::mutex> lock(g_connectLock);
  if (!g_recordConnects || definition == nullptr) return;
  ConnectCall call;
  call.nodename = condef::Get(definition->nodename);
  for (int i = 0; i < definition->portCount && i < condef::kMaxPorts; ++i) call.ports.push_back(definition->ports[i]);
  call.portCount = definition->portCount;
  call.attempts = attempts;
  call.timeoutSeconds = timeoutSeconds;
  for (int i = 0; i < 3; ++i) call.settings[i] = definition->settings[i];
  call.retryTotal = definition->retryTotal;
  call.retryWait = definition->retryWait;
  call.reserved2 = definition->reserved2;
  call.withRequest = withRequest;
  call.withStatus = withStatus;
  g_connectCalls.push_back(call);
}
}  // namespace testing

namespace {
std::mutex g_pinLock;

// The caller must hold g_pinLock. A missing or unreadable file gives an empty map, pairs are split
// on any whitespace, a later duplicate id wins, and a trailing id without a hash is dropped.
std::map<std::string, std::string> ReadPins() {
  std::map<std::string, std::string> pins;
  std::string data;
  if (!csl::ReadWholeFile(PinFile(), &data)) return pins;
  std::istringstream in(data);
  std::string id, hash;
  while (in >> id >> hash) pins[id] = hash;
  return pins;
}
}  // namespace

// The pinned key of a vault ("" when none).
std::string PinnedKey(const std::string& vaultId) {
  // The file is read again on each lookup, so a pin written since the last lookup is seen at once.
  std::lock_guard<std::mutex> lock(g_pinLock);
  auto pins = ReadPins();
  auto it = pins.find(vaultId);
  return it == pins.end() ? std::string() : it->second;
}

bool Pin(const std::string& vaultId, const std::string& hash) {
  // Ids containing whitespace are refused because the file separates id and hash by whitespace.
  if (vaultId.empty() || hash.empty() || vaultId.find_first_of(" \t\r\n") != std::string::npos) return false;
  std::lock_guard<std::mutex> lock(g_pinLock);
  // The file is read, changed and rewritten under the lock, so two Pin calls in this process
  // cannot drop each other's entry.
  auto pins = ReadPins();
  pins[vaultId] = hash;
  std::string data;
  for (const auto& [id, h] : pins) data += id + " " + h + "\n";
  // Returns true only when the atomic write and the owner-only chmod both succeed.
  return csl::WriteFileAtomically(PinFile(), data, 0600) > 0 && chmod(PinFile().c_str(), 0600) == 0;
}

}  // namespace vaultsession

CLIENT::~CLIENT() = default;

// With an empty keyHash, Pin refuses and this returns false.
bool ClntConnMgr::PinTlsCertificate() { return vaultsession::Pin(vaultId, keyHash); }

// The channel is closed under the client's lock, so the close waits for any call in progress.
void ClntConnMgr::resetState() {
  if (client != nullptr && client->channel) {
    std::lock_guard<std::mutex> lock(client->lock);
    client->channel->Close();
  }
}

// Only the two time-out requests are handled, in whole seconds; any other request, or a null
// client or info, returns false.
bool clnt_control(CLIENT* client, int request, void* info) {
  if (client == nullptr || info == nullptr) return false;
  std::lock_guard<std::mutex> lock(client->lock);
  if (request == CLSET_TIMEOUT) {
    client->timeoutSeconds = *static_cast<int*>(info);
    return true;
  }
  if (request == CLGET_TIMEOUT) {
    *static_cast<int*>(info) = client->timeoutSeconds;
    return true;
  }
  return false;
}

namespace {
std::atomic<uint32_t> g_throwOnCall{0};
std::atomic<bool> g_throwPointer{false};
}  // namespace

// The flag is stored before the procedure, so a call that sees the new procedure also sees its
// matching flag, since both atomics are sequentially consistent.
void vaultsession::testing::ThrowOnCall(uint32_t procedure, bool asPointer) {
  g_throwPointer = asPointer;
  g_throwOnCall = procedure;
}

int clnt_call(ClntConnMgr*, CLIENT* client, uint32_t procedure, xdrproc_t encodeArgs, void* args,
              xdrproc_t decodeResults, void* results, int timeoutMs, int32_t, bool) {
  // The test throw comes before the null check and the lock, so nothing is sent and no call number
  // is used.
  if (procedure != 0 && procedure == g_throwOnCall) {
    VString text = "call " + std::to_string(procedure) + " failed (test)";
    if (g_throwPointer) throw new VError(text, -1);
    throw VError(text, -1);
  }
  if (client == nullptr) return RPC_CANTSEND;
  std::lock_guard<std::mutex> lock(client->lock);
  if (!client->channel || client->channel->fd() < 0) return RPC_CANTSEND;
  // Precedence: a CLSET_TIMEOUT value in seconds, else the caller's milliseconds, and then the
  // global override. Example: 10 seconds set and 30000 passed gives 10000.
  int timeout = client->timeoutSeconds > 0 ? client->timeoutSeconds * 1000 : timeoutMs;
  timeout = vaultsession::TimeoutMs(timeout);
  // The number is used up even when encoding then fails; the reply must echo this exact number.
  uint32_t callNumber = client->nextCall++;
  xdr request = xdr::Encoder();
  // Each request frame is the procedure, the call number, then the arguments.
  if (!xdr_u_int(&request, &procedure) || !xdr_u_int(&request, &callNumber) ||
      (encodeArgs != nullptr && !encodeArgs(&request, args))) {
    return RPC_CANTENCODEARGS;
  }
  if (!client->channel->SendFrame(request.Buffer(), timeout)) {
    client->channel->Close();
    return RPC_CANTSEND;
  }
  std::string body;
  // The elapsed time tells a time-out apart from other receive failures. Example: with 5000 ms, a
  // failure after 5003 ms gives RPC_TIMEDOUT, and one after 12 ms gives RPC_CANTRECV.
  long long started = vaultnet::NowMs();
  if (!client->channel->ReceiveFrame(&body, timeout)) {
    // A broken or silent connection is not used again.
    client->channel->Close();
    return vaultnet::NowMs() - started >= timeout ? RPC_TIMEDOUT : RPC_CANTRECV;
  }
  xdr reply = xdr::Decoder(std::move(body));
  uint32_t answeredCall = 0;
  int32_t status = 0;
  // A reply for another call number means the stream is out of step, so the channel is closed and
  // no later call reads a stale frame.
  if (!xdr_u_int(&reply, &answeredCall) || !xdr_int(&reply, &status) || answeredCall != callNumber) {
    client->channel->Close();
    return RPC_CANTDECODERES;
  }
  // The vault's status is mapped to a clnt_stat here; the channel stays open because the whole
  // frame was read.
  if (status == vaultproto::kUnknownProcedure) return RPC_PROCUNAVAIL;
  if (status == vaultproto::kBadArguments) return RPC_CANTDECODEARGS;
  if (status != vaultproto::kOk) return RPC_AUTHERROR;
  // Leftover bytes after the results count as a decode failure, and results may already be partly
  // written by then.
  if (decodeResults != nullptr && (!decodeResults(&reply, results) || reply.Remaining() != 0)) {
    return RPC_CANTDECODERES;
  }
  return RPC_SUCCESS;
}

// Each call's status is also stored in session->rpcStatus; a null session returns RPC_CANTSEND and
// stores nothing.
int vaultwire::Call(ss* session, uint32_t procedure, const Coder& args, const Coder& results, int timeoutMs) {
  if (session == nullptr) return RPC_CANTSEND;
  session->rpcStatus = clnt_call(session->connectionManager, session->rpc, procedure, RunCoder,
                                 const_cast<Coder*>(&args), RunCoder, const_cast<Coder*>(&results), timeoutMs,
                                 session->sessionId, false);
  return session->rpcStatus;
}

std::string clnt_getinterfaceaddr(const ss* session) { return session == nullptr ? std::string() : session->localAddress; }

namespace {

std::atomic<int32_t> g_nextSession{1};

// Example: "a; b ;;c" gives a, b and c, because blank items are dropped. An empty nodename gives
// no addresses, so ss_connect tries nothing and reports -1.
std::vector<std::string> SplitAddresses(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ';')) {
    size_t a = item.find_first_not_of(" \t");
    size_t b = item.find_last_not_of(" \t");
    if (a != std::string::npos) out.push_back(item.substr(a, b - a + 1));
  }
  return out;
}

// Frees the CLIENT, and with it its channel, then the manager and the session itself.
void FreeSession(ss* session) {
  if (session == nullptr) return;
  delete session->rpc;
  delete session->connectionManager;
  delete session;
}

// One copy per thread, so connects on different threads keep their own reasons.
thread_local std::string g_connectError;

}  // namespace

std::string vaultsession::ConnectError() { return g_connectError; }

ss* ss_connect(condef* definition, isotime* connectTime, logopt*, VProgress* progress, int attempts,
               int timeoutSeconds, req* request, int* status) {
  vaultsession::testing::Record(definition, attempts, timeoutSeconds, request != nullptr, status != nullptr);
  int result = -1;
  std::string& why = g_connectError;
  // Unless a later step finds a cause, the reason stays unreachable and the result stays -1.
  why = "the vault cannot be reached";
  ss* session = nullptr;
  if (definition == nullptr) {
    if (status != nullptr) *status = result;
    return nullptr;
  }
  std::vector<std::string> addresses = SplitAddresses(condef::Get(definition->nodename));
  std::vector<int> ports;
  // Ports outside 1..65535 are dropped. Example: {0, 443, 70000} becomes {443}, and when nothing
  // is left the port is 2546.
  for (int i = 0; i < definition->portCount && i < condef::kMaxPorts; ++i) {
    if (definition->ports[i] > 0 && definition->ports[i] <= 65535) ports.push_back(definition->ports[i]);
  }
  if (ports.empty()) ports.push_back(2546);
  // Example: timeoutSeconds 0 gives 30000 ms per attempt and per login call unless the override is
  // set.
  int timeoutMs = vaultsession::TimeoutMs((timeoutSeconds > 0 ? timeoutSeconds : 30) * 1000);
  std::string trustFile = vaultsession::TrustFile();
  bool stop = false;
  for (size_t a = 0; a < addresses.size() && !stop; ++a) {
    for (size_t p = 0; p < ports.size() && !stop; ++p) {
      // An attempts value of 0 or less still makes one attempt.
      for (int attempt = 0; attempt < std::max(attempts, 1) && !stop; ++attempt) {
        // Cancellation is checked before each attempt; stop ends all three loops and keeps
        // whatever result was set earlier.
        if (progress != nullptr && progress->IsCancelled()) {
          stop = true;
          break;
        }
        int connectResult = 0;
        auto channel = vaultnet::Channel::Connect(addresses[a], ports[p], timeoutMs, trustFile, &connectResult);
        if (!channel) {
          // A -3 set here remains the status when nothing later succeeds, because plain connect
          // failures never reset result.
          if (connectResult == vaultnet::Channel::kUntrusted) {
            csl::QVTrace::Write(csl::tVAULT, "vault certificate not trusted at " + addresses[a] + ":" + std::to_string(ports[p]));
            result = -3;
            why = "the vault's certificate is not trusted";
            break;  // the next address, not the same one again
          }
          // Any other connect failure tries the same address and port again until the attempts are
          // used up.
          continue;
        }
        auto client = std::make_unique<CLIENT>();
        client->channel = std::move(channel);
        auto manager = std::make_unique<ClntConnMgr>();
        manager->client = client.get();
        manager->keyHash = client->channel->PeerKeyHash();
        // The vault the caller names must show its pinned key before any
        // credential goes out: a trusted but other key gets no password.
        // A key pinned under id that this vault does not show ends the connect.
        auto pinDiffers = [&](const std::string& id) {
          const std::string pinned = id.empty() ? std::string() : vaultsession::PinnedKey(id);
          if (pinned.empty() || pinned == manager->keyHash) return false;
          csl::QVTrace::Write(csl::tVAULT, "vault " + id + " shows another key than the pinned one");
          result = -3;
          why = "the vault's key differs from the one pinned";
          stop = true;
          return true;
        };
        if (pinDiffers(condef::Get(definition->vmVaultIdString))) break;
        std::string account = condef::Get(definition->account), user = condef::Get(definition->username);
        std::string password = condef::Get(definition->password), computerId = condef::Get(definition->computerId);
        int32_t answer = 0, state = 0;
        uint32_t version = 0, capabilities = 0;
        std::string vaultId;
        ss probe;
        probe.rpc = client.get();
        probe.connectionManager = manager.get();
        // The login runs through a temporary ss on the stack; its rpcStatus is discarded with it.
        int rpc = Call(
            &probe, vaultproto::kLogin,
            [&](xdr* s) { return Text(s, &account) && Text(s, &user) && Text(s, &password) && Text(s, &computerId); },
            [&](xdr* s) {
              // The vault id is bounded to kIdSize - 1 characters so it fits the definition's
              // field.
              return xdr_int(s, &answer) && Text(s, &vaultId, condef::kIdSize - 1) && xdr_u_int(s, &version) &&
                     xdr_int(s, &state) && xdr_u_int(s, &capabilities);
            },
            timeoutMs);
        // The local copy of the password is wiped; the definition keeps its own copy.
        std::fill(password.begin(), password.end(), '\0');
        // On a transport failure this attempt's client and manager are freed as they leave scope,
        // and the next attempt starts.
        if (rpc != RPC_SUCCESS) continue;
        if (answer != 1) {
          // Answers of -1 and -2 pass through as they are, and any other answer besides 1 becomes
          // -3. Example: answer 0 gives -3 with the wrong-credentials reason, and no other address
          // is tried.
          result = answer == -1 || answer == -2 ? answer : -3;
          why = answer == -2 ? "the vault is busy"
                : answer == -1 ? "the vault refused the login"
                               : "the vault refused the login (wrong account, user or password)";
          stop = true;
          break;
        }
        // On a mismatch no session is made, and the logged-in connection closes when client and
        // manager leave scope.
        if (pinDiffers(vaultId)) break;
        session = new ss;
        // Session ids come from a process-wide atomic counter that starts at 1.
        session->sessionId = g_nextSession++;
        session->state = state;
        session->version = version;
        session->capabilities = capabilities;
        session->localAddress = client->channel->LocalAddress();
        session->progress = progress;
        if (request != nullptr) session->workdir = request->workdir;
        // The definition is updated before it is copied into the manager, so the manager's copy
        // holds the address reached and the vault's id.
        condef::Set(definition->nodename, addresses[a]);
        condef::Set(definition->vmVaultIdString, vaultId);
        manager->conn_ = *definition;
        manager->vaultId = vaultId;
        // Ownership moves to the session here; FreeSession deletes both objects.
        session->rpc = client.release();
        session->connectionManager = manager.release();
        result = 0;
        why.clear();
        stop = true;
      }
    }
  }
  // The connect time is set only when a session was made.
  if (session != nullptr && connectTime != nullptr) dat_lcltime(connectTime);
  if (status != nullptr) *status = result;
  return session;
}

int ss_disconnect(ss* session, isotime*, isotime*, req*) {
  if (session == nullptr) return 1;
  // Logout is sent only while the channel is open, with a 5 second time-out, and its result is
  // ignored.
  if (session->rpc != nullptr && session->rpc->channel && session->rpc->channel->fd() >= 0) {
    Call(session, vaultproto::kLogout, [](xdr*) { return true; }, [](xdr*) { return true; },
         vaultsession::TimeoutMs(5000));
  }
  FreeSession(session);
  return 1;
}

namespace {
// A call answered by one int32; 0 when the call failed.
int32_t IntCall(ss* session, uint32_t procedure, const vaultwire::Coder& args, int timeoutMs = 30000) {
  int32_t answer = 0;
  if (Call(session, procedure, args, [&](xdr* s) { return xdr_int(s, &answer); }, timeoutMs) != RPC_SUCCESS) return 0;
  return answer;
}
auto kNoArgs = [](xdr*) { return true; };
}  // namespace

// Reads the task from the manager's copy of the definition, so the session must come from
// ss_connect; workdir is stored even when the call fails.
int ss_assign(ss* session, const std::string& workdir, int) {
  if (session == nullptr) return 0;
  condef& c = session->connectionManager->GetVaultConnectionInfo();
  std::string path = condef::Get(c.taskpath), taskId = condef::Get(c.taskId);
  session->workdir = workdir;
  return IntCall(session, vaultproto::kAssign, [&](xdr* s) { return Text(s, &path) && Text(s, &taskId); });
}

int ss_dassgn(ss* session) { return session == nullptr ? 0 : IntCall(session, vaultproto::kDeassign, kNoArgs); }

// Returns the vault's answer, or 0 when the call fails.
int ss_timeconfig(ss* session) {
  if (session == nullptr) return 0;
  int32_t answer = 0;
  uint64_t vaultTime = 0;
  if (Call(session, vaultproto::kTimeConfig, kNoArgs,
           [&](xdr* s) { return xdr_int(s, &answer) && xdr_u_hyper(s, &vaultTime); }) != RPC_SUCCESS) {
    return 0;
  }
  return answer;
}

int ss_catalogs(ss* session, const std::string& name, int, catgret_args* batch) {
  if (session == nullptr || batch == nullptr) return 0;
  std::string text = name;
  int32_t answer = 0;
  int32_t count = 0;
  auto results = [&](xdr* s) {
    // The count is bounded by kCatalogBatch before any entry is written, so a larger count fails
    // the decode instead of writing past ent.
    if (!xdr_int(s, &answer) || !xdr_int(s, &count) || count < 0 || count > vaultproto::kCatalogBatch) return false;
    for (int i = 0; i < count; ++i) {
      batch->ent[i] = VSynchEntry();
      if (!vaultwire::SynchEntry(s, &batch->ent[i])) return false;
    }
    return true;
  };
  // Zeroed first, so any failure leaves an empty batch even when some entries were already
  // decoded.
  batch->count = 0;
  if (Call(session, vaultproto::kCatalogs, [&](xdr* s) { return Text(s, &text); }, results) != RPC_SUCCESS ||
      answer < 1) {
    return 0;
  }
  batch->count = count;
  return 1;
}

int ss_filesall(ss* session, const std::string& searchPath, int, fileret_args* batch, int code) {
  if (session == nullptr || batch == nullptr) return 0;
  std::string text = searchPath;
  int32_t listing = code, answer = 0, count = 0;
  auto results = [&](xdr* s) {
    // Same bounds check as ss_catalogs, against kFileBatch.
    if (!xdr_int(s, &answer) || !xdr_int(s, &count) || count < 0 || count > vaultproto::kFileBatch) return false;
    for (int i = 0; i < count; ++i) {
      batch->ent[i] = VCatalogEntry();
      if (!vaultwire::FileEntry(s, &batch->ent[i])) return false;
    }
    return true;
  };
  batch->count = 0;
  if (Call(session, vaultproto::kFilesAll, [&](xdr* s) { return Text(s, &text) && xdr_int(s, &listing); }, results) !=
          RPC_SUCCESS ||
      answer < 1) {
    return 0;
  }
  batch->count = count;
  return 1;
}

// Uses the request's own definition; any non-zero answer, negative included, counts as valid.
bool vmValidate(req* request, bool) {
  if (request == nullptr || request->pss == nullptr) return false;
  condef& c = request->conn;
  std::string vaultId = condef::Get(c.vmVaultIdString), computerId = condef::Get(c.computerId);
  std::string taskId = condef::Get(c.taskId), path = condef::Get(c.taskpath);
  return IntCall(request->pss, vaultproto::kValidate, [&](xdr* s) {
           return Text(s, &vaultId) && Text(s, &computerId) && Text(s, &taskId) && Text(s, &path);
         }) != 0;
}

int vmUpload(req* request) {
  if (request == nullptr || request->pss == nullptr) return 0;
  std::string taskId = condef::Get(request->conn.taskId);
  return IntCall(request->pss, vaultproto::kVmUpload, [&](xdr* s) { return Text(s, &taskId); });
}

// Sends the file in kChunk pieces: flag 1 marks the first and flag 2 the last. Example: a file of
// 2.5 chunks is sent with flags 1, 0 and 2; an empty file is one call with no bytes and flags 3.
int UploadFileToVault(req* request, const std::string& path, const std::string& remoteName, int) {
  if (request == nullptr || request->pss == nullptr) return -1;
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  std::string name = remoteName;
  if (name.empty()) {
    size_t slash = path.find_last_of('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  std::string computerId = condef::Get(request->conn.computerId), taskId = condef::Get(request->conn.taskId);
  uint32_t flags = 1;
  std::string chunk(vaultproto::kChunk, '\0');
  for (;;) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::streamsize got = in.gcount();
    if (in.bad()) return -1;
    std::string bytes = chunk.substr(0, static_cast<size_t>(got));
    // peek finds an end that falls exactly on a chunk boundary. Example: a file of exactly kChunk
    // bytes is sent in one call with flags 3, with no empty extra call.
    if (in.eof() || in.peek() == std::char_traits<char>::eof()) flags |= 2;
    int32_t answer = IntCall(request->pss, vaultproto::kUpload, [&](xdr* s) {
      return Text(s, &computerId) && Text(s, &taskId) && Text(s, &name) && xdr_u_int(s, &flags) &&
             vaultwire::Bytes(s, &bytes);
    });
    // A vault answer of -3 becomes -2; any other answer below 1, including 0 from a failed call,
    // becomes -1.
    if (answer == -3) return -2;
    if (answer < 1) return -1;
    if (flags & 2) return 1;
    // Only the first chunk carries flag 1.
    flags = 0;
  }
}
