// Retention ids of the global configuration: each retention slot k (0 to 9,
// present when key 11010 + k is) holds the id of key 11070 + k, or k when
// that key is absent. The manager hands out ids that no slot holds.
#pragma once

#include <cstdint>
#include <set>

class VTaskData;

namespace csl {

class RetentionIdManager {
 public:
  // Ids run from 0 to bound - 1. The slots are read now and again at each
  // call, so neither the ids the file held nor those written since are
  // handed out.
  RetentionIdManager(VTaskData* config, int bound);
  // The lowest free id not handed out before, or -1 when none is left.
  int32_t nextUnused();
  // Whether id is in range and neither held by a slot nor handed out.
  bool validateId(int32_t id) const;

 private:
  bool taken(int32_t id) const;

  VTaskData* config_;
  int bound_;
  std::set<int32_t> held_;
};

}  // namespace csl
