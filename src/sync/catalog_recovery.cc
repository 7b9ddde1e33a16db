/*
 * Rebuilds, restores and prunes the catalog files of a job's synch sets. synch_CreateCatalogFile
 * streams a vault listing into a temporary file and renames it to the catalog name only when the
 * whole listing was written. SynchRecatalog calls it once for each requested synch number and
 * keeps only the numbers that succeeded. SynchRestore fetches catalog files by spawning the TQ
 * restore command, writing a temporary owner-only option file with the job's password when the job
 * is encrypted. SynchDeleteCatDtaDtxFilesNotActive removes catalog and data files that the synch
 * set no longer covers, and tq_IsValidTaskName guards every job name before it becomes a path.
 */
#include "sync/catalog_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/catalog.h"
#include "platform/client/devices.h"
#include "platform/client/filename.h"
#include "platform/client/files_constants.h"
#include "platform/client/filetypes.h"
#include "platform/client/params.h"
#include "platform/client/progress.h"
#include "platform/client/spawn.h"
#include "platform/client/synchset.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/taskname.h"
#include "platform/trace/trace.h"
#include "platform/vault/session.h"
#include "sync/client_error.h"
#include "sync/lvr_helper.h"
#include "sync/synchreq.h"

namespace {

using I18NMessage::Message;
using I18NMessage::Parameter;
using qvccl::FilenameHelper;

constexpr int kSyncModule = 49;
constexpr int kCatalogModule = 30;
constexpr int kRestoreModule = 60;
constexpr int kListingCode = 7002;
// A synch entry matches one of these masks only when all of its bits are set in m_peripheral.
constexpr unsigned kOnlineServer = 0x10204;
constexpr unsigned kWorkAreaServer = 0x80204;
constexpr int kRestoreTimeout = 1800;
constexpr int kPasswordKey = 104;

// Gives at least eight digits with leading zeros, e.g. 42 gives "00000042"; larger numbers print
// in full, and the buffer has room for any unsigned value.
std::string Digits(unsigned number) {
  char text[16];
  std::snprintf(text, sizeof text, "%08u", number);
  return text;
}

// An empty string does not count as all digits.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The path without a trailing separator ("/" stays).
std::string Normalised(const std::string& path) {
  std::string p = VFileName(path).GetFullName();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// A failing unlink, for example on a file that is already gone, is ignored.
void RemoveQuietly(const std::string& path) { unlink(path.c_str()); }

}  // namespace

// Returns false on null arguments, a non-numeric name, an invalid job name or any listing, write
// or rename failure; exceptions remove the temporary file and propagate.
bool synch_CreateCatalogFile(ss* session, const char* szCatSrchPath, const char* workdir, const char* safeset) {
  if (session == nullptr || szCatSrchPath == nullptr || workdir == nullptr || safeset == nullptr) return false;
  std::string name;
  // The catalog takes its name from component 5 of the search path, which SynchRecatalog fills
  // with the eight-digit synch number.
  nam_fmtextr(name, 5, szCatSrchPath, sidf_get_ns());
  if (!AllDigits(name) || !tq_IsValidTaskName(safeset)) return false;
  std::string dir = FilenameHelper::join(workdir, safeset, "");
  std::string tmp = FilenameHelper::join(dir, name + FileTypes::DOT + "tmp", "");
  std::string cat = FilenameHelper::join(dir, name + FileTypes::DOT + FileTypes::CAT_FILE_EXT, "");

  VCatalogStreamV5 stream;
  if (stream.OpenNew(tmp) < 0) return false;
  VProgress* progress = session->progress;
  bool cancelled = false;
  bool written = true;
  int listed = 0;
  try {
    fileret_args batch;
    // The first call starts the listing; later calls with an empty path continue it, and a status
    // of 1 means a batch was returned.
    listed = ss_filesall(session, szCatSrchPath, sidf_get_ns(), &batch, kListingCode);
    while (listed == 1 && batch.count > 0 && written && !cancelled) {
      // A batch that claims more than 24 entries is treated as a failed listing.
      if (batch.count > 24) {
        listed = 0;  // a batch holds at most 24 entries
        break;
      }
      for (int i = 0; i < batch.count && written; ++i) {
        VCatalogEntry& entry = batch.ent[i];
        if (progress != nullptr) {
          // A cancel request is seen per entry but ends the loop only after the current batch has
          // been written.
          cancelled = progress->IsCancelled();
          progress->Notify(std::string(entry.m_name.Format(40, true)), 0);
        }
        // Names listed in the vault's namespace are converted to the local namespace before they
        // are stored.
        if (entry.m_name.GetNameSpace() == kVaultListingNameSpace) entry.m_name.Convert(sidf_get_ns());
        written = stream.WriteEntry(entry) >= 0;
      }
      if (!written || cancelled) break;
      listed = ss_filesall(session, "", sidf_get_ns(), &batch, kListingCode);
    }
    // A negative count with status 1 still counts as a failed listing.
    if (listed == 1 && batch.count < 0) listed = 0;
    if (listed != 1 || !written || cancelled) {
      // Not closed: the stream drops what it wrote.
      RemoveQuietly(tmp);
      return false;
    }
    // Only a committed stream is renamed; if the close or the rename fails, the temporary file is
    // removed.
    if (stream.Close(ProgressMgr::Instance()) < 0 || sys_rename(tmp, cat) < 0) {
      RemoveQuietly(tmp);
      return false;
    }
  } catch (...) {
    RemoveQuietly(tmp);
    throw;
  }
  return true;
}

// Returns false only for null arguments. With an unusable vault ID the set stays empty, so every
// number is logged with 9118 and dropped. On return, numbers holds only the rebuilt catalogs.
bool SynchRecatalog(ss** session, std::vector<unsigned>& numbers, const std::string& vaultId, synchreq* request) {
  if (request == nullptr || session == nullptr || *session == nullptr) return false;
  VSynchSet set;
  if (vaultId.empty() || LVRHelper::isVaultIdUsable(vaultId)) {
    set.OpenVaultSynchSet(request->workdir, request->safeset, vaultId, false);
    set.Close(false);
  }
  std::vector<unsigned> kept;
  for (unsigned n : numbers) {
    std::string catalog = VCatalogStream::buildCatalogName(request->workdir, request->safeset, n);
    int at = set.FindEntry(n);
    if (at < 0) {
      Message::LogMsg(9118, msg_mod2str(kSyncModule), I18NMessage::SEVERITY_ERROR, Parameter(static_cast<long>(n)));
      continue;
    }
    Message::LogMsg(4183, msg_mod2str(kSyncModule), I18NMessage::SEVERITY_INFO, Parameter(catalog));
    const VSynchEntry& entry = set.GetAt(at);
    std::string searchPath = entry.m_location.GetFullName();
    // The eight-digit synch number goes into component 5 of the entry's location, where
    // synch_CreateCatalogFile reads it back as the catalog name.
    nam_fmtincl(searchPath, 5, Digits(entry.m_synchnum), sidf_get_ns());
    if (synch_CreateCatalogFile(*session, searchPath.c_str(), request->workdir.c_str(), request->safeset.c_str())) {
      kept.push_back(n);
    } else {
      Message::LogMsg(5727, msg_mod2str(kCatalogModule), I18NMessage::SEVERITY_ERROR, Parameter(catalog));
    }
  }
  numbers = kept;
  return true;
}

// Entries above the limit from key 9104 (500 when it reads as 0), or key 9105 set, select all
// catalogs with the wildcard masks. Otherwise each number adds a Windows and a Unix mask, so two
// numbers give four comma-separated items. The per-number branch appends to list, while the
// wildcard branch replaces it.
void GetCatalogFileInclusionList(const std::vector<unsigned>& numbers, std::string& list) {
  uint32_t limit = 0;
  prs_getnumber(9104, limit);
  if (limit == 0) limit = 500;
  bool all = prs_getboolean(9105, false, nullptr);
  if (!all && numbers.size() <= limit) {
    for (size_t i = 0; i < numbers.size(); ++i) {
      std::string name = VCatalogStream::buildCatalogName(numbers[i]);
      if (i > 0) list += ",";
      list += FileTypes::WINDOWS_CATALOG_SELECTION_MASK_PREFIX + name + "," +
              FileTypes::UNIX_CATALOG_SELECTION_MASK_PREFIX + name;
    }
  } else {
    list = std::string(FileTypes::WINDOWS_CATALOG_SELECTION_MASK) + "," + FileTypes::UNIX_CATALOG_SELECTION_MASK;
  }
}

// Returns the result of sys_spawn, or 0 when the arguments are unusable or any step throws; thrown
// errors go to HandleClientError. The early returns come before any option file is written, so
// only the end of the function needs to remove one.
int SynchRestore(ss** session, const std::vector<unsigned>& numbers, synchreq* /*request*/) {
  std::string optionFile;
  bool wroteOptionFile = false;
  int result = 0;
  try {
    if (session == nullptr || *session == nullptr || (*session)->connectionManager == nullptr || numbers.empty()) {
      return 0;
    }
    ss* s = *session;
    condef& definition = s->connectionManager->GetVaultConnectionInfo();
    std::string D = prs_getdatadir(false);
    // W is the work directory without a trailing separator and D is the data directory; both are
    // used to choose the restore's job argument below.
    std::string W = Normalised(s->workdir.empty() ? prs_getdatadir(true) : s->workdir);
    std::string J = condef::Get(definition.taskname);
    // The job name becomes paths and an argument: refuse one that leaves its folder.
    if (!tq_IsValidTaskName(J)) return 0;

    std::string jobFile = FilenameHelper::join(W, J + ".tqc", "");
    VTaskData job(jobFile);
    if (job.LoadFromFile() <= 0) throw new VI18NError(kRestoreModule, 7206, I18NMessage::SEVERITY_ERROR, Parameter(jobFile));
    std::string destination;
    if (job.GetString(1001, destination) <= 0) {
      throw new VI18NError(kRestoreModule, 7207, I18NMessage::SEVERITY_ERROR, Parameter(jobFile));
    }

    std::string vaultId = condef::Get(definition.vmVaultIdString);
    VSynchSet set;
    if ((!vaultId.empty() && !LVRHelper::isVaultIdUsable(vaultId)) ||
        set.OpenVaultSynchSet(W, J, vaultId, false) <= 0) {
      throw new VI18NError(kRestoreModule, 4206, I18NMessage::SEVERITY_ERROR);
    }
    set.Close(false);

    // Only the newest requested number is checked: it must exist, be active and carry every bit of
    // kOnlineServer.
    unsigned newest = *std::max_element(numbers.begin(), numbers.end());
    int at = set.FindEntry(newest);
    if (at < 0 || !set.GetAt(at).m_bActive || (set.GetAt(at).m_peripheral & kOnlineServer) != kOnlineServer) {
      throw new VI18NError(kSyncModule, 4140, I18NMessage::SEVERITY_ERROR, Parameter(static_cast<long>(newest)));
    }
    unsigned number = set.GetAt(at).m_synchnum;

    std::string optionName = GenerateRestoreOptionFileName(J, number);
    std::string P = FilenameHelper::join(W, optionName, "");
    // Existence is tested first because it decides both whether the file is loaded and whether
    // /PARAM is passed.
    bool optionExists = access(P.c_str(), F_OK) == 0;
    VTaskData options(P);
    if (optionExists && options.LoadFromFile() <= 0) QVTRACE(qvtrace::tLVR, "option file %s not loaded", P.c_str());

    std::string method;
    job.GetString(1009, method);
    // A job encrypted with a method other than NONE needs a password, taken either from the job
    // itself or from an option file that already holds one; with neither, 4217 is thrown.
    if (!method.empty() && qvccl::string::icompare(method, "NONE") != 0) {
      std::string password;
      if (job.GetPassword(kPasswordKey, password) > 0 && !password.empty()) {
        // Owner-only before the password goes in; the save keeps the mode.
        int fd = open(P.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw new VI18NError(kRestoreModule, 4148, I18NMessage::SEVERITY_ERROR, Parameter(P));
        // The mode given to open applies only when the file is created, so fchmod also narrows a
        // file that already existed.
        fchmod(fd, 0600);
        close(fd);
        optionFile = P;
        wroteOptionFile = true;
        VTaskData fresh(P);
        fresh.SetPassword(kPasswordKey, password, true, 9);
        // The local copy of the password is wiped once it has been handed to fresh.
        std::fill(password.begin(), password.end(), '\0');
        if (fresh.SaveToFile() <= 0) throw new VI18NError(kRestoreModule, 4148, I18NMessage::SEVERITY_ERROR, Parameter(P));
        // Setting this makes the restore receive /PARAM for the file just written.
        optionExists = true;
      } else {
        std::string stored;
        bool held = optionExists && options.GetPassword(kPasswordKey, stored) > 0 && !stored.empty();
        std::fill(stored.begin(), stored.end(), '\0');
        if (!held) throw new VI18NError(kRestoreModule, 4217, I18NMessage::SEVERITY_ERROR);
      }
    }

    std::string include;
    GetCatalogFileInclusionList(numbers, include);
    std::string jobDir = FilenameHelper::join(W, J, "");
    std::vector<std::string> argv = {
        FilenameHelper::join(D, "TQ", ""),
        "restore",
        Normalised(W) == Normalised(D) ? J : jobDir,
        "/SOURCE=" + destination + Digits(number),
        "/ORIGDIR=NO",
        "/Destination=" + jobDir,
        "/INCLUDE=" + include,
        "/OVRWRITE=NO",
        "/RENAMEOVER=SKIP",
        "/DISABLE_PRESCAN=YES",
        "/DETAIL=FILES",
        "/LOADPLUGINS=NO",
        "/RESTORE_CATS=YES",
    };
    // The option file is passed by name, not by path.
    if (optionExists) argv.push_back("/PARAM=" + optionName);
    argv.push_back("/SVRADDRESS=" + condef::Get(definition.nodename));

    int status = 0;
    result = sys_spawn(argv, &status, false, kRestoreTimeout);
    // A failed spawn logs the full command line, which carries no password.
    if (result < 1) {
      std::string line;
      for (const std::string& a : argv) line += a + " ";
      Message::LogMsg(6060, msg_mod2str(kRestoreModule), I18NMessage::SEVERITY_ERROR, Parameter(line));
    }
  } catch (...) {
    vaultsync::HandleClientError();
    result = 0;
  }
  // The option file written here is removed whatever the outcome.
  if (wroteOptionFile) RemoveQuietly(optionFile);
  return result;
}

int SynchRestore(ss** session, unsigned number, synchreq* request) {
  return SynchRestore(session, std::vector<unsigned>{number}, request);
}

bool CatalogFilesExist(const std::vector<unsigned>& synch_nums, const std::string& work_dir,
                       const std::string& job_name) {
  // An empty list counts as missing; the first missing file is logged with 4553 and ends the
  // check.
  if (synch_nums.empty()) return false;
  for (unsigned n : synch_nums) {
    std::string name = VCatalogStream::buildCatalogName(work_dir, job_name, n);
    if (access(name.c_str(), F_OK) != 0) {
      Message::LogMsg(4553, msg_mod2str(kSyncModule), I18NMessage::SEVERITY_ERROR, Parameter(name));
      return false;
    }
  }
  return true;
}

// Each deletion is logged with the unipath marker removed. A catalog file also takes its companion
// with the same base name and the config-status extension.
void _DeleteSafesetFile(const std::string& path) {
  if (sys_delete(path, false) > 0) {
    Message::LogMsg(4180, msg_mod2str(kSyncModule), I18NMessage::SEVERITY_INFO,
                    Parameter(FilenameHelper::removeUnipathMarker(path)));
  }
  VFileName name(path);
  if (std::string(name.GetPart(VFileName::EXTENSION)) == FileTypes::CAT_FILE_EXT) {
    name.SetPart(VFileName::EXTENSION, csl::Files::CONFIG_STATUS_EXTENSION);
    std::string status = name.GetFullName();
    if (sys_delete(status, false) > 0) {
      Message::LogMsg(4180, msg_mod2str(kSyncModule), I18NMessage::SEVERITY_INFO,
                      Parameter(FilenameHelper::removeUnipathMarker(status)));
    }
  }
}

int SynchDeleteCatDtaDtxFilesNotActive(req* request) {
  // Returns 0 for a null request, -1 for an invalid job name, a set that cannot be opened or no
  // device, and 1 otherwise.
  if (request == nullptr) return 0;
  // The job name becomes the folder searched: never one outside the work directory.
  if (!tq_IsValidTaskName(request->safeset)) return -1;
  VSynchSet set;
  if (set.Open(request->workdir, request->safeset, false) <= 0) return -1;
  set.Close(false);

  unsigned latest = 0;
  // The newest online entry sets the boundary, and the newest work-area entry is used only when
  // there is no online one.
  const VSynchEntry* found = set.FindLatest(0, 1, kOnlineServer);
  if (found == nullptr) found = set.FindLatest(0, 1, kWorkAreaServer);
  if (found != nullptr) latest = found->m_synchnum;

  std::string dir = FilenameHelper::join(request->workdir, request->safeset, "");
  std::string pattern = FilenameHelper::join(dir, FileTypes::FILE_MASK_ALL, "");
  devhandle* device = dev_assign_to_disk(std::string(VFileName(pattern).GetPart(VFileName::DEVICE)));
  if (device == nullptr) return -1;

  std::vector<std::string> doomed;
  const char* at = dev_fsearch(device, pattern.c_str());
  // The search ends on a null pointer or on the all-ones sentinel pointer.
  while (at != nullptr && at != reinterpret_cast<const char*>(~uintptr_t{0})) {
    std::string text = at;
    // The next result is fetched before the current one is examined, so each continue still moves
    // the search forward.
    at = dev_fsearch(device, nullptr);
    if (text.size() <= 11) continue;
    VFileName name(text);
    std::string extension = name.GetPart(VFileName::EXTENSION);
    bool catalog = extension == FileTypes::CAT_FILE_EXT;
    if (!catalog && extension != FileTypes::DTA_FILE_EXT && extension != FileTypes::DTX_FILE_EXT) continue;
    std::string base = name.GetPart(VFileName::BASENAME);
    // The base name must be at most ten digits and nonzero within 32 bits, so other files in the
    // folder are left alone.
    if (!AllDigits(base) || base.size() > 10) continue;
    unsigned long number = std::strtoul(base.c_str(), nullptr, 10);
    if (number == 0 || number > 0xFFFFFFFFul) continue;
    bool listed = set.FindEntry(static_cast<uint32_t>(number)) >= 0;
    // Files of numbers not in the set are always deleted, and their catalogs are kept when listed.
    // With latest 42, 40.dta goes but 40.cat and 43.dta stay.
    bool keep = listed && (catalog || latest == 0 || number >= latest);
    if (!keep) doomed.push_back(text);
  }
  // The device is released before deleting; the paths were collected first, so the deletions never
  // run while the search is open.
  dev_dassgn(device);
  for (const std::string& path : doomed) _DeleteSafesetFile(path);
  return 1;
}
