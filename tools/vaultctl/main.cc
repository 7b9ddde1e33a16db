// vaultctl: calls the client library's vault session against a running
// vault (tools/vaultsim), one capability per subcommand.
//
//   vaultctl --vault ADDRESSES --port N --account A --user U
//            [--computer ID] [--trust FILE] [--timeout-ms N] COMMAND [ARGS]
//
// ADDRESSES as a connection definition's node names ("a;b"). The password
// comes from the environment variable VAULTCTL_PASSWORD, never from the
// command line. --computer is the agent's computer id on the vault (the vault
// settings' vaultComputerId). Commands through the agent's vault connection
// (zoze::VaultConnection, the agent environment on the client library's data
// directory):
//   connect                          vault id, version, state, address reached
//   register [TEXT]                  registers the agent's computer (TEXT: the
//                                    registration text); its new id
//   create-task JOBFILE              creates the vault task of the job file
//                                    (job name: its base name) and writes the
//                                    task's ids into the file; the task id
//   validate COMPUTER TASK NAME      whether the vault accepts the task
//   safesets COMPUTER TASK NAME      the task's safesets and their locations
//   download-job COMPUTER HOST TASK SLOT   makes a local job of the task TASK
//                                    of computer COMPUTER (host name HOST),
//                                    its vault on slot SLOT of the global
//                                    configuration; prints the job's name
//   computers                        the account's computers: id and name
//   tasks COMPUTER                   a computer's tasks: id and name
//   takeover COMPUTER NODE           takes over the vault's computer COMPUTER
//                                    (node name NODE): the agent configuration,
//                                    job files, global configuration and
//                                    schedule rebuilt from its copies
// Commands on a plain session of the client library:
//   pin                              pins the vault's key (PinnedVaultKeys)
//   features                         name=value per feature
//   catalogs TASK                    the task's safesets (TASK: its name;
//                                    an unknown one or an id given for it
//                                    is named from the account's tasks)
//   files TASK NUMBER                a safeset's file listing
//   download COMPUTER TASK|- NAME LOCAL   a vault file; LOCAL is written only
//                                    when the whole file arrived
//   upload COMPUTER TASK|- LOCAL [NAME]
// Resynchronisation of a job (its own session; the job's synch set must be
// in WORKDIR/JOB):
//   resync WORKDIR JOB COMPUTER TASK [recatalog]   rebuilds the vault's synch
//                                    file of the job; with recatalog also
//                                    re-creates missing catalogs; prints the
//                                    entries of the new file
// Vault selection of a job among the vault and its alternates (the LVR
// processor on its own request; the job's synch set must be in WORKDIR/JOB):
//   lvr TYPE WORKDIR JOB COMPUTER TASK [SAFESET]
//                                    TYPE backup, restore, synchcmd,
//                                    findtarget or synchservers; SAFESET the
//                                    safeset a restore reads. Prints the
//                                    result, the target vault, what the type
//                                    hands on (restore: the source vault;
//                                    findtarget: the transport's vault id)
//                                    and the job's synch entries afterwards
// Without a vault:
//   vaultctl agent-features          what the agent offers for each feature
//                                    (0 to 76) on the client library's data
//                                    directory: NAME (N) = "value"..., or its
//                                    status, or the error that stopped it
//   vaultctl job-safesets JOB        one line per safeset of the job's synch
//                                    set: number, backup type, status, medium,
//                                    backup time, expiry, whether its catalog
//                                    is kept, location
//   vaultctl browse JOB SAFESETS LOCATION [PAGE|last] [--page-size N]
//                                    one page of a browse of the job's
//                                    catalogs (SAFESETS: numbers joined by
//                                    ","; PAGE 1 by default, page size 50):
//                                    one line an entry (safeset, type, size,
//                                    name), then "page N", "more" or "end"
//   vaultctl search JOB SAFESETS [PAGE|last] [--page-size N] [-r] LOCATION
//                                    PATTERNS [[-r] LOCATION PATTERNS]...
//                                    one page of a search; each filter a
//                                    location and its name patterns joined by
//                                    "," ("-" for every file), -r for its
//                                    subdirectories too; printed as browse
// Backup preparation on this machine (no vault options; the agent's data
// directory from AGENT_DATA_DIR; TASK: the current task, by default the job
// file's base name):
//   bckreq JOBFILE [TASK]            prepares the job's backup request (the
//                                    job's folder is made) and prints its
//                                    fields, never a password
//   prescan JOBFILE [TASK]           prepares the request, then prescans its
//                                    include selections: one line a
//                                    hard-linked file, "DEVICE:INODE" and its
//                                    paths
// Exit status: 0 done, 1 failed, 2 usage.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "catalogs/catalog.h"
#include "catalogs/safeset.h"
#include "dataH.h"
#include "featureoptions/feature_options.h"
#include "features/features.h"
#include "messages/vi18n_error.h"
#include "platform/client/filename.h"
#include "platform/client/params.h"
#include "platform/client/synchset.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/vault_records.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "sync/backup_request.h"
#include "sync/client_error.h"
#include "sync/hardlink_prescan.h"
#include "sync/lvr_helper.h"
#include "sync/lvr_processor.h"
#include "sync/resync.h"
#include "sync/synchreq.h"
#include "vaultconn/vault_connection.h"

namespace {

constexpr const char* kUsage =
    "usage: vaultctl --vault ADDRESSES --port N --account A --user U [--computer ID]\n"
    "                [--trust FILE] [--timeout-ms N] COMMAND [ARGS]   (password in VAULTCTL_PASSWORD)\n"
    "  through the agent's vault connection:\n"
    "    connect | register [TEXT] | create-task JOBFILE | validate COMPUTER TASK NAME\n"
    "    safesets COMPUTER TASK NAME | download-job COMPUTER HOST TASK SLOT | takeover COMPUTER NODE\n"
    "    computers | tasks COMPUTER\n"
    "  on a plain session:\n"
    "    pin | features | catalogs TASK | files TASK NUMBER\n"
    "    download COMPUTER TASK|- NAME LOCAL | upload COMPUTER TASK|- LOCAL [NAME]\n"
    "    resync WORKDIR JOB COMPUTER TASK [recatalog]\n"
    "    lvr backup|restore|synchcmd|findtarget|synchservers WORKDIR JOB COMPUTER TASK [SAFESET]\n"
    "       vaultctl agent-features\n"
    "       vaultctl job-safesets JOB\n"
    "       vaultctl browse JOB SAFESETS LOCATION [PAGE|last] [--page-size N]\n"
    "       vaultctl search JOB SAFESETS [PAGE|last] [--page-size N] [-r] LOCATION PATTERNS...\n"
    "       vaultctl bckreq|prescan JOBFILE [TASK]       (agent data directory from AGENT_DATA_DIR)\n"
    "Exit status: 0 done, 1 failed, 2 usage.\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

// A usage error: one line naming it, status 2.
int Refuse(const std::string& why) {
  std::cerr << "vaultctl: " << why << " (see vaultctl --help)\n";
  return 2;
}

// A whole decimal number from low to high.
bool ParseNumber(const std::string& text, long low, long high, long* out) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long value = std::stol(text);
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

bool IsVaultCommand(const std::string& command) {
  static const std::set<std::string> kCommands = {
      "connect", "register", "create-task", "validate", "safesets", "download-job", "takeover", "pin", "features",
      "computers", "tasks", "catalogs", "files", "download", "upload", "resync", "lvr"};
  return kCommands.count(command) != 0;
}

int JobSafesets(const std::string& job) {
  zoze::AgentInfo agent(prs_getdatadir(true), nullptr);
  zoze::Safeset safesets(&agent);
  std::vector<agentdata__SafesetInfo> list;
  try {
    safesets.loadSafesetsForJob(job, list, nullptr);
  } catch (const zoze::VAZurarException& e) {
    std::cerr << "vaultctl: job-safesets failed: " << Status::to_str(e.code) << " (" << e.code << ")\n";
    return 1;
  }
  for (const agentdata__SafesetInfo& s : list) {
    std::cout << "safeset " << s.safesetId << " " << BackupType::to_str(s.backupTypeValue) << " "
              << SafesetStatusType::to_str(s.statusValue) << " " << SafesetMediaType::to_str(s.mediaTypeValue) << " "
              << s.backupTime << " expires " << s.expiry << (s.hasCatalog ? " catalog" : " no-catalog") << " "
              << s.location << "\n";
  }
  return 0;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find(separator, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

bool Number(const std::string& text, unsigned long max, unsigned long& value) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoul(text);
  return value <= max;
}

// browse and search: a page of the job's catalogs in the client library's
// data directory, without a vault.
int CatalogPage(const std::vector<std::string>& a) {
  const bool search = a[0] == "search";
  if (a.size() < 4) return Usage();
  agentdata__ObjectBrowseInfo request;
  request.search = search;
  request.pageSize = 50;
  request.page = 1;
  request.loadTypeValue = BrowseLoadType::GOTO;
  std::vector<unsigned long> safesets;
  for (const std::string& n : Split(a[2], ',')) {
    unsigned long number = 0;
    if (!Number(n, UINT32_MAX, number)) return Usage();
    safesets.push_back(number);
  }
  bool recursive = false;
  std::vector<std::string> filterArgs;
  for (size_t i = 3; i < a.size(); ++i) {
    unsigned long value = 0;
    if (a[i] == "--page-size" && i + 1 < a.size()) {
      if (!Number(a[++i], UINT32_MAX, value) || value == 0) return Usage();
      request.pageSize = static_cast<unsigned>(value);
    } else if (a[i] == "last" && (search ? request.filters.empty() : i == 4)) {
      request.loadTypeValue = BrowseLoadType::LAST;
      request.page = 0;
    } else if (Number(a[i], UINT32_MAX, value) && value > 0 && (search ? request.filters.empty() : i == 4)) {
      request.page = static_cast<unsigned>(value);
    } else if (search && a[i] == "-r") {
      recursive = true;
    } else if (search && i + 1 < a.size()) {
      agentdata__ObjectSelector filter;
      filter.startLocation = a[i];
      filter.recursive = recursive;
      recursive = false;
      if (a[++i] != "-") {
        for (const std::string& pattern : Split(a[i], ',')) {
          agentdata__ObjectSpec spec;
          spec.name = pattern;
          filter.specs.push_back(spec);
        }
      }
      request.filters.push_back(filter);
    } else if (!search && i == 3) {
      agentdata__ObjectSelector filter;
      filter.startLocation = a[i];
      request.filters.push_back(filter);
    } else {
      return Usage();
    }
  }
  if (request.filters.empty() || recursive) return Usage();

  zoze::AgentInfo agent(prs_getdatadir(true), nullptr);
  zoze::Safeset catalogs(&agent);
  zoze__browseSafesetCatalogResponse response;
  int status = 0;
  try {
    auto catalog = catalogs.getCatalog(request, a[1], safesets, JobTypeName::LOCAL_FILE, NameEncodingType::UTF8,
                                       RestoreBrowseType::DEFAULT, nullptr, false);
    status = search ? catalog->search(request, response)
                    : catalog->browse(request, request.filters[0].startLocation, response);
  } catch (const zoze::VAZurarException& e) {
    std::cerr << "vaultctl: " << a[0] << " failed: " << Status::to_str(e.code) << " (" << e.code << ")\n";
    return 1;
  }
  for (const agentdata__SafesetEntryInfo& e : response.entryList.entries) {
    std::cout << e.safesetId << " " << e.type << " " << e.size << " " << e.spec.displayName << "\n";
  }
  if (status != 0) std::cout << "status " << Status::to_str(status) << " (" << status << ")\n";
  std::cout << "page " << response.position.pageNumber << (response.position.more ? " more" : " end") << "\n";
  return 0;
}

std::string TaskArg(const std::string& text) { return text == "-" ? std::string() : text; }

std::string IncludeName(const condef& c, const std::string& task) {
  std::string name;
  nam_fmtincl(name, 1, condef::Get(c.nodename), -1);
  nam_fmtincl(name, 2, condef::Get(c.account), -1);
  nam_fmtincl(name, 3, condef::Get(c.username), -1);
  nam_fmtincl(name, 4, task, -1);
  return name;
}

int Download(ss* s, const std::string& vaultId, const std::vector<std::string>& a) {
  RegistrationClientImpl client(s);
  const zoze::VaultFileDownload download = zoze::DownloadVaultFile(client, vaultId, a[0], TaskArg(a[1]), a[2], a[3], 0600);
  if (!download.error.empty()) {
    std::cerr << "vaultctl: download failed (" << download.error << ")\n";
    return 1;
  }
  std::cout << "downloaded " << download.received << " bytes\n";
  return 0;
}

enum class Listing { kDone, kRefused, kBroken };

// A task's safesets on a plain session. kRefused: the vault answered the
// first request with nothing, as it does for a task it does not know;
// kBroken: a later batch failed.
Listing TaskSafesets(ss* s, const std::string& include, std::vector<uint32_t>* numbers) {
  catgret_args batch;
  if (ss_catalogs(s, include, -1, &batch) < 1) return Listing::kRefused;
  for (;;) {
    for (int i = 0; i < batch.count; ++i) numbers->push_back(batch.ent[i].m_synchnum);
    if (batch.count != 16) return Listing::kDone;
    if (ss_catalogs(s, "", -1, &batch) < 1) return Listing::kBroken;
  }
}

// Run's result when the vault knows no task of the name given: the caller
// names the cause from the account's task lists.
constexpr int kUnknownTask = -1;

int Run(ss* s, condef& c, const std::string& command, const std::vector<std::string>& a) {
  std::string vaultId = condef::Get(c.vmVaultIdString);
  RegistrationClientImpl client(s);
  auto need = [&](size_t n) { return a.size() >= n; };
  if (command == "pin") return s->connectionManager->PinTlsCertificate() ? 0 : 1;
  if (command == "features") {
    std::map<std::string, std::string> features;
    if (client.getSupportedFeatures(false, features) != 1) return 1;
    for (auto& [name, value] : features) std::cout << name << "=" << value << "\n";
    return 0;
  }
  if (command == "catalogs" && need(1)) {
    std::vector<uint32_t> numbers;
    const Listing listing = TaskSafesets(s, IncludeName(c, a[0]), &numbers);
    if (listing == Listing::kRefused) return kUnknownTask;
    for (uint32_t n : numbers) std::cout << "safeset " << n << "\n";
    if (listing == Listing::kDone) return 0;
    std::cerr << "vaultctl: catalogs failed: the listing broke off after " << numbers.size() << " safesets\n";
    return 1;
  }
  if (command == "files" && need(2)) {
    std::string path = IncludeName(c, a[0]);
    const unsigned long safeset = std::strtoul(a[1].c_str(), nullptr, 10);
    char number[16];
    std::snprintf(number, sizeof number, "%08lu", safeset);
    nam_fmtincl(path, 5, number, -1);
    fileret_args batch;
    if (ss_filesall(s, path, -1, &batch, 7002) < 1) {
      // The vault answers alike for an unknown task and an unknown safeset.
      std::vector<uint32_t> numbers;
      if (TaskSafesets(s, IncludeName(c, a[0]), &numbers) == Listing::kRefused) return kUnknownTask;
      if (std::find(numbers.begin(), numbers.end(), safeset) == numbers.end()) {
        std::cerr << "vaultctl: files: the task \"" << a[0] << "\" has no safeset " << safeset << "\n";
      } else {
        std::cerr << "vaultctl: files failed: the vault gave no listing of safeset " << safeset << "\n";
      }
      return 1;
    }
    size_t listed = 0;
    while (batch.count > 0) {
      for (int i = 0; i < batch.count; ++i) {
        std::cout << int(batch.ent[i].m_type) << " " << batch.ent[i].m_size.Value() << " "
                  << std::string(batch.ent[i].m_name.GetFullName()) << "\n";
      }
      listed += static_cast<size_t>(batch.count);
      if (ss_filesall(s, "", -1, &batch, 7002) < 1) {
        std::cerr << "vaultctl: files failed: the listing broke off after " << listed << " files\n";
        return 1;
      }
    }
    return 0;
  }
  if (command == "download" && need(4)) return Download(s, vaultId, a);
  if (command == "upload" && need(3)) {
    req request;
    request.pss = s;
    condef::Set(request.conn.computerId, a[0]);
    condef::Set(request.conn.taskId, TaskArg(a[1]));
    int r = UploadFileToVault(&request, a[2], a.size() > 3 ? a[3] : std::string(), 1);
    if (r == -2) std::cerr << "vaultctl: the vault refused the upload\n";
    return r == 1 ? 0 : 1;
  }
  return Usage();
}


// The commands through the agent's vault connection.
bool IsConnectionCommand(const std::string& command) {
  return command == "connect" || command == "register" || command == "create-task" || command == "validate" ||
         command == "safesets" || command == "download-job" || command == "takeover" || command == "computers" ||
         command == "tasks";
}

// A task's id and name given the wrong way round fail just as unknown ones
// do: names the mix-up when the tasks show it. taskId is empty for commands
// that take the name only.
bool NameTaskMixUp(const std::vector<TaskInfo_t>& tasks, const std::string& command, const std::string& taskId,
                   const std::string& name) {
  for (const TaskInfo_t& t : tasks) {
    if (t.m_taskIdString == name && t.m_taskName != name) {
      std::cerr << "vaultctl: " << command << ": " << name << " is the id of the task \"" << t.m_taskName
                << "\"; give the task's name\n";
      return true;
    }
  }
  for (const TaskInfo_t& t : tasks) {
    if (!taskId.empty() && t.m_taskName == taskId && t.m_taskIdString != taskId) {
      std::cerr << "vaultctl: " << command << ": " << taskId << " is the name of the task " << t.m_taskIdString
                << "; give the task's id before its name\n";
      return true;
    }
  }
  return false;
}

// After a failure: NameTaskMixUp among the computer's tasks.
bool ExplainTaskArgs(zoze::VaultConnection& connection, const std::string& command, const std::string& computer,
                     const std::string& taskId, const std::string& name) {
  std::vector<TaskInfo_t> tasks;
  try {
    connection.loadJobsFromVault(computer, tasks);
  } catch (...) {
    vaultsync::HandleClientError();
    return false;
  }
  return NameTaskMixUp(tasks, command, taskId, name);
}

// After catalogs or files found no task of the name: the cause, from the
// tasks of every computer of the account (a plain session names a task by
// its name alone).
int ExplainUnknownTask(zoze::VaultConnection& connection, const std::string& command, const std::string& name) {
  std::vector<agentdata__VaultComputer> computers;
  connection.getComputerList(computers);
  std::vector<TaskInfo_t> tasks;
  for (const agentdata__VaultComputer& computer : computers) connection.loadJobsFromVault(computer.computerId, tasks);
  if (NameTaskMixUp(tasks, command, "", name)) return 1;
  for (const TaskInfo_t& t : tasks) {
    if (t.m_taskName == name) {
      std::cerr << "vaultctl: " << command << " failed: the vault listed no safesets of the task \"" << name
                << "\"\n";
      return 1;
    }
  }
  std::cerr << "vaultctl: " << command << ": the account has no task named \"" << name << "\"\n";
  return 1;
}

int RunConnection(zoze::AgentInfo& agent, zoze::VaultConnection& connection, agentdata__VaultSettings& settings,
                  const std::string& command,
                  const std::vector<std::string>& a) {
  auto need = [&](size_t n) { return a.size() >= n; };
  if (command == "register") {
    boost::optional<std::string> text;
    if (need(1)) text = a[0];
    connection.registerComputer(boost::none, boost::none, boost::none, text, boost::none, boost::none);
    std::cout << "computer " << settings.vaultComputerId << "\n";
    return 0;
  }
  if (command == "create-task" && need(1)) {
    VTaskData job(a[0], true);
    if (job.LoadFromFile() < 1) {
      std::cerr << "vaultctl: cannot load the job file " << a[0] << "\n";
      return 1;
    }
    std::string name = std::string(VFileName(a[0]).GetPart(VFileName::BASENAME));
    connection.createJob(name, &job, "");
    if (job.SaveToFile() < 1) {
      std::cerr << "vaultctl: cannot save the job file " << a[0] << "\n";
      return 1;
    }
    std::string taskId;
    job.GetString(212, taskId);
    std::cout << "task " << taskId << "\n";
    return 0;
  }
  if (command == "validate" && need(3)) {
    const std::string& vaultId = connection.vaultIdString();
    bool valid = connection.ValidateTask(vaultId, a[0], TaskInfo_t{a[1], vaultId, a[0], a[2]});
    std::cout << (valid ? "valid" : "invalid") << "\n";
    if (!valid) ExplainTaskArgs(connection, command, a[0], a[1], a[2]);
    return valid ? 0 : 1;
  }
  if (command == "safesets" && need(3)) {
    std::vector<VSynchEntry> safesets;
    bool complete = false;
    try {
      complete = connection.GetSafesetList(a[0], a[1], a[2], safesets);
    } catch (const zoze::VAZurarException&) {
      if (ExplainTaskArgs(connection, command, a[0], a[1], a[2])) return 1;
      throw;
    }
    for (const VSynchEntry& entry : safesets) {
      std::cout << "safeset " << entry.m_synchnum << " " << std::string(entry.m_location.GetFullName()) << "\n";
    }
    if (!complete) ExplainTaskArgs(connection, command, a[0], a[1], a[2]);
    return complete ? 0 : 1;
  }
  if (command == "download-job" && need(4)) {
    agentdata__VaultComputer computer;
    computer.computerId = a[0];
    computer.hostName = a[1];
    const std::string jobName =
        zoze::VaultConnection::localJobName(TaskInfo_t{"", "", a[0], a[2]}, computer.hostName);
    connection.downloadJobForComputer(settings.vaultComputerId, computer, a[2], std::atoi(a[3].c_str()));
    if (!agentdata__JobConfig::jobExists(jobName, &agent)) {
      if (!ExplainTaskArgs(connection, command, a[0], "", a[2])) {
        std::cerr << "vaultctl: the computer has no task " << a[2] << "\n";
      }
      return 1;
    }
    std::cout << "job " << jobName << "\n";
    return 0;
  }
  // The listings end and fail as the agent's: bounded, and an error when
  // a batch goes missing.
  if (command == "computers") {
    std::vector<agentdata__VaultComputer> computers;
    connection.getComputerList(computers);
    for (const agentdata__VaultComputer& c : computers) std::cout << c.computerId << " " << c.hostName << "\n";
    return 0;
  }
  if (command == "tasks" && need(1)) {
    std::vector<TaskInfo_t> tasks;
    connection.loadJobsFromVault(a[0], tasks);
    for (const TaskInfo_t& t : tasks) std::cout << t.m_taskIdString << " " << t.m_taskName << "\n";
    return 0;
  }
  if (command == "takeover" && need(2)) {
    ComputerInfo_t computer;
    computer.m_computerIdString = a[0];
    computer.m_nodeName = a[1];
    connection.reregisterComputer(computer);
    std::cout << "computer " << computer.m_computerIdString << " taken over\n";
    return 0;
  }
  if (command == "connect") {
    ss* s = connection.session();
    std::cout << "vault " << connection.vaultIdString() << "\nversion " << connection.vaultVersion() << "\nstate "
              << s->state << "\naddress " << condef::Get(s->connectionManager->GetVaultConnectionInfo().nodename)
              << "\n";
    return 0;
  }
  return Usage();
}

using ConnectionBody =
    std::function<int(zoze::AgentInfo&, zoze::VaultConnection&, agentdata__VaultSettings&)>;

// Runs body on the agent's vault connection of the options; a failure is
// one line naming command.
int WithConnection(std::map<std::string, std::string>& options, const char* password, const std::string& command,
                   const ConnectionBody& body) {
  agentdata__VaultSettings settings;
  settings.networkAddresses.push_back(options["vault"]);
  settings.ports.push_back(std::atoi(options["port"].c_str()));
  settings.account = options["account"];
  settings.username = options["user"];
  settings.password = password != nullptr ? password : "";
  settings.vaultComputerId = options["computer"];
  zoze::AgentInfo agent(prs_getdatadir(true), nullptr);
  int result = 1;
  try {
    zoze::VaultConnection connection(&agent);
    connection.initialize(&settings);
    connection.connect();
    // A takeover writes the password into the vault's slot: it is wiped
    // once the command is done.
    result = body(agent, connection, settings);
  } catch (const zoze::VAZurarException& e) {
    std::cerr << "vaultctl: " << command << " failed: " << Status::to_str(e.code) << " (" << e.code << ")";
    // The status is the same for every cause; the session knows which.
    const std::string why = vaultsession::ConnectError();
    if (e.code == -Status::CANNOT_CONNECT_TO_VAULT && !why.empty()) std::cerr << ": " << why;
    std::cerr << "\n";
    result = 1;
  } catch (const VError& e) {
    std::cerr << "vaultctl: " << command << " failed: " << e.what() << "\n";
    result = 1;
  } catch (...) {
    vaultsync::HandleClientError();
    std::cerr << "vaultctl: " << command << " failed\n";
    result = 1;
  }
  std::fill(settings.password.begin(), settings.password.end(), '\0');
  return result;
}

int ConnectionCommand(std::map<std::string, std::string>& options, const char* password, const std::string& command,
                      const std::vector<std::string>& args) {
  return WithConnection(options, password, command,
                        [&](zoze::AgentInfo& agent, zoze::VaultConnection& connection,
                            agentdata__VaultSettings& settings) {
                          return RunConnection(agent, connection, settings, command, args);
                        });
}

// "safeset N active|inactive LOCATION" per entry.
void PrintEntries(VSynchSet& set) {
  for (int i = 0; i < set.NumEntries(); ++i) {
    const VSynchEntry& e = set.GetAt(i);
    std::cout << "safeset " << e.m_synchnum << (e.m_bActive ? " active " : " inactive ")
              << std::string(e.m_location.GetFullName()) << "\n";
  }
}

// The request of a job on the vault of the options.
void JobRequest(synchreq& request, std::map<std::string, std::string>& options, const char* password,
                const std::string& workdir, const std::string& job, const std::string& computer,
                const std::string& task) {
  condef& c = request.conn;
  condef::Set(c.nodename, options["vault"]);
  condef::Set(c.account, options["account"]);
  condef::Set(c.username, options["user"]);
  condef::Set(c.password, password != nullptr ? password : "");
  condef::Set(c.taskname, job);
  condef::Set(c.taskpath, job);
  condef::Set(c.computerId, computer);
  condef::Set(c.taskId, task);
  c.ports[0] = std::atoi(options["port"].c_str());  // checked by main
  c.portCount = 1;
  request.workdir = workdir;
  request.safeset = job;
}

int Resync(std::map<std::string, std::string>& options, const char* password, const std::vector<std::string>& a) {
  if (a.size() < 4 || (a.size() > 4 && a[4] != "recatalog")) return Usage();
  synchreq request;
  condef& c = request.conn;
  JobRequest(request, options, password, a[0], a[1], a[2], a[3]);
  dat_lcltime(&request.synchTime);
  std::set<unsigned> all;
  request.catalogSafesets = &all;
  if (a.size() > 4) {
    request.synchFlags = 2;
    request.recatalog = true;
  }
  int result = synch_with_server(&request);
  std::fill(std::begin(c.password), std::end(c.password), '\0');
  if (result != 1) {
    std::cerr << "vaultctl: resync " << (result == 0 ? "cancelled" : "failed") << "\n";
    return 1;
  }
  std::string vaultId = condef::Get(c.vmVaultIdString);
  VSynchSet set;
  if (set.OpenVaultSynchSet(a[0], a[1], vaultId, false) < 1) return 1;
  set.Close(false);
  std::cout << "vault " << vaultId << "\n";
  PrintEntries(set);
  return 0;
}

const std::map<std::string, LVR_PROCTYPE> kLvrTypes = {{"backup", LVR_BACKUP},
                                                       {"restore", LVR_RESTORE},
                                                       {"synchcmd", LVR_SYNCHCMD},
                                                       {"findtarget", LVR_FINDTARGET},
                                                       {"synchservers", LVR_SYNCHSERVERS}};


int Lvr(std::map<std::string, std::string>& options, const char* password, const std::vector<std::string>& a) {
  if (a.size() < 5 || a.size() > 6 || kLvrTypes.count(a[0]) == 0) return Usage();
  const LVR_PROCTYPE type = kLvrTypes.at(a[0]);
  if ((type == LVR_RESTORE) != (a.size() == 6)) return Usage();
  const std::string& workdir = a[1];
  const std::string& job = a[2];
  synchreq request;
  condef& c = request.conn;
  JobRequest(request, options, password, workdir, job, a[3], a[4]);
  condef::Set(c.computerId2, a[3]);
  // A synch command checks every catalog and re-creates missing ones from
  // the vault's listings.
  std::set<unsigned> all;
  request.catalogSafesets = &all;
  request.recatalog = true;
  if (type == LVR_SYNCHCMD) request.log.filename = workdir + "/" + job + ".log";
  if (type == LVR_RESTORE) {
    char number[16];
    std::snprintf(number, sizeof number, "%08lu", std::strtoul(a[5].c_str(), nullptr, 10));
    request.restoreSource = IncludeName(c, job);
    nam_fmtincl(request.restoreSource, 5, number, -1);
  }
  svcxprt transport;
  bool done = false;
  {
    LVRProcessor processor(&request);
    processor.lvrProcType = type;
    if (type == LVR_FINDTARGET) processor.transport = &transport;
    done = processor.process();
    std::cout << "result " << (done ? "done" : "failed") << "\n";
    if (!processor.targetVault.vaultAddress.empty()) {
      std::cout << "target " << processor.targetVault.vaultAddress << " " << processor.targetVault.vaultId << "\n";
    }
    if (done && type == LVR_FINDTARGET) {
      std::cout << "transport " << transport.vaultId << (transport.client != nullptr ? " client" : "") << "\n";
    }
    if (done && type == LVR_RESTORE) {
      std::cout << "source " << condef::Get(c.nodename) << " " << condef::Get(c.vmVaultIdString) << "\n";
    }
  }
  std::cout << "connected " << (request.pss != nullptr ? "yes" : "no") << "\n";
  if (request.pss != nullptr) ss_disconnect(request.pss, nullptr, nullptr, nullptr);
  request.pss = nullptr;
  log_close(request.log.handle);
  request.log.handle = nullptr;
  std::fill(std::begin(c.password), std::end(c.password), '\0');
  VSynchSet set;
  if (set.Open(workdir, job, false) >= 1) {
    set.Close(false);
    PrintEntries(set);
  }
  return done ? 0 : 1;
}

// The answer of every feature (0 to 76) as the agent's feature manager gives
// it on this machine's agent data directory.
int AgentFeatures() {
  zoze::AgentInfo agent(prs_getdatadir(true), nullptr);
  zoze::FeatureManager manager(&agent);
  int result = 0;
  for (int value = 0; value <= zoze::kLastFeature; ++value) {
    const auto type = static_cast<FeatureType::values>(value);
    std::cout << FeatureType::to_str(type) << " (" << value << ")";
    std::vector<std::string> values;
    try {
      const int status = manager.load(type, values);
      if (status != 0) {
        std::cout << " status " << status << " (" << Status::to_str(status) << ")\n";
        continue;
      }
    } catch (const zoze::VAZurarException& e) {
      std::cout << " failed: " << Status::to_str(e.code) << " (" << e.code << ")\n";
      result = 1;
      continue;
    } catch (VI18NError* e) {
      std::cout << " failed: message " << e->GetModule() << "/" << e->GetNumber() << "\n";
      delete e;
      result = 1;
      continue;
    }
    std::cout << " =";
    for (const std::string& text : values) std::cout << " \"" << text << "\"";
    std::cout << "\n";
  }
  return result;
}

void PrintRequest(const bckreq& r) {
  std::printf("destination %s\nsafeset %s\nworkdir %s\n", r.destination.c_str(), r.safeset.c_str(),
              r.workdir.c_str());
  std::printf("options 0x%x 0x%x 0x%x 0x%x\n", r.options, r.requestOptions1, r.requestOptions2, r.extraOptions);
  for (int i = 0; i < r.selection.GetSize(); ++i) {
    const VSelectionItem& item = r.selection.GetAt(i);
    std::printf("select %d %s\n", item.type, item.name.GetFullName().c_str());
  }
  std::printf("encryption %d\ncompression %d\nthreads %d\nname %s\n", r.encryptionId, r.compressionLevel,
              r.bckopt.threadbackup, r.backupName);
  for (const std::string& filter : r.filterFiles) std::printf("filter %s\n", filter.c_str());
  std::printf("retry %d %d\nskip %u\n", r.conn.retryTotal, r.conn.retryWait, r.skipUnchangedMB);
}

// bckreq and prescan: the request of a job file, and its hard-link prescan.
int Prepare(const std::vector<std::string>& a) {
  if (a.size() < 2 || a.size() > 3) return Usage();
  VTaskData job;
  if (job.LoadFromFile(a[1]) != 1) {
    std::cerr << "vaultctl: cannot load the job file " << a[1] << "\n";
    return 1;
  }
  std::string task = a.size() == 3 ? a[2] : std::filesystem::path(a[1]).stem().string();
  prs_setjob(&job, task);
  bckreq request;
  int result = 0;
  try {
    prs_bckreq(&request);
  } catch (VI18NError* e) {
    std::cerr << "vaultctl: the backup request could not be prepared (" << e->GetModule() << "/" << e->GetNumber()
              << ") " << e->GetText().c_str() << "\n";
    delete e;
    result = 1;
  }
  prs_setjob(nullptr, "");
  if (result != 0) return result;
  if (a[0] == "bckreq") {
    PrintRequest(request);
    return 0;
  }
  std::vector<filelst> list;
  for (int i = 0; i < request.selection.GetSize(); ++i) {
    const VSelectionItem& item = request.selection.GetAt(i);
    if (item.type == 1) list.push_back(filelst{item.name.GetFullName(), 1});
  }
  list.push_back(filelst{});
  if (thePhlMgr->scan(&request, list.data()) != 1) return 1;
  for (const auto& [key, entry] : thePhlMgr->inodeMap) {
    std::printf("%u:%llu", key.device, static_cast<unsigned long long>(key.inode));
    for (const auto& path : entry.paths) std::printf(" %s", path.get());
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (argc > 1 && (std::string(argv[1]) == "bckreq" || std::string(argv[1]) == "prescan")) {
    return Prepare(std::vector<std::string>(argv + 1, argv + argc));
  }
  if (argc > 1 && (std::string(argv[1]) == "browse" || std::string(argv[1]) == "search")) {
    return CatalogPage(std::vector<std::string>(argv + 1, argv + argc));
  }
  std::map<std::string, std::string> options;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0 && i + 1 < argc && rest.empty()) {
      options[arg.substr(2)] = argv[++i];
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.size() == 1 && rest[0] == "agent-features" && options.empty()) return AgentFeatures();
  if (rest.size() == 2 && rest[0] == "job-safesets" && options.empty()) return JobSafesets(rest[1]);
  if (rest.empty()) return Usage();
  // Everything is checked before anything is contacted.
  const std::string command = rest[0];
  if (!IsVaultCommand(command)) return Refuse("unknown command \"" + command + "\"");
  for (const char* required : {"vault", "port", "account", "user"}) {
    if (!options.count(required)) return Refuse(command + " needs --" + required);
  }
  for (const auto& [name, value] : options) {
    static const std::set<std::string> kOptions = {"vault", "port", "account", "user", "computer", "trust", "timeout-ms"};
    if (!kOptions.count(name)) return Refuse("unknown option --" + name);
  }
  long port = 0;
  if (!ParseNumber(options["port"], 1, 65535, &port)) {
    return Refuse("--port needs a number from 1 to 65535, not \"" + options["port"] + "\"");
  }
  long timeoutMs = 0;
  if (options.count("timeout-ms") && !ParseNumber(options["timeout-ms"], 0, 2147483647, &timeoutMs)) {
    return Refuse("--timeout-ms needs a number of milliseconds, not \"" + options["timeout-ms"] + "\"");
  }
  const char* password = std::getenv("VAULTCTL_PASSWORD");
  if (password == nullptr || *password == '\0') return Refuse("set VAULTCTL_PASSWORD to the vault password");
  if (options.count("trust")) {
    if (std::FILE* trust = std::fopen(options["trust"].c_str(), "r")) {
      std::fclose(trust);
    } else {
      std::cerr << "vaultctl: cannot read --trust " << options["trust"] << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    vaultsession::SetTrustFile(options["trust"]);
  }
  if (options.count("timeout-ms")) vaultsession::SetTimeoutMs(static_cast<int>(timeoutMs));
  std::vector<std::string> args(rest.begin() + 1, rest.end());
  if (IsConnectionCommand(command)) return ConnectionCommand(options, password, command, args);
  if (command == "resync") return Resync(options, password, args);
  if (command == "lvr") return Lvr(options, password, args);
  condef c;
  condef::Set(c.nodename, options["vault"]);
  condef::Set(c.account, options["account"]);
  condef::Set(c.username, options["user"]);
  condef::Set(c.password, password != nullptr ? password : "");
  c.ports[0] = static_cast<int>(port);
  c.portCount = 1;
  isotime when = NULL_ISOTIME;
  int status = 0;
  ss* s = ss_connect(&c, &when, nullptr, nullptr, 1, 30, nullptr, &status);
  std::fill(std::begin(c.password), std::end(c.password), '\0');
  if (s == nullptr) {
    std::cerr << "vaultctl: cannot connect: " << vaultsession::ConnectError() << " (status " << status << ")\n";
    return 1;
  }
  int result = Run(s, c, command, args);
  ss_disconnect(s, nullptr, nullptr, nullptr);
  if (result == kUnknownTask) {
    result = WithConnection(options, password, command,
                            [&](zoze::AgentInfo&, zoze::VaultConnection& connection, agentdata__VaultSettings&) {
                              return ExplainUnknownTask(connection, command, args[0]);
                            });
  }
  return result;
}
