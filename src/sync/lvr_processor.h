// The LVR processor: for one vault request, picks the vault to work with
// among the configured (preferred) vault and its alternates, merges the
// synch entries of all of them into the job's synch set, removes catalog
// files no longer active and, for backups and find-target requests, leaves
// the target vault connected in the request.
//
// One request, one thread: nothing here is locked, and s_processedForRst is
// a plain process-wide flag that is never reset.
#pragma once

#include <cstdint>
#include <string>

#include "platform/client/isotime.h"
#include "sync/lvr_proctype.h"
#include "sync/lvr_vault.h"

struct req;
struct svcxprt;
struct _VSMPVaultConnectionInfo;
class RegistrationClientImpl;

class LVRProcessor {
 public:
  // Bit of the connection definition's option word held while process runs.
  static constexpr int32_t kProcessingBit = 0x2;

  LVRProcessor();
  explicit LVRProcessor(req* request);
  // Find-target processing for transport; fills the request's connection
  // block from info.
  LVRProcessor(req* request, const _VSMPVaultConnectionInfo& info, svcxprt* transport);
  ~LVRProcessor();
  LVRProcessor(const LVRProcessor&) = delete;
  LVRProcessor& operator=(const LVRProcessor&) = delete;

  bool process();
  bool processResynch(bool& synch);
  bool getRstSourcvEzedo();
  bool getVaultAddrBySynNum(int32_t synchNum, std::string& vaultAddr);
  LVRVault getVaultByAddr(const std::string& vaultAddr);
  LVRVault getVaultWithLastSynchEntry();
  bool foundSynchEntry(LVRVault& vault);

  static bool s_processedForRst;

  LVR_PROCTYPE lvrProcType = LVR_NONE;
  req* request = nullptr;
  isotime connectTime;
  std::string password;
  LVRVault targetVault;
  uint32_t latestSynchNum = 0;
  LVRVault preferredVault;
  svcxprt* transport = nullptr;
  RegistrationClientImpl* registrationClient = nullptr;
  bool taskBlocked = false;
  bool bypassSatellite = false;
  bool useFallbackVault = true;

 private:
  bool runResynch(bool& synch);
};
