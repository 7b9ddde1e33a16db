/*
 * Sets up and tears down a VaultConnection's session and answers from what connect found. connect
 * builds a connection definition from the settings and lets the LVR processor pick the target
 * vault. It then takes over the resulting session, creates the registration client on it, and
 * records the vault id, version and feature map before pinning the key. closeSession and the
 * destructor release the session before the client that works on it. settings() and registration()
 * throw INVALID_VAULT_SETTINGS instead of handing out a missing object.
 */
#include "vaultconn/vault_connection.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <cstdio>
#include <ctime>
#include <memory>

#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/client/condef.h"
#include "platform/client/records.h"
#include "platform/client/taskdata.h"
#include "platform/plugins/interfaces.h"
#include "platform/plugins/registry.h"
#include "platform/trace/trace.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "sync/client_error.h"
#include "sync/lvr_processor.h"

namespace zoze {

const std::string kFirstOfBypassSatellitePair = "BypassSatellite";
const std::string kDisableAutoupgradeCapability = "DisableAutoUpgrade";
const std::string kAlternateSafesetStartLocationForvSpherePlugin = "/mnt/remote";

namespace {

// The only session state connect accepts; a chosen session in any other state is disconnected and
// refused.
constexpr int kConnectedState = 4;

// Callers pass the negated Status value, which becomes the VAZurarException code.
[[noreturn]] void Throw(int code) { throw QVTRACE_THROW(VAZurarException(code)); }

// Zeroes every byte of the fixed array, not only up to the first NUL, so no trace of a longer
// earlier value remains.
template <size_t N>
void Wipe(char (&field)[N]) {
  std::fill(field, field + N, '\0');
}

// A feature counts only when it is present with exactly "1"; "true", "0" or no entry all mean off.
bool FeatureOn(const std::map<std::string, std::string>& features, const std::string& name) {
  auto found = features.find(name);
  return found != features.end() && found->second == "1";
}

}  // namespace

void FillConnectionDefinition(const agentdata__VaultSettings& settings, condef& out) {
  // Starts from a default definition so nothing of an earlier use of out survives.
  out = condef();
  condef::Set(out.protocol, "TCP");
  condef::Set(out.account, settings.account);
  condef::Set(out.username, settings.username);
  condef::Set(out.password, settings.password);
  out.useEncryption = 1;
  int count = 0;
  for (int port : settings.ports) {
    // Ports beyond condef::kMaxPorts are dropped, and portCount records how many were copied.
    if (count == condef::kMaxPorts) break;
    out.ports[count++] = port;
  }
  out.portCount = count;
  std::string nodes;
  for (const std::string& address : settings.networkAddresses) {
    if (!nodes.empty()) nodes += "; ";
    nodes += address;
    // Stops joining once the string fills the field; for example "a" and "b" give "a; b".
    if (nodes.size() >= condef::kNodeSize - 1) break;
  }
  condef::Set(out.nodename, nodes);
  out.settings[0] = 0;
  out.settings[1] = 3;
  out.settings[2] = 3;
  // The current time is truncated to 32 bits.
  out.startTime = static_cast<int32_t>(std::time(nullptr));
  out.sessionOptions = 600000001;
  out.retryTotal = 3;
  out.retryWait = 3;
  condef::Set(out.vmVaultIdString, settings.vaultGuid);
}

VaultConnection::VaultConnection(AgentInfo* agentInfo) : m_agentInfo(agentInfo) {}

// Releases the session first, then the browse object, and deletes the client last.
VaultConnection::~VaultConnection() {
  if (m_session != nullptr) {
    ss_disconnect(m_session, nullptr, nullptr, nullptr);
    m_session = nullptr;
  }
  // The plug-in that made the browse object deletes it.
  Plugins::ReleaseBrowse(m_pluginName, m_browse);
  m_browse = nullptr;
  delete m_registrationClient;
  m_registrationClient = nullptr;
}

void VaultConnection::closeSession() {
  if (m_session != nullptr) {
    ss_disconnect(m_session, nullptr, nullptr, nullptr);
    m_session = nullptr;
  }
  // The client works on the session just closed.
  delete m_registrationClient;
  m_registrationClient = nullptr;
  // Clears the id and version so the accessors no longer report the closed vault.
  m_vaultIdString.clear();
  m_vaultVersion.clear();
}

void VaultConnection::initialize(agentdata__VaultSettings* settings) { m_vaultSettings = settings; }

agentdata__VaultSettings& VaultConnection::settings() {
  if (m_vaultSettings == nullptr) Throw(-Status::INVALID_VAULT_SETTINGS);
  return *m_vaultSettings;
}

RegistrationClientImpl& VaultConnection::registration() {
  if (m_session == nullptr || m_registrationClient == nullptr) Throw(-Status::INVALID_VAULT_SETTINGS);
  return *m_registrationClient;
}

// Throws INVALID_VAULT_SETTINGS before anything is touched when no settings were given.
void VaultConnection::connect() {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  agentdata__VaultSettings& vault = settings();
  // A connection object holds one session: an earlier one goes first.
  closeSession();
  req request;
  try {
    FillConnectionDefinition(vault, request.conn);
    request.workdir = m_agentInfo->getAgentDataDir();
    request.conn.useTls = GetVaultTLSConfiguration() ? 1 : 0;

    // The LVR processor chooses among the configured vault and its
    // alternates and leaves the target's session in the request.
    bool found = false, blocked = false;
    {
      LVRProcessor processor(&request);
      processor.lvrProcType = LVR_FINDTARGET;
      processor.bypassSatellite = m_bypassSatellite;
      processor.useFallbackVault = m_useFallbackVault;
      found = processor.process();
      blocked = processor.taskBlocked;
    }
    // The password is needed only for selection, so it is wiped before any result is examined.
    Wipe(request.conn.password);
    if (!found) {
      ss_disconnect(request.pss, nullptr, nullptr, nullptr);
      request.pss = nullptr;
      Throw(-Status::CANNOT_CONNECT_TO_VAULT);
    }
    // The TLS choice left in the request after selection is written back to the settings.
    vault.forceTls = request.conn.useTls != 0;
    ss* session = request.pss;
    // The request lets go of the session so the catch-all handler does not disconnect a session
    // that is already handled.
    request.pss = nullptr;
    if (session == nullptr || session->state != kConnectedState) {
      if (session != nullptr) {
        QVTRACE(qvtrace::tZOZE, "vault session state[%d]", session->state);
        ss_disconnect(session, nullptr, nullptr, nullptr);
      }
      Throw(-Status::CANNOT_CONNECT_TO_VAULT);
    }
    m_session = session;
    m_taskBlocked = blocked;

    m_vaultIdString = condef::Get(m_session->connectionManager->GetVaultConnectionInfo().vmVaultIdString);
    m_registrationClient = new RegistrationClientImpl(m_session);
    char version[48];
    // For example, version 0x070203 gives 7, 2 and 3, printed as "7.23".
    std::snprintf(version, sizeof version, "%u.%u%u", m_session->version >> 16, (m_session->version >> 8) & 0xff,
                  m_session->version & 0xff);
    m_vaultVersion = version;
    // An answer of 1 means the list was read. On any other answer only MaxTaskNameLength is set,
    // to "8".
    if (m_registrationClient->getSupportedFeatures(false, m_vaultFeatures) == 1) {
      if (FeatureOn(m_vaultFeatures, "DynamicProductList")) m_dynamicProductList = true;
    } else {
      m_vaultFeatures["MaxTaskNameLength"] = "8";
      QVTRACE(qvtrace::tZOZE, "Vault getSupportedFeatures failed");
    }
    // An empty configured vault id accepts any vault. The comparison ignores case, so "ABC"
    // matches "abc".
    if (vault.vaultGuid.empty() || boost::algorithm::iequals(vault.vaultGuid, m_vaultIdString)) {
      PinCertificate(m_session);
    } else {
      // A key is pinned under the vault id the login reports: an id the
      // settings do not confirm would tie this key to another vault.
      QVTRACE(qvtrace::tZOZE, "vault [%s] is not the configured [%s]: its key is not pinned", m_vaultIdString.c_str(),
              vault.vaultGuid.c_str());
    }
  } catch (const VAZurarException&) {
    // A VAZurarException already carries its code, so it is rethrown unchanged after the wipe.
    Wipe(request.conn.password);
    throw;
  } catch (...) {
    // Any other exception goes to the client error handler. Then any session still in the request
    // is disconnected, and closeSession also releases a session and client that were stored before
    // the failure. The caller sees CANNOT_CONNECT_TO_VAULT.
    vaultsync::HandleClientError();
    Wipe(request.conn.password);
    if (request.pss != nullptr) ss_disconnect(request.pss, nullptr, nullptr, nullptr);
    closeSession();
    Throw(-Status::CANNOT_CONNECT_TO_VAULT);
  }
}

void VaultConnection::checkVaultVersion() {
  // Without a session the version counts as unsupported.
  if (m_session == nullptr || !csl::isSupportedVaultVersion(m_session->version)) {
    Throw(-Status::INVALID_VAULT_SETTINGS);
  }
}

void VaultConnection::getPasswordFromGlobalConfiguration() {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  agentdata__VaultSettings& vault = settings();
  const std::unique_ptr<VTaskData> config = GlobalConfigOf(m_agentInfo);
  int slot = agentdata__VaultSettings::find(vault.vaultComputerId, m_agentInfo);
  // A negative slot means no slot holds the settings' vault computer id. passwordChanged keeps the
  // caller's own password.
  if (slot < 0 || vault.passwordChanged) return;
  std::string password;
  // Slots' passwords sit at kPassword plus the slot number; for example, slot 2 is read from key
  // kPassword + 2.
  config->GetPassword(vault_slots::kPassword + slot, &password);
  vault.password.swap(password);
  // After the swap the local holds the old password, which is zeroed before it goes out of scope.
  std::fill(password.begin(), password.end(), '\0');
}

bool VaultConnection::isCertificatePinningSupported() const { return FeatureOn(m_vaultFeatures, "CertificatePinning"); }

void VaultConnection::PinCertificate(ss* session) {
  // Pinning needs the feature, a session and its connection manager. A failed pin is only traced
  // and does not fail the caller.
  if (!isCertificatePinningSupported() || session == nullptr || session->connectionManager == nullptr) return;
  if (!session->connectionManager->PinTlsCertificate()) QVTRACE(qvtrace::tZOZE, "pinning the vault's key failed");
}

bool VaultConnection::supportsTaskIpBinding() const { return FeatureOn(m_vaultFeatures, "SupportTaskIpBinding"); }

std::string VaultConnection::getTaskBoundAddress(const std::string& computerId, const std::string& taskId) {
  // Goes through registration(), so it throws INVALID_VAULT_SETTINGS when there is no session.
  return registration().getTaskBoundAddress(computerId, taskId);
}

void VaultConnection::getSupportedFeatures(std::vector<agentdata__Pair>& out) const {
  for (const auto& [name, value] : m_vaultFeatures) out.emplace_back(name, value);
}

void VaultConnection::holdBrowseForTesting(const std::string& pluginName, Plugins::IBrowse* browse) {
  m_pluginName = pluginName;
  m_browse = browse;
}

void VaultConnection::replaceRegistrationClientForTesting(RegistrationClientImpl* client) {
  // Any earlier client is deleted; the object then owns the one passed in.
  delete m_registrationClient;
  m_registrationClient = client;
}

}  // namespace zoze
