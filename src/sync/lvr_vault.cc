/*
 * Connects one vault for an LVR request and collects what the processor needs from it. connect
 * builds the request's address list: the primary, then fallbacks from the fallback file, with a
 * bound node moved to the front. It then calls ss_connect on the vault's own port, and
 * ConnectAndAssign queries the fallback list and bound node, runs the LVR probes of do_LVRConnect,
 * and validates and assigns the session. The fallback and binding files are written only after
 * that. Alternates come from the vault's answer or a per-vault cache file, and getAltVaultList
 * turns them into LVRVault copies. The request's session pointer and connection block are shared
 * state that these methods read and rewrite.
 */
#include "sync/lvr_vault.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/records.h"
#include "platform/client/sysconfig.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskname.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "sync/lvr_helper.h"

namespace {

using I18NMessage::Message;
using I18NMessage::Parameter;
using qvccl::FilenameHelper;

constexpr int kLvrModule = 49;
// Longest address list the node name field holds, leaving room for the terminator.
constexpr size_t kMaxAddressList = condef::kNodeSize - 1;
constexpr uint32_t kOldVaultVersion = 65540;  // 1.0.4
// Request option bit cleared for vaults at or below kOldVaultVersion.
constexpr uint32_t kBackupOptionBit = 0x01000000;
const char kPasswordTooLong[] = "password is unexpectly longer than limitation";
const char kFallbackFile[] = "FallbackAddresses.config";

lvrtest::ClientFactory g_clientFactory = nullptr;

// Every registration client in this file comes from here, so a factory set through
// SetRegistrationClientFactory replaces all of them.
std::unique_ptr<RegistrationClientImpl> NewClient(ss* session) {
  if (g_clientFactory != nullptr) return std::unique_ptr<RegistrationClientImpl>(g_clientFactory(session));
  return std::make_unique<RegistrationClientImpl>(session);
}

void Log(int id, I18NMessage::MessageSeverity severity) { Message::LogMsg(id, msg_mod2str(kLvrModule), severity); }
void Log(int id, I18NMessage::MessageSeverity severity, const std::string& parameter) {
  Message::LogMsg(id, msg_mod2str(kLvrModule), severity, Parameter(parameter));
}

// Only session states 4 and 16 count as usable. Any other state skips the LVR steps.
bool Usable(const ss* session) { return session != nullptr && (session->state == 4 || session->state == 16); }

// A null session counts as a failed call.
bool LastCallFailed(const ss* session) { return session == nullptr || session->rpcStatus != RPC_SUCCESS; }

// Compares ASCII ranges directly, so unlike isalnum the result does not depend on the locale.
bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A host name (letters, digits, '-', '.', '_', starting with a letter or
// digit) or an IP literal, short enough for the connection definition.
// Everything else could smuggle a separator or a port into the address
// list, or (too long) push every other address out of it.
bool IsHost(const std::string& text) {
  if (text.empty() || text.size() > kMaxAddressList) return false;
  // Any colon makes the text an IPv6 candidate: only hex digits, ':' and '.' may appear, and
  // inet_pton must accept it. "fe80::1" passes, while "host:80" fails here and is left to the
  // host:port split.
  if (text.find(':') != std::string::npos) {
    bool literalCharacters = std::all_of(text.begin(), text.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
    unsigned char buffer[16];
    return literalCharacters && inet_pton(AF_INET6, text.c_str(), buffer) == 1;
  }
  if (!IsAsciiAlnum(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_'; });
}

// Decimal digits only, 1..65535.
bool ParsePort(const std::string& text, int32_t* port) {
  // At most five digits keeps the value inside int32 before the range check. "65536" parses and is
  // then refused; "070" gives 70.
  if (text.empty() || text.size() > 5) return false;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  *port = value;
  return true;
}

// "host" (an IPv6 literal included) or "host:port"; port 0 when none.
bool SplitHostPort(const std::string& address, std::string* host, int32_t* port) {
  *port = 0;
  if (address.size() > kMaxAddressList) return false;
  // A whole address that is a host, IPv6 literals included, is taken as it is. Only otherwise is
  // it split at ':', so an IPv6 literal is never cut up.
  if (IsHost(address)) {
    *host = address;
    return true;
  }
  std::vector<std::string> parts = qvccl::string::split(address, ':');
  // Exactly one colon is allowed here: "h:1:2" gives three parts and fails. A port of 0 fails
  // ParsePort.
  if (parts.size() != 2 || !IsHost(parts[0]) || !ParsePort(parts[1], port)) return false;
  *host = parts[0];
  return true;
}

// first / (second, or 30 when it is 0), kept within 32 bits.
int32_t RetryCount(int32_t first, int32_t second) {
  // For example, first 90 with second 0 gives 3, and first 90 with second 45 gives 2. Dividing in
  // 64 bits keeps INT32_MIN / -1 from overflowing; the result is clamped back.
  int64_t divisor = second != 0 ? second : 30;
  return static_cast<int32_t>(std::clamp<int64_t>(first / divisor, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// A file error of the binding or fallback file: logged, never fatal.
void LogFileError(int id, const std::string& path, const std::string& reason) {
  // The reason parameter is added only when there is one.
  VI18NError error = reason.empty() ? VI18NError(kLvrModule, id, I18NMessage::SEVERITY_WARNING, Parameter(path))
                                    : VI18NError(kLvrModule, id, I18NMessage::SEVERITY_WARNING, Parameter(path),
                                                 Parameter(reason));
  error.LogShow(1);
}

std::string SaveFailure(int result) {
  // A save result of -3 is reported as a full disk; any other is reported by its number.
  return result == -3 ? std::string("the disk is full") : "error " + std::to_string(result);
}

// Loads an address map; a missing file is an empty map, a damaged one is
// logged and read as empty.
qvccl::AddressMap LoadMap(const std::string& path) {
  qvccl::AddressMap map;
  if (qvccl::File::exists(path) && !map.Load(path)) LogFileError(4151, path, std::string());
  return map;
}

void SaveMap(const qvccl::AddressMap& map, const std::string& path) {
  int result = map.Save(path);
  // A result of zero or less is logged, and the caller carries on.
  if (result <= 0) LogFileError(9387, path, SaveFailure(result));
}

// Zeroes the password field of a condef when the scope ends, so a copied definition does not keep
// it after ss_connect.
class PasswordCopy {
 public:
  explicit PasswordCopy(condef& definition) : definition_(definition) {}
  ~PasswordCopy() { std::memset(definition_.password, 0, sizeof definition_.password); }

 private:
  condef& definition_;
};

}  // namespace

namespace lvrtest {
void SetRegistrationClientFactory(ClientFactory factory) { g_clientFactory = factory; }
}  // namespace lvrtest

// Agent data directory, the root of the fallback and binding files.
void get_agent_location(std::string& out) { out = prs_getdatadir(true); }

// ---- AlternatvEzedoInfo ----

std::string AlternatvEzedoInfo::serialize() const { return address + "," + std::to_string(port); }

// An entry is "address,port". Without a comma, or with an address that fails IsHost, it is
// refused. A port outside 1..65535 becomes kDefaultPort, so "v1,0" gives kDefaultPort.
bool AlternatvEzedoInfo::deserialize(const std::string& entry) {
  size_t comma = entry.find(',');
  if (comma == std::string::npos) return false;
  std::string host = entry.substr(0, comma);
  if (!IsHost(host)) {
    QVTRACE(qvtrace::tLVR, "alternate vault dropped: address[%s] is no host name", host.c_str());
    return false;
  }
  address = host;
  port = safe::StringToInt32(entry.substr(comma + 1));
  if (port < 1 || port > 65535) port = LVRVault::kDefaultPort;
  return true;
}

// ---- construction ----

LVRVault::LVRVault(const std::string& address, req* request, bool preferred)
    : vaultAddress(address), request(request), preferred(preferred) {
  // Vault id and password come from the request's connection block. The port is the first
  // configured one when it lies in 1..65535, otherwise kDefaultPort.
  if (request == nullptr) return;
  vaultId = condef::Get(request->conn.vaultId);
  password = condef::Get(request->conn.password);
  int32_t first = request->conn.ports[0];
  port = first >= 1 && first <= 65535 ? first : kDefaultPort;
}

LVRVault::LVRVault(const LVRVault& other) = default;
LVRVault& LVRVault::operator=(const LVRVault& other) = default;

// The password is overwritten with zeros before the string is released.
LVRVault::~LVRVault() { std::fill(password.begin(), password.end(), '\0'); }

void LVRVault::copyFrom(const LVRVault& other) {
  if (this != &other) *this = other;
}

void LVRVault::setRequest(req* r) {
  request = r;
  // Without a session, sessionState keeps its old value.
  if (request != nullptr && request->pss != nullptr) sessionState = request->pss->state;
}

// ---- files ----

std::string LVRVault::BindingFile() const {
  // Empty without a request or when the safeset is no valid task name. Otherwise the path is
  // <data>/<safeset>/<safeset>.binding.
  if (request == nullptr || !tq_IsValidTaskName(request->safeset)) return std::string();
  std::string data;
  get_agent_location(data);
  return FilenameHelper::join(FilenameHelper::join(data, request->safeset, ""), request->safeset + ".binding", "");
}

qvccl::AddressMap LVRVault::getFallbackIPAddresses() {
  std::string data;
  get_agent_location(data);
  return LoadMap(FilenameHelper::join(data, kFallbackFile, ""));
}

// Read, modify, write: this key's list is replaced and the file's other keys are kept.
void LVRVault::saveFallbackIPAddresses(const std::string& key, const std::vector<std::string>& addresses) {
  std::string data;
  get_agent_location(data);
  std::string path = FilenameHelper::join(data, kFallbackFile, "");
  qvccl::AddressMap map = LoadMap(path);
  map[key] = addresses;
  SaveMap(map, path);
}

// Rewrites the node name as a ';'-joined list. It holds the primary, then the primary's fallbacks
// that pass IsHost, with the bound node from the binding file moved or inserted at the front. For
// example, primary p with fallbacks f1 and f2 bound to f2 gives "f2;p;f1". A bound node that fails
// SplitHostPort is ignored.
void LVRVault::BuildAddressList() {
  if (request == nullptr) return;
  condef& definition = request->conn;
  std::string primary = condef::Get(definition.nodename);
  if (primary.empty()) return;
  std::vector<std::string> list{primary};

  qvccl::AddressMap fallback = getFallbackIPAddresses();
  auto found = fallback.find(primary);
  if (found != fallback.end()) {
    for (const std::string& address : found->second) {
      if (IsHost(address)) {
        list.push_back(address);
      } else {
        QVTRACE(qvtrace::tLVR, "fallback address dropped: [%s]", address.c_str());
      }
    }
  }

  std::string bindingFile = request->safeset.empty() ? std::string() : BindingFile();
  if (!bindingFile.empty()) {
    qvccl::AddressMap binding = LoadMap(bindingFile);
    auto bound = binding.find(primary);
    if (bound != binding.end() && !bound->second.empty()) {
      const std::string& node = bound->second.front();
      std::string host;
      int32_t boundPort = 0;
      if (!SplitHostPort(node, &host, &boundPort)) {
        QVTRACE(qvtrace::tLVR, "bound node dropped: [%s]", node.c_str());
      } else {
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const std::string& a) { return qvccl::string::icompare(a, node) == 0; });
        if (same != list.end()) {
          std::rotate(list.begin(), same, same + 1);
        } else {
          list.insert(list.begin(), node);
        }
      }
    }
  }

  std::string joined;
  for (const std::string& address : list) {
    size_t added = address.size() + (joined.empty() ? 0 : 1);
    // Stops at the first address that does not fit, so no later, shorter address is added either.
    if (joined.size() + added > kMaxAddressList) break;
    if (!joined.empty()) joined += ";";
    joined += address;
  }
  condef::Set(definition.nodename, joined);
  QVTRACE(qvtrace::tLVR, "address list[%s]", joined.c_str());
}

// ---- connect and disconnect ----

bool LVRVault::connect() {
  // Each call counts in conCount, even a refused one.
  QVTRACE(qvtrace::tLVR, "connect vaultAddress[%s] conCount[%d] connectResult[%d]", vaultAddress.c_str(), conCount,
          connectResult);
  // A repeat attempt gives up without connecting when the last result was 3, or was 1 but left the
  // vault unconnected or, for an LVR vault, not allowing the task.
  if (conCount > 0 &&
      (connectResult == 3 || (connectResult == 1 && (!connectionStatus || (!isTaskAllowed() && lvrSupported))))) {
    ++conCount;
    connectionStatus = false;
    return false;
  }
  if (request == nullptr) {
    QVTRACE(qvtrace::tLVR, "connect without a request");
    connectionStatus = false;
    return false;
  }
  condef& definition = request->conn;
  if (!vaultAddress.empty()) qvccl::string::strlcpy(definition.nodename, vaultAddress.c_str(), sizeof definition.nodename);

  if (request->pss != nullptr) {
    ss* session = request->pss;
    std::string current = condef::Get(session->connectionManager->GetVaultConnectionInfo().nodename);
    // A session already on this address is reused: the LVR steps run if it is usable, and the call
    // counts as a successful connect.
    if (qvccl::string::icompare(current, vaultAddress) == 0) {
      if (Usable(session)) {
        vaultId = condef::Get(definition.vmVaultIdString);
        if (!do_LVRConnect()) return false;
      }
      ++conCount;
      connectResult = 1;
      connectionStatus = true;
      return true;
    }
    try {
      // Any other session is released first. A VError raised there, thrown by pointer or by value,
      // is logged, and the new connect goes on.
      disconnect(false);
    } catch (VError* e) {
      if (e != nullptr) e->LogShow(nullptr, std::string());
      delete e;
    } catch (const VError& e) {
      e.LogShow(nullptr, std::string());
    }
    request->pss = nullptr;
  }

  // Refused before the definition's vault id is cleared, so that it stays.
  if (password.size() > kMaxPassword) {
    throw QVTRACE_THROW(VI18NError(kLvrModule, 8377, I18NMessage::SEVERITY_ERROR, Parameter(kPasswordTooLong),
                                   Parameter("connect")));
  }
  // The old vault id string is kept so that ConnectAndAssign can restore it on every failure path.
  std::string oldVaultIdString = condef::Get(definition.vmVaultIdString);
  std::memset(definition.vmVaultIdString, 0, sizeof definition.vmVaultIdString);
  condef::Set(definition.password, password);

  BuildAddressList();

  // reserved2 is the word a new connection starts from 0.
  definition.reserved2 = 0;
  // The configured ports are swapped for this vault's single port during the call and then put
  // back, so the block keeps its list for the next vault.
  int32_t savedPortCount = definition.portCount;
  int32_t savedPorts[condef::kMaxPorts];
  std::memcpy(savedPorts, definition.ports, sizeof savedPorts);
  std::memset(definition.ports, 0, sizeof definition.ports);
  definition.ports[0] = port;
  definition.portCount = 1;

  int status = -3;
  // A first attempt connects with settings and retries zeroed, then moves the saved values onto
  // the session. retryCount is retryTotal / retryWait (30 when 0) and retryInterval is retryWait
  // in milliseconds, so 3 and 3 give 1 retry every 3000 ms. A nonzero settings[2] goes to
  // clnt_control as CLSET_TIMEOUT.
  if (conCount > 0) {
    request->pss = ss_connect(&definition, &connectTime, &request->log, request->progress, 10, 30, request, &status);
  } else {
    int32_t saved[5] = {definition.settings[0], definition.settings[1], definition.settings[2], definition.retryTotal,
                        definition.retryWait};
    std::memset(definition.settings, 0, sizeof definition.settings);
    definition.retryTotal = 0;
    definition.retryWait = 0;
    request->pss = ss_connect(&definition, &connectTime, &request->log, request->progress, 1, 30, request, &status);
    if (request->pss != nullptr) {
      request->pss->retryCount = RetryCount(saved[3], saved[4]);
      request->pss->retryInterval =
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{saved[4]} * 1000, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
      if (saved[2] != 0) {
        int timeout = saved[2];
        clnt_control(request->pss->rpc, CLSET_TIMEOUT, &timeout);
      }
    }
    // The zeroed values are restored whether or not the session opened.
    definition.settings[0] = saved[0];
    definition.settings[1] = saved[1];
    definition.settings[2] = saved[2];
    definition.retryTotal = saved[3];
    definition.retryWait = saved[4];
  }
  std::memcpy(definition.ports, savedPorts, sizeof savedPorts);
  definition.portCount = savedPortCount;

  // Status 0 maps to result 1, -1 and -2 map to 2, and anything else maps to 3.
  connectResult = status == 0 ? 1 : (status == -1 || status == -2) ? 2 : 3;
  ++conCount;
  QVTRACE(qvtrace::tLVR, "ss_connect status[%d] nodename[%s]", status, definition.nodename);

  try {
    return ConnectAndAssign(oldVaultIdString);
  } catch (...) {
    // Any session in the request now is one this call opened; it has no
    // other owner.
    if (request->pss != nullptr) {
      try {
        disconnect(true);
      } catch (...) {
      }
    }
    throw;
  }
}

// Steps after ss_connect: fallback list, bound node, LVR steps, assignment.
bool LVRVault::ConnectAndAssign(const std::string& oldVaultIdString) {
  // Runs after ss_connect. Each failure path here releases the session, restores the old vault id
  // string and clears connectionStatus.
  condef& definition = request->conn;
  auto failure = [&] {
    disconnect(true);
    condef::Set(definition.vmVaultIdString, oldVaultIdString);
    connectionStatus = false;
    return false;
  };

  // The vault's fallback list and the bound node are stored only once the
  // connection holds, so that a connect that fails leaves both files as
  // they were.
  bool haveFallbacks = false;
  BoundNode boundNode;
  std::string fallbackKey;
  std::vector<std::string> fallbacks;
  // Fallbacks and the bound node are handled only after a status 0 connect, for a request that has
  // a task id.
  if (connectResult == 1 && definition.taskId[0] != '\0') {
    if (request->pss == nullptr) {
      throw QVTRACE_THROW(VI18NError(kLvrModule, 8821, I18NMessage::SEVERITY_ERROR, Parameter("connect")));
    }
    if (Usable(request->pss) && isFallbackIPListSupported()) {
      std::unique_ptr<RegistrationClientImpl> client = NewClient(request->pss);
      std::vector<std::string> answer;
      // A query returning zero or less keeps the fallback file as it is. Only addresses that pass
      // IsHost are kept, keyed by the node name the connect left.
      if (client->getFallbackIPList(answer) > 0) {
        haveFallbacks = true;
        fallbackKey = condef::Get(definition.nodename);
        for (const std::string& address : answer) {
          if (IsHost(address)) {
            fallbacks.push_back(address);
          } else {
            QVTRACE(qvtrace::tLVR, "fallback address dropped: [%s]", address.c_str());
          }
        }
      } else {
        QVTRACE(qvtrace::tLVR, "fallback list query failed; the fallback file stays");
      }
    }
    if (Usable(request->pss) && isTaskBindingSupported()) {
      // Redirect may swap request->pss for a session on the bound node. A failed redirect fails
      // the whole connect.
      if (!Redirect(&boundNode)) {
        disconnect(true);
        connectionStatus = false;
        return false;
      }
    }
  }

  if (request->pss != nullptr) {
    ss* session = request->pss;
    // Address and id are read back from the connection block, which ss_connect or Redirect may
    // have changed.
    vaultAddress = condef::Get(definition.nodename);
    vaultId = condef::Get(definition.vmVaultIdString);
    if (Usable(session)) {
      if (ss_timeconfig(session) <= 0) return failure();
      if (!do_LVRConnect()) return failure();
      // vmValidate is told whether this is the first attempt. Find-target skips it.
      if (lvrProcType != LVR_FINDTARGET && !vmValidate(request, conCount <= 1)) return failure();
      if (session->version <= kOldVaultVersion) request->options &= ~kBackupOptionBit;
    }
    // Only a positive ss_assign commits; then the pending fallback and binding files are written.
    if (ss_assign(session, request->workdir, sidf_get_ns()) > 0) {
      if (haveFallbacks) saveFallbackIPAddresses(fallbackKey, fallbacks);
      if (!boundNode.node.empty()) SaveBinding(boundNode);
      connectionStatus = true;
      return true;
    }
    return failure();
  }

  // No session was opened: the old vault id string is restored, and find-target keeps the old id
  // as its vaultId.
  condef::Set(definition.vmVaultIdString, oldVaultIdString);
  connectionStatus = false;
  if (lvrProcType == LVR_FINDTARGET && !oldVaultIdString.empty()) vaultId = oldVaultIdString;
  return false;
}

bool LVRVault::disconnect(bool skipRelease) {
  // Without a session there is nothing to release, and the call still succeeds.
  if (request == nullptr || request->pss == nullptr) {
    lvrConnectDone = false;
    return true;
  }
  ss* session = request->pss;
  // The assignment is released unless skipRelease is set. If releasing fails, it is logged and the
  // manager's state is reset before the session is closed.
  if (!skipRelease && ss_dassgn(session) <= 0) {
    Log(7714, I18NMessage::SEVERITY_WARNING, condef::Get(session->connectionManager->GetVaultConnectionInfo().nodename));
    session->connectionManager->resetState();
  }
  isotime scratch{};
  ss_disconnect(session, &scratch, nullptr, nullptr);
  request->pss = nullptr;
  if (password.size() > kMaxPassword) {
    throw QVTRACE_THROW(VI18NError(kLvrModule, 8377, I18NMessage::SEVERITY_ERROR, Parameter(kPasswordTooLong),
                                   Parameter("disconnect")));
  }
  // Puts this vault's password back into the connection block.
  condef::Set(request->conn.password, password);
  lvrConnectDone = false;
  return true;
}

// ---- second sessions and the bound node ----

namespace {

// Opens a session on one address with a copy of the request's definition;
// the copy keeps what ss_connect left in it.
ss* OpenOn(const LVRVault& vault, const std::string& address, condef* copy, isotime* connectTime) {
  // Returns null for an address that is neither a host nor host:port. With no port, the copy keeps
  // the request's ports.
  std::string host;
  int32_t port = 0;
  if (!SplitHostPort(address, &host, &port)) {
    QVTRACE(qvtrace::tLVR, "address dropped: [%s]", address.c_str());
    return nullptr;
  }
  *copy = vault.request->conn;
  PasswordCopy wipe(*copy);
  condef::Set(copy->nodename, host);
  if (port != 0) {
    copy->ports[0] = port;
    copy->portCount = 1;
  }
  // The copy gets no retries and this vault's password. PasswordCopy wipes the password from the
  // copy on return, and the other fields stay for the caller.
  copy->retryTotal = 0;
  condef::Set(copy->password, vault.password);
  return ss_connect(copy, connectTime, &vault.request->log, vault.request->progress, 1, 30, nullptr, nullptr);
}

// The port the session was opened on: the one port its definition listed
// (ss_connect's default when it listed none); 0 when it listed several.
int32_t SessionPort(ss* session) {
  // Ports {443, 443} give 443, {443, 8443} give 0, and an empty list or only invalid ports give
  // kDefaultPort.
  const condef& info = session->connectionManager->GetVaultConnectionInfo();
  int32_t found = 0;
  for (int i = 0; i < info.portCount && i < condef::kMaxPorts; ++i) {
    int32_t port = info.ports[i];
    if (port < 1 || port > 65535 || port == found) continue;
    if (found != 0) return 0;
    found = port;
  }
  return found != 0 ? found : LVRVault::kDefaultPort;
}

// The vault may answer with the session's own node, with or without its
// port; moving there would only open a second session on the same node.
bool IsSessionNode(const std::string& answer, const std::string& host, int32_t port) {
  // For host "v1" on port 443, the answers "v1", "V1" and "v1:443" match, while "v1:8443" does
  // not.
  if (qvccl::string::icompare(answer, host) == 0) return true;
  std::string answerHost;
  int32_t answerPort = 0;
  if (!SplitHostPort(answer, &answerHost, &answerPort)) return false;
  return qvccl::string::icompare(answerHost, host) == 0 && (answerPort == 0 || answerPort == port);
}

// Moves the new session's vault id and node name into the request, and gives the session the retry
// count derived from the request.
void Adopt(req* request, ss* session, const condef& copy) {
  session->retryCount = RetryCount(request->conn.retryTotal, request->conn.retryWait);
  std::memcpy(request->conn.vmVaultIdString, copy.vmVaultIdString, sizeof copy.vmVaultIdString);
  std::memcpy(request->conn.nodename, copy.nodename, sizeof copy.nodename);
}

}  // namespace

// Does nothing for an invalid address or a failed connect. *session is set only on success, and
// any session it held is not closed here.
void LVRVault::ConnectToAddress(std::string address, ss** session) {
  if (request == nullptr || session == nullptr) return;
  condef copy;
  ss* opened = OpenOn(*this, address, &copy, &connectTime);
  if (opened == nullptr) return;
  Adopt(request, opened, copy);
  *session = opened;
}

// Unlike ConnectAndAssign, this writes the binding at once whenever Redirect moved.
bool LVRVault::RedirectToBoundNode() {
  BoundNode moved;
  bool result = Redirect(&moved);
  if (!moved.node.empty()) SaveBinding(moved);
  return result;
}

void LVRVault::SaveBinding(const BoundNode& bound) {
  std::string bindingFile = BindingFile();
  if (bindingFile.empty()) {
    QVTRACE(qvtrace::tLVR, "task name [%s] gives no binding file", request->safeset.c_str());
    return;
  }
  qvccl::AddressMap binding = LoadMap(bindingFile);
  // This key's entry becomes the single bound node, and the file's other keys are kept.
  binding[bound.key] = std::vector<std::string>{bound.node};
  SaveMap(binding, bindingFile);
}

// Asks up to three times which node the task is bound to. An empty answer, the session's own node
// or an answer that is no address keep the session and return true. A failed query, or the same
// answer twice running, returns false. A new session that opens and reports the same vault id
// replaces the current one, and moved records the key and node. One that does not open leads to
// another query.
bool LVRVault::Redirect(BoundNode* moved) {
  if (request == nullptr || request->pss == nullptr) return false;
  condef& definition = request->conn;
  std::string previous;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ss* current = request->pss;
    std::string answer =
        NewClient(current)->getTaskBoundAddress(condef::Get(definition.computerId2), condef::Get(definition.taskId));
    if (LastCallFailed(current)) {
      QVTRACE(qvtrace::tLVR, "bound node query failed");
      return false;
    }
    if (answer.empty()) {
      Log(10025, I18NMessage::SEVERITY_INFO);
      return true;
    }
    if (IsSessionNode(answer, condef::Get(definition.nodename), SessionPort(current))) return true;
    // A node that failed to open and is named again ends the attempts.
    if (attempt > 1 && qvccl::string::icompare(answer, previous) == 0) return false;
    std::string host;
    int32_t boundPort = 0;
    if (!SplitHostPort(answer, &host, &boundPort)) {
      QVTRACE(qvtrace::tLVR, "bound node dropped: [%s] is no address; the session stays", answer.c_str());
      return true;
    }
    Log(10026, I18NMessage::SEVERITY_INFO, answer);
    condef copy;
    ss* fresh = OpenOn(*this, answer, &copy, &connectTime);
    if (fresh != nullptr) {
      // The bound node must be the same vault, not merely a reachable peer.
      std::string reported = condef::Get(copy.vmVaultIdString);
      if (reported.empty() || reported != current->connectionManager->vaultId) {
        QVTRACE(qvtrace::tLVR, "bound node [%s] reports vault [%s], not [%s]", answer.c_str(), reported.c_str(),
                current->connectionManager->vaultId.c_str());
        ss_disconnect(fresh, nullptr, nullptr, nullptr);
        return false;
      }
      Adopt(request, fresh, copy);
      isotime scratch{};
      // The old session is closed only after the new one has been adopted.
      ss_disconnect(current, &scratch, nullptr, nullptr);
      request->pss = fresh;
      moved->key = vaultAddress;
      moved->node = answer;
      return true;
    }
    previous = answer;
  }
  return false;
}

bool LVRVault::checkBypassSatelliteOverride(RegistrationClientImpl& client) {
  // Only find-target checks it, and only when bypass is asked for by this object or by
  // BypassSatellite = 1 in the configuration. The vault's answer then decides, and a refusal is
  // logged.
  if (lvrProcType != LVR_FINDTARGET) return true;
  int32_t configured = 0;
  bool configuredOn = sys_getconfignum("BypassSatellite", &configured, 0) > 0 && configured == 1;
  if (!bypassSatellite && !configuredOn) return true;
  bool answer = client.getBypassSatelliteOverride(true);
  if (!answer) Log(8864, I18NMessage::SEVERITY_ERROR, vaultAddress);
  return answer;
}

// ---- probes and LVR status ----

namespace {
// Probes the request's session; a null request probes a null session.
csl::VaultInfo Capabilities(const req* request) {
  csl::VaultInfo info(true);
  info.init(request != nullptr ? request->pss : nullptr);
  return info;
}
}  // namespace

bool LVRVault::isLVRSupported() {
  lvrSupported = Capabilities(request).isLVRSupported();
  // Restores log the result only when both low bits of the restore state are set. lvrConnectDone
  // marks the probe done, so do_LVRConnect does not repeat it until disconnect clears it.
  bool tell = lvrProcType != LVR_RESTORE || (getRestoreState() & 5) == 5;
  if (tell) Log(lvrSupported ? 7721 : 7722, I18NMessage::SEVERITY_INFO, vaultAddress);
  lvrConnectDone = true;
  return lvrSupported;
}

bool LVRVault::isDeltaRecreationSupported() {
  deltaRecreationSupported = Capabilities(request).isDeltaRecreationSupported();
  // The result is also copied into the request as 1 or 0.
  if (request != nullptr) request->deltaRecreation = deltaRecreationSupported ? 1 : 0;
  return deltaRecreationSupported;
}

bool LVRVault::isTaskBindingSupported() { return Capabilities(request).isTaskIPBindingSupported(); }

bool LVRVault::isFallbackIPListSupported() { return Capabilities(request).isFallbackIPListSupported(); }

bool LVRVault::isBypassSatelliteSupported() {
  // Sets and returns false. As a result, getLVRTaskStatusFromVault returns success at once and
  // isTaskAllowed goes by lvrStatus.
  bypassSatelliteSupported_ = false;
  return bypassSatelliteSupported_;
}

bool LVRVault::getLVRStatusFromVault(std::string& token) {
  int status = 0;
  NewClient(request != nullptr ? request->pss : nullptr)->getLVRBackupStatus(lvrToken, status);
  lvrToken = token;
  // A positive status from the vault sets lvrStatus, and the message logged follows it.
  lvrStatus = status > 0;
  Log(lvrStatus ? 8870 : 8869, I18NMessage::SEVERITY_INFO, vaultAddress);
  return lvrStatus;
}

LvrTaskStatusResult LVRVault::getLVRTaskStatusFromVault(std::string& token) {
  if (!bypassSatelliteSupported_) return kLvrTaskStatusResultSuccess;
  std::unique_ptr<RegistrationClientImpl> client = NewClient(request != nullptr ? request->pss : nullptr);
  if (!checkBypassSatelliteOverride(*client)) return kLvrTaskStatusResultFailure;
  int status = 0;
  std::string taskId = request != nullptr ? condef::Get(request->conn.taskId) : std::string();
  // Any result other than 1 fails the status step.
  if (client->getLVRTaskBackupStatus(vaultId, taskId, token, status) != 1) {
    Log(8868, I18NMessage::SEVERITY_ERROR, vaultAddress);
    return kLvrTaskStatusResultFailure;
  }
  // A status of 0 from the vault means the task is blocked.
  taskBlocked = status == 0;
  Log(taskBlocked ? 8869 : 8870, I18NMessage::SEVERITY_INFO, vaultAddress);
  return kLvrTaskStatusResultSuccess;
}

// Without bypass support, a task is allowed when the vault's LVR status is positive or the
// processor set forceTaskAllowed.
bool LVRVault::isTaskAllowed() const {
  if (bypassSatelliteSupported_) return !taskBlocked;
  return lvrStatus || forceTaskAllowed;
}

bool LVRVault::getLVRStatus(std::string& token) {
  token = lvrToken;
  // The preferred vault also counts as allowed when it lacks LVR, so a plain vault can still be
  // the target.
  return preferred ? (isTaskAllowed() || !lvrSupported) : isTaskAllowed();
}

void LVRVault::DeleteAltCache() {
  if (request == nullptr) return;
  try {
    std::string path = LVRHelper::getAltFileName(request->workdir, vaultId);
    // Errors while deleting the cache are swallowed.
    if (!path.empty()) sys_delete(path, false);
  } catch (...) {
  }
}

// The capability probes run on every call; the LVR steps run once per connection. For the
// preferred vault the alternate list is fetched: entries with a host name and a port of 1 or more
// are added to altVaults and cached, and an empty result deletes the cache.
bool LVRVault::do_LVRConnect() {
  isDeltaRecreationSupported();
  isBypassSatelliteSupported();
  if (lvrConnectDone) return true;
  if (isLVRSupported()) {
    if (bypassSatelliteSupported_) {
      // A failed task status query fails the connect; the plain status query never does.
      if (getLVRTaskStatusFromVault(lvrToken) == kLvrTaskStatusResultFailure) return false;
    } else {
      getLVRStatusFromVault(lvrToken);
    }
    if (preferred) {
      ss* session = request != nullptr ? request->pss : nullptr;
      AltVaultSet answer;
      NewClient(session)->getAlternatvEzedoList(answer);
      if (LastCallFailed(session)) {
        // A failed query is no empty list: the cache stays as it is.
        QVTRACE(qvtrace::tLVR, "alternate vault query failed; the cache stays");
        return true;
      }
      for (const auto& alternate : answer) {
        if (IsHost(alternate.first) && alternate.second >= 1) {
          altVaults.insert(alternate);
        } else {
          QVTRACE(qvtrace::tLVR, "alternate vault dropped: [%s] port[%u]", alternate.first.c_str(),
                  static_cast<unsigned>(alternate.second));
        }
      }
      if (!altVaults.empty()) {
        Log(7711, I18NMessage::SEVERITY_INFO, altVaults.begin()->first);
        saveAltVaults();
      } else {
        Log(7712, isTaskAllowed() ? I18NMessage::SEVERITY_INFO : I18NMessage::SEVERITY_WARNING);
        DeleteAltCache();
      }
    }
  } else if (preferred) {
    DeleteAltCache();
  }
  return true;
}

// ---- the alternate-vault cache ----

bool LVRVault::loadAltVaults() {
  try {
    // Reads "address,port" lines until the first empty line or the end of the file, skipping
    // malformed ones. Any exception counts as no cache.
    std::string path = request != nullptr ? LVRHelper::getAltFileName(request->workdir, vaultId) : std::string();
    if (path.empty() || !qvccl::File::exists(path)) return false;
    std::fstream file(path, std::ios::in | std::ios::out);
    if (!file.is_open()) return false;
    std::string line;
    while (std::getline(file, line) && !line.empty()) {
      AlternatvEzedoInfo info;
      // deserialize has already put the port in 1..65535, so the narrowing keeps it.
      if (info.deserialize(line)) altVaults.emplace(info.address, static_cast<uint16_t>(info.port));
    }
    file.close();
    Log(7728, I18NMessage::SEVERITY_INFO);
    return true;
  } catch (...) {
    return false;
  }
}

void LVRVault::saveAltVaults() {
  // Writes one "address,port" line per alternate, in altVaults order.
  std::string path = request != nullptr ? LVRHelper::getAltFileName(request->workdir, vaultId) : std::string();
  if (path.empty()) {
    QVTRACE(qvtrace::tLVR, "vault id [%s] gives no alternate cache file", vaultId.c_str());
    return;
  }
  std::string text;
  for (const auto& [address, alternatePort] : altVaults) {
    text += AlternatvEzedoInfo(address, alternatePort).serialize() + "\n";
  }
  // Replaced whole or not at all; a failure stays unreported.
  int result = csl::WriteFileAtomically(path, text);
  if (result <= 0) QVTRACE(qvtrace::tLVR, "alternate cache %s not saved: %d", path.c_str(), result);
}

// altVaults is loaded from the cache only when empty, and a stored altVaultList is returned as it
// is. Otherwise each alternate copies this vault with its own address and port, not preferred and
// with its connection state reset. The list is kept in altVaultList, so later calls return the
// same copies.
void LVRVault::getAltVaultList(std::vector<LVRVault>& vaults) {
  vaults.clear();
  if (altVaults.empty()) loadAltVaults();
  if (!altVaultList.empty()) {
    vaults = altVaultList;
    return;
  }
  for (const auto& [address, alternatePort] : altVaults) {
    LVRVault alternate(*this);
    alternate.vaultAddress = address;
    alternate.port = alternatePort;
    alternate.preferred = false;
    alternate.lvrConnectDone = false;
    alternate.connectResult = 0;
    alternate.conCount = 0;
    vaults.push_back(alternate);
    altVaultList.push_back(alternate);
  }
}
