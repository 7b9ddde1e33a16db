// The parameters of a job start request as the agent library reads them:
// the backup and restore option lists (the service's generated class
// carries more).
#pragma once

#include <vector>

#include "dataH.h"

class zoze__JobStartParameters {
 public:
  std::vector<agentdata__BackupOptions> backup;
  std::vector<agentdata__RestoreOptions> restore;
  struct soap* soap = nullptr;
};
