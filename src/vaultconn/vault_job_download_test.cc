// A computer's tasks listed and downloaded as local jobs, against the
// simulated vault: batches, local names, the job file's keys, and that a
// failed download leaves nothing behind and can be retried.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "agentbase/exception.h"
#include "jobs/job_config.h"
#include "messages/recording_logger_test.h"
#include "platform/client/atomicfile.h"
#include "platform/client/filefaults.h"
#include "platform/client/forked_save_test.h"
#include "platform/client/sysfile.h"
#include "platform/client/taskdata.h"
#include "platform/client/verror.h"
#include "platform/trace/trace_capture_test.h"
#include "platform/vault/registration.h"
#include "records/save_lock.h"
#include "vaultconn/vault_connection.h"
#include "vaultconn/vaultconn_test_support.h"

namespace {

using vaultconntest::CodeOf;
using vaultconntest::kCid;
using vaultconntest::kTid;
using vaultconntest::kVaultId;

constexpr const char* kJob = "Daily~srv1~c0000000";
constexpr const char* kLocalComputer = "c-local-0000-0001";

class JobDownload : public vaultconntest::VaultFixture {
 protected:
  void SetUp() override {
    VaultFixture::SetUp();
    // The resynchronisation of a download needs a safeset to merge.
    vault_->AddSafeset(kCid, kTid, 1);
    computer_.computerId = kCid;
    computer_.hostName = "srv1";
  }
  std::string JobFile(const std::string& name = kJob) const { return data_.path() + "/" + name + ".tqc"; }
  // Every entry of the data directory.
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(data_.path()))
      if (e.path().filename() != csl::FileSaveLock::kLockFileName) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The vault's job file of task Daily; key 1001 as given.
  void PutJob(const std::string& serverReference, const std::string& name = "Daily.tqc") {
    VTaskData job("");
    job.SetVersion(900);
    job.SetString(1001, serverReference);
    job.SetString(500, "a selection");
    job.SetString(600, std::string(40000, 'x'));  // two chunks and more
    std::string bytes;
    ASSERT_GT(job.SaveToBuffer(bytes), 0);
    ASSERT_TRUE(vault_->PutFile(kCid, kTid, name, bytes));
  }
  // Vault slot 5 of the global configuration, under another computer id.
  void GlobalSlot5() {
    VTaskData global(agent_->globalConfigFile(), true);
    global.SetString(10305, kVaultId);
    global.SetString(10315, kLocalComputer);
    global.SetString(10025, "127.0.0.1");
    ASSERT_GT(global.SaveToFile(""), 0);
  }
  int Download(const std::string& task = "Daily", int slot = 5) {
    return CodeOf([&] { connection_->downloadJobForComputer(kCid, computer_, task, slot); });
  }
  std::string Key(int key, const std::string& path) const {
    VTaskData file(path, true);
    EXPECT_EQ(file.LoadFromFile(""), 1);
    std::string value;
    file.GetString(key, &value);
    return value;
  }

  agentdata__VaultComputer computer_;
};

TEST_F(JobDownload, TasksComeInBatchesOfFive) {
  for (int i = 1; i < 12; ++i) vault_->AddTask(kCid, "t" + std::to_string(100 + i), "Job" + std::to_string(i));
  Connect();
  std::vector<TaskInfo_t> tasks{TaskInfo_t{"kept", "", "", "Earlier"}};
  connection_->loadJobsFromVault(kCid, tasks);
  ASSERT_EQ(tasks.size(), 13u) << "appended to what out held";
  EXPECT_EQ(tasks[1].m_taskName, "Daily");
  EXPECT_EQ(tasks[12].m_taskName, "Job11");
  auto calls = CallsOf("TaskList");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args.at(0), "1");
  EXPECT_EQ(calls[1].args.at(0), "0");
  EXPECT_EQ(calls[2].args.at(0), "0");

  // A listing the vault does not answer is a failure, not an empty list.
  vault_->AddFault({"TaskList", "drop", 0, "0"});
  std::vector<TaskInfo_t> none;
  EXPECT_FALSE(connection_->downloadJobList(kCid, none));
  EXPECT_TRUE(none.empty());
}

// A vault whose listing never ends, or whose answers fail while it says more
// follow: a clear error, the caller's list unchanged, and no request past
// the bound.
TEST_F(JobDownload, AListingThatFailsOrNeverEndsIsAnError) {
  for (int i = 1; i < 12; ++i) vault_->AddTask(kCid, "t" + std::to_string(100 + i), "Job" + std::to_string(i));
  Connect();
  struct Case {
    const char* kind;
    int request;  // the failing request of the listing; 0: every one
    const char* value;
    size_t requests;
    const char* says;
  } cases[] = {
      {"endless", 0, "", zoze::VaultConnection::kMaxTaskBatches, "no end after 1000 batches"},
      {"answer", 1, "-1", 1, "answer -1 to request 1"},
      {"answer", 2, "0", 2, "answer 0 to request 2"},
      {"answer", 3, "-5", 3, "answer -5 to request 3"},  // the last batch
      {"drop", 2, "0", 2, "answer 0 to request 2"},
      {"drop", 1, "0", 1, "answer 0 to request 1"},  // no answer at all
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.kind) + " at " + std::to_string(c.request);
    const size_t before = CallsOf("TaskList").size();
    vault_->ClearFaults();
    vault_->AddFault({"TaskList", c.kind, c.request == 0 ? 0 : static_cast<int>(before) + c.request, c.value});
    Reconnect();
    std::vector<TaskInfo_t> tasks{TaskInfo_t{"kept", "", "", "Earlier"}};
    try {
      connection_->loadJobsFromVault(kCid, tasks);
      ADD_FAILURE() << name << ": no error";
    } catch (const VError& e) {
      EXPECT_EQ(e.GetCode(), -1) << name;
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << name << ": " << e.what();
    }
    ASSERT_EQ(tasks.size(), 1u) << name;
    EXPECT_EQ(tasks[0].m_taskName, "Earlier") << name;
    EXPECT_EQ(CallsOf("TaskList").size() - before, c.requests) << name;
  }
  // The callers: false, and a download going no further than the listing.
  std::vector<TaskInfo_t> tasks;
  vault_->ClearFaults();
  vault_->AddFault({"TaskList", "endless", 0, ""});
  Reconnect();
  EXPECT_FALSE(connection_->downloadJobList(kCid, tasks));
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ(Download(), -810);
  EXPECT_FALSE(std::filesystem::exists(JobFile()));
  // Once the vault answers again, the whole list.
  vault_->ClearFaults();
  Reconnect();
  connection_->loadJobsFromVault(kCid, tasks);
  EXPECT_EQ(tasks.size(), 12u);
}

// A client that answers with more records than a batch holds.
class OversizedBatch : public RegistrationClientImpl {
 public:
  OversizedBatch() : RegistrationClientImpl(nullptr) {}
  int getTaskList(bool, const std::string&, const std::string&, TaskInfoList_t& batch, int& more) override {
    batch.count = 6;
    more = 0;
    return 1;
  }
};

TEST_F(JobDownload, ABatchAboveFiveFailsTheCall) {
  Connect();
  connection_->replaceRegistrationClientForTesting(new OversizedBatch);
  std::vector<TaskInfo_t> tasks;
  EXPECT_FALSE(connection_->downloadJobList(kCid, tasks));
  EXPECT_TRUE(tasks.empty());
  EXPECT_EQ(CodeOf([&] { connection_->downloadJobForComputer(kCid, computer_, "Daily", 5); }), -810);
}

TEST_F(JobDownload, JobsOfAComputerCarryTheLocalName) {
  vault_->AddComputer("a1b2c3d4e5f6", "srv1");
  vault_->AddTask("a1b2c3d4e5f6", "t-daily", "Daily");
  vault_->AddTask("a1b2c3d4e5f6", "t-weekly", "Weekly");
  Connect();
  agentdata__VaultComputer computer;
  computer.computerId = "a1b2c3d4e5f6";
  computer.hostName = "srv1";
  std::vector<agentdata__JobInfo> jobs;
  connection_->loadJobsForComputer(computer, jobs);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].name, "Daily");
  EXPECT_EQ(jobs[0].description, "Daily");
  EXPECT_EQ(jobs[0].jobId, "Daily~srv1~a1b2c3d4:t-daily");
  EXPECT_EQ(jobs[0].computerName, "srv1");
  EXPECT_EQ(jobs[0].vaultComputerId, "a1b2c3d4e5f6");
  EXPECT_FALSE(jobs[0].nativeJob);
  EXPECT_EQ(jobs[1].jobId, "Weekly~srv1~a1b2c3d4:t-weekly");

  zoze::VaultConnection unset(agent_.get());
  EXPECT_EQ(CodeOf([&] { unset.loadJobsForComputer(computer, jobs); }), -811);
}

TEST_F(JobDownload, ATaskBecomesALocalJob) {
  PutJob("SERVER2:");
  GlobalSlot5();
  Connect();
  // A task the computer does not have: nothing happens.
  EXPECT_EQ(Download("Monthly"), 0);
  EXPECT_EQ(DataFiles(), std::vector<std::string>{"Global.tqc"}) << "no file made";

  ASSERT_EQ(Download(), 0);
  VTaskData job(JobFile(), true);
  ASSERT_EQ(job.LoadFromFile(""), 1);
  EXPECT_EQ(job.GetVersion(), 920);
  std::string value;
  job.GetString(216, value);
  EXPECT_EQ(value, "Daily");
  job.GetString(217, value);
  EXPECT_EQ(value, "srv1");
  job.GetString(1001, value);
  EXPECT_EQ(value, "Server5:");
  job.GetString(218, value);
  EXPECT_EQ(value, kCid);
  job.GetString(211, value);
  EXPECT_EQ(value, kLocalComputer);
  job.GetString(600, value);
  EXPECT_EQ(value.size(), 40000u);
  EXPECT_EQ(std::filesystem::status(JobFile()).permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none);
  // The job's synch set holds the vault's safeset.
  VSynchSet set;
  ASSERT_GT(set.Open(data_.path(), kJob, false), 0);
  EXPECT_EQ(set.NumEntries(), 1);
  set.Close(false);

  // Once it exists it is never touched.
  ASSERT_TRUE(csl::WriteFileAtomically(JobFile(), "mine", 0600) > 0);
  EXPECT_EQ(Download(), -614);
  std::string kept;
  ASSERT_TRUE(csl::ReadWholeFile(JobFile(), &kept));
  EXPECT_EQ(kept, "mine");
}

TEST_F(JobDownload, OnlyAServerReferenceIsRewritten) {
  GlobalSlot5();
  Connect();
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {
      {"server12:", "Server5:"},
      {"Server0:", "Server5:"},
      {"/mnt/backupserver/x", "/mnt/backupserver/x"},
      {"Server2:extra", "Server2:extra"},
      {"Server:", "Server:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    PutJob(c.stored);
    ASSERT_EQ(Download(), 0);
    EXPECT_EQ(Key(1001, JobFile()), c.expected);
    // Only a job of another vault computer names its source.
    EXPECT_EQ(Key(218, JobFile()), std::string(c.expected) == "Server5:" ? kCid : "");
    std::filesystem::remove(JobFile());
    std::filesystem::remove_all(data_.path() + "/" + kJob);
  }
}

TEST_F(JobDownload, VaultNamesThatAreNoLocalFileNameAreRefused) {
  vault_->AddTask(kCid, "t-dots", "..");
  vault_->AddTask(kCid, "t-colon", "a:b");
  Connect();
  for (const char* task : {"..", "a:b"}) {
    EXPECT_EQ(Download(task), -810) << task;
  }
  for (const char* host : {"..", "a/b", "a\\b", "a\nb"}) {
    computer_.hostName = host;
    std::string argument;
    EXPECT_EQ(CodeOf([&] { connection_->downloadJobForComputer(kCid, computer_, "Daily", 5); }, &argument), -810)
        << host;
    EXPECT_EQ(argument, kVaultId);
  }
  EXPECT_EQ(CallsOf("Download").size(), 0u);
  EXPECT_TRUE(DataFiles().empty());
}

TEST_F(JobDownload, AFailedDownloadLeavesNothingAndARetrySucceeds) {
  PutJob("Server2:");
  GlobalSlot5();
  Serve();
  struct Case {
    const char* what;
    std::function<void()> arm;
    int code;
  } cases[] = {
      {"drop at the first chunk", [&] { vault_->AddFault({"Download", "drop", int(CallsOf("Download").size()) + 1, "0"}); },
       -810},
      {"drop at the second chunk",
       [&] { vault_->AddFault({"Download", "drop", int(CallsOf("Download").size()) + 2, "0"}); }, -810},
      // The job file is longer than one chunk: a cut one would load.
      {"transfer ended after the first chunk",
       [&] { vault_->AddFault({"Download", "cut", int(CallsOf("Download").size()) + 1, ""}); }, -810},
      {"refused task", [&] { vault_->AddFault({"ValidateTask", "answer", 0, "0"}); }, -812},
      {"unloadable file", [&] { ASSERT_TRUE(vault_->PutFile(kCid, kTid, "Daily.tqc", "not a job file")); }, -822},
      {"full disk at the save",
       [&] {
         taskdata_testing::SetWriteHook([](int key) {
           if (key == 216) csl::FileFaults::Inject(csl::FileFaults::kDiskFull);
           return 1;
         });
       },
       -825},
      {"rename error at the save",
       [&] {
         taskdata_testing::SetWriteHook([](int key) {
           if (key == 216) csl::FileFaults::Inject(csl::FileFaults::kRenameError);
           return 1;
         });
       },
       -611},
      {"failed synchronisation", [&] { vault_->AddFault({"Catalogs", "drop", 0, "0"}); }, -810},
      {"empty slot",
       [&] {
         VTaskData global(agent_->globalConfigFile(), true);
         ASSERT_EQ(global.LoadFromFile(""), 1);
         global.DeleteKey(10315);
         ASSERT_GT(global.SaveToFile(""), 0);
       },
       -806},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = DataFiles();
    Reconnect();
    c.arm();
    {
      // What leaves carries its arguments, and no download failure on the
      // way is made without them.
      tracetest::TraceCapture trace;
      csl::QVTrace::EnableAll(true);
      EXPECT_EQ(Download(), c.code);
      csl::QVTrace::EnableAll(false);
      for (const auto& line : trace.lines) {
        EXPECT_EQ(line.second.find("Invalid exception arguments [VAULT_JOB_DOWNLOAD_FAILURE]"), std::string::npos)
            << line.second;
      }
    }
    taskdata_testing::SetWriteHook(nullptr);
    csl::FileFaults::Clear();
    vault_->ClearFaults();
    EXPECT_EQ(DataFiles(), before) << "no job file, folder or temporary file";
    // The fault gone, a retry succeeds.
    PutJob("Server2:");
    GlobalSlot5();
    Reconnect();
    EXPECT_EQ(Download(), 0);
    EXPECT_EQ(Key(1001, JobFile()), "Server5:");
    std::filesystem::remove(JobFile());
    std::filesystem::remove_all(data_.path() + "/" + kJob);
  }
}

// A job of the same name made while the download runs is never replaced:
// -614, its file as it was, and nothing of the download left.
TEST_F(JobDownload, AJobMadeDuringTheDownloadIsNeverReplaced) {
  PutJob("Server2:");
  GlobalSlot5();
  Serve();
  // A job of the local name, or of that name in another letter case (one
  // job to the schedule file and to new jobs).
  const std::string cased = "DAILY~SRV1~C0000000";
  std::string theirs;
  const auto makeTheirs = [&] { ASSERT_GT(csl::WriteFileAtomically(JobFile(theirs), "theirs", 0600), 0); };
  struct Case {
    const char* what;
    std::string name;
    std::function<void()> arm;
  } cases[] = {
      {"while the job file is saved", kJob,
       [&] {
         taskdata_testing::SetWriteHook([&](int key) {
           if (key == 216 && !std::filesystem::exists(JobFile(theirs))) makeTheirs();
           return 1;
         });
       }},
      // After the job's folder and synch set were made: only the final
      // rename can see it.
      {"while the vault answers the resynchronisation", kJob,
       [&] {
         server_->SetCallCallback([&](const std::string& line) {
           if (line.find(": Catalogs") != std::string::npos && !std::filesystem::exists(JobFile(theirs))) makeTheirs();
         });
       }},
      {"in another case, while the vault answers the resynchronisation", cased,
       [&] {
         server_->SetCallCallback([&](const std::string& line) {
           if (line.find(": Catalogs") != std::string::npos && !std::filesystem::exists(JobFile(theirs))) makeTheirs();
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    theirs = c.name;
    auto expected = DataFiles();
    expected.push_back(c.name + ".tqc");
    std::sort(expected.begin(), expected.end());
    const size_t catalogs = CallsOf("Catalogs").size();
    Reconnect();
    c.arm();
    EXPECT_EQ(Download(), -614);
    taskdata_testing::SetWriteHook(nullptr);
    server_->SetCallCallback(nullptr);
    EXPECT_EQ(DataFiles(), expected) << "their job file only";
    std::string kept;
    ASSERT_TRUE(csl::ReadWholeFile(JobFile(c.name), &kept));
    EXPECT_EQ(kept, "theirs");
    if (std::string(c.what).find("resynchronisation") != std::string::npos) {
      EXPECT_GT(CallsOf("Catalogs").size(), catalogs) << "the file appeared late";
    }
    std::filesystem::remove(JobFile(c.name));
  }
}

// A local job registered without the vault: the creation runs in a child
// process, which must not depend on the vault's thread of the test.
class JobRegisteredHere : public agentdata__JobConfig {
 public:
  int RegisterNewJob(agentdata__VaultSettings& vault, VTaskData* task) override {
    local.jobGuid = "22222222-0000-0000-0000-000000000001";
    task->SetString(212, local.jobGuid, true);
    task->SetString(210, vault.vaultGuid, true);
    jobId = makeId(name, local.jobGuid);
    return 0;
  }
};

// A creation of the download's local name under way in another process
// (held at its first write, its name's lock taken): the download's final
// placement waits for it, then finds the job and leaves it.
TEST_F(JobDownload, APlacementWaitsForACreationOfTheName) {
  PutJob("Server2:");
  GlobalSlot5();
  Serve();
  vazurar_notificationProxy proxy;
  JobRegisteredHere job;
  job.soap = &proxy;
  job.AgentInfo(agent_.get());
  job.name = kJob;
  job.typeValue = JobTypeName::LOCAL_FILE;
  job.type = JobTypeName::to_str(job.typeValue);
  job.vaultComputerId = kLocalComputer;
  job.encryption.password = "Enc-Secret-4w";
  job.encryption.passwordChanged = true;
  agentdata__JobSource source;
  source.soap_default(&proxy);
  source.dataSourceValue = DataSourceType::LOCAL_FILE;
  source.addIncludes({"/data/*"});
  job.sources = {source};
  // Forked before the vault serves anything of the download.
  clienttest::ForkedSave creation([&] { return CodeOf([&] { job.save(false, true, false); }); },
                                  std::string(kJob) + ".tqc");
  ASSERT_TRUE(creation.Paused());
  ASSERT_FALSE(std::filesystem::exists(JobFile()));

  const size_t catalogs = CallsOf("Catalogs").size();
  Reconnect();
  std::future<int> download = std::async(std::launch::async, [&] { return Download(); });
  // The resynchronisation is the download's last call before the placement.
  for (int waited = 0; CallsOf("Catalogs").size() == catalogs && waited < clienttest::kEndBoundMs; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(CallsOf("Catalogs").size(), catalogs) << "the download never resynchronised";
  EXPECT_EQ(download.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the download ended while the creation was held";
  EXPECT_FALSE(std::filesystem::exists(JobFile())) << "placed while the creation was held";
  creation.Resume();
  EXPECT_EQ(creation.Answer(), 0);
  ASSERT_EQ(download.wait_for(std::chrono::milliseconds(clienttest::kEndBoundMs)), std::future_status::ready)
      << "the download still waits after the creation ended";
  EXPECT_EQ(download.get(), -614);
  EXPECT_EQ(Key(212, JobFile()), "22222222-0000-0000-0000-000000000001");
  EXPECT_EQ(Key(216, JobFile()), "") << "the vault's job file went in place";
  for (const std::string& name : DataFiles())
    EXPECT_EQ(name.find(".download"), std::string::npos) << name;
}

// A task the vault holds no safeset of yet (a job registered but never
// backed up) downloads with an empty synch set.
TEST_F(JobDownload, ATaskWithoutSafesetsDownloadsWithAnEmptySynchSet) {
  const std::string fresh = "Fresh~srv1~c0000000";
  vault_->AddTask(kCid, "t-fresh", "Fresh");
  VTaskData job("");
  job.SetVersion(900);
  job.SetString(1001, "Server2:");
  std::string bytes;
  ASSERT_GT(job.SaveToBuffer(bytes), 0);
  ASSERT_TRUE(vault_->PutFile(kCid, "t-fresh", "Fresh.tqc", bytes));
  GlobalSlot5();
  Connect();
  ASSERT_EQ(Download("Fresh"), 0);
  EXPECT_EQ(Key(1001, JobFile(fresh)), "Server5:");
  VSynchSet set;
  ASSERT_GT(set.Open(data_.path(), fresh, false), 0);
  EXPECT_EQ(set.NumEntries(), 0);
  set.Close(false);
}

// What an interrupted download left beside the job file (its process
// gone) goes with the next download; a download in progress keeps its own.
TEST_F(JobDownload, LeftoversOfAnInterruptedDownloadGo) {
  PutJob("Server2:");
  GlobalSlot5();
  Connect();
  const std::string job = std::string(kJob) + ".tqc";
  const std::string live = std::to_string(getppid());  // a process that runs
  const std::vector<std::string> stale = {job + ".download999999999", "." + job + ".download999999999.tmp999999999_1",
                                          job + ".download"};
  const std::vector<std::string> kept = {"." + job + ".download" + live + ".tmp" + live + "_2"};
  for (const auto& names : {stale, kept}) {
    for (const std::string& name : names) clienttest::WriteFile(data_.path() + "/" + name, "partial");
  }
  ASSERT_EQ(Download(), 0);
  for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(data_.path() + "/" + name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(data_.path() + "/" + name)) << name;
}

TEST_F(JobDownload, AMissingJobFileOnTheVault) {
  Connect();
  messagetest::RecordingLogger log;
  EXPECT_EQ(Download(), -800);
  EXPECT_EQ(log.Count(10390), 1u);
  EXPECT_TRUE(DataFiles().empty());
}

}  // namespace
