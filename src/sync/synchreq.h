// The request context of one resynchronisation of a job with a vault.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/client/isotime.h"
#include "platform/client/records.h"
#include "platform/client/vault_records.h"
#include "platform/client/vstring.h"

struct ss;

class synchreq : public req {
 public:
  synchreq() = default;
  ~synchreq() override = default;

  // From a connection description and a vault task; false when
  // catalogSafesets is null or a step throws.
  bool init(std::string workdir, _VSMPVaultConnectionInfo& connection, TaskInfo_t& task,
            std::set<unsigned>& safesets, const std::string& computerId, const std::string& taskPath);
  // From an open session's connection definition; false without one.
  bool init(const std::string& workdirectory, ss* session);

  isotime synchTime = {};
  int32_t synchFlags = 0;                       // 2: check the catalogs of catalogSafesets
  std::set<unsigned>* catalogSafesets = nullptr;  // not owned; empty: all
  VBigInt counters[10];
  int32_t word = 0;
  bool recatalog = false;  // true: re-create missing catalogs from listings
};
