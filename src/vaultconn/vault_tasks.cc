// The vault tasks of jobs: creating a job's task and writing its identity
// into the job file, writing a vault slot into a keyed file, validating a
// task and listing its safesets.
#include <memory>

#include "agent/vault_slots.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/client/condef.h"
#include "platform/client/filename.h"
#include "platform/client/synchset.h"
#include "platform/client/sysfile.h"
#include "platform/client/taskdata.h"
#include "platform/trace/trace.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "sync/client_error.h"
#include "vault/paramlist.h"
#include "vaultconn/registration_xdr.h"
#include "vaultconn/vault_connection.h"

namespace zoze {

namespace {

// Errors raised in this file go through here as a VAZurarException carrying the code, wrapped by
// the trace macro.
[[noreturn]] void Throw(int code) { throw QVTRACE_THROW(VAZurarException(code)); }

// Job file keys of the task's identity.
constexpr int kVaultIdKey = 210;
constexpr int kComputerIdKey = 211;
constexpr int kTaskIdKey = 212;

// The most entries one catalogue reply holds; a full batch means another request is needed.
constexpr int kCatalogBatch = 16;
// Passed to clnt_call as the ValidateTask timeout.
constexpr int kValidateTaskTimeout = 90000;
// Task names are cut to this many characters only for the prefix of listed entries.
constexpr size_t kTaskNameLimit = 4096;

// The vault folder of a task: "//node/account/user/task/".
std::string TaskFolder(const std::string& node, const std::string& account, const std::string& user,
                       const std::string& task, int nameSpace) {
  // Built one level at a time: nam_fmtincl appends node, account, user and task as levels 1 to 4
  // in the given name space.
  std::string name;
  nam_fmtincl(name, 1, node, nameSpace);
  nam_fmtincl(name, 2, account, nameSpace);
  nam_fmtincl(name, 3, user, nameSpace);
  nam_fmtincl(name, 4, task, nameSpace);
  return name;
}

// A reply counts only when ss_catalogs answers 1 or more and its count lies in 0..16, so a count
// of 17 is refused.
bool BatchValid(int result, const catgret_args& batch) {
  return result >= 1 && batch.count >= 0 && batch.count <= kCatalogBatch;
}

}  // namespace

// Registers a task named jobName on the vault and writes its ids into the job data; an empty
// computerId falls back to the settings' vaultComputerId.
int VaultConnection::createJob(const std::string& jobName, VTaskData* task, const std::string& computerId) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  agentdata__VaultSettings& vault = settings();
  const std::string id = computerId.empty() ? vault.vaultComputerId : computerId;
  TaskInfo_t info;
  info.m_computerIdString = id;
  info.m_vaultIdString = m_vaultIdString;
  info.m_taskName = jobName;
  std::string taskId;
  // registration() throws -811 when there is no session; createTask fills taskId.
  int answer = registration().createTask(m_vaultIdString, id, info, taskId);
  // Any answer of 0 or below throws before a key is written, so a refused job keeps its job data
  // as it was.
  if (answer <= 0) {
    QVTRACE(qvtrace::tZOZE, "createTask answer[%d]", answer);
    Throw(-Status::CANNOT_REGISTER_JOB_TO_VAULT);
  }
  // Written only after the vault accepted the task, in the order task id, computer id, vault id.
  task->SetString(kTaskIdKey, taskId, true);
  task->SetString(kComputerIdKey, id, true);
  task->SetString(kVaultIdKey, m_vaultIdString, true);
  return 0;
}

// Writes computer id, vault id and task id in that order and stops at the first write that does
// not answer 1, leaving earlier keys written.
bool VaultConnection::UpdateJobConfig(VTaskData& task, const std::string& computer_id, const std::string& vault_id,
                                      const std::string& task_id) {
  struct Write {
    int key;
    // Refers to the caller's strings, which outlive the loop.
    const std::string& value;
    const char* failure;
  } writes[] = {
      {kComputerIdKey, computer_id, "Failed to set computer id. Result:"},
      {kVaultIdKey, vault_id, "Failed to set vault id. Result:"},
      {kTaskIdKey, task_id, "Failed to set task id. Result:"},
  };
  for (const Write& w : writes) {
    int result = task.SetString(w.key, w.value, true);
    if (result != 1) {
      QVTRACE(qvtrace::tZOZE, "%s %d", w.failure, result);
      return false;
    }
  }
  return true;
}

// Each key is a vault_slots base plus slot, so several slots can share one file with distinct
// keys; with slot 3 the vault guid base becomes 10303 in the tests.
bool VaultConnection::SetVaultServerSlot(VTaskData& task, int slot, const std::string& computer_id,
                                         const std::string& hostname_alias) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  agentdata__VaultSettings& vault = settings();
  // front() below needs at least one address; without one nothing is written and the answer is
  // false.
  if (vault.networkAddresses.empty()) {
    QVTRACE(qvtrace::tZOZE, "vault settings without a network address: slot[%d] not written", slot);
    return false;
  }
  namespace slots = vault_slots;
  // Task-data files written here join the addresses with "," (the global
  // configuration's own writer uses ";").
  const std::string addresses = ParamList(",").set(vault.networkAddresses).to_str(false);
  const std::string ports = ParamList(",").set(vault.ports).to_str(false);
  // Each write answers 1 when done; the first other answer ends the slot.
  auto done = [&](int base, int result) {
    if (result == 1) return true;
    QVTRACE(qvtrace::tZOZE, "Failed to set key %d. Result: %d", base + slot, result);
    return false;
  };
  auto text = [&](int base, const std::string& value) {
    return done(base, task.SetString(base + slot, value, true));
  };
  // The && chain writes in this fixed order and stops at the first failed write; the keys written
  // before it stay in the file.
  return text(slots::kVaultGuid, m_vaultIdString) && text(slots::kServerName, vault.networkAddresses.front()) &&
         text(slots::kAccount, vault.account) && text(slots::kUsername, vault.username) &&
         done(slots::kPassword, task.SetPassword(slots::kPassword + slot, vault.password, true, 9)) &&
         done(slots::kRetryDelay, task.SetNumeric(slots::kRetryDelay + slot, vault.retryDelay, true)) &&
         done(slots::kRetryPeriod, task.SetNumeric(slots::kRetryPeriod + slot, vault.retryPeriod, true)) &&
         // Always on: the settings' encryptionEnabled is not consulted.
         done(slots::kEncryptionEnabled, task.SetBool(slots::kEncryptionEnabled + slot, true, true)) &&
         text(slots::kNetworkAddresses, addresses) && text(slots::kPorts, ports) &&
         text(slots::kVaultComputerId, computer_id) && text(slots::kComputerName, hostname_alias);
}

// Asks the vault about the task with a direct ValidateTask RPC; a non-zero transport status is
// false, and any exception becomes JOB_DOES_NOT_EXIST after HandleClientError.
bool VaultConnection::ValidateTask(const std::string& vaultGuid, const std::string& computerId,
                                   const TaskInfo_t& task) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  registration();  // -811 when not connected
  try {
    TaskInfo_t copy = task;
    RegistrationInterfaceXDR::ValidateTaskParam param(vaultGuid, computerId, copy);
    RegistrationInterfaceXDR::ValidateTaskReply reply;
    // rpcStatus is set before the call and overwritten with its status afterwards, where callers
    // and the tests read it.
    m_session->rpcStatus = 3;
    int status = clnt_call(m_session->connectionManager, m_session->rpc,
                           RegistrationInterfaceXDR::kValidateTaskProcedure,
                           RegistrationInterfaceXDR::EncodeValidateTaskParam, &param,
                           RegistrationInterfaceXDR::DecodeValidateTaskReply, &reply, kValidateTaskTimeout,
                           m_session->sessionId, false);
    m_session->rpcStatus = status;
    if (status != 0) {
      QVTRACE(qvtrace::tZOZE, "ValidateTask call status[%d]", status);
      return false;
    }
    // The vault's answer: non-zero valid means the task exists.
    return reply.valid != 0;
  } catch (...) {
    vaultsync::HandleClientError();
    Throw(-Status::JOB_DOES_NOT_EXIST);
  }
}

// Points the session's definition at the task, tells the vault the task, then reads catalogue
// batches of up to 16, appending each entry to out with its location prefixed by the task folder.
bool VaultConnection::GetSafesetList(const std::string& computerId, const std::string& taskId,
                                     const std::string& taskName, std::vector<VSynchEntry>& out) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  agentdata__VaultSettings& vault = settings();
  registration();  // -811 when not connected
  try {
    condef& definition = m_session->connectionManager->GetVaultConnectionInfo();
    const int nameSpace = sidf_get_ns();
    const std::string node = condef::Get(definition.nodename);
    // Only the prefix uses the cut name; include below uses the full taskName.
    const std::string task = taskName.substr(0, kTaskNameLimit);
    // The include folder takes account and user from the session's definition, while the prefix
    // below takes them from the settings.
    const std::string include = TaskFolder(node, condef::Get(definition.account), condef::Get(definition.username),
                                           taskName, nameSpace);

    // These fields stay set on the session after the call returns.
    condef::Set(definition.computerId, computerId);
    condef::Set(definition.taskId, taskId);
    condef::Set(definition.taskname, taskName);
    condef::Set(definition.taskpath, taskName);
    condef::Set(definition.protocol2, "BRTP");

    // Tells the vault which task the listing is for; its answer is not needed.
    ValidateTask(vault.vaultGuid, computerId, TaskInfo_t{taskId, m_vaultIdString, computerId, taskName});

    auto batch = std::make_unique<catgret_args>();
    // The first request names the task folder; each later request passes an empty include to
    // continue the same listing.
    int result = ss_catalogs(m_session, include, nameSpace, batch.get());
    if (!BatchValid(result, *batch)) {
      QVTRACE(qvtrace::tZOZE, "ss_catalogs result[%d] count[%d]", result, batch->count);
      // A bad first batch throws, while a bad later batch returns false keeping the entries
      // already appended.
      Throw(-Status::JOB_DOES_NOT_EXIST);
    }
    const std::string prefix = TaskFolder(node, vault.account, vault.username, task, nameSpace);
    for (;;) {
      if (batch->count == 0) return true;
      for (int i = 0; i < batch->count; ++i) {
        VSynchEntry& entry = batch->ent[i];
        // Entry locations arrive relative to the folder; the prefix makes them full vault names in
        // the entry's own name space.
        entry.m_location =
            VFileName(prefix + std::string(entry.m_location.GetFullName()), entry.m_location.GetNameSpace());
        out.push_back(entry);
      }
      // A batch of fewer than 16 is the last; exactly 16 asks again, so 16 safesets take two
      // requests, the second returning 0 entries.
      if (batch->count != kCatalogBatch) return true;
      result = ss_catalogs(m_session, "", nameSpace, batch.get());
      if (!BatchValid(result, *batch)) {
        QVTRACE(qvtrace::tZOZE, "ss_catalogs next batch result[%d] count[%d]", result, batch->count);
        return false;
      }
    }
  } catch (const VAZurarException&) {
    throw;
  } catch (...) {
    vaultsync::HandleClientError();
    Throw(-Status::JOB_DOES_NOT_EXIST);
  }
}

}  // namespace zoze
