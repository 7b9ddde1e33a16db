// The vault's registration operations on an open session
// (RegistrationClientImpl), the session's capability view (csl::VaultInfo)
// and the vault versions the library works with.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/vault_records.h"

struct ss;

// Batches of the registration interface: at most five records a call.
struct TaskInfoList_t {
  uint32_t count = 0;
  TaskInfo_t tasks[5];
};
struct ComputerInfoList_t {
  uint32_t count = 0;
  ComputerInfo_t computers[5];
};

using AlternateVaultSet = std::set<std::pair<std::string, uint16_t>>;

// Every operation is one remote call on the session. A failed call (the
// connection broke, timed out or answered nonsense) gives the failure
// answer stated per operation; none throws.
class RegistrationClientImpl {
 public:
  explicit RegistrationClientImpl(ss* session) : session_(session) {}
  virtual ~RegistrationClientImpl() = default;

  // Adds the vault's features to the map. 1 done, 0 failed.
  virtual int getSupportedFeatures(bool refresh, std::map<std::string, std::string>& features);
  // The node address the vault binds the task to ("" when none or failed).
  virtual std::string getTaskBoundAddress(const std::string& computerId, const std::string& taskId);
  // Non-zero when the vault accepts the record.
  virtual int validateComputer(const std::string& vaultId, const ComputerInfo_t& computer);
  // 1 registered (newComputerId set); -2 the vault does not support this
  // agent; other values failed.
  virtual int registerComputer(const std::string& vaultId, const ComputerInfo_t& computer,
                               const std::string& registrationText, std::string& newComputerId);
  // True when the vault answers a positive value: a refusal is negative.
  virtual bool setComputerAgentType(const std::string& vaultId, const std::string& computerId, uint8_t agentType);
  // One batch; more non-zero when more follow. > 0 the batch is valid.
  virtual int getComputerList(bool first, const std::string& vaultId, ComputerInfoList_t& batch, int& more);
  // >= 1 the vault accepted the re-registration.
  virtual int reregisterComputer(const std::string& vaultId, const ComputerInfo_t& computer, const ComputerInfo_t& own);
  virtual int getTaskList(bool first, const std::string& vaultId, const std::string& computerId,
                          TaskInfoList_t& batch, int& more);
  // One chunk of a vault file into buffer (capacity: size on entry). flags
  // 0x2 on entry starts the file; on return 0x2 means more follows. > 0: size
  // bytes are in buffer; -1 with status 3: no such file; -1 otherwise: failed
  // (size and flags 0). further: the file's total size.
  virtual int downloadFile(const std::string& vaultId, const std::string& computerId, const std::string& taskId,
                           const std::string& fileName, char* buffer, uint32_t& size, uint32_t& flags, int& status,
                           uint32_t& further);
  virtual bool isTaskValid(const std::string& vaultId, const std::string& computerId, const TaskInfo_t& task);
  // > 0 created (taskId set).
  virtual int createTask(const std::string& vaultId, const std::string& computerId, const TaskInfo_t& task,
                         std::string& taskId);
  // Adds the alternates of the session's task; the set.
  virtual AlternateVaultSet getAlternatvEzedoList(AlternateVaultSet& out);
  AlternateVaultSet getAlternatvEzedoList();
  // The vault's fallback addresses; > 0 done.
  virtual int getFallbackIPList(std::vector<std::string>& out);
  // > 0 answered: status and the vault's token.
  virtual int getLVRBackupStatus(std::string& token, int& status);
  virtual int getLVRTaskBackupStatus(const std::string& vaultId, const std::string& taskId, std::string& token,
                                     int& status);
  // The vault's answer to a bypass-satellite request.
  virtual bool getBypassSatelliteOverride(bool request);

 protected:
  ss* session_;
};

namespace csl {

// What the vault of a session supports (from its login answer).
class VaultInfo {
 public:
  explicit VaultInfo(bool = true) {}
  void init(ss* session);
  bool isLVRSupported() const;
  bool isDeltaRecreationSupported() const;
  bool isTaskIPBindingSupported() const;
  bool isFallbackIPListSupported() const;

 private:
  uint32_t capabilities_ = 0;
};

// Vaults from version 6.00 up to (not including) 100 are supported.
bool isSupportedVaultVersion(uint32_t version);

}  // namespace csl
