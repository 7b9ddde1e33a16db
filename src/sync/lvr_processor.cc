/*
 * Drives one LVR request. process sets the processing bit on the request for as long as it runs,
 * then runs a resynch pass over the preferred vault and its alternates, and for restores points
 * the request's connection at the vault that holds the chosen synch entry. runResynch connects the
 * preferred vault and probes each alternate. It then picks a target (or a fallback), merges the
 * synch entries through VirtualSynchProcessor, removes inactive catalog files when every vault
 * synchronised, and for backups and find-target connects the target. preferredVault, targetVault
 * and latestSynchNum stay on the object for the later lookups by address and synch number.
 */
#include "sync/lvr_processor.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "messages/message.h"
#include "platform/ccl/ccl_string.h"
#include "platform/client/filename.h"
#include "platform/client/logwriter.h"
#include "platform/client/progress.h"
#include "platform/client/records.h"
#include "platform/client/synchset.h"
#include "platform/client/sysconfig.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/vault_records.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "sync/catalog_recovery.h"
#include "sync/client_error.h"
#include "sync/lvr_helper.h"
#include "sync/virtual_synch.h"

// Set once a restore has run its resynch pass. After that, a restore skips resynch unless
// restoreRerun is 1. Nothing here clears it.
bool LVRProcessor::s_processedForRst = false;

namespace {

// Module number given to msg_mod2str for every message logged from this file.
constexpr int kLvrModule = 49;

void Log(int id, I18NMessage::MessageSeverity severity) {
  I18NMessage::Message::LogMsg(id, msg_mod2str(kLvrModule), severity);
}

void Log(int id, I18NMessage::MessageSeverity severity, const std::string& text) {
  I18NMessage::Message::LogMsg(id, msg_mod2str(kLvrModule), severity, I18NMessage::Parameter(text));
}

// A request without a progress object is never treated as cancelled.
bool Cancelled(req* request) { return request->progress != nullptr && request->progress->IsCancelled(); }

// Holds the processing bit of the request's option word for one scope.
class ProcessingBit {
 public:
  // The constructor sets the bit and the destructor clears it, so every return path out of
  // process, early failures included, leaves it cleared.
  explicit ProcessingBit(req* request) : request_(request) {
    if (request_ != nullptr) request_->conn.reserved4 |= LVRProcessor::kProcessingBit;
  }
  ~ProcessingBit() {
    if (request_ != nullptr) request_->conn.reserved4 &= ~LVRProcessor::kProcessingBit;
  }
  ProcessingBit(const ProcessingBit&) = delete;
  ProcessingBit& operator=(const ProcessingBit&) = delete;

 private:
  req* request_;
};

}  // namespace

LVRProcessor::LVRProcessor() = default;

LVRProcessor::LVRProcessor(req* request) : request(request) {}

// Fills the connection block for a find-target run. Node names are joined with "; " in order, so
// nodes a, b, c give "a; b; c". The count is clamped to 0..kMaxNodes first, so a negative or
// oversized count cannot read past the array.
LVRProcessor::LVRProcessor(req* request, const _VSMPVaultConnectionInfo& info, svcxprt* transport)
    : lvrProcType(LVR_FINDTARGET), request(request), transport(transport) {
  if (request == nullptr) return;
  condef& c = request->conn;
  std::string nodes;
  int nodeCount = std::clamp(info.nodeCount, 0, _VSMPVaultConnectionInfo::kMaxNodes);
  for (int i = 0; i < nodeCount; ++i) {
    if (i > 0) nodes += "; ";
    nodes += info.nodes[i];
  }
  // A longer list is cut where it stands.
  condef::Set(c.nodename, nodes);
  condef::Set(c.account, info.account);
  condef::Set(c.username, info.username);
  condef::Set(c.password, info.password);
  c.portCount = 0;
  int portCount = std::clamp(info.portCount, 0, _VSMPVaultConnectionInfo::kMaxNodes);
  // Zero ports are skipped and the rest are packed from index 0, stopping at condef::kMaxPorts.
  // For example, ports {0, 443, 0, 8443} give portCount 2 holding 443 and 8443.
  for (int i = 0; i < portCount && c.portCount < condef::kMaxPorts; ++i) {
    if (info.ports[i] != 0) c.ports[c.portCount++] = static_cast<int32_t>(info.ports[i]);
  }
  condef::Set(c.protocol, "TCP");
  c.protocol2[0] = '\0';
  c.taskname[0] = '\0';
  c.reserved1 = 0;
  c.settings[0] = c.settings[1] = c.settings[2] = 3;
  // Current time in seconds, narrowed to 32 bits.
  c.startTime = static_cast<int32_t>(time(nullptr));
  c.sessionOptions = 600000002;
  c.reserved2 = 0;
  c.reserved3[0] = '\0';
  c.retryTotal = 3;
  c.retryWait = 3;
  c.useEncryption = 1;
}

// Only a find-target processor clears the transport. It deletes the transport's client, clears
// both pointers so neither dangles, and zeroes the vault id that process copied in.
LVRProcessor::~LVRProcessor() {
  if (lvrProcType == LVR_FINDTARGET && transport != nullptr) {
    delete transport->client;
    transport->client = nullptr;
    registrationClient = nullptr;
    std::memset(transport->vaultId, 0, sizeof transport->vaultId);
  }
}

bool LVRProcessor::process() {
  taskBlocked = false;
  ProcessingBit bit(request);
  // Resynch runs unless this is a restore after an earlier restore was already processed, and even
  // then it runs for a rerun. For example, a second restore with restoreRerun 0 goes straight to
  // locating the source.
  bool resynch = !(lvrProcType == LVR_RESTORE && s_processedForRst && (request == nullptr || request->restoreRerun != 1));
  bool locateSource = true;
  if (resynch) {
    bool synch = false;
    if (!processResynch(synch)) return false;
    // When resynch ended without a merge (synch false, as for a storage server or a non-LVR vault
    // on restore) and no restore was processed yet, there is no synch set to look in, so the
    // source lookup is skipped.
    if (!synch && !s_processedForRst) locateSource = false;
  }
  if (locateSource && !getRstSourcvEzedo()) return false;
  // For find-target, the transport receives the target's vault id and a new registration client on
  // the request's session. A client this object installed earlier is deleted first, so it owns one
  // at a time.
  if (lvrProcType == LVR_FINDTARGET && request != nullptr && request->pss != nullptr && transport != nullptr) {
    qvccl::string::strlcpy(transport->vaultId, targetVault.vaultId.c_str(), sizeof transport->vaultId);
    if (transport->client == registrationClient) delete registrationClient;
    registrationClient = new RegistrationClientImpl(request->pss);
    transport->client = registrationClient;
  }
  return true;
}

// Turns any exception from runResynch into a logged client error and a false result. synch keeps
// whatever runResynch set before it threw.
bool LVRProcessor::processResynch(bool& synch) {
  try {
    return runResynch(synch);
  } catch (...) {
    vaultsync::HandleClientError(request != nullptr ? &request->log : nullptr);
    Log(7727, I18NMessage::SEVERITY_ERROR);
    return false;
  }
}

bool LVRProcessor::runResynch(bool& synch) {
  synch = false;
  if (request == nullptr) return false;
  const LVR_PROCTYPE type = lvrProcType;
  // A synch command opens its log here when only the file name is set. A failure to open is logged
  // and the run goes on.
  if (type == LVR_SYNCHCMD && request->log.handle == nullptr && !request->log.filename.empty()) {
    request->log.handle = log_create(request->log.filename);
    if (request->log.handle == nullptr) Log(7723, I18NMessage::SEVERITY_ERROR);
  }
  // Leftover per-vault synch files are removed before the pass. Find-target does no merge and
  // leaves them alone.
  if (type != LVR_FINDTARGET) LVRHelper::deletvEzedoSynchFiles(request->workdir, request->safeset);

  // The preferred vault is built from the request's node name and flagged preferred, so its
  // connect fetches and caches the alternate list.
  LVRVault p(condef::Get(request->conn.nodename), request, true);
  p.lvrProcType = type;
  p.bypassSatellite = bypassSatellite;
  LVRVault fallback;
  std::string status;
  bool sameSynch = true;
  const bool needsTarget = type == LVR_BACKUP || type == LVR_FINDTARGET;
  // A vault of this pass that could not be reached or whose
  // synchronisation broke off: the merge then lacks that vault's safesets,
  // so no catalog or data file is deleted on its strength.
  bool synchBrokeOff = false;
  bool connectFailed = false;

  for (;;) {
    synchBrokeOff = false;
    // A preferred vault that failed without a single connection attempt (conCount 0) ends the run.
    // Otherwise the pass goes on with whatever state the vault reached.
    if (!p.process() && p.conCount == 0) {
      preferredVault = p;
      return false;
    }
    if (!p.synchSucceeded) synchBrokeOff = true;
    // The request's synch number after the preferred vault is the reference. Any alternate that
    // changes it clears sameSynch, and a warning is logged after the loop.
    const uint32_t reference = request->synchnum;
    preferredVault = p;
    // connectResult 2 comes from an ss_connect status of -1 or -2. Only that kind of failure
    // allows the retry pass below.
    connectFailed = p.connectResult == 2;

    // On a restore from a vault without LVR there is nothing to merge: the session is released and
    // the run succeeds with synch false.
    if (!p.lvrSupported && type == LVR_RESTORE) {
      p.disconnect(false);
      return true;
    }
    // A storage server: no LVR processing.
    if (p.sessionState != 1 && p.sessionState != 4 && p.sessionState != 16) return true;
    if (Cancelled(request)) return false;
    if (type == LVR_RESTORE) s_processedForRst = true;

    // A connected vault whose status allows the task becomes the target. One that does not is kept
    // as the fallback.
    if (p.connectionStatus) {
      if (p.getLVRStatus(status)) {
        targetVault = p;
      } else {
        fallback = p;
      }
    }
    if (p.lvrSupported) {
      std::vector<LVRVault> alternates;
      p.getAltVaultList(alternates);
      preferredVault = p;
      for (LVRVault& a : alternates) {
        if (Cancelled(request)) return false;
        // Each alternate gets the token from the latest status check.
        a.lvrToken = status;
        // A copy of the preferred vault carries its synchronisation result.
        a.synchSucceeded = true;
        if (a.process()) {
          if (a.connectionStatus) {
            if (a.getLVRStatus(status)) {
              targetVault = a;
            } else if (fallback.vaultAddress.empty()) {
              fallback = a;
            }
          }
        } else {
          a.disconnect(false);
        }
        if (!a.synchSucceeded) synchBrokeOff = true;
        if (request->synchnum != reference) sameSynch = false;
        if (a.connectResult == 2) connectFailed = true;
      }
      // Except for backups, the fallback becomes the target when no vault allowed the task.
      // forceTaskAllowed makes its isTaskAllowed true, so a later connect does not refuse it on
      // status.
      if (type != LVR_BACKUP && targetVault.vaultAddress.empty() && useFallbackVault) {
        targetVault = fallback;
        targetVault.forceTaskAllowed = true;
      }
      // No target, no alternates and a preferred vault that did connect: no vault can take the
      // task.
      if (targetVault.vaultAddress.empty() && alternates.empty() && p.connectResult == 1) {
        Log(7724, I18NMessage::SEVERITY_ERROR);
        return false;
      }
      // A backup or find-target without a target fails only once the preferred vault has more than
      // one attempt. On the first pass it falls through to the retry check.
      if (needsTarget && targetVault.vaultAddress.empty() && p.conCount > 1) {
        Log(7724, I18NMessage::SEVERITY_ERROR);
        return false;
      }
      // A backup target whose synchronisation broke off is refused.
      if (type == LVR_BACKUP && !targetVault.vaultAddress.empty() && !targetVault.synchSucceeded) {
        Log(7725, I18NMessage::SEVERITY_ERROR);
        return false;
      }
      if (!targetVault.vaultAddress.empty()) Log(7726, I18NMessage::SEVERITY_INFO, targetVault.vaultAddress);
      // The alternates, now carrying their results, are stored on the preferred vault, so its
      // getAltVaultList returns these copies rather than fresh ones.
      p.altVaultList = alternates;
      preferredVault = p;
    }

    bool found = foundSynchEntry(p);
    // One retry pass: the vault keeps its connection count over passes.
    if (targetVault.vaultAddress.empty() && p.conCount <= 1 && connectFailed &&
        (needsTarget || (type == LVR_RESTORE && !found))) {
      QVTRACE(qvtrace::tLVR, "no target vault after a failed connection: one more pass");
      continue;
    }
    break;
  }

  if (!sameSynch) Log(10722, I18NMessage::SEVERITY_WARNING);
  // After the retry pass, a backup or find-target still without a target fails.
  if (needsTarget && targetVault.vaultAddress.empty()) {
    Log(7724, I18NMessage::SEVERITY_ERROR);
    return false;
  }
  if (type != LVR_FINDTARGET) {
    // The merge is told the target and preferred vault ids, and it yields the latest synch number
    // that getVaultWithLastSynchEntry uses.
    VirtualSynchProcessor merge(request->workdir, request->safeset);
    merge.lvrProcType = type;
    merge.targetVaultID = targetVault.vaultId;
    merge.preferredVaultID = p.vaultId;
    if (!merge.process()) return false;
    synch = true;
    latestSynchNum = merge.latestSynchNum;
    if (type != LVR_RESTORE && !targetVault.vaultAddress.empty()) {
      if (synchBrokeOff || connectFailed) {
        QVTRACE(qvtrace::tLVR, "a vault was not synchronised: inactive catalog files stay until the next run");
      } else if (SynchDeleteCatDtaDtxFilesNotActive(request) <= 0) {
        return false;
      }
    }
    // The per-vault synch files are removed once they are merged.
    LVRHelper::deletvEzedoSynchFiles(request->workdir, request->safeset);
    if (synchBrokeOff && (type == LVR_SYNCHCMD || type == LVR_SYNCHSERVERS)) {
      // The synchronisation was the whole of the work: one that broke off
      // (a listing, or a catalog it had to re-create) is no success.
      QVTRACE(qvtrace::tLVR, "a vault's synchronisation broke off");
      return false;
    }
    // Only a backup goes past the merge to connect its target.
    if (type != LVR_BACKUP) return true;
  }
  // For find-target, the target's blocked flag is passed up to the caller.
  if (type == LVR_FINDTARGET) taskBlocked = targetVault.taskBlocked;
  if (!targetVault.connect()) return false;
  connectTime = targetVault.connectTime;
  if (type == LVR_BACKUP) vmUpload(request);  // its result does not decide
  return true;
}

// Only restores look up a source. Field 5 of the restore source is read as a synch number, and 0
// leaves the connection as it is. Otherwise the vault holding that entry is found, and its id and
// address are written into the connection so the restore connects there.
bool LVRProcessor::getRstSourcvEzedo() {
  if (lvrProcType != LVR_RESTORE) return true;
  if (request == nullptr) return false;
  try {
    std::string part;
    nam_fmtextr(part, 5, request->restoreSource, sidf_get_ns());
    int32_t number = safe::StringToInt32(part);
    if (number == 0) return true;
    int state = getRestoreState();
    std::string address;
    if (!getVaultAddrBySynNum(number, address)) return false;
    LVRVault source = getVaultByAddr(address);
    qvccl::string::strlcpy(request->conn.vmVaultIdString, source.vaultId.c_str(), sizeof request->conn.vmVaultIdString);
    qvccl::string::strlcpy(request->conn.nodename, address.c_str(), sizeof request->conn.nodename);
    // Both low bits of the restore state must be set. LVRVault::isLVRSupported uses the same test
    // to decide whether to log.
    if ((state & 0x5) == 0x5) Log(7731, I18NMessage::SEVERITY_INFO, address);
    return true;
  } catch (...) {
    vaultsync::HandleClientError(&request->log);
    Log(7730, I18NMessage::SEVERITY_ERROR);
    return false;
  }
}

// Fails when the synch set cannot be opened or has no entry with that number. Only entries whose
// m_peripheral low byte is 4 or 16 set vaultAddr, from part 1 of their location. Other kinds
// succeed with vaultAddr untouched.
bool LVRProcessor::getVaultAddrBySynNum(int32_t synchNum, std::string& vaultAddr) {
  if (request == nullptr) return false;
  try {
    VSynchSet set;
    if (set.Open(request->workdir, request->safeset, false) <= 0) return false;
    set.Close(false);
    int at = set.FindEntry(static_cast<uint32_t>(synchNum));
    if (at < 0) {
      Log(7730, I18NMessage::SEVERITY_ERROR);
      return false;
    }
    const VSynchEntry& entry = set.GetAt(at);
    uint32_t kind = entry.m_peripheral & 0xFF;
    if (kind == 4 || kind == 16) {
      std::string host = static_cast<const char*>(entry.m_location.GetPart(1));
      if (host.empty()) return false;
      vaultAddr = host;
    }
    return true;
  } catch (...) {
    vaultsync::HandleClientError(&request->log);
    Log(7730, I18NMessage::SEVERITY_ERROR);
    return false;
  }
}

// Matches without regard to case. It tries the preferred vault first, then its alternates, then
// each address inside the preferred vault's own address, split on ';' and spaces, since that can
// hold a joined list. For example, "B" matches "a;b". No match gives a default-constructed vault.
LVRVault LVRProcessor::getVaultByAddr(const std::string& vaultAddr) {
  if (qvccl::string::icompare(vaultAddr, preferredVault.vaultAddress) == 0) return preferredVault;
  std::vector<LVRVault> alternates;
  preferredVault.getAltVaultList(alternates);
  for (const LVRVault& a : alternates) {
    if (qvccl::string::icompare(vaultAddr, a.vaultAddress) == 0) return a;
  }
  const std::string& joined = preferredVault.vaultAddress;
  size_t at = 0;
  while (at < joined.size()) {
    size_t start = joined.find_first_not_of("; ", at);
    if (start == std::string::npos) break;
    size_t end = joined.find_first_of("; ", start);
    if (end == std::string::npos) end = joined.size();
    if (qvccl::string::icompare(vaultAddr, joined.substr(start, end - start)) == 0) return preferredVault;
    at = end;
  }
  return LVRVault();
}

LVRVault LVRProcessor::getVaultWithLastSynchEntry() {
  std::string address;
  // Uses the latest synch number from the last merge. A failed lookup gives a default vault.
  if (!getVaultAddrBySynNum(static_cast<int32_t>(latestSynchNum), address)) return LVRVault();
  return getVaultByAddr(address);
}

// Only restores look for the entry. Returns true as soon as the vault or any of its alternates
// reports isSynEntryContained.
bool LVRProcessor::foundSynchEntry(LVRVault& vault) {
  if (lvrProcType != LVR_RESTORE) return false;
  if (vault.isSynEntryContained()) return true;
  std::vector<LVRVault> alternates;
  vault.getAltVaultList(alternates);
  for (LVRVault& a : alternates) {
    if (a.isSynEntryContained()) return true;
  }
  return false;
}
