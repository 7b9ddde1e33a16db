/*
 * Holds the process-wide backup switches and picks the default thread model from the processor
 * count.
 */
#include "platform/client/backup_settings.h"

#include <thread>

namespace csl {

bool DoPrescanning = true;
bool DoACLs = true;

ThreadModel StrategySelector::getDefaultBackupMode() {
  return std::thread::hardware_concurrency() > 1 ? BlockProcessor : Single;
}

}  // namespace csl
