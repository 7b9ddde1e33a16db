// Jobs from the vault: downloading a vault file of a computer or task,
// uploading a job's status file, the task's alternate vaults and the
// resynchronisation of a job's safeset records with the vault.
#include <memory>
#include <vector>

#include "agent/agent_info.h"
#include "agent/custom_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "messages/vi18n_error.h"
#include "platform/client/atomicfile.h"
#include "platform/client/condef.h"
#include "platform/client/files_constants.h"
#include "platform/client/isotime.h"
#include "platform/client/records.h"
#include "platform/client/synchset.h"
#include "platform/trace/trace.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "sync/catalog_recovery.h"
#include "sync/lvr_processor.h"
#include "sync/resync.h"
#include "sync/synchreq.h"
#include "vaultconn/vault_connection.h"

namespace zoze {

namespace {

// Wraps the status code in a VAZurarException through QVTRACE_THROW, so each throw site stays a
// one-liner.
[[noreturn]] void Throw(int code) { throw QVTRACE_THROW(VAZurarException(code)); }

constexpr int kVaultConnectionModule = 100;
constexpr int kNoSuchVaultFileMessage = 10390;
// Capacity of each chunk request; a 40000-byte job file needs two calls, 32000 bytes then 8000.
constexpr uint32_t kChunkSize = 32000;
// The first call sends this bit; while the vault's answer keeps it set in flags, another chunk
// follows.
constexpr uint32_t kMoreFlag = 0x2;
// With answer -1 this status means the vault has no such file, which callers treat differently
// from a broken transfer.
constexpr int kNoSuchFileStatus = 3;
// Job files hold secured items: not readable by others.
constexpr unsigned int kLocalFileMode = 0640;

// Adds a slash only when dir is non-empty and lacks one: "/data" and "x" give "/data/x", while ""
// and "x" give "x".
std::string InDirectory(std::string dir, const std::string& name) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}

// The task fields lvrSynchWithServers writes into the session's connection
// definition, emptied again once it is done.
void ClearTaskFields(condef& cd) {
  condef::Set(cd.taskname, "");
  condef::Set(cd.taskpath, "");
  condef::Set(cd.taskId, "");
  condef::Set(cd.computerId, "");
  condef::Set(cd.vaultId, "");
  condef::Set(cd.computerId2, "");
  condef::Set(cd.computerId3, "");
}

}  // namespace

// Fetches the file chunk by chunk and writes it through an atomic writer, which puts it in place
// only on a full commit. The returned result records the answer, status, stated and received
// sizes. A non-empty error marks failure, and missing marks the absent-file case.
VaultFileDownload DownloadVaultFile(RegistrationClientImpl& client, const std::string& vaultId,
                                    const std::string& computerId, const std::string& taskId,
                                    const std::string& fileName, const std::string& localPath, unsigned int mode) {
  VaultFileDownload result;
  std::vector<char> buffer(kChunkSize, '\0');
  // size is in and out: the buffer's capacity on the call, the bytes received on return. stated is
  // the whole file's size as the vault gives it.
  uint32_t size = kChunkSize, flags = kMoreFlag, stated = 0;
  auto call = [&] {
    result.answer =
        client.downloadFile(vaultId, computerId, taskId, fileName, buffer.data(), size, flags, result.status, stated);
    return result.answer > 0;
  };
  // Returns the result as it stands, with the counts reached so far, so the caller can trace where
  // the transfer stopped.
  auto fail = [&](std::string what) {
    result.error = std::move(what);
    return result;
  };
  if (!call()) {
    // Only answer -1 with status 3 counts as missing; every other first-call failure is a plain
    // error.
    result.missing = result.answer == -1 && result.status == kNoSuchFileStatus;
    return fail("answer " + std::to_string(result.answer) + ", status " + std::to_string(result.status));
  }
  // The size of the whole file, as the first chunk states it: a transfer
  // the vault ends early must not pass for the whole file.
  result.stated = stated;
  // The writer drops its temporary file on every early return.
  csl::AtomicFileWriter file;
  if (file.Open(localPath, mode) != 1) return fail("cannot open " + localPath + " for writing");
  for (;;) {
    // A chunk larger than the buffer would mean the vault wrote past it, so it is refused before
    // anything is written.
    if (size > kChunkSize) return fail("a chunk of " + std::to_string(size) + " bytes");
    if (stated != result.stated) return fail("the stated size changed to " + std::to_string(stated));
    result.received += size;
    // With stated 40000, chunks of 32000 and 8000 reach exactly 40000; one more byte fails here.
    if (result.received > result.stated) {
      return fail("more than the " + std::to_string(result.stated) + " bytes stated");
    }
    if (size > 0 && file.Write(buffer.data(), size) != 1) return fail("cannot write " + localPath);
    // An empty chunk also ends the loop, so a vault that keeps the more bit set but sends nothing
    // cannot loop forever.
    if ((flags & kMoreFlag) == 0 || size == 0) break;
    // Follow-up requests send no flags and ask for a full chunk again.
    flags = 0;
    size = kChunkSize;
    buffer[0] = 0;
    if (!call()) {
      return fail("answer " + std::to_string(result.answer) + ", status " + std::to_string(result.status) +
                  " after " + std::to_string(result.received) + " bytes");
    }
  }
  // A transfer cut after 32000 of 40000 bytes ends here, before the commit, so no partial job file
  // is put in place.
  if (result.received != result.stated) {
    return fail("the vault ended after " + std::to_string(result.received) + " of " + std::to_string(result.stated) +
                " bytes");
  }
  // Any value but 1 leaves the target untouched and is reported with its number.
  const int committed = file.Commit();
  if (committed != 1) return fail("cannot put " + localPath + " in place: " + std::to_string(committed));
  return result;
}

// Returns true only once the file is committed with mode 0640. Other failures are traced and
// return false, but a file the vault lacks is logged as message 10390 with the vault id and thrown
// as -CANNOT_CONNECT_TO_VAULT.
bool VaultConnection::downloadConfigFile(const std::string& fileName, const std::string& vaultId,
                                         const std::string& computerId, const std::string& taskId,
                                         const std::string& localPath) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  const VaultFileDownload download =
      DownloadVaultFile(registration(), vaultId, computerId, taskId, fileName, localPath, kLocalFileMode);
  if (download.missing) {
    // Nothing local is deleted: the name is the vault's, not a local path.
    VI18NError(kVaultConnectionModule, kNoSuchVaultFileMessage, I18NMessage::SEVERITY_ERROR,
               I18NMessage::Parameter(vaultId))
        .LogShow();
    Throw(-Status::CANNOT_CONNECT_TO_VAULT);
  }
  if (!download.error.empty()) {
    QVTRACE(qvtrace::tZOZE, "download of [%s] failed: %s", fileName.c_str(), download.error.c_str());
    return false;
  }
  return true;
}

// Does nothing; every argument is ignored.
void VaultConnection::DownloadJobStatusFileIfExists(const std::string&, const std::string&, const std::string&,
                                                    const std::string&, const std::string&) {}

// Connects on demand: without a session it initialises from the given vault settings, reads the
// bypass-satellite flag from their custom info, then connects. It uploads the job's status file
// from the agent data directory.
int VaultConnection::UploadJobStatusFile(const std::string& jobName, const std::string& computerId,
                                         const std::string& taskId, agentdata__VaultSettings& vault) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  if (m_session == nullptr) {
    initialize(&vault);
    m_bypassSatellite = GetBoolFromPairListInCustomObject(vault.customInfo, kFirstOfBypassSatellitePair, false);
    connect();
  }
  req request;
  request.pss = m_session;
  condef::Set(request.conn.vmVaultIdString, vault.vaultGuid);
  condef::Set(request.conn.computerId, computerId);
  condef::Set(request.conn.taskId, taskId);
  const std::string path =
      InDirectory(m_agentInfo->getAgentDataDir(), jobName + "." + csl::Files::CONFIG_STATUS_EXTENSION);
  return UploadFileToVault(&request, path, "", 1);
}

std::set<std::pair<std::string, uint16_t>> VaultConnection::getAlternatvEzedoList() {
  // settings() and registration() are called only for the checks they make, so this fails before a
  // client is built on a null session.
  settings();
  registration();  // -811 without a session
  RegistrationClientImpl client(m_session);
  return client.getAlternatvEzedoList();
}

// Returns 1 when all three steps succeed in order (fetch the vault's list, match the local files
// to it, delete inactive catalog files) and -1 on the first failure or on any exception.
int VaultConnection::synchWithServer(const std::string& workDir, const std::string& nodeName,
                                     const std::string& taskName) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  agentdata__VaultSettings& vault = settings();
  try {
    synchreq request;
    condef::Set(request.conn.taskname, taskName);
    // The vault-side listing names the task by its path.
    condef::Set(request.conn.taskpath, taskName);
    condef::Set(request.conn.nodename, nodeName);
    condef::Set(request.conn.account, vault.account);
    condef::Set(request.conn.username, vault.username);
    condef::Set(request.conn.password, vault.password);
    request.safeset = taskName;
    request.workdir = workDir;
    request.synchFlags = 0;
    request.pss = m_session;
    // Clears the copied password on every exit from the try block, early returns and throws
    // included.
    struct Wiper {
      condef& cd;
      ~Wiper() { condef::Set(cd.password, ""); }
    } wiper{request.conn};

    VSynchSet set;
    set.Open(workDir, taskName, false);
    set.Close(false);
    std::vector<VSynchEntry> list;
    if (RetrieveServerSynchList(&request, m_session, list) <= 0) return -1;
    if (SynchFileToMatchServer(&request, &m_session, set, list, false) <= 0) return -1;
    if (SynchDeleteCatDtaDtxFilesNotActive(&request) <= 0) return -1;
    return 1;
  } catch (...) {
    QVTRACE(qvtrace::tZOZE, "synchWithServer failed");
    return -1;
  }
}

// Needs a live session with a connection manager. It writes the task into the session's shared
// connection definition, runs the LVR processor in its synch-servers mode, and empties those
// fields again on both the success and the exception path.
bool VaultConnection::lvrSynchWithServers(const std::string& computerId, const agentdata__VaultComputer& computer,
                                          const TaskInfo_t& task, const std::string& jobName,
                                          const std::string& workDir) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  if (m_session == nullptr || m_session->connectionManager == nullptr) {
    QVTRACE(qvtrace::tZOZE, "lvrSynchWithServers without a session");
    return false;
  }
  condef& cd = m_session->connectionManager->GetVaultConnectionInfo();
  try {
    auto request = std::make_unique<synchreq>();
    auto safesets = std::make_unique<std::set<unsigned>>();
    // The request holds only a raw pointer to the set; both are owned here and outlive process().
    request->catalogSafesets = safesets.get();
    LVRProcessor processor;

    condef::Set(cd.taskname, jobName);
    condef::Set(cd.taskpath, task.m_taskName);
    condef::Set(cd.taskId, task.m_taskIdString);
    condef::Set(cd.computerId, computerId);
    condef::Set(cd.vaultId, task.m_vaultIdString);
    condef::Set(cd.vmVaultIdString, task.m_vaultIdString);
    condef::Set(cd.computerId2, computerId);
    condef::Set(cd.computerId3, computer.computerId);

    bool result = false;
    // When the request cannot be initialised or the local time read, the processor never runs and
    // the result stays false.
    if (request->init(workDir, m_session) && dat_lcltime(&request->synchTime) > 0) {
      processor.lvrProcType = LVR_SYNCHSERVERS;
      processor.request = request.get();
      processor.password = condef::Get(request->conn.password);
      result = processor.process();
      // The processor's copy of the password is zeroed as soon as processing ends.
      std::fill(processor.password.begin(), processor.password.end(), '\0');
    } else {
      QVTRACE(qvtrace::tZOZE, "synch request not initialised");
    }
    condef::Set(request->conn.password, "");
    ClearTaskFields(cd);
    return result;
  } catch (...) {
    QVTRACE(qvtrace::tZOZE, "lvrSynchWithServers failed");
    ClearTaskFields(cd);
    return false;
  }
}

}  // namespace zoze
