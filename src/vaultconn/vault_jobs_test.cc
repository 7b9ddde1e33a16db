// Jobs from the vault: downloading vault files, uploading a job's status
// file, alternate vaults and resynchronising a job's safeset records, against
// the simulated vault and a scripted registration client.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "agentbase/exception.h"
#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"
#include "messages/recording_logger_test.h"
#include "platform/client/condef.h"
#include "platform/client/synchset.h"
#include "platform/client/sysfile.h"
#include "platform/vault/registration.h"
#include "vaultconn/vault_connection.h"
#include "vaultconn/vaultconn_test_support.h"

namespace {

using vaultconntest::BypassObject;
using vaultconntest::CodeOf;
using vaultconntest::kCid;
using vaultconntest::kTid;
using vaultconntest::kVaultId;
using zoze::VaultConnection;

// Answers downloadFile from a script: one step per call.
struct Chunk {
  // One step of the script: answer is what downloadFile returns, size, flags and status are
  // written back to the caller, and total stays 0 when a case leaves it out.
  int answer;
  uint32_t size;
  uint32_t flags;
  int status;
  uint32_t total = 0;  // the file's size the vault states
};
class ScriptedDownload : public RegistrationClientImpl {
 public:
  // Only downloadFile is overridden, so every other registration call goes to
  // RegistrationClientImpl built with a null argument.
  explicit ScriptedDownload(std::vector<Chunk> script) : RegistrationClientImpl(nullptr), script_(std::move(script)) {}
  int downloadFile(const std::string&, const std::string&, const std::string&, const std::string&, char* buffer,
                   uint32_t& size, uint32_t& flags, int& status, uint32_t& total) override {
    // at() throws std::out_of_range if the connection asks for more chunks than the case scripted;
    // calls_ is already incremented when the buffer is filled, so the first chunk is filled with
    // 'b' and the second with 'c'.
    const Chunk c = script_.at(calls_++);
    // What it is told fits the buffer; an oversized chunk states more.
    for (uint32_t i = 0; i < std::min(size, c.size); ++i) buffer[i] = static_cast<char>('a' + calls_);
    // The scripted size is reported even when only part of it was written, so a 32001 chunk claims
    // one byte more than the 32000 written.
    size = c.size;
    flags = c.flags;
    status = c.status;
    // total is the vault's statement of the whole file's size, against which the connection judges
    // the joined chunks.
    total = c.total;
    return c.answer;
  }
  // script_ is used in order; calls_ counts downloadFile calls and indexes the next step.
  std::vector<Chunk> script_;
  size_t calls_ = 0;
};

class VaultJobs : public vaultconntest::VaultFixture {
 protected:
  // Defaults to the local job file name used by the download tests, inside the fixture's data
  // directory.
  std::string Local(const std::string& name = "Daily~srv1~c0000000.tqc") const { return data_.path() + "/" + name; }
  // Every file of the data directory (temporary files included).
  std::vector<std::string> DataFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(data_.path())) names.push_back(e.path().filename());
    // Sorted so that two listings compare equal regardless of directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Download(const std::string& name, const std::string& path) {
    // Always asks for the fixture's vault, computer and task ids; the result is what
    // downloadConfigFile answers.
    return connection_->downloadConfigFile(name, kVaultId, kCid, kTid, path);
  }
};

// Checks that a download in several chunks is joined byte for byte, and that a failed download
// leaves the existing local file and adds no file to the data directory.
TEST_F(VaultJobs, DownloadJoinsTheChunksAndReplacesTheFileWhole) {
  Connect();
  auto before = DataFiles();
  // The file the vault sends arrives in chunks of 32000 bytes.
  std::string content(32000 * 2 + 7, '\0');
  // Byte i is i*7 modulo 256, so a misordered, repeated or missing chunk changes the comparison
  // below.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(vault_->PutFile(kCid, kTid, "Daily.tqc", content));
  ASSERT_TRUE(csl::WriteFileAtomically(Local(), "old", 0644) > 0);
  ASSERT_TRUE(Download("Daily.tqc", Local()));
  std::string got;
  ASSERT_TRUE(csl::ReadWholeFile(Local(), &got));
  EXPECT_EQ(got, content);
  // 64007 bytes in chunks of 32000 take three Download calls: 32000, 32000 and 7 bytes.
  EXPECT_EQ(CallsOf("Download").size(), 3u);

  // A connection dropped at the second chunk: the old file stays, no
  // temporary file is left.
  ASSERT_TRUE(csl::WriteFileAtomically(Local(), "old", 0644) > 0);
  // Fault counts run over the vault's life: the first download made calls 1 to 3, so call 5 is
  // this download's second chunk.
  vault_->AddFault({"Download", "drop", 5, "0"});
  EXPECT_FALSE(Download("Daily.tqc", Local()));
  ASSERT_TRUE(csl::ReadWholeFile(Local(), &got));
  EXPECT_EQ(got, "old");
  // The expected listing is the starting one plus the job file this test wrote; a leftover
  // temporary file would make the lists differ.
  before.push_back("Daily~srv1~c0000000.tqc");
  std::sort(before.begin(), before.end());
  EXPECT_EQ(DataFiles(), before);
}

TEST_F(VaultJobs, DownloadOfAMissingFileLogsAndThrowsDeletingNothing) {
  Connect();
  messagetest::RecordingLogger log;
  // A local file of the vault-side name is not deleted.
  clienttest::TempDir cwd;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  ASSERT_TRUE(csl::WriteFileAtomically("Nope.tqc", "keep", 0644) > 0);
  // A file the simulated vault does not have comes back as an exception with code -800, not as a
  // false return.
  EXPECT_EQ(CodeOf([&] { Download("Nope.tqc", Local()); }), -800);
  EXPECT_TRUE(std::filesystem::exists("Nope.tqc"));
  // Restored before the assertions below so an early return cannot leave the process in the
  // temporary directory.
  std::filesystem::current_path(previous);
  ASSERT_EQ(log.Count(10390), 1u);
  // The single log record 10390 names the vault id.
  EXPECT_NE(log.Of(10390)[0].find(kVaultId), std::string::npos);
  // The failed download does not create the local target either.
  EXPECT_FALSE(std::filesystem::exists(Local()));
}

TEST_F(VaultJobs, DownloadAnswersFromTheScriptedClient) {
  Connect();
  // In these cases a chunk with flags 2 leads to another request, while flags 0 or an empty chunk
  // ends the transfer; every case expected to succeed has joined bytes equal to a total stated the
  // same in each chunk and no chunk above 32000.
  struct Case {
    const char* what;
    std::vector<Chunk> script;
    bool result;
    size_t size;  // of the local file when written
  } cases[] = {
      {"32000 then 100", {{1, 32000, 2, 0, 32100}, {1, 100, 0, 0, 32100}}, true, 32100},
      {"empty chunk ends", {{1, 10, 2, 0, 10}, {1, 0, 2, 0, 10}}, true, 10},
      {"one chunk", {{1, 5, 0, 0, 5}}, true, 5},
      {"empty file", {{1, 0, 0, 0, 0}}, true, 0},
      // A transfer the vault ends early is no whole file.
      {"ended after 32000 of 70189", {{1, 32000, 2, 0, 70189}, {1, 0, 0, 0, 70189}}, false, 0},
      {"one chunk short", {{1, 5, 0, 0, 6}}, false, 0},
      {"more than stated", {{1, 32000, 2, 0, 100}, {1, 10, 0, 0, 100}}, false, 0},
      {"stated size changes", {{1, 10, 2, 0, 20}, {1, 10, 0, 0, 30}}, false, 0},
      {"status 5", {{-1, 0, 0, 5}}, false, 0},
      {"answer 0", {{0, 0, 0, 0}}, false, 0},
      {"second chunk fails", {{1, 32000, 2, 0}, {-1, 0, 0, 0}}, false, 0},
      {"oversized first chunk", {{1, 32001, 0, 0}}, false, 0},
      {"oversized second chunk", {{1, 32000, 2, 0}, {1, 32001, 0, 0}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messagetest::RecordingLogger log;
    std::filesystem::remove(Local());
    // A fresh scripted client per case restarts calls_ at zero.
    connection_->replaceRegistrationClientForTesting(new ScriptedDownload(c.script));
    bool result = false;
    // Every scripted failure must come back as false, with code 0 from CodeOf and no log record,
    // unlike the missing-file case that throws.
    EXPECT_EQ(CodeOf([&] { result = Download("Daily.tqc", Local()); }), 0);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(log.records.empty()) << log.All();
    if (c.result) {
      EXPECT_EQ(std::filesystem::file_size(Local()), c.size);
    } else {
      EXPECT_FALSE(std::filesystem::exists(Local()));
    }
    // Counting every file catches a partial or temporary file a failed case might leave.
    EXPECT_EQ(DataFiles().size(), c.result ? 1u : 0u) << "no temporary file";
  }
  // A local path that cannot be written.
  connection_->replaceRegistrationClientForTesting(new ScriptedDownload({{1, 5, 0, 0, 5}}));
  // The parent directory does not exist, so the local file cannot be written and the download
  // answers false.
  EXPECT_FALSE(Download("Daily.tqc", data_.path() + "/missing/x.tqc"));
}

// Every call made before a session exists throws -811, except lvrSynchWithServers, which answers
// false instead.
TEST_F(VaultJobs, DownloadNeedsASession) {
  Serve();
  VaultConnection connection(agent_.get());
  connection.initialize(&settings_);
  EXPECT_EQ(CodeOf([&] { connection.downloadConfigFile("a", kVaultId, kCid, kTid, Local()); }), -811);
  EXPECT_EQ(CodeOf([&] { connection.getAlternatvEzedoList(); }), -811);
  // A temporary connection that was never initialised throws the same code.
  EXPECT_EQ(CodeOf([&] { VaultConnection(agent_.get()).synchWithServer(data_.path(), "n", "Daily"); }), -811);
  EXPECT_FALSE(connection.lvrSynchWithServers(kCid, agentdata__VaultComputer(),
                                              TaskInfo_t{kTid, kVaultId, kCid, "Daily"}, "Daily", data_.path()));
}

TEST_F(VaultJobs, UploadJobStatusFileConnectsOnlyWhenNeeded) {
  Serve();
  ASSERT_TRUE(csl::WriteFileAtomically(data_.path() + "/Daily.cst", "status", 0644) > 0);
  // The bypass entry in the settings' custom info is what the fresh connection reads as its bypass
  // flag when it connects.
  settings_.customInfo.push_back(BypassObject());

  // Unconnected: connects with the settings, reads the bypass flag.
  VaultConnection fresh(agent_.get());
  // A connection without a session connects with the passed settings, uploads Daily.cst from the
  // data directory and answers 1.
  EXPECT_EQ(fresh.UploadJobStatusFile("Daily", kCid, kTid, settings_), 1);
  EXPECT_NE(fresh.session(), nullptr);
  EXPECT_TRUE(fresh.bypassSatellite());
  std::string stored;
  ASSERT_TRUE(csl::ReadWholeFile(vault_->FilePath(kCid, kTid, "Daily.cst"), &stored));
  EXPECT_EQ(stored, "status");

  // Connected: no new connection, the flag untouched.
  Reconnect();
  // Connect attempts are recorded only while switched on, to prove the connected path opens none.
  vaultsession::testing::RecordConnects(true);
  EXPECT_EQ(connection_->UploadJobStatusFile("Daily", kCid, kTid, settings_), 1);
  auto connects = vaultsession::testing::ConnectCalls();
  vaultsession::testing::RecordConnects(false);
  EXPECT_TRUE(connects.empty());
  EXPECT_FALSE(connection_->bypassSatellite());
  // A missing status file.
  EXPECT_EQ(connection_->UploadJobStatusFile("Weekly", kCid, kTid, settings_), -1);
}

TEST_F(VaultJobs, AlternateVaultsAsTheVaultReportsThem) {
  ASSERT_TRUE(vault_->ApplyLine("alternate 10.0.0.2 2546", &error_));
  ASSERT_TRUE(vault_->ApplyLine("alternate 10.0.0.1 2547", &error_));
  Connect();
  auto alternates = connection_->getAlternatvEzedoList();
  EXPECT_EQ(alternates, (std::set<std::pair<std::string, uint16_t>>{{"10.0.0.1", 2547}, {"10.0.0.2", 2546}}));
}

TEST_F(VaultJobs, SynchWithServerBringsTheVaultsSafesets) {
  vault_->AddSafeset(kCid, kTid, 1);
  vault_->AddSafeset(kCid, kTid, 2);
  Connect();
  // Answers 1 after writing the job's synch set in the data directory, which is then reopened to
  // count the two safesets.
  EXPECT_EQ(connection_->synchWithServer(data_.path(), "127.0.0.1", "Daily"), 1);
  VSynchSet set;
  ASSERT_GT(set.Open(data_.path(), "Daily", false), 0);
  EXPECT_EQ(set.NumEntries(), 2);
  set.Close(false);
  // A dropped listing: -1.
  vault_->AddFault({"Catalogs", "drop", 0, "0"});
  // When the listing is dropped, the failure is the answer -1, not an exception.
  EXPECT_EQ(connection_->synchWithServer(data_.path(), "127.0.0.1", "Daily"), -1);
}

TEST_F(VaultJobs, LvrSynchWithServersLeavesOnlyTheVaultIdInTheSession) {
  vault_->AddSafeset(kCid, kTid, 1);
  Connect();
  // The downloaded job's (empty) synch set.
  std::filesystem::create_directories(data_.path() + "/Daily~srv1~c0000000");
  {
    VSynchSet empty;
    // Opening with true and closing with true leaves an empty synch set on disk under the
    // downloaded job's name.
    ASSERT_GT(empty.Open(data_.path(), "Daily~srv1~c0000000", true), 0);
    ASSERT_GT(empty.Close(true), 0);
  }
  messagetest::RecordingLogger log;
  agentdata__VaultComputer computer;
  computer.computerId = kCid;
  computer.hostName = "srv1";
  const TaskInfo_t task{kTid, kVaultId, kCid, "Daily"};
  // After either call the session's connection definition must still hold the vault id while every
  // task and computer field is empty.
  auto taskFieldsEmpty = [&] {
    const condef& cd = connection_->session()->connectionManager->GetVaultConnectionInfo();
    EXPECT_EQ(condef::Get(cd.vmVaultIdString), kVaultId);
    for (const std::string& field : {condef::Get(cd.taskname), condef::Get(cd.taskpath), condef::Get(cd.taskId),
                                     condef::Get(cd.computerId), condef::Get(cd.vaultId),
                                     condef::Get(cd.computerId2), condef::Get(cd.computerId3)}) {
      EXPECT_EQ(field, "");
    }
  };
  // A listing that fails: false, the fields emptied all the same.
  vault_->AddFault({"Catalogs", "drop", 0, "0"});
  EXPECT_FALSE(connection_->lvrSynchWithServers(kCid, computer, task, "Daily~srv1~c0000000", data_.path()));
  taskFieldsEmpty();
  vault_->ClearFaults();
  // A fresh session after the dropped listing.
  Reconnect();
  const bool result = connection_->lvrSynchWithServers(kCid, computer, task, "Daily~srv1~c0000000", data_.path());
  // Checked before the result, so the clearing of the fields is verified even when the
  // synchronisation reports failure.
  taskFieldsEmpty();
  EXPECT_TRUE(result) << log.All();
  VSynchSet set;
  ASSERT_GT(set.Open(data_.path(), "Daily~srv1~c0000000", false), 0);
  // The vault's one safeset is now in the job's synch set.
  EXPECT_EQ(set.NumEntries(), 1);
}

}  // namespace
