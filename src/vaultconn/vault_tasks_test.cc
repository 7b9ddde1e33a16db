// Vault tasks of jobs: createJob, UpdateJobConfig, SetVaultServerSlot,
// ValidateTask and GetSafesetList against the simulated vault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentbase/exception.h"
#include "platform/client/condef.h"
#include "platform/client/synchset.h"
#include "platform/vault/protocol.h"
#include "vaultconn/vault_connection.h"
#include "vaultconn/vaultconn_test_support.h"

namespace {

using vaultconntest::kCid;
using vaultconntest::kTid;
using vaultconntest::kVaultId;
using vaultconntest::CodeOf;
using zoze::VaultConnection;

// Records the keys written while it lives; refuses the write of failKey.
struct WriteRecorder {
  // While installed, the hook sees each key written through task data and answers 0 for failKey,
  // which the writers treat as a failed write; the default -1 matches no key.
  explicit WriteRecorder(int failKey = -1) {
    // Captures this, so the recorder must outlive every write it watches; the destructor removes
    // the hook.
    taskdata_testing::SetWriteHook([this, failKey](int key) {
      keys.push_back(key);
      return key == failKey ? 0 : 1;
    });
  }
  ~WriteRecorder() { taskdata_testing::SetWriteHook(nullptr); }
  std::vector<int> keys;
};

class VaultTasks : public vaultconntest::VaultFixture {};

TEST_F(VaultTasks, CreateJobRegistersTheTaskAndWritesItsIds) {
  Connect();
  VTaskData job;
  // An empty computer id makes createJob use the settings' computer id, kCid.
  ASSERT_EQ(connection_->createJob("Weekly", &job, ""), 0);
  auto created = CallsOf("CreateTask");
  ASSERT_EQ(created.size(), 1u);
  // vault id, computer id, then the task: id, vault id, computer id, name
  EXPECT_EQ(created[0].args, (std::vector<std::string>{kVaultId, kCid, "", kVaultId, kCid, "Weekly"}));
  std::string text;
  // Keys 211, 210 and 212 hold the computer id, vault id and task id.
  EXPECT_GT(job.GetString(211, text), 0);
  EXPECT_EQ(text, kCid);
  EXPECT_GT(job.GetString(210, text), 0);
  EXPECT_EQ(text, kVaultId);
  EXPECT_GT(job.GetString(212, text), 0);
  // The task id is generated by the vault, with the same 36-character length as the computer ids
  // used here.
  EXPECT_EQ(text.size(), 36u);
  // The computer already had the fixture's task, so the new one is second.
  ASSERT_EQ(vault_->Computers().at(0).tasks.size(), 2u);
  EXPECT_EQ(vault_->Computers().at(0).tasks[1].info.m_taskIdString, text);

  // A computer id given wins over the settings'.
  const std::string other = "c0000000-0000-0000-0000-000000000002";
  vault_->AddComputer(other, "srv2");
  VTaskData second;
  ASSERT_EQ(connection_->createJob("Other", &second, other), 0);
  // args.at(1) is the computer id passed to createTask.
  EXPECT_EQ(CallsOf("CreateTask").at(1).args.at(1), other);
  EXPECT_GT(second.GetString(211, text), 0);
  EXPECT_EQ(text, other);
}

TEST_F(VaultTasks, CreateJobRefusedLeavesTheJobFileAlone) {
  Connect();
  for (const char* answer : {"0", "-1"}) {
    vault_->ClearFaults();
    // The vault answers createTask with 0, then -1; both are refusals and throw -607.
    vault_->AddFault({"CreateTask", "answer", 0, answer});
    VTaskData job;
    job.SetString(210, "old vault", true);
    EXPECT_EQ(CodeOf([&] { connection_->createJob("Weekly", &job, ""); }), -607) << answer;
    // Only the key set before the call remains.
    EXPECT_EQ(job.Items().size(), 1u);
    EXPECT_FALSE(job.HasKey(211));
    EXPECT_FALSE(job.HasKey(212));
  }
  VaultConnection unset(agent_.get());
  VTaskData job;
  // Without a session the call throws -811 before touching the job data.
  EXPECT_EQ(CodeOf([&] { unset.createJob("Weekly", &job, ""); }), -811);
  EXPECT_TRUE(job.Items().empty());
}

TEST_F(VaultTasks, UpdateJobConfigStopsAtTheFirstFailedWrite) {
  VaultConnection connection(agent_.get());
  VTaskData job;
  {
    WriteRecorder writes;
    EXPECT_TRUE(connection.UpdateJobConfig(job, "cid", "vid", "tid"));
    // Computer, vault, then task id.
    EXPECT_EQ(writes.keys, (std::vector<int>{211, 210, 212}));
  }
  std::string text;
  job.GetString(212, text);
  EXPECT_EQ(text, "tid");
  VTaskData fresh;
  // Refusing key 210 stops the loop after two writes: the task id is never attempted and the
  // computer id stays.
  WriteRecorder failing(210);
  EXPECT_FALSE(connection.UpdateJobConfig(fresh, "cid", "vid", "tid"));
  EXPECT_EQ(failing.keys, (std::vector<int>{211, 210}));
  EXPECT_TRUE(fresh.HasKey(211));
  EXPECT_FALSE(fresh.HasKey(210));
}

TEST_F(VaultTasks, SetVaultServerSlotWritesTheSlotInOrder) {
  Connect();
  settings_.networkAddresses = {"a", "b"};
  settings_.ports = {2546, 2547};
  settings_.retryDelay = 30;
  settings_.retryPeriod = 600;
  settings_.encryptionEnabled = false;  // not consulted
  VTaskData global;
  {
    WriteRecorder writes;
    EXPECT_TRUE(connection_->SetVaultServerSlot(global, 3, "cid-3", "alias"));
    // Each key is its vault_slots base plus slot 3, in the order the chain in SetVaultServerSlot
    // writes them.
    EXPECT_EQ(writes.keys, (std::vector<int>{10303, 10013, 10063, 10073, 10083, 10103, 10093, 10323, 10023, 10053,
                                             10313, 10143}));
  }
  auto text = [&](int key) {
    std::string value;
    global.GetString(key, value);
    return value;
  };
  EXPECT_EQ(text(10303), kVaultId);
  EXPECT_EQ(text(10013), "a");
  // Account and user as the fixture's settings hold them.
  EXPECT_EQ(text(10063), "acme");
  EXPECT_EQ(text(10073), "backup");
  // Addresses and ports are joined with ',' in task-data files.
  EXPECT_EQ(text(10023), "a,b");
  EXPECT_EQ(text(10053), "2546,2547");
  EXPECT_EQ(text(10313), "cid-3");
  EXPECT_EQ(text(10143), "alias");
  int32_t number = 0;
  global.GetNumeric(10103, number);
  EXPECT_EQ(number, 30);
  global.GetNumeric(10093, number);
  EXPECT_EQ(number, 600);
  bool flag = false;
  global.GetBool(10323, &flag);
  EXPECT_TRUE(flag);
  // The password is stored enciphered.
  std::string password;
  EXPECT_GT(global.GetPassword(10083, password), 0);
  EXPECT_EQ(password, vaultconntest::kPassword);
  EXPECT_EQ(global.Items().at(10083).type, VTaskData::kPassword);
  EXPECT_EQ(global.Items().at(10083).value.find(vaultconntest::kPassword), std::string::npos);

  VTaskData failing;
  {
    // Refusing the third key stops the chain; the refused key is not stored, so two items remain.
    WriteRecorder writes(10063);
    EXPECT_FALSE(connection_->SetVaultServerSlot(failing, 3, "cid-3", "alias"));
    EXPECT_EQ(writes.keys, (std::vector<int>{10303, 10013, 10063}));
  }
  EXPECT_EQ(failing.Items().size(), 2u);

  // Without a network address nothing is written.
  settings_.networkAddresses.clear();
  VTaskData empty;
  // The missing address is checked before any write.
  EXPECT_FALSE(connection_->SetVaultServerSlot(empty, 3, "cid-3", "alias"));
  EXPECT_TRUE(empty.Items().empty());
}

TEST_F(VaultTasks, ValidateTaskAsksTheVault) {
  Connect();
  TaskInfo_t task{kTid, kVaultId, kCid, "Daily"};
  EXPECT_TRUE(connection_->ValidateTask(kVaultId, kCid, task));
  auto calls = CallsOf("ValidateTask");
  ASSERT_EQ(calls.size(), 1u);
  // The call carries the vault guid and computer id, then the task's id, vault id, computer id and
  // name.
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{kVaultId, kCid, kTid, kVaultId, kCid, "Daily"}));
  EXPECT_EQ(connection_->session()->rpcStatus, 0);
  // An unknown task id is a valid transport call with a negative answer, so false.
  EXPECT_FALSE(connection_->ValidateTask(kVaultId, kCid, TaskInfo_t{"t-unknown", kVaultId, kCid, "Daily"}));

  // A transport failure is a plain false.
  vault_->AddFault({"ValidateTask", "drop", 0, "2"});
  EXPECT_FALSE(connection_->ValidateTask(kVaultId, kCid, task));
  EXPECT_NE(connection_->session()->rpcStatus, 0);
}

TEST_F(VaultTasks, ValidateTaskTurnsClientErrorsIntoJobDoesNotExist) {
  Connect();
  TaskInfo_t task{kTid, kVaultId, kCid, "Daily"};
  for (bool pointer : {true, false}) {
    // The call throws in each of the hook's two modes, and the catch-all turns both into -602.
    vaultsession::testing::ThrowOnCall(vaultproto::kValidateTask, pointer);
    EXPECT_EQ(CodeOf([&] { connection_->ValidateTask(kVaultId, kCid, task); }), -602) << pointer;
  }
  VaultConnection unconnected(agent_.get());
  EXPECT_EQ(CodeOf([&] { unconnected.ValidateTask(kVaultId, kCid, task); }), -811);
}

class SafesetList : public VaultTasks {
 protected:
  void AddSafesets(uint32_t count) {
    for (uint32_t n = 1; n <= count; ++n) vault_->AddSafeset(kCid, kTid, n);
  }
  // The first argument of each Catalogs call, which is the include folder.
  std::vector<std::string> CatalogArgs() const {
    std::vector<std::string> args;
    for (const auto& call : CallsOf("Catalogs")) args.push_back(call.args.at(0));
    return args;
  }
};

TEST_F(SafesetList, BatchesOfSixteenAndTheTaskFolder) {
  // Requests per listing are count/16 + 1: 0 and 15 safesets take one, 16 and 17 take two, 33
  // takes three.
  struct Case {
    uint32_t safesets;
    size_t calls;
  } cases[] = {{0, 1}, {1, 1}, {15, 1}, {16, 2}, {17, 2}, {33, 3}};
  // One task per case, each with its number of safesets.
  for (const Case& c : cases) {
    const std::string tid = "t-" + std::to_string(c.safesets);
    vault_->AddTask(kCid, tid, "Job" + std::to_string(c.safesets));
    for (uint32_t n = 1; n <= c.safesets; ++n) vault_->AddSafeset(kCid, tid, n);
  }
  Connect();
  for (const Case& c : cases) {
    const std::string name = "Job" + std::to_string(c.safesets);
    const std::string folder = "//127.0.0.1/acme/backup/" + name + "/";
    size_t before = CatalogArgs().size();
    // Starting with one entry shows that results are appended to out, never cleared.
    std::vector<VSynchEntry> out(1);  // kept
    ASSERT_TRUE(connection_->GetSafesetList(kCid, "t-" + std::to_string(c.safesets), name, out)) << name;
    ASSERT_EQ(out.size(), c.safesets + 1) << name;
    std::vector<std::string> args = CatalogArgs();
    // Keeps only the calls made by this listing.
    args.erase(args.begin(), args.begin() + static_cast<long>(before));
    std::vector<std::string> expected{folder};
    // The first request names the task folder; the later ones pass an empty include.
    expected.resize(c.calls, "");
    EXPECT_EQ(args, expected) << name;
    for (uint32_t i = 1; i <= c.safesets; ++i) {
      EXPECT_EQ(out[i].m_synchnum, i);
      char number[16];
      std::snprintf(number, sizeof number, "%08u", i);
      // Each location is the folder plus the safeset number in eight digits, as the simulated
      // vault names them.
      EXPECT_EQ(std::string(out[i].m_location.GetFullName()), folder + number) << name;
    }
  }
  std::vector<VSynchEntry> daily;
  ASSERT_TRUE(connection_->GetSafesetList(kCid, kTid, "Daily", daily));
  // The session's definition names the task of the listing.
  const condef& d = connection_->session()->connectionManager->GetVaultConnectionInfo();
  EXPECT_EQ(condef::Get(d.computerId), kCid);
  EXPECT_EQ(condef::Get(d.taskId), kTid);
  EXPECT_EQ(condef::Get(d.taskname), "Daily");
  EXPECT_EQ(condef::Get(d.taskpath), "Daily");
  EXPECT_EQ(condef::Get(d.protocol2), "BRTP");
  // The vault was told the task first.
  auto validated = CallsOf("ValidateTask");
  // One ValidateTask per listing: six cases plus Daily.
  ASSERT_EQ(validated.size(), std::size(cases) + 1);
  EXPECT_EQ(validated.back().args, (std::vector<std::string>{kVaultId, kCid, kTid, kVaultId, kCid, "Daily"}));
}

TEST_F(SafesetList, FailuresOfTheFirstAndLaterBatches) {
  AddSafesets(20);
  Connect();
  struct Case {
    vaultsim::Fault fault;
    int code;       // of the first request's failure
    size_t entries;  // appended before a later one failed
  } cases[] = {
      {{"Catalogs", "answer", 1, "0"}, -602, 0},
      {{"Catalogs", "count17", 1, ""}, -602, 0},
      {{"Catalogs", "drop", 1, "3"}, -602, 0},
      {{"Catalogs", "answer", 2, "0"}, 0, 16},
      {{"Catalogs", "count17", 2, ""}, 0, 16},
  };
  for (const Case& c : cases) {
    vault_->ClearFaults();
    // Fault counts run over the vault's life: shift them past earlier calls.
    vaultsim::Fault fault = c.fault;
    // If 40 Catalogs calls already happened, at 1 becomes 41, this listing's first request.
    fault.at += static_cast<int>(CallsOf("Catalogs").size());
    vault_->AddFault(fault);
    // Each case starts from a fresh session.
    Reconnect();
    std::vector<VSynchEntry> out;
    // A zero answer, a count of 17 or a drop at the first request throws -602 with nothing
    // appended; at the second request it returns false keeping the first 16 entries.
    if (c.code != 0) {
      EXPECT_EQ(CodeOf([&] { connection_->GetSafesetList(kCid, kTid, "Daily", out); }), c.code) << c.fault.kind;
    } else {
      EXPECT_FALSE(connection_->GetSafesetList(kCid, kTid, "Daily", out)) << c.fault.kind;
    }
    EXPECT_EQ(out.size(), c.entries) << c.fault.kind;
  }
  for (bool pointer : {true, false}) {
    vault_->ClearFaults();
    // Exceptions from the Catalogs call in either mode also end as -602.
    vaultsession::testing::ThrowOnCall(vaultproto::kCatalogs, pointer);
    std::vector<VSynchEntry> out;
    EXPECT_EQ(CodeOf([&] { connection_->GetSafesetList(kCid, kTid, "Daily", out); }), -602);
  }
}

}  // namespace
