// Computer takeover against the simulated vault: the files rebuilt from the
// computer's copies, the slot found in the global configuration, and a fault
// at every step followed by a second call that completes the takeover.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "agent/agent_configuration_file.h"
#include "agent/agent_keys_test.h"
#include "agentbase/exception.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_config.h"
#include "messages/recording_logger_test.h"
#include "platform/client/filefaults.h"
#include "platform/client/forked_save_test.h"
#include "platform/client/synchset.h"
#include "platform/client/sysfile.h"
#include "platform/client/taskdata.h"
#include "platform/client/verror.h"
#include "platform/trace/trace_capture_test.h"
#include "schema/data_stream.h"
#include "sync/resync.h"
#include "sync/sync_test_support.h"
#include "vaultconn/local_files.h"
#include "vaultconn/vault_connection.h"
#include "vaultconn/takeover_state_test.h"
#include "vaultconn/vaultconn_test_support.h"

namespace {

using vaultconntest::CodeOf;
using vaultconntest::kCid;
using vaultconntest::kPassword;
using vaultconntest::kTid;
using vaultconntest::kVaultId;
using takeovertest::ExpectSameState;
using takeovertest::Write;

constexpr const char* kWeeklyTid = "t0000000-0000-0000-0000-000000000002";
constexpr const char* kJobSecret = "Jq4-job-secret";
constexpr const char* kLocalSecret = "Lz5-local-secret";
constexpr const char* kRetiredSecret = "Rt6-retired-secret";

struct Document {
  explicit Document(zoze::AgentInfo* info) : configuration(&proxy, info) {}
  vazurar_notificationProxy proxy;
  agentdata__VAZurarConfiguration configuration;
};

class Takeover : public vaultconntest::VaultFixture {
 protected:
  void SetUp() override {
    VaultFixture::SetUp();
    vault_->AddTask(kCid, kWeeklyTid, "Weekly");
    vault_->AddSafeset(kCid, kTid, 1);
    vault_->AddSafeset(kCid, kWeeklyTid, 2);
    SetUpVaultFiles();

    // The agent's own files.
    {
      Document local(agent_.get());
      agenttest::InstallSecrets(local.configuration);
      local.configuration.agentId = "local-agent";
      local.configuration.useAMPConsole = true;
      std::string signature;
      ASSERT_EQ(local.configuration.save(signature, true, ""), 0);
    }
    VTaskData global(agent_->globalConfigFile(), true);
    global.SetPassword(9100, kLocalSecret);
    global.SetPassword(607, kRetiredSecret);
    global.SetNumeric(214, 1);
    ASSERT_GT(global.SaveToFile(""), 0);
    ASSERT_TRUE(csl::WriteFileAtomically(data_ / "Schedule.Cfg", "local schedule\n", 0600) > 0);
    std::filesystem::copy(data_.path(), pristine_.path(), std::filesystem::copy_options::recursive |
                                                              std::filesystem::copy_options::overwrite_existing);
    Serve();
  }

  // The computer's files on the vault.
  void SetUpVaultFiles() {
    PutJob("Daily.tqc", kTid, "Server2:");
    PutJob("Weekly.tqc", kWeeklyTid, "Server2:");
    PutVaultGlobal([](VTaskData& g) {
      Slot(g, 1, "99999999-0000-0000-0000-000000000000", "other", "user");
      Slot(g, 3, kVaultId, "ACME", "Backup");
      g.SetRaw(607, "raw");
    });
    ASSERT_TRUE(vault_->PutFile(kCid, "", "Schedule.Cfg", "vault schedule\n"));
    {
      Document vault(agent_.get());
      vault.configuration.agentId = "vault-agent";
      vault.configuration.useAMPConsole = false;
      vault.configuration.defaultNotificationRetryAttempts = 7;
      PutVaultAgentConfiguration(vault.configuration);
    }
  }
  static void Slot(VTaskData& g, int s, const std::string& guid, const std::string& account,
                   const std::string& user) {
    g.SetString(10300 + s, guid);
    g.SetString(10310 + s, "vc-" + std::to_string(s));
    g.SetString(10060 + s, account);
    g.SetString(10070 + s, user);
    g.SetString(10020 + s, "10.0.0." + std::to_string(s));
  }
  void PutJob(const std::string& name, const std::string& tid, const std::string& reference) {
    VTaskData job("");
    job.SetString(1001, reference);
    job.SetString(500, name + " selection");
    job.SetString(600, std::string(40000, 'j'));  // two chunks
    job.SetPassword(1500, kJobSecret);
    std::string bytes;
    ASSERT_GT(job.SaveToBuffer(bytes), 0);
    ASSERT_TRUE(vault_->PutFile(kCid, tid, name, bytes));
  }
  void PutVaultGlobal(const std::function<void(VTaskData&)>& fill) {
    VTaskData g("");
    fill(g);
    std::string bytes;
    ASSERT_GT(g.SaveToBuffer(bytes), 0);
    ASSERT_TRUE(vault_->PutFile(kCid, "", "Global.tqc", bytes));
  }
  void PutVaultAgentConfiguration(const agentdata__VAZurarConfiguration& c) {
    ASSERT_TRUE(vault_->PutFile(kCid, "", "VAZurar.xml", Write(c)));
  }

  // The data directory as it was before any takeover.
  void Restore() {
    for (const auto& e : std::filesystem::directory_iterator(data_.path())) std::filesystem::remove_all(e.path());
    std::filesystem::copy(pristine_.path(), data_.path(), std::filesystem::copy_options::recursive);
  }
  int Take() {
    Reconnect();
    ComputerInfo_t computer;
    computer.m_computerIdString = kCid;
    computer.m_nodeName = "srv1";
    return CodeOf([&] { connection_->reregisterComputer(computer); });
  }
  std::string Path(const std::string& name) const { return data_ / name; }

  std::map<std::string, std::string> State(bool mustLoad = true) { return takeovertest::State(data_.path(), mustLoad); }

  clienttest::TempDir pristine_;
};

TEST_F(Takeover, RebuildsTheAgentsFilesFromTheComputersCopies) {
  tracetest::TraceCapture trace;
  csl::QVTrace::EnableAll(true);
  messagetest::RecordingLogger log;
  ASSERT_EQ(Take(), 0) << log.All();
  csl::QVTrace::EnableAll(false);

  // The agent configuration: the vault's, with the local key material and
  // console settings.
  takeovertest::ExpectMergedAgentConfiguration(data_.path());

  // Both jobs carry the agent's ids and are saved.
  for (const char* job : {"Daily.tqc", "Weekly.tqc"}) {
    SCOPED_TRACE(job);
    VTaskData file(Path(job), true);
    ASSERT_EQ(file.LoadFromFile(""), 1);
    std::string value;
    file.GetString(211, value);
    EXPECT_EQ(value, kCid);
    file.GetString(210, value);
    EXPECT_EQ(value, kVaultId);
    file.GetString(212, value);
    EXPECT_EQ(value, std::string(job) == "Daily.tqc" ? kTid : kWeeklyTid);
    file.GetPassword(1500, value);
    EXPECT_EQ(value, kJobSecret);
  }
  // The global configuration: the vault's, slot 3 (its vault, account and
  // user in any case) rewritten for this agent, the local secured items
  // kept, key 607 gone.
  VTaskData global(agent_->globalConfigFile(), true);
  ASSERT_EQ(global.LoadFromFile(""), 1);
  std::string value;
  global.GetString(10313, value);
  EXPECT_EQ(value, kCid);
  global.GetString(10023, value);
  EXPECT_EQ(value, "127.0.0.1");
  global.GetPassword(10083, value);
  EXPECT_EQ(value, kPassword);
  global.GetString(10311, value);
  EXPECT_EQ(value, "vc-1") << "the other vault's slot stays";
  global.GetPassword(9100, value);
  EXPECT_EQ(value, kLocalSecret);
  EXPECT_FALSE(global.HasKey(607));
  EXPECT_EQ(global.GetVersion(), 920);
  std::string schedule;
  ASSERT_TRUE(csl::ReadWholeFile(Path("Schedule.Cfg"), &schedule));
  EXPECT_EQ(schedule, "vault schedule\n");

  // The registration log names secured items, owner-only.
  std::string registration;
  ASSERT_TRUE(csl::ReadWholeFile(Path("Register.log"), &registration));
  EXPECT_NE(registration.find("Daily.tqc: secured item 1500 (password)"), std::string::npos) << registration;
  EXPECT_NE(registration.find("Global.tqc: secured item 10083 (password)"), std::string::npos) << registration;
  struct stat st {};
  ASSERT_EQ(stat(Path("Register.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  // The vault re-registered the computer for this agent.
  EXPECT_EQ(CallsOf("Reregister").size(), 1u);
  EXPECT_EQ(CallsOf("SetAgentType").size(), 1u);
  // No secret anywhere.
  std::string traced;
  for (const auto& line : trace.lines) traced += line.second + "\n";
  EXPECT_NE(traced.find("reregisterComputer"), std::string::npos);
  for (const char* secret : {kPassword, kJobSecret, kLocalSecret, kRetiredSecret}) {
    EXPECT_EQ(traced.find(secret), std::string::npos) << secret;
    EXPECT_EQ(log.All().find(secret), std::string::npos) << secret;
    EXPECT_EQ(registration.find(secret), std::string::npos) << secret;
  }
  // A second takeover changes nothing the agent loads.
  const auto after = State();
  ASSERT_EQ(Take(), 0);
  ExpectSameState(State(), after);
}

TEST_F(Takeover, AnotherManagementModeIsRefusedBeforeAnyFileChanges) {
  Document vault(agent_.get());
  vault.configuration.management.modeValue = AgentManagementModes::READONLY;
  PutVaultAgentConfiguration(vault.configuration);
  const auto before = State();
  std::string argument;
  Reconnect();
  ComputerInfo_t computer;
  computer.m_computerIdString = kCid;
  computer.m_nodeName = "srv1";
  EXPECT_EQ(CodeOf([&] { connection_->reregisterComputer(computer); }, &argument), -821);
  EXPECT_EQ(argument, "NORMAL");
  ExpectSameState(State(), before);
}

TEST_F(Takeover, GlobalConfigurationSlots) {
  struct Case {
    const char* what;
    std::function<void(VTaskData&)> vault;
    bool localGlobal;
    int slot;     // the slot rewritten for this agent (-1: the vault's file as it came)
  } cases[] = {
      {"two other slots, no local file: the vault's copy as it came",
       [](VTaskData& g) {
         Slot(g, 1, "99999999-0000-0000-0000-000000000000", "other", "user");
         Slot(g, 4, kVaultId, "acme", "someone");
       },
       false, -1},
      {"two other slots and a local file: the job's slot, saved",
       [](VTaskData& g) {
         Slot(g, 1, "99999999-0000-0000-0000-000000000000", "other", "user");
         Slot(g, 4, kVaultId, "acme", "someone");
       },
       true, 2},
      {"two other slots and key 607: saved",
       [](VTaskData& g) {
         Slot(g, 1, "99999999-0000-0000-0000-000000000000", "other", "user");
         Slot(g, 4, kVaultId, "acme", "someone");
         g.SetRaw(607, "raw");
       },
       false, 2},
      {"one slot of another vault: rewritten",
       [](VTaskData& g) { Slot(g, 6, "99999999-0000-0000-0000-000000000000", "other", "user"); }, false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    // The agent read its type while it had a global configuration.
    agent_->getAgentType();
    if (!c.localGlobal) std::filesystem::remove(agent_->globalConfigFile());
    PutVaultGlobal(c.vault);
    ASSERT_EQ(Take(), 0);
    std::string vaultBytes, localBytes;
    ASSERT_TRUE(csl::ReadWholeFile(vault_->FilePath(kCid, "", "Global.tqc"), &vaultBytes));
    ASSERT_TRUE(csl::ReadWholeFile(agent_->globalConfigFile(), &localBytes));
    if (c.slot < 0) {
      EXPECT_EQ(localBytes, vaultBytes);
      continue;
    }
    VTaskData global(agent_->globalConfigFile(), true);
    ASSERT_EQ(global.LoadFromFile(""), 1);
    std::string value;
    global.GetString(10310 + c.slot, value);
    EXPECT_EQ(value, kCid);
    global.GetString(10300 + c.slot, value);
    EXPECT_EQ(value, kVaultId);
    EXPECT_FALSE(global.HasKey(607));
  }
}

TEST_F(Takeover, WithoutTheVaultsGlobalConfiguration) {
  // The local file gets the job's slot.
  std::filesystem::remove(vault_->FilePath(kCid, "", "Global.tqc"));
  ASSERT_EQ(Take(), 0);
  std::string value;
  VTaskData global(agent_->globalConfigFile(), true);
  ASSERT_EQ(global.LoadFromFile(""), 1);
  global.GetString(10312, value);
  EXPECT_EQ(value, kCid);
  global.GetPassword(9100, value);
  EXPECT_EQ(value, kLocalSecret);

  // Every slot has addresses and no job names a slot: -805.
  Restore();
  {
    VTaskData local(agent_->globalConfigFile(), true);
    ASSERT_EQ(local.LoadFromFile(""), 1);
    for (int s = 0; s < 10; ++s) local.SetString(10020 + s, "10.1.1.1");
    ASSERT_GT(local.SaveToFile(""), 0);
  }
  PutJob("Daily.tqc", kTid, "/mnt/backupserver/x");
  PutJob("Weekly.tqc", kWeeklyTid, "/mnt/backupserver/x");
  EXPECT_EQ(Take(), -805);

  // A local global configuration that does not load: -15, nothing replaced.
  Restore();
  ASSERT_TRUE(csl::WriteFileAtomically(agent_->globalConfigFile(), "broken", 0600) > 0);
  const auto before = State(false);
  EXPECT_EQ(Take(), -15);
  ExpectSameState(State(false), before);
}

// A freshly installed agent has no global configuration: the takeover
// sends the type of an absent key and installs the vault's files. Each run
// in a new process has a new environment, which has read no type yet.
TEST_F(Takeover, AnAgentWithoutGlobalConfigurationTakesOver) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Restore();
    std::filesystem::remove(agent_->globalConfigFile());
    std::filesystem::remove(Path("Schedule.Cfg"));
    connection_.reset();
    agent_ = std::make_unique<zoze::AgentInfo>(data_.path() + "/", nullptr);
    const size_t typesSent = CallsOf("SetAgentType").size();
    ASSERT_EQ(Take(), 0);
    const std::vector<vaultsim::CallRecord> types = CallsOf("SetAgentType");
    ASSERT_EQ(types.size(), typesSent + 1);
    EXPECT_EQ(types.back().args.back(), "1");

    takeovertest::ExpectMergedAgentConfiguration(data_.path());
    for (const char* job : {"Daily.tqc", "Weekly.tqc"}) {
      VTaskData file(Path(job), true);
      ASSERT_EQ(file.LoadFromFile(""), 1) << job;
      std::string value;
      file.GetString(211, value);
      EXPECT_EQ(value, kCid) << job;
    }
    VTaskData global(agent_->globalConfigFile(), true);
    ASSERT_EQ(global.LoadFromFile(""), 1);
    std::string value;
    global.GetString(10313, value);
    EXPECT_EQ(value, kCid);
    std::string schedule;
    ASSERT_TRUE(csl::ReadWholeFile(Path("Schedule.Cfg"), &schedule));
    EXPECT_EQ(schedule, "vault schedule\n");
  }
}

TEST_F(Takeover, NoTaskOnTheVault) {
  vault_->AddComputer("c-empty", "srv2");
  Reconnect();
  ComputerInfo_t computer;
  computer.m_computerIdString = "c-empty";
  computer.m_nodeName = "srv2";
  EXPECT_EQ(CodeOf([&] { connection_->reregisterComputer(computer); }), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("Daily.tqc")));
  EXPECT_FALSE(std::filesystem::exists(Path("Weekly.tqc")));
  // The vault refuses an unknown computer.
  computer.m_computerIdString = "c-unknown";
  EXPECT_EQ(CodeOf([&] { connection_->reregisterComputer(computer); }), -805);
}

// The renames of this process (the takeover's, in a thread of the test),
// seen through the file-fault seam while it lives.
class Renames {
 public:
  Renames() {
    csl::FileFaults::SetHook([this](csl::FileFaults::Op op, const std::string& path) {
      if (op != csl::FileFaults::kRename) return;
      std::lock_guard<std::mutex> lock(mutex_);
      paths_.push_back(path);
      changed_.notify_all();
    });
  }
  ~Renames() { csl::FileFaults::SetHook(nullptr); }
  Renames(const Renames&) = delete;
  Renames& operator=(const Renames&) = delete;
  // Whether a path that match takes was renamed to within milliseconds.
  bool Within(int milliseconds, const std::function<bool(const std::string&)>& match) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [&] { return std::any_of(paths_.begin(), paths_.end(), match); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> paths_;
};

// A save with schedule lines held in another process: of a job the vault
// also has, at the open of its job file or of the schedule file (its job
// file written), or of a job of this agent alone at the schedule file. The
// takeover puts the vault's file in place only after that save ended, so
// the save's answer stands for what it wrote, and the vault's job file and
// schedule are what stays.
TEST_F(Takeover, PlacesFilesAfterTheSavesOfThemEnd) {
  // The job of the slot the takeover writes: a native job of this agent.
  PutJob("Daily.tqc", kTid, "Server3:");
  ASSERT_EQ(Take(), 0);
  ASSERT_TRUE(std::filesystem::copy_file(Path("Daily.tqc"), Path("Local.tqc")));
  const struct {
    const char* what;
    const char* job;
    const char* pauseAt;
    std::string before;  // the takeover's last rename before it waits
    std::string held;    // the rename it makes only after the save
  } cases[] = {
      {"the job held at its file", "Daily", "Daily.tqc", Path("Daily.tqc") + zoze::localfiles::kStagingSuffix,
       Path("Daily.tqc")},
      {"the job held at the schedule", "Daily", "Schedule.Cfg",
       Path("Daily.tqc") + zoze::localfiles::kStagingSuffix, Path("Daily.tqc")},
      {"a local job held at the schedule", "Local", "Schedule.Cfg", Path("Global.tqc"), Path("Schedule.Cfg")},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(csl::WriteFileAtomically(Path("Schedule.Cfg"),
                                         std::string("0/4/*/*/* TQ backup ") + c.job +
                                             " /deferafter=0 /delta=false /quickscan=false /retention= "
                                             "/compression=NORMAL /type=FULL\n",
                                         0600) > 0);
    const std::string mark = std::to_string(++round);
    ASSERT_TRUE(vault_->PutFile(kCid, "", "Schedule.Cfg", "vault schedule " + mark + "\n"));
    VTaskData vaultJob("");
    ASSERT_EQ(vaultJob.LoadFromFile(vault_->FilePath(kCid, kTid, "Daily.tqc")), 1);
    vaultJob.SetString(500, "the vault's selection " + mark);
    std::string bytes;
    ASSERT_GT(vaultJob.SaveToBuffer(bytes), 0);
    ASSERT_TRUE(vault_->PutFile(kCid, kTid, "Daily.tqc", bytes));

    vazurar_notificationProxy proxy;
    agentdata__JobConfig job;
    job.AgentInfo(agent_.get());
    job.soap = &proxy;
    ASSERT_EQ(job.load(c.job, true, false), 0);
    ASSERT_EQ(job.schedule.size(), 1u);
    job.schedule[0].cycle.hour = 5;
    job.description = "saved locally";
    // Forked before the vault serves anything of the takeover.
    clienttest::ForkedSave save([&] { return CodeOf([&] { job.save(true, false, false); }); }, c.pauseAt);
    ASSERT_TRUE(save.Paused());

    Renames renames;
    std::future<int> takeover = std::async(std::launch::async, [&] { return Take(); });
    ASSERT_TRUE(renames.Within(clienttest::kEndBoundMs, [&](const std::string& path) { return path.starts_with(c.before); }))
        << "the takeover never got to " << c.before;
    // Room to go on, which it must not take.
    EXPECT_FALSE(renames.Within(200, [&](const std::string& path) { return path == c.held; }))
        << c.held << " was placed while its save was held";
    save.Resume();
    EXPECT_EQ(save.Answer(), 0);
    ASSERT_EQ(takeover.wait_for(std::chrono::milliseconds(clienttest::kEndBoundMs)), std::future_status::ready)
        << "the takeover still waits after the save ended";
    EXPECT_EQ(takeover.get(), 0);

    VTaskData file(Path("Daily.tqc"), true);
    ASSERT_EQ(file.LoadFromFile(""), 1);
    std::string value;
    file.GetString(500, value);
    EXPECT_EQ(value, "the vault's selection " + mark);
    file.GetString(212, value);
    EXPECT_EQ(value, kTid);
    std::string schedule;
    ASSERT_TRUE(csl::ReadWholeFile(Path("Schedule.Cfg"), &schedule));
    EXPECT_EQ(schedule, "vault schedule " + mark + "\n");
  }
}

// Files an administrator linked from the data folder to another folder
// stay links: the takeover writes the vault's copy at each link's end, as a
// save does (with the mode the file gets unlinked), and leaves nothing
// beside either. A link to a FIFO is left as it is: the configurations'
// fail their load, the job file's its placement, and the takeover completes
// once the link is mended; the schedule's is not consulted.
TEST_F(Takeover, LinkedFilesStayLinks) {
  namespace fs = std::filesystem;
  using clienttest::Names;
  ASSERT_EQ(Take(), 0);
  const auto reference = State();
  const std::vector<std::string> linked = {"VAZurar.xml", "Daily.tqc", "Global.tqc", "Schedule.Cfg"};
  std::map<std::string, fs::perms> modes;
  for (const std::string& name : linked) modes[name] = fs::status(Path(name)).permissions();
  // Staged and temporary files left in the data folder.
  const auto leftHere = [&] {
    std::set<std::string> found;
    for (const std::string& name : Names(data_.path())) {
      if (name.find(".download") != std::string::npos || name.find(".tmp") != std::string::npos) found.insert(name);
    }
    return found;
  };
  // The agent's files before a takeover, each a link to its file elsewhere,
  // which anyone may read.
  const auto linkAll = [&](const clienttest::TempDir& elsewhere) {
    Restore();
    clienttest::WriteFile(Path("Daily.tqc"), "the local job");
    for (const std::string& name : linked) {
      fs::rename(Path(name), elsewhere / name);
      fs::permissions(elsewhere / name, fs::perms(0644));
      fs::create_symlink(elsewhere / name, Path(name));
    }
  };
  // Each link kept; then the data folder as the agent loads it (each link
  // replaced by a copy of its end) is that of an unlinked takeover.
  const auto expectLinkedState = [&](const clienttest::TempDir& elsewhere) {
    EXPECT_EQ(Names(elsewhere.path()), std::set<std::string>(linked.begin(), linked.end()));
    for (const std::string& name : linked) {
      EXPECT_TRUE(fs::is_symlink(Path(name)) && fs::read_symlink(Path(name)) == elsewhere / name) << name;
      EXPECT_EQ(fs::status(elsewhere / name).permissions(), modes[name]) << name;
      fs::remove(Path(name));
      fs::copy_file(elsewhere / name, Path(name));
    }
    ExpectSameState(State(), reference);
  };
  {
    SCOPED_TRACE("links to regular files");
    clienttest::TempDir elsewhere;
    linkAll(elsewhere);
    ASSERT_EQ(Take(), 0);
    expectLinkedState(elsewhere);
  }
  const std::pair<std::string, int> fifos[] = {
      {"VAZurar.xml", -15}, {"Daily.tqc", -805}, {"Global.tqc", -15}, {"Schedule.Cfg", 0}};
  for (const auto& [file, code] : fifos) {
    SCOPED_TRACE(file + " a link to a FIFO");
    clienttest::TempDir elsewhere, pipes;
    linkAll(elsewhere);
    const std::string fifo = pipes / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::remove(Path(file));
    fs::create_symlink(fifo, Path(file));
    EXPECT_EQ(Take(), code);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Names(pipes.path()), std::set<std::string>{"fifo"});
    EXPECT_TRUE(fs::is_symlink(Path(file)) && fs::read_symlink(Path(file)) == fifo);
    EXPECT_EQ(leftHere(), std::set<std::string>{});
    fs::remove(Path(file));
    fs::create_symlink(elsewhere / file, Path(file));
    if (code == 0) continue;
    ASSERT_EQ(Take(), 0) << "once the link ends at its file";
    expectLinkedState(elsewhere);
  }
}

// What an interrupted takeover left (its process gone) goes; what a run
// in progress writes stays.
TEST_F(Takeover, LeftoversOfAnInterruptedRunGo) {
  const std::string gone = "999999999";  // above any process id
  const std::string live = std::to_string(getppid());  // a process that runs
  const std::vector<std::string> stale = {"." + std::string("VAZurar.xml.tmp") + ".tmp" + gone + "_1",
                                          "VAZurar.xml.tmp",
                                          "Daily.tqc.download" + gone,
                                          ".Daily.tqc.download" + gone + ".tmp" + gone + "_2",
                                          ".Global.tqc.tmp" + gone + "_3",
                                          "Weekly.tqc.download"};
  const std::vector<std::string> kept = {".Other.tqc.tmp" + live + "_4", "Other.tqc.download" + live,
                                         ".notes.tmp", "notes.download.txt"};
  for (const auto& names : {stale, kept}) {
    for (const std::string& name : names) clienttest::WriteFile(Path(name), "partial");
  }
  ASSERT_EQ(Take(), 0);
  for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(Path(name))) << name;
}

TEST_F(Takeover, VaultNamesThatAreNoLocalFileNameAreSkipped) {
  vault_->AddTask(kCid, "t-up", "..");
  vault_->AddTask(kCid, "t-global", "global");
  ASSERT_EQ(Take(), 0);
  EXPECT_TRUE(std::filesystem::exists(Path("Daily.tqc")));
  EXPECT_FALSE(std::filesystem::exists(data_.path() + "/...tqc"));
  for (const auto& call : CallsOf("Download")) {
    EXPECT_NE(call.args.at(3), "...tqc");
    EXPECT_NE(call.args.at(3), "global.tqc");
  }
}

// The safeset listing of a job failing during a takeover does not fail it;
// each job keeps a synch set all the same, which a later resynchronisation
// brings up to the vault's safesets.
TEST_F(Takeover, AJobWhoseListingFailedIsRepairedByAResync) {
  struct Case {
    const char* what;
    int at;             // the run's listing call refused (0: every one)
    const char* value;  // the vault's answer
  } cases[] = {
      {"every listing refused", 0, "0"},
      {"the second job's listing failed", 2, "-1"},
  };
  const std::vector<std::tuple<std::string, std::string, uint32_t>> jobs = {{"Daily", kTid, 1},
                                                                            {"Weekly", kWeeklyTid, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    vault_->ClearFaults();
    const int at = c.at == 0 ? 0 : int(CallsOf("Catalogs").size()) + c.at;
    vault_->AddFault({"Catalogs", "answer", at, c.value});
    ASSERT_EQ(Take(), 0);
    vault_->ClearFaults();
    for (const auto& [job, tid, safeset] : jobs) {
      SCOPED_TRACE(job);
      synchreq request = synctest::VaultRequest(data_.path(), job, kVaultId, kCid, tid, server_->port());
      condef::Set(request.conn.password, kPassword);
      EXPECT_EQ(synch_with_server(&request), 1);
      VSynchSet set;
      ASSERT_GT(set.OpenVaultSynchSet(data_.path(), job, kVaultId, false), 0);
      set.Close(false);
      ASSERT_EQ(set.NumEntries(), 1);
      EXPECT_EQ(set.GetAt(0).m_synchnum, safeset);
    }
  }
}

// A fault at one step, then a second call: after the fault every file is
// whole and loads and no temporary file is left; after the second call the
// directory is as after an undisturbed takeover. The fault's name:
//   drop N                 the vault drops its N-th download call of the run
//   drop OPERATION [K]     the vault drops the run's K-th call (default 1)
//                          of OPERATION, the connection's calls counted
//   corrupt FILE           the vault's copy of FILE does not load
//   diskfull|rename PART K the K-th write or rename of a path with PART fails
//   endless OPERATION      the vault's listing never ends (a client-library
//                          error, VError)
class TakeoverFault : public Takeover, public ::testing::WithParamInterface<std::string> {
 protected:
  void Arm(const std::string& fault) {
    std::istringstream words(fault);
    std::string kind, what;
    int n = 0;
    words >> kind >> what >> n;
    if (kind == "drop" && !std::isdigit(static_cast<unsigned char>(what[0]))) {
      vault_->AddFault({what, "drop", int(CallsOf(what).size()) + std::max(n, 1), "0"});
    } else if (kind == "drop") {
      vault_->AddFault({"Download", "drop", int(CallsOf("Download").size()) + std::stoi(what), "0"});
    } else if (kind == "endless") {
      vault_->AddFault({what, "endless", 0, ""});
    } else if (kind == "corrupt") {
      const std::string tid = what == "Weekly.tqc" ? kWeeklyTid : "";
      ASSERT_TRUE(vault_->PutFile(kCid, tid, what, "corrupt"));
    } else {
      csl::FileFaults::Inject(kind == "diskfull" ? csl::FileFaults::kDiskFull : csl::FileFaults::kRenameError, what,
                              n);
    }
  }
};

TEST_P(TakeoverFault, IsCompletedByASecondCall) {
  ASSERT_EQ(Take(), 0);
  const auto reference = State();
  ASSERT_EQ(CallsOf("Download").size(), 7u) << "the download faults below";
  Restore();
  const auto before = State();
  Arm(GetParam());
  int code = 0;
  try {
    code = Take();
  } catch (const VError& e) {
    code = e.GetCode();
  }
  RecordProperty("first_call", code);
  if (GetParam().rfind("drop ", 0) == 0) {
    // A session lost on the way is no takeover (the task listing's own
    // error passes as it is).
    EXPECT_EQ(code, GetParam() == "drop TaskList" ? -1 : -805);
  }
  if (GetParam() == "drop Assign 2" || GetParam() == "drop Reregister") {
    // The vault never re-registered the computer: no file was touched.
    ExpectSameState(State(), before);
  }
  csl::FileFaults::Clear();
  vault_->ClearFaults();
  // Every file whole and loadable (State loads each one), none staged.
  for (const auto& [name, content] : State()) {
    EXPECT_EQ(name.find(".download"), std::string::npos) << name;
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
  SetUpVaultFiles();
  EXPECT_EQ(Take(), 0) << "after " << code;
  ExpectSameState(State(), reference);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, TakeoverFault,
    ::testing::Values("drop Assign 2", "drop Reregister", "drop TaskList", "drop 1", "drop 2", "drop 3", "drop 4",
                      "drop 5", "drop 6", "drop 7", "corrupt VAZurar.xml",
                      "corrupt Weekly.tqc", "corrupt Global.tqc", "diskfull VAZurar.xml 0", "diskfull VAZurar.xml 1",
                      "diskfull AgentCertificate.pem 0", "diskfull Daily.tqc 0", "diskfull Daily.tqc 1",
                      "diskfull Weekly.tqc 1", "diskfull Global.tqc 0", "diskfull Global.tqc 1",
                      "diskfull Schedule.Cfg 0", "rename VAZurar.xml 0", "rename VAZurar.xml 1",
                      "rename VAZurar.xml 2", "rename Daily.tqc 0", "rename Daily.tqc 1", "rename Daily.tqc 2",
                      "rename Global.tqc 0", "rename Global.tqc 1", "rename Global.tqc 2", "rename Schedule.Cfg 0",
                      "endless TaskList"),
    [](const ::testing::TestParamInfo<std::string>& info) {
      std::string name = info.param;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
