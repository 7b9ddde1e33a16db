// LVRVault: processing one candidate vault and resynchronising with it.
#include <string>

#include "messages/message.h"
#include "platform/client/filename.h"
#include "platform/client/synchset.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskname.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "platform/vault/session.h"
#include "sync/lvr_helper.h"
#include "sync/lvr_vault.h"
#include "sync/resync.h"
#include "sync/synchreq.h"

namespace {

// The module that every log message here is formatted with.
constexpr int kLvrModule = 49;
// Set in synchFlags only when a synch command's request really is a synchreq.
constexpr int32_t kCheckCatalogs = 2;

void Log(int id, I18NMessage::MessageSeverity severity) {
  I18NMessage::Message::LogMsg(id, msg_mod2str(kLvrModule), severity);
}

}  // namespace

void LVRVault::synchWithServer() {
  if (request == nullptr) {
    synchSucceeded = false;
    return;
  }
  // A fresh request carries this vault's session, work directory, safeset, log and connection.
  synchreq synch;
  synch.pss = request->pss;
  synch.workdir = request->workdir;
  synch.safeset = request->safeset;
  synch.log = request->log;
  synch.conn = request->conn;
  if (lvrProcType == LVR_SYNCHCMD) {
    if (auto* asked = dynamic_cast<synchreq*>(request); asked != nullptr) {
      synch.catalogSafesets = asked->catalogSafesets;
      synch.recatalog = asked->recatalog;
      synch.synchFlags |= kCheckCatalogs;
    }
  }
  // The session is written back only when the request already had one, so a pss the call set while
  // the request had none is not stored.
  bool hadSession = request->pss != nullptr;
  if (synch_with_server(&synch) > 0) {
    // Whatever the session calls left in it.
    request->synchnum = synch.synchnum;
    synchSucceeded = true;
  } else {
    synchSucceeded = false;
  }
  if (hadSession) request->pss = synch.pss;
}

bool LVRVault::isSynEntryContained() {
  // Only a connected restore is ever looked up.
  if (lvrProcType != LVR_RESTORE || !connectionStatus || request == nullptr) return false;
  std::string component;
  nam_fmtextr(component, 5, request->restoreSource, sidf_get_ns());
  // The number parsed from the restore source's component that nam_fmtextr picks with 5 is the
  // entry searched for in the vault's synch set.
  int32_t number = safe::StringToInt32(component);
  std::string vaultIdText = condef::Get(request->conn.vmVaultIdString);
  // Both become file names.
  if ((!vaultIdText.empty() && !LVRHelper::isVaultIdUsable(vaultIdText)) || !tq_IsValidTaskName(request->safeset)) {
    return false;
  }
  VSynchSet set;
  set.OpenVaultSynchSet(request->workdir, request->safeset, vaultIdText, false);
  set.Close(false);
  return set.FindEntry(static_cast<uint32_t>(number)) >= 0;
}

bool LVRVault::process() {
  taskBlocked = false;
  if (connect()) {
    // Without a session the state is 1. Any state other than 4 or 16 ends processing as a success,
    // without a synch.
    sessionState = request->pss != nullptr ? request->pss->state : 1;
    if (sessionState != 4 && sessionState != 16) return true;
    if (!lvrSupported) {
      if (!preferred) {
        Log(7713, I18NMessage::SEVERITY_ERROR);
        return false;
      }
      // A preferred vault without LVR support still returns success for a restore or a target
      // search, without synching.
      if (lvrProcType == LVR_RESTORE || lvrProcType == LVR_FINDTARGET) return true;
    }
    bool skip = lvrProcType == LVR_FINDTARGET || (lvrProcType == LVR_BACKUP && !isTaskAllowed() && lvrSupported);
    if (!skip) synchWithServer();
    // Stays connected only for a backup on a preferred vault with no alternate vaults, or on a
    // non-preferred vault whose task is allowed.
    if (lvrProcType != LVR_BACKUP || (preferred && !altVaults.empty()) || (!preferred && !isTaskAllowed())) {
      disconnect(false);
    }
    return true;
  }

  // After the first connection attempt a failure returns false without logging.
  if (conCount > 1) return false;
  Log(preferred ? 7715 : 7716, I18NMessage::SEVERITY_WARNING);
  if (!preferred) return false;
  // A preferred vault drops any leftover session and reloads its alternate vaults. Finding none is
  // an error.
  if (request != nullptr && request->pss != nullptr) disconnect(false);
  altVaults.clear();
  if (!loadAltVaults()) return false;
  if (altVaults.empty()) {
    Log(7718, I18NMessage::SEVERITY_ERROR);
    return false;
  }
  return true;
}
