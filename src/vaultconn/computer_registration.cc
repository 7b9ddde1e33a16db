// The agent's computer on the connected vault: validation, registration and
// the account's computer list.
#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "messages/vi18n_error.h"
#include "platform/trace/trace.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "sync/client_error.h"
#include "vaultconn/vault_connection.h"

namespace zoze {

namespace {

// Throws the given code as a VAZurarException through the trace macro; callers pass negated Status
// values.
[[noreturn]] void Throw(int code) { throw QVTRACE_THROW(VAZurarException(code)); }

constexpr int kVaultConnectionModule = 100;
constexpr int kAgentNotSupportedMessage = 10359;
// The registerComputer answer that means the vault refuses this agent; it is reported with message
// 10359 as VAULT_DOES_NOT_SUPPORT_AGENT rather than as a plain refusal.
constexpr int kVaultNotSupportingAgent = -2;
// The most records one getComputerList reply may carry; a larger count aborts the listing.
constexpr uint32_t kComputerBatch = 5;

}  // namespace

// Sends the agent's computer info, carrying the settings' computer id and name, and returns the
// vault's answer, which is zero for a computer it does not know. A VAZurarException passes through
// unchanged; any other failure goes to HandleClientError and becomes INVALID_VAULT_SETTINGS.
int VaultConnection::validateComputer() {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  agentdata__VaultSettings& vault = settings();
  try {
    RegistrationClientImpl& client = registration();
    ComputerInfo* own = m_agentInfo->getComputerInfo(m_session);
    own->m_computerIdString = vault.vaultComputerId;
    own->m_computerName = vault.computerName.empty() ? own->m_nodeName : vault.computerName;
    return client.validateComputer(m_vaultIdString, *own);
  } catch (const VAZurarException&) {
    throw;
  } catch (...) {
    vaultsync::HandleClientError();
    Throw(-Status::INVALID_VAULT_SETTINGS);
  }
}

void VaultConnection::registerComputer(const boost::optional<std::string>& nodeName,
                                       const boost::optional<std::string>& os,
                                       const boost::optional<std::string>& osVersion,
                                       const boost::optional<std::string>& registrationText,
                                       const boost::optional<std::string>& ipAddress,
                                       const boost::optional<std::string>& domain) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  agentdata__VaultSettings& vault = settings();
  // This runs before the try, so its error is not turned into CANNOT_REGISTER_AGENT_TO_VAULT, and
  // a vault of an unsupported version is never asked to register.
  checkVaultVersion();
  try {
    RegistrationClientImpl& client = registration();
    ComputerInfo* own = m_agentInfo->getComputerInfo(m_session);
    // Only the values given replace the agent's own; absent ones keep what getComputerInfo holds.
    if (nodeName) own->m_nodeName = *nodeName;
    if (os) own->m_os = *os;
    if (osVersion) own->m_osVersion = *osVersion;
    if (ipAddress) own->m_ipAddress = *ipAddress;
    if (domain) own->m_domain = *domain;
    own->m_computerName = vault.computerName.empty() ? own->m_nodeName : vault.computerName;
    const std::string text = registrationText.value_or(std::string());

    std::string newComputerId;
    int answer = client.registerComputer(m_vaultIdString, *own, text, newComputerId);
    if (answer == kVaultNotSupportingAgent) {
      VI18NError(kVaultConnectionModule, kAgentNotSupportedMessage, I18NMessage::SEVERITY_ERROR,
                 I18NMessage::Parameter(text))
          .LogShow();
      Throw(-Status::VAULT_DOES_NOT_SUPPORT_AGENT);
    }
    if (answer != 1) {
      QVTRACE(qvtrace::tZOZE, "registerComputer answer[%d]", answer);
      Throw(-Status::CANNOT_REGISTER_AGENT_TO_VAULT);
    }
    if (!client.setComputerAgentType(m_vaultIdString, newComputerId, m_agentInfo->getAgentType())) {
      QVTRACE(qvtrace::tZOZE, "the vault refused the agent type");
      Throw(-Status::CANNOT_REGISTER_AGENT_TO_VAULT);
    }
    // The settings change only after both the registration and the agent type succeed, so every
    // refusal above leaves the id and guid as they were.
    vault.vaultComputerId = newComputerId;
    vault.vaultGuid = m_vaultIdString;
  } catch (const VAZurarException&) {
    throw;
  } catch (...) {
    vaultsync::HandleClientError();
    Throw(-Status::CANNOT_REGISTER_AGENT_TO_VAULT);
  }
}

// Appends the vault's computers to out in batches, flagging only the first request as first, until
// the vault reports no more. With 12 computers and batches of 5 that takes three requests,
// returning 5, 5 and 2. Every failure shrinks out back to its size on entry, so the caller's
// entries stay and no partial list is left.
void VaultConnection::getComputerList(std::vector<agentdata__VaultComputer>& out) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  RegistrationClientImpl& client = registration();
  const size_t had = out.size();
  bool first = true;
  int more = 0;
  int batches = 0;
  do {
    // Counted before each request, so at most kMaxComputerBatches requests are made and the pass
    // after them throws.
    if (batches++ == kMaxComputerBatches) {
      // A vault that always says more would grow the list without end.
      out.resize(had);
      throw VError(VString("the computer list did not end after " + std::to_string(kMaxComputerBatches) + " batches"),
                   -1);
    }
    more = 0;
    ComputerInfoList_t batch;
    client.getComputerList(first, m_vaultIdString, batch, more);
    if (m_session->rpcStatus != RPC_SUCCESS) {
      // No answer: the list would pass for whole without the rest.
      out.resize(had);
      throw VError(VString("the computer list failed at request " + std::to_string(batches)), -1);
    }
    if (batch.count > kComputerBatch) {
      // More records than a batch holds: the library's reply is not usable.
      out.resize(had);
      throw VError(VString("computer batch of " + std::to_string(batch.count) + " records"), -1);
    }
    for (uint32_t i = 0; i < batch.count; ++i) {
      const ComputerInfo_t& computer = batch.computers[i];
      agentdata__VaultComputer item;
      item.computerId = computer.m_computerIdString;
      item.customerLocationId = computer.m_customerLocationId;
      item.hostName = computer.m_computerName;
      item.ipAddress = computer.m_ipAddress;
      item.domain = computer.m_domain;
      item.os = computer.m_os;
      item.osVersion = computer.m_osVersion;
      out.push_back(item);
    }
    first = false;
  } while (more != 0);
}

}  // namespace zoze
