#include "sync/virtual_synch.h"

#include <unistd.h>

#include <algorithm>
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

// Writes set and mirror as the entries are written out, a piece at a time:
// both are complete beside their paths before either replaces what was
// there, so a failure leaves both as they were.
bool WriteSynchSet(const std::string& path, const std::vector<const VSynchRecord*>& entries) {
  constexpr size_t kPiece = 1 << 20;
  csl::AtomicFileWriter mainFile, mirrorFile;
  if (mainFile.Open(path) < 0 || mirrorFile.Open(VSynchSet::MirrorName(path)) < 0) return false;
  auto writeOut = [&](const std::string& bytes) { return mainFile.Write(bytes) >= 0 && mirrorFile.Write(bytes) >= 0; };
  VSynchWriter writer(static_cast<uint32_t>(entries.size()), kPiece + (1 << 16));
  std::string piece;
  for (const VSynchRecord* entry : entries) {
    writer.Add(*entry);
    if (writer.Pending() >= kPiece) {
      writer.Take(piece);
      if (!writeOut(piece)) return false;
    }
  }
  if (!writeOut(writer.Finish()) || mainFile.Finish() < 0 || mirrorFile.Finish() < 0) return false;
  return mirrorFile.Commit() >= 0 && mainFile.Commit() >= 0;
}

bool Admissible(uint32_t peripheral) { return (peripheral & 0xB0000u) != 0 && (peripheral & 0x100000u) == 0; }

}  // namespace

VirtualSynchProcessor::VirtualSynchProcessor(const std::string& workdir, const std::string& taskname)
    : workdir(workdir), taskname(taskname) {}

VirtualSynchProcessor::VirtualSynchProcessor(const std::string& workdir, const std::string& taskname,
                                             const std::string& targetVaultID)
    : workdir(workdir), taskname(taskname), targetVaultID(targetVaultID) {}

bool VirtualSynchProcessor::isSynchEntryAdmissible(const VSynchEntry& synchEntry) const {
  return Admissible(synchEntry.m_peripheral);
}

bool VirtualSynchProcessor::process() {
  QVTRACE(qvtrace::tLVR, "virtual synch merge of %s (type %d, target %s, preferred %s)", taskname.c_str(),
          static_cast<int>(lvrProcType), targetVaultID.c_str(), preferredVaultID.c_str());
  std::vector<std::string> files = LVRHelper::getVaultSynchFileList(workdir, taskname);
  if (files.empty()) return false;

  latestSynchNum = 0;
  // The entries are ordered and chosen where they lie in the files' bytes,
  // and the winners written back as they are stored: none is decoded.
  std::vector<std::string> data(files.size());
  std::vector<VSynchRecord> records;
  std::vector<size_t> fileEnds;  // each file's end in records
  std::vector<const VSynchRecord*> winners;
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
    // A per-vault file that cannot be read would drop its safesets from
    // the job's list: stop before anything is replaced.
    auto unreadable = [](const std::string& path) {
      QVTRACE(qvtrace::tLVR, "per-vault synch file %s cannot be read", path.c_str());
      LogError(7708);
      return false;
    };
    size_t bytes = 0;
    for (size_t f = 0; f < files.size(); ++f) {
      if (!csl::ReadWholeFile(files[f], &data[f])) return unreadable(files[f]);
      bytes += data[f].size();
    }
    // Room for the most entries the files can hold: the list grows in place.
    records.reserve(bytes / VSynchStream::kEntryMinBytes);
    for (size_t f = 0; f < files.size(); ++f) {
      if (!VSynchStream::Index(data[f], records)) return unreadable(files[f]);
      for (size_t i = fileEnds.empty() ? 0 : fileEnds.back(); i < records.size(); ++i) {
        latestSynchNum = std::max(latestSynchNum, records[i].synchnum);
      }
      fileEnds.push_back(records.size());
    }
    // By number, then by the files' turn and place: one sort of plain keys.
    std::vector<uint64_t> keys;
    keys.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) keys.push_back(uint64_t{records[i].synchnum} << 32 | i);
    std::sort(keys.begin(), keys.end());
    auto fileOf = [&fileEnds](uint32_t i) { return std::upper_bound(fileEnds.begin(), fileEnds.end(), i) - fileEnds.begin(); };
    winners.reserve(keys.size());
    std::vector<uint32_t> run;
    for (size_t first = 0; first < keys.size();) {
      const uint32_t number = static_cast<uint32_t>(keys[first] >> 32);
      size_t end = first + 1;
      while (end < keys.size() && static_cast<uint32_t>(keys[end] >> 32) == number) ++end;
      run.clear();
      bool ownOrder = false;
      for (size_t k = first; k < end; ++k) {
        run.push_back(static_cast<uint32_t>(keys[k]));
        ownOrder = ownOrder || (k > first && fileOf(run[k - first]) == fileOf(run[k - first - 1]));
      }
      // Entries of one number in one file take their own order (the place
      // in the file last, so that equal entries keep it).
      if (ownOrder) {
        std::sort(run.begin(), run.end(), [&](uint32_t x, uint32_t y) {
          const auto fx = fileOf(x), fy = fileOf(y);
          if (fx != fy) return fx < fy;
          if (records[x] < records[y]) return true;
          return !(records[y] < records[x]) && x < y;
        });
      }
      const VSynchRecord* winner = &records[run[0]];
      for (size_t k = 1; k < run.size(); ++k) {
        // A vault's synch file keeps the job's earlier entries, no longer
        // in force, beside its own: an entry in force that can be served
        // wins over one that is not in force.
        const VSynchRecord& entry = records[run[k]];
        if (Admissible(entry.peripheral) &&
            (!Admissible(winner->peripheral) || (entry.active && !winner->active))) {
          winner = &entry;
        }
      }
      winners.push_back(winner);
      first = end;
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
    std::string dir = qvccl::FilenameHelper::join(workdir, taskname, "");
    if (dsk_credir(nullptr, dir, 0, 0, nullptr) < 0 || !WriteSynchSet(path, winners)) {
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
