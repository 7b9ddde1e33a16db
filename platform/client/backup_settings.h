// Process-wide settings of backups that a backup request's preparation
// writes: whether a backup prescans hard links and saves access lists, and
// the threading model a backup uses by default.
#pragma once

#include "platform/client/vault_records.h"

namespace csl {

extern bool DoPrescanning;  // true unless set
extern bool DoACLs;         // true unless set

class StrategySelector {
 public:
  // BlockProcessor on a machine with more than one processor, else Single.
  static ThreadModel getDefaultBackupMode();
};

}  // namespace csl
