/*
 * Brings a job's synch file into line with the vault's list of the task's safesets.
 * synch_with_server runs Run under a RunResources guard. Run opens its own job log and session
 * only when the request has no session; in that case it checks that the vault id the vault reports
 * is the one expected, validates the task, and assigns the work folder. It then calls
 * RetrieveServerSynchList and SynchFileToMatchServer. That function merges the local entries with
 * the vault's, where a vault entry takes the slot of local entries with the same number, writes
 * the file and its mirror through SaveSynchFile, and recovers missing catalogs when the request
 * asks. Stage lets tests run code at the points "listed" and "saving".
 */
#include "sync/resync.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "agentbase/agent_version.h"
#include "messages/message.h"
#include "platform/ccl/ccl_string.h"
#include "platform/client/catalog.h"
#include "platform/client/filename.h"
#include "platform/client/isotime.h"
#include "platform/client/stale_files.h"
#include "platform/client/logwriter.h"
#include "platform/client/progress.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskname.h"
#include "platform/trace/trace.h"
#include "platform/vault/session.h"
#include "sync/catalog_recovery.h"
#include "sync/client_error.h"
#include "sync/lvr_helper.h"
#include "sync/synchreq.h"

namespace {

using I18NMessage::Message;
using I18NMessage::Parameter;

// kBatchSize is the most entries one catgret_args batch may hold; kCheckCatalogs is the bit of
// synchFlags that turns on catalog recovery.
constexpr int kSyncModule = 49;
constexpr int kBatchSize = 16;
constexpr int32_t kCheckCatalogs = 2;
constexpr int kConnectAttempts = 10;
constexpr int kConnectTimeout = 30;

enum ProgressCode { kLoaded = 5462, kFinished = 5466, kCancelledCode = 5469, kFailedCode = 5471 };

// Set only through resynctest::SetStageHook; while it is null, Stage does nothing.
resynctest::StageHook g_stageHook = nullptr;

void Stage(const char* name) {
  if (g_stageHook != nullptr) g_stageHook(name);
}

// Messages are logged under the name of module 49.
void Log(int id, I18NMessage::MessageSeverity severity) { Message::LogMsg(id, msg_mod2str(kSyncModule), severity); }
void Log(int id, I18NMessage::MessageSeverity severity, const Parameter& parameter) {
  Message::LogMsg(id, msg_mod2str(kSyncModule), severity, parameter);
}
Parameter Number(uint32_t n) { return Parameter(static_cast<long>(n)); }

bool IsSimulationEntry(const VSynchEntry& e) { return (e.m_peripheral & SYNCH_KIND_SIMULATION) != 0; }
bool IsLocalEntry(const VSynchEntry& e) { return (e.m_peripheral & SYNCH_KIND_LOCAL) != 0; }
bool IsServerEntry(const VSynchEntry& e) { return (e.m_peripheral & SYNCH_KIND_SERVER) != 0; }

// The vault name of the task: "//nodes/account/user/taskpath/".
bool TaskVaultName(const condef& definition, const std::string& taskPath, std::string& name) {
  // The four parts are added in order; the first one nam_fmtincl rejects returns false, leaving
  // name with only the parts before it.
  int ns = sidf_get_ns();
  name.clear();
  return nam_fmtincl(name, 1, condef::Get(definition.nodename), ns) > 0 &&
         nam_fmtincl(name, 2, condef::Get(definition.account), ns) > 0 &&
         nam_fmtincl(name, 3, condef::Get(definition.username), ns) > 0 &&
         nam_fmtincl(name, 4, taskPath, ns) > 0;
}

// Writes the new synch file and then its mirror, each through a temporary
// file renamed over the old one. A failed mirror leaves the new file with
// the old mirror: each still whole.
int SaveSynchFile(const std::string& path, const std::string& mirror, const std::vector<VSynchEntry>& entries) {
  // A slash at position 0 means a file in the root: no folder is created there, but stale
  // temporaries are still removed from "/". A path with no slash skips both steps.
  std::string::size_type slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && dsk_credir(nullptr, path.substr(0, slash), 0, 0, nullptr) < 0) {
    return -1;
  }
  // Copies an interrupted run left in the job's folder go before this
  // run's.
  if (slash != std::string::npos) csl::RemoveStaleTemporaries(slash > 0 ? path.substr(0, slash) : "/");
  // The entries are encoded once, so the file and its mirror get the same bytes.
  std::string data = VSynchStream::Encode(entries);
  Stage("saving");
  if (csl::WriteFileAtomically(path, data) <= 0) return -1;
  if (csl::WriteFileAtomically(mirror, data) <= 0) return -1;
  return 1;
}

// True when the catalog is missing; one that cannot be read is deleted.
bool CatalogMissing(const std::string& name) {
  // A catalog that opens counts as present even when OpenExisting gives null. Any exception is
  // handed to HandleClientError, and the file is deleted so that it is made again.
  if (!doesFileExist(name.c_str())) return true;
  try {
    std::unique_ptr<VCatalogStream> stream(VCatalogStream::OpenExisting(name, false, false));
    if (stream != nullptr) stream->Close();
    return false;
  } catch (...) {
    vaultsync::HandleClientError();
    sys_delete(name, false);
    return true;
  }
}

// The run's own session and job log, closed however the run ends.
class RunResources {
 public:
  explicit RunResources(synchreq* request) : request_(request) {}
  ~RunResources() {
    CloseSession();
    CloseLog();
  }
  void OpenedSession(ss* session) { session_ = session; }
  ss* session() const { return session_; }
  bool ownSession() const { return session_ != nullptr; }
  void OpenedLog() { ownLog_ = true; }
  void CloseSession() {
    // Disconnecting writes the disconnect time into connectTime.
    if (session_ != nullptr) ss_disconnect(session_, &connectTime, nullptr, nullptr);
    session_ = nullptr;
  }
  void CloseLog() {
    if (!ownLog_) return;
    log_close(request_->log.handle);
    request_->log.handle = nullptr;
    ownLog_ = false;
  }
  isotime connectTime = NULL_ISOTIME;

 private:
  synchreq* request_;
  ss* session_ = nullptr;
  bool ownLog_ = false;
};

// synch_with_server maps these outcomes to 1, 0, -1 and -1.
enum class Outcome { kDone, kCancelled, kFailed, kInvalidTask };

Outcome Run(synchreq* request, RunResources& own) {
  VSynchSet local;
  // A job set that cannot be opened fails the run before anything is logged or connected.
  if (local.Open(request->workdir, request->safeset, false) <= 0) return Outcome::kFailed;
  local.Close(false);

  VProgress* progress = request->progress;
  if (progress != nullptr) {
    if (progress->IsCancelled()) return Outcome::kCancelled;
    progress->Notify(kLoaded, 0);
  }

  ss* session = request->pss;
  // With the request's session, only the node name is checked: no log, no connection, no
  // validation or assignment.
  if (session != nullptr) {
    if (condef::Get(request->conn.nodename).empty()) return Outcome::kFailed;
  } else {
    if (request->log.flags != 0) {
      request->log.handle = log_create(request->log.filename);
      if (request->log.handle == nullptr) return Outcome::kFailed;
      own.OpenedLog();
    }
    Log(4314, I18NMessage::SEVERITY_INFO, Parameter(std::string(agentversion::kText)));
    std::string start = dat_iso2asc(&request->synchTime, false);
    if (start.empty()) return Outcome::kFailed;
    Log(4127, I18NMessage::SEVERITY_INFO, Parameter(start));
    Log(4126, I18NMessage::SEVERITY_INFO, Parameter(request->safeset));
    if (condef::Get(request->conn.nodename).empty()) return Outcome::kFailed;
    const std::string expectedVault = condef::Get(request->conn.vmVaultIdString);
    session = ss_connect(&request->conn, &own.connectTime, &request->log, progress, kConnectAttempts,
                         kConnectTimeout, nullptr, nullptr);
    if (session == nullptr) return Outcome::kFailed;
    own.OpenedSession(session);
    // The vault id names the synch files: one the request expects must be
    // the one the vault reports before any file is made under it.
    const std::string reportedVault = condef::Get(request->conn.vmVaultIdString);
    if (!expectedVault.empty() && qvccl::string::icompare(expectedVault, reportedVault) != 0) {
      QVTRACE(qvtrace::tLVR, "vault [%s] is not the expected [%s]", reportedVault.c_str(), expectedVault.c_str());
      // The expected id is written back so that the request keeps it rather than the id the vault
      // reported.
      condef::Set(request->conn.vmVaultIdString, expectedVault);
      return Outcome::kFailed;
    }

    // vmValidate takes its session from request->pss, so the new session is put there for the call
    // and the earlier value restored afterwards.
    ss* earlier = request->pss;
    request->pss = session;
    bool valid = vmValidate(request, true);
    request->pss = earlier;
    if (!valid) return Outcome::kInvalidTask;
    if (ss_assign(session, request->workdir, sidf_get_ns()) <= 0) return Outcome::kFailed;
  }

  std::vector<VSynchEntry> list;
  if (RetrieveServerSynchList(request, session, list) <= 0) return Outcome::kFailed;
  Stage("listed");
  if (SynchFileToMatchServer(request, &session, local, list, true) <= 0) return Outcome::kFailed;
  list.clear();

  // An own session is de-assigned and closed, and the end time is logged and the log closed,
  // before the progress is told the run finished.
  if (own.ownSession()) {
    ss_dassgn(session);
    own.CloseSession();
    if (dat_lcltime(&request->synchTime) < 1) return Outcome::kFailed;
    std::string end = dat_iso2asc(&request->synchTime, false);
    if (end.empty()) return Outcome::kFailed;
    Log(4128, I18NMessage::SEVERITY_INFO, Parameter(end));
    own.CloseLog();
  }

  if (progress != nullptr) {
    for (int i = 0; i < 2; ++i) {
      if (progress->IsCancelled()) return Outcome::kCancelled;
      progress->Notify(kFinished, 0);
    }
  }
  return Outcome::kDone;
}

}  // namespace

namespace resynctest {
void SetStageHook(StageHook hook) { g_stageHook = hook; }
}  // namespace resynctest

int synch_with_server(synchreq* request) {
  // A null request fails before the guard exists.
  if (request == nullptr) return -1;
  // Client-library errors pass to the caller; the guard still closes what
  // this run opened.
  RunResources own(request);
  switch (Run(request, own)) {
    case Outcome::kDone:
      return 1;
    case Outcome::kInvalidTask:
      return -1;
    case Outcome::kCancelled:
      // The session closes before the cancel is reported and logged, and the log closes last so
      // message 4111 still reaches it.
      own.CloseSession();
      if (request->progress != nullptr) request->progress->Notify(kCancelledCode, 0);
      Log(4111, I18NMessage::SEVERITY_FATAL);
      own.CloseLog();
      return 0;
    case Outcome::kFailed:
      break;
  }
  own.CloseSession();
  if (request->progress != nullptr) request->progress->Notify(kFailedCode, 0);
  Log(4110, I18NMessage::SEVERITY_FATAL);
  own.CloseLog();
  return -1;
}

int RetrieveServerSynchList(synchreq* request, ss* session, std::vector<VSynchEntry>& serverList) {
  // The first call names the task; later calls pass an empty name, which continues the same
  // listing. For example, 40 entries come as 16, 16 and 8, and the short batch ends the loop,
  // while 32 entries need a third call that returns 0.
  if (request == nullptr || session == nullptr || session->connectionManager == nullptr) return -1;
  std::string name;
  if (!TaskVaultName(session->connectionManager->GetVaultConnectionInfo(), condef::Get(request->conn.taskpath),
                     name)) {
    return -1;
  }
  auto batch = std::make_unique<catgret_args>();
  // A count outside 0..16 would read past the batch.
  auto good = [&](int result) { return result >= 1 && batch->count >= 0 && batch->count <= kBatchSize; };
  if (!good(ss_catalogs(session, name, sidf_get_ns(), batch.get()))) return -1;
  while (batch->count > 0) {
    serverList.insert(serverList.end(), batch->ent, batch->ent + batch->count);
    if (batch->count < kBatchSize) break;
    if (!good(ss_catalogs(session, "", sidf_get_ns(), batch.get()))) return -1;
  }
  return 1;
}

int SynchFileToMatchServer(synchreq* request, ss** session, VSynchSet& localSet, std::vector<VSynchEntry>& serverList,
                           bool perVault) {
  if (request == nullptr) return -1;
  // With perVault false the vault id stays empty, and the synch file names are those of the job's
  // own set.
  std::string vaultId = perVault ? condef::Get(request->conn.vmVaultIdString) : std::string();
  // Both become file names.
  if ((!vaultId.empty() && !LVRHelper::isVaultIdUsable(vaultId)) || !tq_IsValidTaskName(request->safeset)) return -1;
  std::string synchFile = LVRHelper::getVaultSynchFileName(request->workdir, request->safeset, vaultId);
  std::string mirrorFile = LVRHelper::getVaultSynchMirFileName(request->workdir, request->safeset, vaultId);

  std::unordered_set<uint32_t> listed;
  listed.reserve(serverList.size());
  for (const VSynchEntry& e : serverList) listed.insert(e.m_synchnum);

  std::vector<VSynchEntry> entries;
  entries.reserve(static_cast<size_t>(localSet.NumEntries()) + serverList.size());
  for (int i = 0; i < localSet.NumEntries(); ++i) entries.push_back(localSet.GetAt(i));
  // entries was copied from localSet in order, so index i reads the same entry's original kind.
  // Inactive entries stay as they are. A simulation entry is deactivated and logged. A local entry
  // stays active only while the vault does not list it, and is logged when it does. A server entry
  // is deactivated and logged when the vault no longer lists it. Any other entry is deactivated
  // when listed.
  for (size_t i = 0; i < entries.size(); ++i) {
    VSynchEntry& entry = entries[i];
    if (!entry.m_bActive) continue;
    const VSynchEntry& old = localSet.GetAt(static_cast<int>(i));
    bool onVault = listed.count(old.m_synchnum) != 0;
    bool message = false;
    if (IsSimulationEntry(old)) {
      entry.m_bActive = false;
      message = true;
    } else if (IsLocalEntry(old)) {
      entry.m_bActive = !onVault;
      message = onVault;
    } else if (IsServerEntry(old)) {
      entry.m_bActive = false;
      message = !onVault;
    } else if (onVault) {
      entry.m_bActive = false;
    }
    if (message) Log(4730, I18NMessage::SEVERITY_INFO, Number(entry.m_synchnum));
  }

  std::string taskName;
  if (!TaskVaultName(request->conn, condef::Get(request->conn.taskpath), taskName)) return -1;
  // The vault's entry takes the place of the local entries of its number:
  // one entry per safeset. A deactivated copy left beside it would be the
  // one a lookup by number finds, and a catalog recovery would then take
  // the safeset for not online or list it under the old location.
  std::unordered_map<uint32_t, size_t> replaced;
  std::vector<VSynchEntry> rebuilt;
  rebuilt.reserve(entries.size() + serverList.size());
  // The first local entry of a listed number keeps its slot, and later ones are dropped. For
  // example, local [5, 7, 5] and vault list [5, 9] give [vault 5, 7, vault 9].
  for (VSynchEntry& entry : entries) {
    if (listed.count(entry.m_synchnum) != 0) {
      if (!replaced.emplace(entry.m_synchnum, rebuilt.size()).second) continue;
    }
    rebuilt.push_back(std::move(entry));
  }
  for (VSynchEntry& e : serverList) {
    // The caller's serverList is changed in place, with each location prefixed by the task's vault
    // name.
    e.m_location = VFileName(taskName + e.m_location.GetFullName(), e.m_location.GetNameSpace());
    Log(4181, I18NMessage::SEVERITY_INFO, Number(e.m_synchnum));
    if (auto at = replaced.find(e.m_synchnum); at != replaced.end()) {
      rebuilt[at->second] = e;
      replaced.erase(at);
    } else {
      rebuilt.push_back(e);
    }
  }
  entries = std::move(rebuilt);
  if (SaveSynchFile(synchFile, mirrorFile, entries) <= 0) return -1;

  if ((request->synchFlags & kCheckCatalogs) == 0) return 1;
  const std::set<unsigned>* only = request->catalogSafesets;
  std::vector<unsigned> missing;
  for (const VSynchEntry& e : serverList) {
    // A null or empty catalogSafesets checks every safeset the vault listed.
    if (only != nullptr && !only->empty() && only->count(e.m_synchnum) == 0) continue;
    if (CatalogMissing(VCatalogStream::buildCatalogName(request->workdir, request->safeset, e.m_synchnum))) {
      missing.push_back(e.m_synchnum);
    }
  }
  if (missing.empty()) return 1;
  // The re-cataloguing drops the numbers it could not make; every catalog
  // found missing must be there for the run to succeed.
  std::vector<unsigned> recovering = missing;
  bool recovered = request->recatalog ? SynchRecatalog(session, recovering, vaultId, request)
                                      : SynchRestore(session, recovering, nullptr) == 1;
  if (!recovered) return -1;
  if (!CatalogFilesExist(missing, request->workdir, request->safeset)) {
    Log(9446, I18NMessage::SEVERITY_ERROR);
    return -1;
  }
  return 1;
}

bool FindSafesetIndexInSynchList(VSynchSet& set, unsigned synchnum, unsigned flags, int& idx) {
  // For example, flags 0x4 accepts an active entry whose peripheral has bit 0x4 set, whatever its
  // other bits.
  idx = set.FindEntry(synchnum);
  if (idx < 0) return false;
  const VSynchEntry& e = set.GetAt(idx);
  return e.m_bActive && (flags == 0xFFFFFFFFu || (e.m_peripheral & flags) == flags);
}

bool _FindEntry(std::vector<VSynchEntry>& list, const VSynchEntry* entry) {
  if (entry == nullptr) return false;
  // Only safeset numbers are compared; the first match ends the scan.
  for (const VSynchEntry& e : list) {
    if (e.m_synchnum == entry->m_synchnum) return true;
  }
  return false;
}
