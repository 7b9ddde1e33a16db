// Computer takeover: the agent takes over the identity of a computer that
// is registered on the connected vault and rebuilds its local files from
// that computer's copies: the agent configuration, every job file, the
// global configuration with the vault's slot, and the schedule.
//
// The identity steps on the vault come first; they cannot be undone here
// and a second call makes them again. Then the refusals that need no job
// (a local global configuration that does not load, another management
// mode), before any file is replaced. Every file is replaced whole: what
// the vault sends is staged beside the file, loaded and merged there, saved
// and renamed over the file, never deleted first; the schedule comes last.
// A crash at any point leaves files the agent loads, and running the
// takeover again completes it. A file that is a symbolic link stays one:
// the vault's copy replaces the file it ends at, as a save of it would,
// and a link to anything but a regular file fails that file's step (the
// schedule's is not consulted). Each rename is made under the save lock of
// the file it replaces, one lock at a time, so that a save that read the
// file before answers as over any newer file instead of writing over the
// vault's version.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/algorithm/string/predicate.hpp>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent_configuration_file.h"
#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "messages/message.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/condef.h"
#include "platform/client/filename.h"
#include "platform/client/files_constants.h"
#include "platform/client/logwriter.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/trace/trace.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "records/save_lock.h"
#include "vaultconn/local_files.h"
#include "vaultconn/vault_connection.h"

namespace zoze {

namespace {

[[noreturn]] void Throw(int code) { throw QVTRACE_THROW(VAZurarException(code)); }

constexpr int kVaultConnectionModule = 100;
constexpr int kJobNotUpdatedMessage = 10757;
constexpr int kSlotNotWrittenMessage = 10758;
using vault_slots::kSlots;
constexpr int kKeyServerReference = 1001;
constexpr int kKeyRetiredPassword = 607;
constexpr int kFileVersion = 920;
constexpr const char* kFileVersionText = "9.41.1020";
constexpr int kSaveDiskFull = -3;

// A file of the data directory, named in the current name space.
std::string DataFile(const std::string& dataDir, const std::string& name) {
  std::string dir = dataDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  VFileName path(dir, sidf_get_ns());
  path.SetPart(VFileName::FILENAME, name);
  return path.GetFullName();
}

// The slot a server reference names: "Server", one digit, ":" (any case);
// -1 for anything else.
int SlotOfReference(const std::string& reference) {
  if (reference.size() != 8 || !boost::algorithm::istarts_with(reference, "server") || reference[7] != ':' ||
      reference[6] < '0' || reference[6] > '9') {
    return -1;
  }
  return reference[6] - '0';
}

// The slot of the server reference, else the first slot without network
// addresses; -805 when there is none.
int SlotForReference(const std::string& reference, const VTaskData& global) {
  int slot = SlotOfReference(reference);
  for (int s = 0; slot < 0 && s < kSlots; ++s) {
    std::string addresses;
    global.GetString(vault_slots::kNetworkAddresses + s, &addresses);
    if (addresses.empty()) slot = s;
  }
  if (slot < 0) Throw(-Status::CANNOT_REREGISTER_AGENT_TO_VAULT);
  return slot;
}

void Log(int message, I18NMessage::MessageSeverity severity) {
  I18NMessage::Message::LogMsg(message, msg_mod2str(kVaultConnectionModule), severity);
}

// A save of path that failed with saved: a full disk says so.
[[noreturn]] void SaveFailed(const std::string& path, int saved) {
  QVTRACE(qvtrace::tZOZE, "cannot save [%s]: %d", path.c_str(), saved);
  if (saved == kSaveDiskFull) {
    throw QVTRACE_THROW(VAZurarException(-Status::AGENT_DISK_IS_FULL, std::vector<std::string>{path, "", ""}));
  }
  Throw(-Status::CANNOT_REREGISTER_AGENT_TO_VAULT);
}

// Saves a keyed file over path (written beside it, renamed over it).
void SaveWhole(VTaskData& file, const std::string& path) {
  file.SetFileName(path);
  const int saved = file.SaveToFile("");
  if (saved < 1) SaveFailed(path, saved);
}

// The local file's secured items into the new one; a vault slot's only
// while the new file has that slot, so that no password outlives its slot.
void CopySecuredItems(const VTaskData& from, VTaskData& to) {
  VTaskData secured("");
  secured.CopyItemsOfTypeFrom(from, VTaskData::kPassword);
  for (int s = 0; s < kSlots; ++s) {
    if (!to.HasKey(vault_slots::kVaultComputerId + s)) secured.DeleteSectionSlot(vault_slots::kFirstSection, vault_slots::kLastSection, s);
  }
  to.CopyItemsOfTypeFrom(secured, VTaskData::kPassword);
}

// A file linked elsewhere is written at the link's end, as a save writes it.
void PutInPlace(localfiles::StagingFile& staging) {
  if (const int placed = staging.PutInPlace(); placed < 1) SaveFailed(staging.target(), placed);
}

// The registration log: which secured items the taken-over files hold, by
// key number and kind, never a value. Only its owner may read it.
class RegistrationLog {
 public:
  explicit RegistrationLog(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
    }
    options_.filename = path;
    options_.handle = log_create(path);
    options_.flags = options_.handle != nullptr ? 1 : 0;
    if (options_.handle == nullptr) QVTRACE(qvtrace::tZOZE, "cannot open the registration log [%s]", path.c_str());
  }
  ~RegistrationLog() { log_close(options_.handle); }
  RegistrationLog(const RegistrationLog&) = delete;
  RegistrationLog& operator=(const RegistrationLog&) = delete;

  void DumpSecured(const std::string& fileName, const VTaskData& file) {
    std::string text;
    for (const auto& [key, item] : file.Items()) {
      if (item.type == VTaskData::kPassword) {
        text += fileName + ": secured item " + std::to_string(key) + " (password)\n";
      }
    }
    if (!text.empty() && options_.handle != nullptr) log_merge(text, &options_);
  }

 private:
  logopt options_;
};

}  // namespace

bool VaultConnection::downloadUnlessMissing(const std::string& fileName, const std::string& computerId,
                                            const std::string& taskId, const std::string& localPath) {
  try {
    if (downloadConfigFile(fileName, m_vaultIdString, computerId, taskId, localPath)) return true;
  } catch (const VAZurarException& e) {
    if (e.code != -Status::CANNOT_CONNECT_TO_VAULT) throw;
    return false;  // the vault does not have the file
  }
  // A file the vault could not send is skipped; a session lost on the way
  // would make every later step skip too, and the takeover pass for done.
  FailWhenSessionLost("the download of " + fileName);
  return false;
}

void VaultConnection::FailWhenSessionLost(const std::string& what) {
  if (m_session == nullptr || m_session->rpcStatus == RPC_SUCCESS) return;
  QVTRACE(qvtrace::tZOZE, "%s lost the session: %d", what.c_str(), static_cast<int>(m_session->rpcStatus));
  Throw(-Status::CANNOT_REREGISTER_AGENT_TO_VAULT);
}

void VaultConnection::reregisterComputer(ComputerInfo_t& computer) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  // Identity.
  checkVaultVersion();
  computer.m_computerName = computer.m_nodeName;
  const std::string dataDir = m_agentInfo->getAgentDataDir();
  if (dsk_credir(nullptr, dataDir, 0, 0, nullptr) < 0) Throw(-Status::CANNOT_REREGISTER_AGENT_TO_VAULT);
  RegistrationClientImpl& client = registration();
  ComputerInfo& own = *m_agentInfo->getComputerInfo(m_session);
  computer.m_nodeName = own.m_nodeName;
  own.m_computerName = computer.m_computerName;
  own.m_customerLocationId = computer.m_customerLocationId;
  own.m_computerIdString = computer.m_computerIdString;
  if (client.validateComputer(m_vaultIdString, computer) == 0) Throw(-Status::CANNOT_REREGISTER_AGENT_TO_VAULT);
  if (ss_assign(m_session, dataDir, sidf_get_ns()) > 0) {
    if (client.reregisterComputer(m_vaultIdString, computer, own) < 1) {
      Throw(-Status::CANNOT_REREGISTER_AGENT_TO_VAULT);
    }
    // A new agent has no global configuration until the vault's is
    // installed below: its type is then the one of an absent key.
    client.setComputerAgentType(m_vaultIdString, own.m_computerIdString, AgentTypeOrDefault(*m_agentInfo));
  } else {
    // A vault that declines the assignment is not asked to re-register; a
    // call that failed on the way never reached it.
    FailWhenSessionLost("the assignment");
  }
  const std::string& computerId = computer.m_computerIdString;
  // What an interrupted takeover staged goes before anything is staged
  // again: copies of the merged configuration hold the private key.
  localfiles::RemoveStaleTemporaries(dataDir);
  localfiles::RemoveQuietly(DataFile(dataDir, csl::Files::VAZURAR_TMP));

  RegistrationLog registrationLog(DataFile(dataDir, csl::Files::REGISTER));

  // The refusals that need no job, before any file is replaced.
  VAZurarConfiguration local(dataDir);
  agentdata__VAZurarConfiguration* localConfig = local.load("");
  const std::string globalPath = DataFile(dataDir, csl::Files::GLOBAL);
  VTaskData oldGlobal(globalPath, true);
  const bool globalExisted = qvccl::File::exists(globalPath);
  if (globalExisted && oldGlobal.LoadFromFile() < 1) Throw(-Status::CANNOT_LOAD_AGENT_CONFIGURATION);

  // Agent configuration: the vault's copy, with the local certificates and
  // console settings.
  {
    const std::string configPath = agentdata__VAZurarConfiguration::configPath(local.info(), "");
    // The vault's copy is staged under the configuration's temporary name.
    localfiles::StagingFile staging(configPath, DataFile(dataDir, csl::Files::VAZURAR_TMP));
    if (downloadUnlessMissing(csl::Files::VAZURAR, computerId, "", staging.path())) {
      // Merged with the local file as it is when the copy replaces it.
      const csl::FileSaveLock lock(configPath, csl::SaveLockRank::kConfiguration);
      localConfig = local.load("");
      VAZurarConfiguration downloaded(dataDir);
      agentdata__VAZurarConfiguration* config = downloaded.load(staging.path());
      if (config->management.modeValue != localConfig->management.modeValue) {
        throw QVTRACE_THROW(VAZurarException(
            -Status::CANNOT_REREGISTER_AS_DIFFERENT_AGENT_TYPE,
            std::vector<std::string>{AgentManagementModes::to_str(localConfig->management.modeValue),
                                     AgentManagementModes::to_str(config->management.modeValue)}));
      }
      config->copyAMPConfig(localConfig, true);
      config->copyDirectConfig(localConfig, true);
      config->copyCertificates(localConfig, true);
      downloaded.save(staging.path());
      PutInPlace(staging);
    }
  }

  // Jobs: each job file replaced whole once updated and saved.
  std::vector<TaskInfo_t> tasks;
  loadJobsFromVault(computerId, tasks);
  std::string serverReference;
  const std::string vaultAddress =
      condef::Get(m_session->connectionManager->GetVaultConnectionInfo().nodename);
  for (const TaskInfo_t& task : tasks) {
    if (!localfiles::SafeNamePart(task.m_taskName) || !agentdata__JobConfig::validJobName(task.m_taskName)) {
      QVTRACE(qvtrace::tZOZE, "task [%s] skipped: its name is no local job name", task.m_taskName.c_str());
      continue;
    }
    const std::string fileName = task.m_taskName + qvccl::FilenameHelper::DOT + csl::Files::CONFIG_EXTENSION;
    localfiles::StagingFile staging(DataFile(dataDir, fileName));
    if (!downloadUnlessMissing(fileName, computerId, task.m_taskIdString, staging.path())) continue;
    VTaskData job(staging.path(), true);
    if (job.LoadFromFile("", false, "", true) < 1) {
      // Never put in place: the local job stays as it was.
      QVTRACE(qvtrace::tZOZE, "the vault's job file [%s] does not load", fileName.c_str());
      continue;
    }
    if (job.IsSecure()) registrationLog.DumpSecured(fileName, job);
    serverReference.clear();
    job.GetString(kKeyServerReference, &serverReference);
    if (!UpdateJobConfig(job, own.m_computerIdString, m_vaultIdString, task.m_taskIdString)) {
      Log(kJobNotUpdatedMessage, I18NMessage::SEVERITY_ERROR);
    }
    SaveWhole(job, staging.path());
    {
      const csl::FileSaveLock lock(staging.target(), csl::SaveLockRank::kJob);
      PutInPlace(staging);
    }
    DownloadJobStatusFileIfExists(computerId, task.m_taskIdString, task.m_taskName, dataDir, task.m_taskName);
    client.isTaskValid(m_vaultIdString, task.m_computerIdString, task);
    // The listing below may fail unseen: a job without a synch set fails
    // every later resynchronisation, which could otherwise repair it.
    if (!localfiles::SaveSynchSet(dataDir, task.m_taskName)) {
      QVTRACE(qvtrace::tZOZE, "cannot make the synch set of [%s]", task.m_taskName.c_str());
    }
    synchWithServer(dataDir, vaultAddress, task.m_taskName);
  }

  // Global configuration: the vault's copy with the connected vault's slot,
  // else the local one with it; a copy that does not load counts as not
  // downloaded.
  {
    localfiles::StagingFile staging(globalPath);
    bool downloaded = downloadUnlessMissing(csl::Files::GLOBAL, computerId, "", staging.path());
    VTaskData config(staging.path(), true);
    int loaded = downloaded ? config.LoadFromFile() : 0;
    if (downloaded && loaded < 1) {
      QVTRACE(qvtrace::tZOZE, "the vault's global configuration does not load");
      downloaded = false;
    }
    if (!downloaded) {
      config = oldGlobal;
      loaded = globalExisted ? 1 : 0;
    }
    bool changed = false;
    if (downloaded) {
      const agentdata__VaultSettings& vault = settings();
      int slot = -1, inUse = 0, remembered = -1;
      for (int s = 0; s < kSlots; ++s) {
        if (!config.HasKey(vault_slots::kVaultGuid + s)) continue;
        ++inUse;
        std::string guid, account, username;
        config.GetString(vault_slots::kVaultGuid + s, &guid);
        config.GetString(vault_slots::kAccount + s, &account);
        config.GetString(vault_slots::kUsername + s, &username);
        if (boost::algorithm::iequals(guid, m_vaultIdString) && boost::algorithm::iequals(account, vault.account) &&
            boost::algorithm::iequals(username, vault.username)) {
          slot = s;
          break;
        }
        remembered = s;
      }
      if (slot < 0 && inUse == 1) slot = remembered;
      if (slot >= 0) {
        changed = true;
      } else {
        slot = SlotForReference(serverReference, config);
      }
      if (!SetVaultServerSlot(config, slot, own.m_computerIdString, own.m_computerName)) {
        Log(kSlotNotWrittenMessage, I18NMessage::SEVERITY_WARNING);
      }
      if (config.IsSecure()) registrationLog.DumpSecured(csl::Files::GLOBAL, config);
    } else if (loaded > 0) {
      const int slot = SlotForReference(serverReference, config);
      if (!SetVaultServerSlot(config, slot, computerId, computer.m_computerName)) {
        Log(kSlotNotWrittenMessage, I18NMessage::SEVERITY_WARNING);
      }
      changed = true;
    }
    if (globalExisted) {
      config.SetVersion(kFileVersion);
      config.SetVersionText(kFileVersionText);
      CopySecuredItems(oldGlobal, config);
      changed = true;
    }
    std::string retired;
    if (config.GetRaw(kKeyRetiredPassword, &retired) > 0) {
      config.DeleteKey(kKeyRetiredPassword);
      changed = true;
    }
    if (changed) {
      SaveWhole(config, staging.path());
      PutInPlace(staging);
    } else if (downloaded) {
      PutInPlace(staging);  // the vault's copy as it came
    }
  }

  // Schedule, last: staged, then put in place between two saves of it.
  localfiles::StagingFile staging(DataFile(dataDir, csl::Files::SCHEDULE));
  if (downloadUnlessMissing(csl::Files::SCHEDULE, computerId, "", staging.path())) {
    const csl::FileSaveLock lock(staging.target(), csl::SaveLockRank::kSchedule);
    // Not consulted, as the schedule's download is not; a link to no
    // regular file is left as it is.
    if (staging.PutInPlace() < 1) QVTRACE(qvtrace::tZOZE, "cannot put [%s] in place", staging.target().c_str());
  }
}

}  // namespace zoze
