// One candidate vault of LVR processing: the vault configured for a task
// (the preferred vault) or one of its alternates. LVRVault opens, reuses,
// redirects and closes the vault session of the request it is given; the
// open session lives in the request (req::pss), never in the vault object.
//
// Files (agent data directory = get_agent_location):
//   FallbackAddresses.config          fallback addresses of each node the
//                                     vault was reached at (qvccl::AddressMap)
//   <task>/<task>.binding             the node a vault binds the task to
//   <workdir>/<vault id>.<ALT ext>    the alternate-vault cache, one
//                                     "address,port" line per alternate
// Every address and port that a vault supplies (fallbacks, bound node,
// alternates) must be a host name or an IP literal and a port in 1..65535
// before it is stored or used; others are dropped with a trace line.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/addressmap.h"
#include "platform/client/isotime.h"
#include "sync/lvr_proctype.h"

struct req;
struct ss;
class RegistrationClientImpl;

enum LvrTaskStatusResult : int {
  kLvrTaskStatusResultSuccess = 0,
  kLvrTaskStatusResultFailure = 1,
};

// One line of the alternate-vault cache.
class AlternatvEzedoInfo {
 public:
  AlternatvEzedoInfo() = default;
  AlternatvEzedoInfo(std::string address, int32_t port) : address(std::move(address)), port(port) {}

  // "address,port".
  std::string serialize() const;
  // False for a text without ',' or whose address is no host name or IP
  // literal; a port outside 1..65535 reads as 2546.
  bool deserialize(const std::string& entry);

  std::string address;
  int32_t port = 0;
};

class LVRVault {
 public:
  using AltVaultSet = std::set<std::pair<std::string, uint16_t>>;

  static constexpr int32_t kDefaultPort = 2546;
  static constexpr size_t kMaxPassword = 102;

  LVRVault() = default;
  // A vault of the request: its id and password from the request's
  // connection definition, its port the definition's first (2546 when
  // that is not in 1..65535).
  LVRVault(const std::string& address, req* request, bool preferred);
  LVRVault(const LVRVault& other);
  LVRVault& operator=(const LVRVault& other);
  ~LVRVault();
  void copyFrom(const LVRVault& other);

  void setRequest(req* request);

  // Gets the request a usable session to this vault: true with the session
  // assigned in request->pss. False when no session could be had; a
  // session this call opened is closed again. Throws VI18NError 49/8377
  // (password over 102 characters, before any connection attempt and with
  // the definition's vmVaultIdString unchanged) and 49/8821; a
  // client-library error passes through after this call's session is
  // closed.
  bool connect();
  // Closes the request's session (skipRelease false: releases the task
  // assignment first). Always true when it returns; throws 49/8377.
  bool disconnect(bool skipRelease);

  // A second session on "host" or "host:port" (no other port is tried);
  // stored through session on success, else session is untouched.
  void ConnectToAddress(std::string address, ss** session);
  // nodename becomes the primary, its fallbacks and the bound node, at
  // most 127 characters, ";" between them.
  void BuildAddressList();
  qvccl::AddressMap getFallbackIPAddresses();
  void saveFallbackIPAddresses(const std::string& key, const std::vector<std::string>& addresses);
  // Moves the session to the node the vault binds the task to. False when
  // that node cannot be reached (three tries at most) or reports another
  // vault id than the current session.
  bool RedirectToBoundNode();
  bool checkBypassSatelliteOverride(RegistrationClientImpl& client);

  // The LVR steps of a session: probes, LVR status, alternates.
  bool do_LVRConnect();
  bool isLVRSupported();
  bool isDeltaRecreationSupported();
  bool isTaskBindingSupported();
  bool isFallbackIPListSupported();
  // Always false (and clears bypassSatelliteSupported_).
  bool isBypassSatelliteSupported();
  bool getLVRStatusFromVault(std::string& token);
  LvrTaskStatusResult getLVRTaskStatusFromVault(std::string& token);
  bool isTaskAllowed() const;
  bool getLVRStatus(std::string& token);

  // Processing of this vault for the LVR processor: connect, synchronise
  // when the processing type asks for it, disconnect unless a backup goes
  // to this vault. False when this vault is of no use (for the preferred
  // vault: nor its alternates).
  bool process();
  // Resynchronises the job with this vault (the request's session is used
  // and stays in the request); sets synchSucceeded.
  void synchWithServer();
  // Restore: this vault's synch set holds the safeset of restoreSource.
  bool isSynEntryContained();

  // The alternate-vault cache.
  bool loadAltVaults();
  void saveAltVaults();
  void getAltVaultList(std::vector<LVRVault>& vaults);

  LVR_PROCTYPE lvrProcType = LVR_NONE;
  std::string vaultId;
  int32_t sessionState = 1;
  std::string vaultAddress;
  int32_t port = kDefaultPort;
  std::string password;
  req* request = nullptr;
  bool preferred = false;
  bool synchSucceeded = true;
  isotime connectTime{};
  std::string lvrToken;
  bool lvrStatus = false;
  bool forceTaskAllowed = false;
  bool lvrSupported = true;
  bool deltaRecreationSupported = false;
  bool lvrConnectDone = false;
  bool connectionStatus = true;
  int32_t connectResult = 0;  // 0 none, 1 succeeded, 2 failed, 3 rejected
  int32_t conCount = 0;
  AltVaultSet altVaults;
  std::vector<LVRVault> altVaultList;
  bool taskBlocked = false;
  bool bypassSatelliteSupported_ = false;
  bool bypassSatellite = false;

 private:
  // The node a redirection moved to, under the vault address it replaces.
  struct BoundNode {
    std::string key, node;
  };
  bool ConnectAndAssign(const std::string& oldVaultIdString);
  bool Redirect(BoundNode* moved);
  void SaveBinding(const BoundNode& bound);
  void DeleteAltCache();
  std::string BindingFile() const;
};

// The agent data directory (with a trailing separator).
void get_agent_location(std::string& out);

namespace lvrtest {
// Test seam: makes the registration clients of LVRVault (null: the
// client library's own). The returned client is owned by the caller.
using ClientFactory = RegistrationClientImpl* (*)(ss* session);
void SetRegistrationClientFactory(ClientFactory factory);
}  // namespace lvrtest
