/*
 * Collects the ids held by the ten retention slots of the configuration and hands out the lowest
 * id below the bound that no slot holds and that was not handed out before.
 */
#include "platform/client/retention_ids.h"

#include "platform/client/taskdata.h"

namespace csl {
namespace {

constexpr int kSlots = 10;
constexpr int kName = 11010;
constexpr int kId = 11070;

void HeldIds(const VTaskData* config, std::set<int32_t>& ids) {
  if (config == nullptr) return;
  for (int k = 0; k < kSlots; ++k) {
    if (!config->HasKey(kName + k)) continue;
    int32_t id = k;
    // An id key present overwrites the default k; GetNumeric's result is not checked.
    if (config->HasKey(kId + k)) config->GetNumeric(kId + k, &id);
    ids.insert(id);
  }
}

}  // namespace

RetentionIdManager::RetentionIdManager(VTaskData* config, int bound) : config_(config), bound_(bound) {
  // Snapshot taken at construction; taken() also rereads the configuration on every call.
  HeldIds(config_, held_);
}

bool RetentionIdManager::taken(int32_t id) const {
  if (held_.count(id) != 0) return true;
  std::set<int32_t> now;
  HeldIds(config_, now);
  return now.count(id) != 0;
}

int32_t RetentionIdManager::nextUnused() {
  for (int32_t id = 0; id < bound_; ++id) {
    if (taken(id)) continue;
    held_.insert(id);
    return id;
  }
  // Every id from 0 to bound - 1 is taken, or bound is 0 or less.
  return -1;
}

bool RetentionIdManager::validateId(int32_t id) const { return id >= 0 && id < bound_ && !taken(id); }

}  // namespace csl
