#include "sync/virtual_synch.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "messages/message.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/atomicfile.h"
#include "platform/client/filename.h"
#include "platform/client/filetypes.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"
#include "sync/client_error.h"
#include "sync/lvr_helper.h"

namespace {

constexpr int kModule = 49;

void LogError(int number) {
  I18NMessage::Message::LogMsg(number, msg_mod2str(kModule), I18NMessage::SEVERITY_ERROR);
}

// Writes set and mirror: both are complete beside their paths before either
// replaces what was there, so a failure leaves both as they were.
bool WriteSynchSet(const std::string& path, const std::vector<VSynchEntry>& entries) {
  std::string data = VSynchStream::Encode(entries);
  std::string mirror = VSynchSet::MirrorName(path);
  csl::AtomicFileWriter mainFile, mirrorFile;
  if (mainFile.Open(path) < 0 || mainFile.Write(data) < 0 || mainFile.Finish() < 0) return false;
  if (mirrorFile.Open(mirror) < 0 || mirrorFile.Write(data) < 0 || mirrorFile.Finish() < 0) return false;
  return mirrorFile.Commit() >= 0 && mainFile.Commit() >= 0;
}

}  // namespace

VirtualSynchProcessor::VirtualSynchProcessor(const std::string& workdir, const std::string& taskname)
    : workdir(workdir), taskname(taskname) {}

VirtualSynchProcessor::VirtualSynchProcessor(const std::string& workdir, const std::string& taskname,
                                             const std::string& targetVaultID)
    : workdir(workdir), taskname(taskname), targetVaultID(targetVaultID) {}

bool VirtualSynchProcessor::isSynchEntryAdmissible(const VSynchEntry& synchEntry) const {
  return (synchEntry.m_peripheral & 0xB0000u) != 0 && (synchEntry.m_peripheral & 0x100000u) == 0;
}

bool VirtualSynchProcessor::process() {
  QVTRACE(qvtrace::tLVR, "virtual synch merge of %s (type %d, target %s, preferred %s)", taskname.c_str(),
          static_cast<int>(lvrProcType), targetVaultID.c_str(), preferredVaultID.c_str());
  std::vector<std::string> files = LVRHelper::getVaultSynchFileList(workdir, taskname);
  if (files.empty()) return false;

  latestSynchNum = 0;
  std::map<uint32_t, VSynchEntry> merged;
  try {
    if (!preferredVaultID.empty()) {
      for (size_t i = 0; i < files.size(); ++i) {
        if (std::string(VFileName(files[i]).GetPart(VFileName::BASENAME)) == preferredVaultID) {
          std::rotate(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(i),
                      files.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          break;
        }
      }
    }
    // One list for every file's entries: its storage serves them all.
    std::vector<VSynchEntry> entries;
    std::vector<VSynchEntry*> order;
    for (const std::string& path : files) {
      VSynchStream stream;
      entries.clear();
      // A per-vault file that cannot be read would drop its safesets from
      // the job's list: stop before anything is replaced.
      if (!stream.Open(path, VSynchStream::READ) || stream.Load(entries) < 0) {
        QVTRACE(qvtrace::tLVR, "per-vault synch file %s cannot be read", path.c_str());
        LogError(7708);
        return false;
      }
      stream.Close();
      // The entries' own order; the number decides first, so only entries
      // of one number need the full comparison.
      order.clear();
      order.reserve(entries.size());
      for (VSynchEntry& entry : entries) order.push_back(&entry);
      std::sort(order.begin(), order.end(), [](const VSynchEntry* a, const VSynchEntry* b) {
        return a->m_synchnum != b->m_synchnum ? a->m_synchnum < b->m_synchnum : *a < *b;
      });
      // Each entry is taken once and the list is refilled for the next
      // file: the merged set takes the entries' storage instead of copies.
      for (VSynchEntry* next : order) {
        VSynchEntry& entry = *next;
        const uint32_t number = entry.m_synchnum;
        auto at = merged.lower_bound(number);
        if (at == merged.end() || at->first != number) {
          merged.emplace_hint(at, number, std::move(entry));
          if (number > latestSynchNum) latestSynchNum = number;
        } else if (isSynchEntryAdmissible(entry) && (!isSynchEntryAdmissible(at->second) ||
                                                     (entry.m_bActive && !at->second.m_bActive))) {
          // A vault's synch file keeps the job's earlier entries, no longer
          // in force, beside its own: an entry in force that can be served
          // wins over one that is not in force.
          at->second = std::move(entry);
        }
      }
    }
  } catch (...) {
    vaultsync::HandleClientError();
    LogError(7708);
    return false;
  }

  try {
    std::string path = LVRHelper::getVaultSynchFileName(workdir, taskname, "");
    // No vault lists a safeset (a task not backed up yet, or every safeset
    // expired): the job keeps an empty synch set. Without one its catalog
    // clean-up and every later resynchronisation would fail.
    std::vector<VSynchEntry> entries;
    entries.reserve(merged.size());
    for (auto& [number, entry] : merged) entries.push_back(std::move(entry));
    std::string dir = qvccl::FilenameHelper::join(workdir, taskname, "");
    if (dsk_credir(nullptr, dir, 0, 0, nullptr) < 0 || !WriteSynchSet(path, entries)) {
      LogError(7710);
      return false;
    }
  } catch (...) {
    vaultsync::HandleClientError();
    LogError(7710);
    return false;
  }
  return true;
}

bool VirtualSynchProcessor::updateSynchFile(const std::string& vaultID, const VSynchEntry& synchEntry) {
  try {
    if (!LVRHelper::isVaultIdUsable(vaultID)) return false;
    std::string path = qvccl::FilenameHelper::join(qvccl::FilenameHelper::join(workdir, taskname, ""),
                                                   vaultID + FileTypes::DOT + FileTypes::SYN_FILE_EXT, "");
    if (access(path.c_str(), F_OK) != 0) return false;
    VSynchSet set;
    set.OpenByFile(path, true);
    set.AddEntry(synchEntry);
    set.Close(true);
    return true;
  } catch (...) {
    vaultsync::HandleClientError();
    return false;
  }
}

void VirtualSynchProcessor::deleteVirtualSynchFile() {
  std::string dir = qvccl::FilenameHelper::join(workdir, taskname, "");
  sys_delete(qvccl::FilenameHelper::join(dir, FileTypes::SYNCH_DAT_FILE, ""), false);
  sys_delete(qvccl::FilenameHelper::join(dir, FileTypes::SYNCH_MIR_FILE, ""), false);
}
