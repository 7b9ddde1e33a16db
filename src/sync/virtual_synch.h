// The virtual synch merge: the per-vault synch files of a job merged into
// the job's own synch set, one entry per safeset number, preferring an
// entry that its vault can serve.
#pragma once

#include <cstdint>
#include <string>

#include "platform/client/synchset.h"
#include "sync/lvr_proctype.h"

class VirtualSynchProcessor {
 public:
  VirtualSynchProcessor() = default;
  VirtualSynchProcessor(const std::string& workdir, const std::string& taskname);
  VirtualSynchProcessor(const std::string& workdir, const std::string& taskname, const std::string& targetVaultID);

  // True when the job's synch set was rewritten, or removed because no
  // vault lists a safeset; false without per-vault files or on a failure,
  // which leaves the job's synch set and mirror as they were.
  bool process();
  bool isSynchEntryAdmissible(const VSynchEntry& synchEntry) const;
  // Adds one entry to an existing per-vault synch file; false when there is
  // none (nothing is created) or on a failure.
  bool updateSynchFile(const std::string& vaultID, const VSynchEntry& synchEntry);
  void deleteVirtualSynchFile();

  LVR_PROCTYPE lvrProcType = LVR_NONE;
  std::string workdir;
  std::string taskname;
  std::string targetVaultID;
  std::string preferredVaultID;
  uint32_t latestSynchNum = 0;
};
