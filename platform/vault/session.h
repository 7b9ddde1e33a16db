// The vault session of the client library: opening a session on a vault
// (ss_connect), the calls on it, and the remote procedure call below them.
//
// Settings (environment, or the setters below for tests):
//   AGENT_VAULT_TRUST_FILE  PEM file of the certificates a vault's must chain
//                           to (default <data directory>/VaultTrust.pem).
//                           The session always runs TLS and checks the
//                           vault's certificate and address.
//   AGENT_VAULT_TIMEOUT_MS  when set (> 0), replaces every time-out of a
//                           connection attempt and of a call (tests).
// Pinned vault keys: PinTlsCertificate records the SHA-256 of the vault's
// public key under its vault id in <data directory>/PinnedVaultKeys
// (owner-only, lines "<vault id> <hex>"); a later session to a pinned vault
// that shows another key is rejected.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/client/catalog.h"
#include "platform/client/condef.h"
#include "platform/client/isotime.h"
#include "platform/client/logwriter.h"
#include "platform/client/records.h"
#include "platform/client/synchset.h"
#include "platform/vault/xdr.h"

class VProgress;
namespace vaultnet {
class Channel;
}

// Results of clnt_call.
enum clnt_stat : int {
  RPC_SUCCESS = 0,
  RPC_CANTENCODEARGS = 1,
  RPC_CANTDECODERES = 2,
  RPC_CANTSEND = 3,
  RPC_CANTRECV = 4,
  RPC_TIMEDOUT = 5,
  RPC_PROCUNAVAIL = 10,
  RPC_CANTDECODEARGS = 11,
  RPC_AUTHERROR = 12,
};

// clnt_control requests: the call time-out in seconds (int).
enum { CLSET_TIMEOUT = 1, CLGET_TIMEOUT = 2 };

// The RPC client of a session: its channel and call time-out.
struct CLIENT {
  std::unique_ptr<vaultnet::Channel> channel;
  int timeoutSeconds = 0;  // 0: the caller's time-out
  uint32_t nextCall = 1;
  std::mutex lock;         // one call at a time
  ~CLIENT();
};

// The session's connection manager: its copy of the connection definition,
// and the vault's key.
class ClntConnMgr {
 public:
  condef& GetVaultConnectionInfo() { return conn_; }
  // Records the vault's key under its vault id (see above); false when the
  // file cannot be written or there is no key.
  bool PinTlsCertificate();
  // Forgets the connection: later calls fail until a new session.
  void resetState();

  // Filled by ss_connect.
  condef conn_;
  std::string vaultId;
  std::string keyHash;
  CLIENT* client = nullptr;
};
using ConnMgr = ClntConnMgr;

// An open vault session. States: 1 not usable, 4 connected (16 is usable
// too; a vault may report it).
struct ss {
  int32_t sessionId = 0;       // the session's first word
  int32_t state = 1;
  uint32_t version = 0;        // major << 16 | minor << 8 | patch
  CLIENT* rpc = nullptr;
  int32_t rpcStatus = 0;       // status of the latest call
  ClntConnMgr* connectionManager = nullptr;
  int32_t retryCount = 0;
  int32_t retryInterval = 0;   // milliseconds
  uint32_t capabilities = 0;   // vaultproto::Capability bits
  std::string localAddress;    // the interface the session left through
  std::string workdir;
  VProgress* progress = nullptr;
};

namespace vaultsession {
void SetTrustFile(const std::string& path);    // "" returns to the default
std::string TrustFile();
void SetTimeoutMs(int ms);                      // 0 returns to the default
int TimeoutMs(int requestedMs);                 // the time-out to use
std::string PinFile();
// Why the latest ss_connect of this thread failed, in a few words ("" after
// one that connected); its status alone does not tell the causes of -3 apart.
std::string ConnectError();

// Test seam: what each ss_connect was called with, while recording is on.
// The password is never recorded.
namespace testing {
struct ConnectCall {
  std::string nodename;
  std::vector<int32_t> ports;  // the first portCount ports
  int32_t portCount = 0;
  int attempts = 0;
  int timeoutSeconds = 0;
  int32_t settings[3] = {};
  int32_t retryTotal = 0, retryWait = 0;
  int32_t reserved2 = 0;
  bool withRequest = false;
  bool withStatus = false;
};
// Switching recording on or off empties the list.
void RecordConnects(bool on);
std::vector<ConnectCall> ConnectCalls();

// Test seam: every later clnt_call of the procedure throws a client-library
// error (VError) before sending anything, as a pointer the catcher deletes
// (asPointer) or by value. Procedure 0 stops it.
void ThrowOnCall(uint32_t procedure, bool asPointer);
}  // namespace testing
}  // namespace vaultsession

// Opens a session on the first of the definition's addresses (nodename,
// separated by ";" with or without blanks) and ports (none: 2546) that
// accepts the login. attempts per address, timeoutSeconds per attempt.
// status: 0 connected; -1 unreachable; -2 the vault refused (busy); -3
// rejected (login refused, an untrusted or changed certificate). On success
// the definition's nodename holds the one address reached and its
// vmVaultIdString the vault's id; connectTime the time of connection.
ss* ss_connect(condef* definition, isotime* connectTime, logopt* log, VProgress* progress, int attempts,
               int timeoutSeconds, req* request, int* status);
// Logs out and frees the session (null does nothing). 1.
int ss_disconnect(ss* session, isotime* connectTime, isotime* deviceTime, req* request);
// Assigns the session to the task of its definition: > 0 done.
int ss_assign(ss* session, const std::string& workdir, int nameSpace);
int ss_dassgn(ss* session);
// Checks the vault's clock: > 0 done.
int ss_timeconfig(ss* session);
// A catalog listing: the include name starts it, "" gives the next batch.
// 1 with batch filled; 0 on failure.
int ss_catalogs(ss* session, const std::string& name, int nameSpace, catgret_args* batch);
// A safeset's file listing, as ss_catalogs.
int ss_filesall(ss* session, const std::string& searchPath, int nameSpace, fileret_args* batch, int code);
// Asks the vault whether the request's task is valid.
bool vmValidate(req* request, bool first);
// Tells the vault that a backup of the request's task goes to it. > 0 done.
int vmUpload(req* request);
// Sends a local file to the vault (beside the request's task, or the
// computer's files when the task id is empty) under remoteName (empty: the
// local base name). 1 stored; -1 unreadable file or a failed transfer; -2
// the vault refused it (its disk is full).
int UploadFileToVault(req* request, const std::string& path, const std::string& remoteName, int flag);

// One remote procedure call. Returns a clnt_stat.
int clnt_call(ClntConnMgr* manager, CLIENT* client, uint32_t procedure, xdrproc_t encodeArgs, void* args,
              xdrproc_t decodeResults, void* results, int timeoutMs, int32_t sessionWord, bool flag);
bool clnt_control(CLIENT* client, int request, void* info);
// The local interface address of a session ("" without one).
std::string clnt_getinterfaceaddr(const ss* session);
