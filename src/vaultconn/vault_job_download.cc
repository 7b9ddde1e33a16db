// Jobs from the vault: a computer's tasks, listed as jobs and downloaded as
// new local jobs. A downloaded job is prepared under a staging name beside
// its job file and renamed into place only once it was validated, loaded,
// updated, saved and resynchronised: the job exists whole or not at all, and
// a failed download leaves nothing a retry would meet.
#include <algorithm>
#include <filesystem>
#include <locale>
#include <vector>

#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "platform/client/taskdata.h"
#include "platform/trace/trace.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "records/save_lock.h"
#include "sync/client_error.h"
#include "vault/to_string.h"
#include "vaultconn/local_files.h"
#include "vaultconn/vault_connection.h"

namespace zoze {

namespace {

// A step of the download failed: the -810 that leaves carries the
// download's vault id, computer id and task name, made once at the end.
struct DownloadFailed {};

constexpr uint32_t kTaskBatch = 5;
constexpr int kJobFileVersion = 920;
constexpr int kKeyTaskName = 216;
constexpr int kKeySourceHost = 217;
constexpr int kKeySourceComputer = 218;
constexpr int kKeyVaultComputer = 211;
constexpr int kKeyServerReference = 1001;
constexpr int kSaveDiskFull = -3;
using vault_slots::kSlots;
// "server", digits, ":" in any case: a server reference to rewrite.
bool IsServerReference(const std::string& lowered) {
  const std::string word = "server";
  if (lowered.size() < word.size() + 2 || lowered.compare(0, word.size(), word) != 0 || lowered.back() != ':') {
    return false;
  }
  for (size_t i = word.size(); i + 1 < lowered.size(); ++i) {
    if (lowered[i] < '0' || lowered[i] > '9') return false;
  }
  return true;
}

// Whether a job file of the name of jobFile exists in any letter case: job
// names compare so (new jobs, schedule lines), and a second job whose name
// differs only in case would share the other's schedule lines.
bool JobFileInAnyCase(const std::string& jobFile) {
  const std::filesystem::path wanted(jobFile);
  const std::string name = wanted.filename().string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(wanted.parent_path(), error)) {
    if (qvccl::string::icompare(entry.path().filename().string(), name) == 0) return true;
  }
  return error && std::filesystem::exists(wanted);
}

// Undoes what an unfinished download made: the job's folder, when the
// download made it (the staging file goes with its own guard).
struct FolderCleanup {
  std::string folder;
  bool remove = false;
  ~FolderCleanup() {
    if (!remove) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

std::string VaultConnection::localJobName(const TaskInfo_t& task, const std::string& hostName) {
  return task.m_taskName + "~" + hostName + "~" + task.m_computerIdString.substr(0, 8);
}

void VaultConnection::loadJobsFromVault(const std::string& computerId, std::vector<TaskInfo_t>& out) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  RegistrationClientImpl& client = registration();
  const size_t had = out.size();
  // A listing that fails leaves out as it was.
  auto fail = [&](const std::string& what) {
    out.resize(had);
    QVTRACE(qvtrace::tZOZE, "the task list of [%s] failed: %s", computerId.c_str(), what.c_str());
    throw VError(VString("the task list of computer " + computerId + " failed: " + what), -1);
  };
  int more = 0;
  int batches = 0;
  do {
    if (batches == kMaxTaskBatches) {
      // A vault that always says more would grow the list without end.
      fail("no end after " + std::to_string(kMaxTaskBatches) + " batches");
    }
    const bool first = batches == 0;
    TaskInfoList_t batch;
    batch.count = 0;
    more = 0;
    const int answer = client.getTaskList(first, m_vaultIdString, computerId, batch, more);
    ++batches;
    if (batch.count > kTaskBatch) {
      // More records than a batch holds: the reply is not usable.
      fail("a batch of " + std::to_string(batch.count) + " records");
    }
    if (answer <= 0) {
      // A first answer without more lists nothing; a call without answer or
      // any other failing answer would leave tasks out of a list taken as
      // whole.
      if (first && more == 0 && m_session->rpcStatus == RPC_SUCCESS) break;
      fail("answer " + std::to_string(answer) + " to request " + std::to_string(batches));
    }
    out.insert(out.end(), batch.tasks, batch.tasks + batch.count);
  } while (more != 0);
}

bool VaultConnection::downloadJobList(const std::string& computerId, std::vector<TaskInfo_t>& out) {
  try {
    loadJobsFromVault(computerId, out);
    return true;
  } catch (const VError* e) {
    delete e;  // a VI18NError too
  } catch (...) {
  }
  QVTRACE(qvtrace::tZOZE, "the task list of [%s] failed", computerId.c_str());
  return false;
}

void VaultConnection::loadJobsForComputer(const agentdata__VaultComputer& computer,
                                          std::vector<agentdata__JobInfo>& out) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  settings();
  std::vector<TaskInfo_t> tasks;
  loadJobsFromVault(computer.computerId, tasks);
  for (const TaskInfo_t& task : tasks) {
    agentdata__JobInfo job;
    job.name = task.m_taskName;
    job.description = task.m_taskName;
    job.vaultComputerId = task.m_computerIdString;
    job.computerName = computer.hostName;
    job.nativeJob = false;
    job.jobId = agentdata__JobConfig::makeId(localJobName(task, computer.hostName), task.m_taskIdString);
    out.push_back(job);
  }
}

void VaultConnection::downloadJobForComputer(const std::string& computerId, const agentdata__VaultComputer& computer,
                                             const std::string& taskName, int slot) {
  QVTRACE_SCOPE(qvtrace::tZOZE);
  try {
    std::vector<TaskInfo_t> tasks;
    loadJobsFromVault(computer.computerId, tasks);
    const TaskInfo_t* task = nullptr;
    for (const TaskInfo_t& candidate : tasks) {
      if (candidate.m_taskName == taskName) {
        task = &candidate;
        break;
      }
    }
    if (task == nullptr) {
      QVTRACE(qvtrace::tZOZE, "no task [%s] on computer [%s]", taskName.c_str(), computer.computerId.c_str());
      return;
    }
    // The names become one local file name.
    const std::string jobName = localJobName(*task, computer.hostName);
    if (!localfiles::SafeNamePart(task->m_taskName) || !localfiles::SafeNamePart(computer.hostName) ||
        !localfiles::SafeNamePart(task->m_computerIdString) || !agentdata__JobConfig::validJobName(jobName)) {
      QVTRACE(qvtrace::tZOZE, "a vault name does not make a local job name");
      throw DownloadFailed{};
    }
    if (slot < 0 || slot >= kSlots) throw QVTRACE_THROW(VAZurarException(-Status::VAULT_NOT_FOUND, to_str(slot)));
    if (agentdata__JobConfig::jobExists(jobName, m_agentInfo)) {
      throw QVTRACE_THROW(VAZurarException(-Status::JOB_ALREADY_EXISTS));
    }
    const std::string dataDir = m_agentInfo->getAgentDataDir();
    const std::string jobFile = m_agentInfo->jobConfigFile(jobName);
    // What an interrupted download of a job left goes first.
    localfiles::RemoveStaleTemporaries(std::filesystem::path(jobFile).parent_path());
    localfiles::StagingFile staging(jobFile);
    FolderCleanup cleanup{m_agentInfo->jobPath(jobName)};

    if (!downloadConfigFile(taskName + ".tqc", m_vaultIdString, computer.computerId, task->m_taskIdString,
                            staging.path())) {
      throw DownloadFailed{};
    }
    DownloadJobStatusFileIfExists(computer.computerId, task->m_taskIdString, taskName, dataDir, jobFile);
    if (!registration().isTaskValid(m_vaultIdString, task->m_computerIdString, *task)) {
      throw QVTRACE_THROW(
          VAZurarException(-Status::VAULT_JOB_INVALID, std::vector<std::string>{m_vaultIdString, task->m_computerIdString}));
    }
    VTaskData job(staging.path(), true);
    if (job.LoadFromFile("", false, "", true) < 1) {
      throw QVTRACE_THROW(VAZurarException(-Status::INCOMPATIBLE_VAULT_JOB_CONFIG,
                                           std::vector<std::string>{m_vaultIdString, computer.computerId, taskName}));
    }
    job.SetVersion(kJobFileVersion);
    job.SetString(kKeyTaskName, taskName);
    job.SetString(kKeySourceHost, computer.hostName);
    std::string ref;
    job.GetString(kKeyServerReference, ref);
    std::transform(ref.begin(), ref.end(), ref.begin(), ToLower(std::locale::classic()));
    if (IsServerReference(ref)) {
      ref = "Server" + to_str(slot) + ":";
      job.SetString(kKeyServerReference, ref);
    }
    if (!agentdata__JobConfig::isNativeJob(ref, computer.computerId, m_agentInfo)) {
      agentdata__VaultSettings vault;
      vault.AgentInfo(m_agentInfo);
      vault.load(slot, false);
      job.SetString(kKeySourceComputer, computer.computerId);
      job.SetString(kKeyVaultComputer, vault.vaultComputerId);
    }
    const int saved = job.SaveToFile("");
    if (saved < 1) {
      if (saved == kSaveDiskFull) {
        throw QVTRACE_THROW(
            VAZurarException(-Status::AGENT_DISK_IS_FULL, std::vector<std::string>{dataDir, "", ""}));
      }
      throw QVTRACE_THROW(VAZurarException(-Status::CANNOT_SAVE_JOB_CONFIG, jobName));
    }
    // A job of this name made meanwhile keeps its folder and synch set.
    if (agentdata__JobConfig::jobExists(jobName, m_agentInfo)) {
      throw QVTRACE_THROW(VAZurarException(-Status::JOB_ALREADY_EXISTS));
    }
    // The LVR resynchronisation works on the job's synch set: an empty one
    // for a new job.
    cleanup.remove = !std::filesystem::exists(cleanup.folder);
    std::error_code made;
    std::filesystem::create_directories(cleanup.folder, made);
    if (made || !localfiles::SaveSynchSet(dataDir, jobName)) {
      QVTRACE(qvtrace::tZOZE, "cannot make the synch set of [%s]", jobName.c_str());
      throw DownloadFailed{};
    }
    if (!lvrSynchWithServers(computerId, computer, *task, jobName, dataDir)) {
      throw DownloadFailed{};
    }
    // A job of this name made since the check above is never replaced; one
    // whose creation is under way holds the job file's lock until it is
    // complete or gone.
    int placed = 0;
    {
      const csl::FileSaveLock lock(jobFile, csl::SaveLockRank::kJob);
      if (!JobFileInAnyCase(jobFile)) placed = staging.PutInPlaceUnlessExists();
    }
    if (placed == 0) {
      QVTRACE(qvtrace::tZOZE, "[%s] appeared during the download", jobFile.c_str());
      throw QVTRACE_THROW(VAZurarException(-Status::JOB_ALREADY_EXISTS));
    }
    if (placed != 1) {
      QVTRACE(qvtrace::tZOZE, "cannot put [%s] in place: %d", jobFile.c_str(), placed);
      throw QVTRACE_THROW(VAZurarException(-Status::CANNOT_SAVE_JOB_CONFIG, jobName));
    }
    cleanup.remove = false;
    return;
  } catch (const DownloadFailed&) {
  } catch (const VAZurarException& e) {
    if (e.code != -Status::VAULT_JOB_DOWNLOAD_FAILURE) throw;
  } catch (...) {
    vaultsync::HandleClientError();
  }
  throw QVTRACE_THROW(VAZurarException(-Status::VAULT_JOB_DOWNLOAD_FAILURE,
                                       std::vector<std::string>{m_vaultIdString, computer.computerId, taskName}));
}

}  // namespace zoze
