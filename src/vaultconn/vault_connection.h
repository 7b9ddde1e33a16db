// The agent's session with one vault: connect from the settings of one
// configured vault, then create and validate the tasks of jobs, list a
// task's safesets and register the agent's computer. A caller makes one on
// the agent's environment, hands it the settings, connects, uses it and
// destroys it, which closes the session. The object has no lock.
//
//   zoze::VaultConnection connection(&agentInfo);
//   connection.initialize(&settings);
//   connection.connect();                 // throws zoze::VAZurarException
//   connection.createJob("Daily", &jobFile, "");
//
// Failures are thrown as zoze::VAZurarException with the status codes named
// per operation; errors of the client library (VI18NError, VError, by value
// or as a pointer, which is deleted) are turned into them at each operation.
// The vault password is never traced or logged.
#pragma once

#include <boost/optional.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/vault_records.h"

class RegistrationClientImpl;
class VSynchEntry;
class VTaskData;
class agentdata__JobInfo;
class agentdata__Pair;
class agentdata__VaultComputer;
class agentdata__VaultSettings;
struct condef;
struct ss;
namespace Plugins {
class IBrowse;
}

namespace zoze {

class AgentInfo;

// Name of the job's custom pair that asks to bypass a satellite vault.
extern const std::string kFirstOfBypassSatellitePair;        // "BypassSatellite"
extern const std::string kDisableAutoupgradeCapability;      // "DisableAutoUpgrade"
extern const std::string kAlternateSafesetStartLocationForvSpherePlugin;  // "/mnt/remote"
// The marker of a disabled schedule line is DISABLED_SCHEDULE_ENTRY of
// records/schedule_item.h.

// Fills a fresh connection definition from vault settings: the block that
// connect hands to vault selection. Texts are cut to their fields; the
// node names are the settings' addresses joined with "; " (127 characters at
// most), at most ten ports.
void FillConnectionDefinition(const agentdata__VaultSettings& settings, condef& out);

// The outcome of copying one vault file to a local path.
struct VaultFileDownload {
  int answer = 0;         // the vault's answer to the last call
  int status = 0;         // its status word
  uint64_t received = 0;  // bytes received
  uint64_t stated = 0;    // the file's size as the vault stated it
  std::string error;      // what failed; empty once the file is in place
  bool missing = false;   // the first answer: the vault has no such file
};

// Copies a vault file of a computer or task to localPath (mode for a new
// file), replacing it whole (a temporary file beside it, renamed over it)
// only once the vault ended the transfer with as many bytes as it stated
// for the file. A failing call, a chunk over 32000 bytes, a transfer the
// vault ends short of (or past) the stated size, or a local write that
// fails leave localPath as it was and no temporary file; nothing local is
// made when the first call fails.
VaultFileDownload DownloadVaultFile(RegistrationClientImpl& client, const std::string& vaultId,
                                    const std::string& computerId, const std::string& taskId,
                                    const std::string& fileName, const std::string& localPath, unsigned int mode);

class VaultConnection {
 public:
  explicit VaultConnection(AgentInfo* agentInfo);
  VaultConnection(const VaultConnection&) = delete;
  VaultConnection& operator=(const VaultConnection&) = delete;
  // Closes the session when one is open.
  virtual ~VaultConnection();

  // The settings to use (not copied; they must outlive the object).
  void initialize(agentdata__VaultSettings* settings);
  // Opens the session on the vault of the settings or one of its alternate
  // vaults, as the LVR processor (FINDTARGET) chooses: -811 without
  // settings, -800 when no usable session results. Sets the settings' forceTls. A
  // second connect closes the earlier session first. Pins the vault's key
  // (PinCertificate) unless the settings name a vault id other than the one
  // the login reported.
  void connect();
  // -811 without a session or for a vault version the library does not
  // support.
  void checkVaultVersion();
  bool GetVaultTLSConfiguration() const { return true; }
  // Refreshes the settings' password from the vault slot of the global
  // configuration that holds the settings' vault computer id, unless the
  // caller changed the password (passwordChanged). Errors of the global
  // configuration pass through.
  void getPasswordFromGlobalConfiguration();

  // Vault features: only the exact value "1" switches one on.
  bool isCertificatePinningSupported() const;
  // Pins the session's TLS key when the vault supports pinning.
  void PinCertificate(ss* session);
  bool supportsTaskIpBinding() const;
  // The node address the vault binds the task to ("" when none).
  std::string getTaskBoundAddress(const std::string& computerId, const std::string& taskId);
  // Appends one pair per feature, in key order.
  void getSupportedFeatures(std::vector<agentdata__Pair>& out) const;

  // Tasks and job files (vault_tasks.cc).
  // Creates the vault task of a new job and writes keys 212, 211 and 210
  // into the job file (not saved). An empty computerId means the settings'
  // vaultComputerId. 0, or throws -811 (no settings) or -607 (refused).
  int createJob(const std::string& jobName, VTaskData* task, const std::string& computerId);
  // Writes 211, 210, 212; false at the first write that fails.
  bool UpdateJobConfig(VTaskData& task, const std::string& computer_id, const std::string& vault_id,
                       const std::string& task_id);
  // Writes a vault slot in the layout of the global configuration (file not
  // saved); false at the first write that fails, and for settings without a
  // network address (nothing written).
  bool SetVaultServerSlot(VTaskData& task, int slot, const std::string& computer_id,
                          const std::string& hostname_alias);
  // Asks the vault whether the task is valid (remote procedure 42009).
  // false also when the call fails; -602 on a client-library error.
  bool ValidateTask(const std::string& vaultGuid, const std::string& computerId, const TaskInfo_t& task);
  // Appends the task's safesets, their locations under the task's vault
  // folder. -602 when the first listing request fails; false when a later
  // one does (out keeps the earlier batches).
  bool GetSafesetList(const std::string& computerId, const std::string& taskId, const std::string& taskName,
                      std::vector<VSynchEntry>& out);

  // A computer's tasks as jobs (vault_job_download.cc).
  // Appends every task of the computer, batch by batch (out is not
  // cleared). Errors pass through. A batch of more than five records, a
  // failing answer once a batch said more follow, a first call that fails on
  // the way (no answer), and a listing still going after kMaxTaskBatches
  // batches fail the call (VError -1, out unchanged); a failing first
  // answer without more lists nothing.
  void loadJobsFromVault(const std::string& computerId, std::vector<TaskInfo_t>& out);
  static constexpr int kMaxTaskBatches = 1000;
  // loadJobsFromVault; false for any failure.
  bool downloadJobList(const std::string& computerId, std::vector<TaskInfo_t>& out);
  // One job (not native, named by the task) per task of the computer; -811
  // without settings.
  void loadJobsForComputer(const agentdata__VaultComputer& computer, std::vector<agentdata__JobInfo>& out);
  // Creates a local job, named localJobName, from the computer's task of
  // that name (none: nothing happens), its server reference on vault slot
  // `slot`. The job file appears only once the job was downloaded,
  // validated, loaded, updated, saved and resynchronised; after a failure
  // neither it nor anything made for it is left. -614 for a job that exists
  // (left alone), -812 a task the vault refuses, -822 a file that does not
  // load, -825 a full disk, -611 another failed save, -806 a slot outside
  // 0..9 or empty; everything else -810 (vault id, computer id, task name),
  // also for a vault name that does not make a local file name.
  void downloadJobForComputer(const std::string& computerId, const agentdata__VaultComputer& computer,
                              const std::string& taskName, int slot);
  // The local name of a task of another computer: task name, "~", the host
  // name, "~", the first 8 characters of the task's computer id.
  static std::string localJobName(const TaskInfo_t& task, const std::string& hostName);

  // Jobs from the vault (vault_jobs.cc).
  // Copies a vault file of a computer or task to localPath, replacing it
  // whole (a temporary file beside it, renamed over it) only once every
  // chunk arrived and their bytes add up to the size the vault stated (see
  // DownloadVaultFile). false when the vault answers otherwise, a chunk
  // fails or exceeds 32000 bytes, the transfer ends short of the stated
  // size, or the local file cannot be written; nothing is left behind then. A file the vault does not have: message 100/10390 and
  // -800. Client-library errors pass through.
  bool downloadConfigFile(const std::string& fileName, const std::string& vaultId, const std::string& computerId,
                          const std::string& taskId, const std::string& localPath);
  // Job status files are not downloaded: does nothing.
  void DownloadJobStatusFileIfExists(const std::string& computerId, const std::string& taskId,
                                     const std::string& taskName, const std::string& dataDir,
                                     const std::string& jobPath);
  // Uploads the job's status file; an unconnected object connects first with
  // settings (and stays connected). The answer of the upload.
  int UploadJobStatusFile(const std::string& jobName, const std::string& computerId, const std::string& taskId,
                          agentdata__VaultSettings& settings);
  // The task's alternate vaults as the vault reports them; -811 without
  // settings or session.
  std::set<std::pair<std::string, uint16_t>> getAlternatvEzedoList();
  // Resynchronises the job's synch set in workDir with the vault: 1, or -1
  // for any failure. -811 without settings.
  int synchWithServer(const std::string& workDir, const std::string& nodeName, const std::string& taskName);
  // Resynchronises a downloaded job through the LVR processor
  // (SYNCHSERVERS). Leaves the session's task fields empty afterwards,
  // vmVaultIdString aside (the task's vault id). false for any failure.
  bool lvrSynchWithServers(const std::string& computerId, const agentdata__VaultComputer& computer,
                           const TaskInfo_t& task, const std::string& jobName, const std::string& workDir);

  // Computer registration (computer_registration.cc).
  // The vault's answer for the agent's computer under the settings' vault
  // computer id; -811 for any failure but a VAZurarException.
  int validateComputer();
  // Registers the agent's computer; the settings get the new vault computer
  // id and the vault's id. -823 when the vault does not support the agent
  // (message 100/10359 logged), -804 for any other failure.
  void registerComputer(const boost::optional<std::string>& nodeName, const boost::optional<std::string>& os,
                        const boost::optional<std::string>& osVersion,
                        const boost::optional<std::string>& registrationText,
                        const boost::optional<std::string>& ipAddress, const boost::optional<std::string>& domain);
  // Appends the account's computers; errors pass through. A batch of more
  // than five records, a call that fails on the way (no answer) or a listing
  // still going after kMaxComputerBatches batches fails the call (VError -1,
  // out unchanged).
  void getComputerList(std::vector<agentdata__VaultComputer>& out);
  static constexpr int kMaxComputerBatches = 10000;

  // Computer takeover (computer_takeover.cc). Takes over the identity of
  // the vault's computer `computer` (changed in place, as the agent's own
  // record) and rebuilds the agent configuration (keeping the local
  // certificates and console settings), the job files, the global
  // configuration with the connected vault's slot and the schedule from
  // the computer's copies on the vault. Each file is replaced whole; a
  // crash leaves files the agent loads and a second call completes the
  // takeover. -811 no session or unsupported vault; -805 the data
  // directory, the vault refuses, no slot, a file cannot be saved, or the
  // session is lost (a call of the assignment or a download fails on the
  // way: the vault may not have re-registered the computer);
  // -15 a local global configuration that does not load; -821 another
  // management mode; -825 a full disk. Files the vault does not have, job
  // files and a global configuration that do not load are skipped.
  void reregisterComputer(ComputerInfo_t& computer);

  // Inputs of vault selection, set by callers before connect.
  void setBypassSatellite(bool bypass) { m_bypassSatellite = bypass; }
  void setUseFallbackVault(bool use) { m_useFallbackVault = use; }
  bool bypassSatellite() const { return m_bypassSatellite; }

  // What connect found.
  ss* session() const { return m_session; }
  const std::string& vaultIdString() const { return m_vaultIdString; }
  const std::string& vaultVersion() const { return m_vaultVersion; }
  const std::map<std::string, std::string>& vaultFeatures() const { return m_vaultFeatures; }
  bool dynamicProductList() const { return m_dynamicProductList; }
  bool taskBlocked() const { return m_taskBlocked; }

  // Tests: replaces the registration client of a connected object (taken
  // over; deleted with the object).
  void replaceRegistrationClientForTesting(RegistrationClientImpl* client);
  // Tests: makes the object hold a browse object of the named plug-in, as
  // the destructor releases it.
  void holdBrowseForTesting(const std::string& pluginName, Plugins::IBrowse* browse);

 private:
  agentdata__VaultSettings& settings();  // -811 without settings
  // downloadConfigFile from the connected vault; a file the vault does not
  // have (-800) is false.
  bool downloadUnlessMissing(const std::string& fileName, const std::string& computerId, const std::string& taskId,
                             const std::string& localPath);
  // -805 when the session's latest call failed on the way (no answer).
  void FailWhenSessionLost(const std::string& what);
  RegistrationClientImpl& registration();  // -811 without a session
  void closeSession();

  agentdata__VaultSettings* m_vaultSettings = nullptr;
  RegistrationClientImpl* m_registrationClient = nullptr;
  ss* m_session = nullptr;
  std::string m_vaultIdString;
  AgentInfo* m_agentInfo;
  std::map<std::string, std::string> m_vaultFeatures;
  std::string m_vaultVersion;
  bool m_dynamicProductList = false;
  std::string m_pluginName;
  // A plug-in browse object held for m_pluginName; the destructor hands it
  // back to the plug-in registry.
  Plugins::IBrowse* m_browse = nullptr;
  bool m_bypassSatellite = false;
  bool m_taskBlocked = false;
  bool m_useFallbackVault = true;
};

}  // namespace zoze
