/*
 * Builds the names of a job's per-vault synch, mirror and alternate files. Per-vault files live in
 * the job directory, workdir joined with the task name; alternate files live in workdir itself. A
 * vault id is checked before it becomes part of a name. The empty id picks the job's own file.
 * Lists come from a disk search on the job directory with a file mask, and deletion works from
 * those lists.
 */
#include "sync/lvr_helper.h"

#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/disksearch.h"
#include "platform/client/filename.h"
#include "platform/client/filetypes.h"
#include "platform/client/records.h"
#include "platform/client/sysfile.h"

namespace LVRHelper {

namespace {

using qvccl::FilenameHelper;

std::string JobDir(const std::string& workdir, const std::string& taskname) {
  return FilenameHelper::join(workdir, taskname, "");
}

std::string PerVaultName(const std::string& workdir, const std::string& taskname, const std::string& vaultID,
                         const char* ownFile, const char* extension) {
  // Empty id: the job's own fixed file. Unusable id: an empty string. Any other id: the id, the
  // dot, then the extension.
  if (vaultID.empty()) return FilenameHelper::join(JobDir(workdir, taskname), ownFile, "");
  if (!isVaultIdUsable(vaultID)) return std::string();
  return FilenameHelper::join(JobDir(workdir, taskname), vaultID + FileTypes::DOT + extension, "");
}

std::vector<std::string> List(const std::string& workdir, const std::string& taskname, const char* mask) {
  std::vector<std::string> found;
  // The search object is created and deleted within this call and owned by nobody else.
  auto* search = new DiskSearchContext(FilenameHelper::join(JobDir(workdir, taskname), mask, ""), 3, false, false,
                                       nullptr);
  full_pth flp;
  while (search->GetNextFile(flp)) {
    // Each match contributes the path of its first block; a match without blocks is skipped.
    if (!flp.blocks.empty()) found.push_back(flp.blocks[0].path);
    // Resets flp before the next GetNextFile reuses it.
    flp.Init();
  }
  delete search;
  return found;
}

}  // namespace

bool isVaultIdUsable(const std::string& vaultID) {
  // 38 characters is the length of 36 characters inside one pair of braces.
  if (vaultID.empty() || vaultID.size() > 38) return false;
  std::string inner = vaultID;
  if (inner.front() == '{' || inner.back() == '}') {
    // One brace implies both. At least 3 characters means the inside is not empty, so "{}" and
    // "{a" are refused.
    if (inner.size() < 3 || inner.front() != '{' || inner.back() != '}') return false;
    inner = inner.substr(1, inner.size() - 2);
  }
  for (char c : inner) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    // Only hex digits and '-' are allowed, so a lone "-" passes.
    if (!hex && c != '-') return false;
  }
  return true;
}

std::string getVaultSynchFileName(const std::string& workdir, const std::string& taskname, const std::string& vaultID) {
  return PerVaultName(workdir, taskname, vaultID, FileTypes::SYNCH_DAT_FILE, FileTypes::SYN_FILE_EXT);
}

std::string getVaultSynchMirFileName(const std::string& workdir, const std::string& taskname,
                                     const std::string& vaultID) {
  return PerVaultName(workdir, taskname, vaultID, FileTypes::SYNCH_MIR_FILE, FileTypes::MIR_FILE_EXT);
}

std::string getAltFileName(const std::string& workdir, const std::string& vaultID) {
  // Here the empty id is also accepted; it names a file that is just the dot and the extension.
  if (!vaultID.empty() && !isVaultIdUsable(vaultID)) return std::string();
  return FilenameHelper::join(workdir, vaultID + FileTypes::DOT + FileTypes::ALT_FILE_EXT, "");
}

std::vector<std::string> getVaultSynchFileList(const std::string& workdir, const std::string& taskname) {
  return List(workdir, taskname, FileTypes::VAULT_SYNCH_FILE_MASK_ALL);
}

std::vector<std::string> getVaultSynchMirFileList(const std::string& workdir, const std::string& taskname) {
  return List(workdir, taskname, FileTypes::VAULT_MIR_FILE_MASK_ALL);
}

void deletvEzedoSynchFiles(const std::string& workdir, const std::string& taskname) {
  // Both lists are taken before anything is deleted.
  std::vector<std::string> synchFiles = getVaultSynchFileList(workdir, taskname);
  std::vector<std::string> mirrorFiles = getVaultSynchMirFileList(workdir, taskname);
  for (const std::string& path : synchFiles) sys_delete(path, false);
  for (const std::string& path : mirrorFiles) {
    std::string name = VFileName(path).GetPart(VFileName::FILENAME);
    // Mirror files are deleted unless their name equals SYNCH_MIR_FILE, compared ignoring case.
    if (qvccl::string::icompare(name, FileTypes::SYNCH_MIR_FILE) != 0) sys_delete(path, false);
  }
}

}  // namespace LVRHelper
