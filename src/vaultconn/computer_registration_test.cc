// Computer registration: validateComputer, registerComputer and
// getComputerList against the simulated vault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentbase/exception.h"
#include "messages/recording_logger_test.h"
#include "platform/client/sysinfo.h"
#include "platform/client/verror.h"
#include "platform/vault/protocol.h"
#include "platform/vault/registration.h"
#include "vaultconn/vault_connection.h"
#include "vaultconn/vaultconn_test_support.h"

namespace {

using vaultconntest::kCid;
using vaultconntest::kVaultId;
using vaultconntest::CodeOf;
using zoze::VaultConnection;

// A fixture whose node name is host1 and whose global configuration holds agent type 3, so a
// registration reports both; TearDown resets the node name.
class Registration : public vaultconntest::VaultFixture {
 protected:
  void SetUp() override {
    VaultFixture::SetUp();
    sys_setnodename("host1");
    VTaskData global(agent_->globalConfigFile(), true);
    global.SetNumeric(214, 3, true);  // agent type
    ASSERT_GT(global.SaveToFile(), 0);
  }
  void TearDown() override {
    sys_setnodename(nullptr);
    VaultFixture::TearDown();
  }
};

// The vault already holds the fixture's computer, so each registration adds one entry after it.
// The settings' id and guid are cleared first, so the checks below show registerComputer writing
// them.
TEST_F(Registration, RegistersTheAgentsComputer) {
  Connect();
  settings_.vaultComputerId.clear();
  settings_.vaultGuid.clear();
  connection_->registerComputer(boost::none, boost::none, boost::none, boost::none, boost::none, boost::none);
  auto computers = vault_->Computers();
  ASSERT_EQ(computers.size(), 2u);
  const ComputerInfo_t& c = computers[1].info;
  EXPECT_EQ(c.m_nodeName, "host1");
  EXPECT_EQ(c.m_computerName, "host1");
  EXPECT_EQ(c.m_agentVersion, "9.41.1020");
  EXPECT_EQ(c.m_ipAddress, "127.0.0.1");
  EXPECT_EQ(computers[1].agentType, 3);
  // An absent registration text is sent as the empty string, the last argument of the call.
  EXPECT_EQ(CallsOf("RegisterComputer").at(0).args.back(), "");  // registration text
  EXPECT_EQ(settings_.vaultComputerId, c.m_computerIdString);
  EXPECT_EQ(settings_.vaultGuid, kVaultId);

  // The optional values replace their fields; the settings' computer name wins.
  settings_.computerName = "Front office";
  // Every optional value is given here, with a settings computer name that takes the place of
  // node2 as the computer name.
  connection_->registerComputer(std::string("node2"), std::string("Linux"), std::string("6.1"),
                                std::string("token"), std::string("10.0.0.7"), std::string("example.org"));
  computers = vault_->Computers();
  ASSERT_EQ(computers.size(), 3u);
  const ComputerInfo_t& d = computers[2].info;
  EXPECT_EQ(d.m_nodeName, "node2");
  EXPECT_EQ(d.m_computerName, "Front office");
  EXPECT_EQ(d.m_os, "Linux");
  EXPECT_EQ(d.m_osVersion, "6.1");
  EXPECT_EQ(d.m_ipAddress, "10.0.0.7");
  EXPECT_EQ(d.m_domain, "example.org");
  EXPECT_EQ(CallsOf("RegisterComputer").at(1).args.back(), "token");
  EXPECT_EQ(settings_.vaultComputerId, d.m_computerIdString);
}

// Each case faults one vault operation and reconnects. Only an answer of -2 yields -823 with one
// 10359 message; every other fault yields -804 with none, and the settings keep kCid throughout.
TEST_F(Registration, RefusalsLeaveTheSettingsAlone) {
  Connect();
  messagetest::RecordingLogger log;
  struct Case {
    vaultsim::Fault fault;
    int code;
    size_t messages;  // of 10359
  } cases[] = {
      {{"RegisterComputer", "answer", 0, "-2"}, -823, 1},
      {{"RegisterComputer", "answer", 0, "0"}, -804, 0},
      {{"RegisterComputer", "answer", 0, "2"}, -804, 0},
      {{"RegisterComputer", "drop", 0, "0"}, -804, 0},
      {{"SetAgentType", "answer", 0, "0"}, -804, 0},
      {{"SetAgentType", "answer", 0, "-1"}, -804, 0},
  };
  for (const Case& c : cases) {
    vault_->ClearFaults();
    vault_->AddFault(c.fault);
    Reconnect();
    log.records.clear();
    EXPECT_EQ(CodeOf([&] {
                connection_->registerComputer(boost::none, boost::none, boost::none, std::string("reg text"),
                                              boost::none, boost::none);
              }),
              c.code)
        << c.fault.op << " " << c.fault.value;
    EXPECT_EQ(settings_.vaultComputerId, kCid);
    EXPECT_EQ(log.Count(10359), c.messages);
    if (c.messages > 0) {
      // The message carries the registration text as its parameter and has error severity.
      EXPECT_NE(log.Of(10359)[0].find("reg text"), std::string::npos) << log.All();
      EXPECT_NE(log.Of(10359)[0].find("S=\"E\""), std::string::npos) << log.All();
    }
  }
  vault_->ClearFaults();
  // A call that throws, in either form ThrowOnCall offers, is caught by the catch-all and reported
  // as -804.
  for (bool pointer : {true, false}) {
    vaultsession::testing::ThrowOnCall(vaultproto::kRegisterComputer, pointer);
    EXPECT_EQ(CodeOf([&] {
                connection_->registerComputer(boost::none, boost::none, boost::none, boost::none, boost::none,
                                              boost::none);
              }),
              -804);
  }
  vaultsession::testing::ThrowOnCall(0, false);
  // The connection is built anew so that it sees the new version; the version check then fails
  // with -811 before any call is made.
  vault_->SetIdentity(kVaultId, 5u << 16);  // a version the library does not support
  connection_ = std::make_unique<VaultConnection>(agent_.get());
  connection_->initialize(&settings_);
  connection_->connect();
  EXPECT_EQ(CodeOf([&] {
              connection_->registerComputer(boost::none, boost::none, boost::none, boost::none, boost::none,
                                            boost::none);
            }),
            -811);
  // Neither the thrown errors nor the old vault reached the vault.
  EXPECT_EQ(CallsOf("RegisterComputer").size(), std::size(cases));
}

// Checks the arguments validateComputer sends: the settings' computer id at index 1, and the
// computer name at index 3, which is the node name until the settings give a name. A known id
// answers nonzero and an unknown id zero; thrown calls and a connection never initialized both
// give -811.
TEST_F(Registration, ValidateComputerUsesTheSettingsIdAndName) {
  Connect();
  EXPECT_NE(connection_->validateComputer(), 0);
  auto call = CallsOf("ValidateComputer").at(0);
  // vault id, then the computer: id, location, name, node, ...
  EXPECT_EQ(call.args.at(0), kVaultId);
  EXPECT_EQ(call.args.at(1), kCid);
  EXPECT_EQ(call.args.at(3), "host1");
  settings_.computerName = "Front office";
  settings_.vaultComputerId = "c-unknown";
  EXPECT_EQ(connection_->validateComputer(), 0);
  call = CallsOf("ValidateComputer").at(1);
  EXPECT_EQ(call.args.at(1), "c-unknown");
  EXPECT_EQ(call.args.at(3), "Front office");
  for (bool pointer : {true, false}) {
    vaultsession::testing::ThrowOnCall(vaultproto::kValidateComputer, pointer);
    EXPECT_EQ(CodeOf([&] { connection_->validateComputer(); }), -811);
  }
  VaultConnection unset(agent_.get());
  EXPECT_EQ(CodeOf([&] { unset.validateComputer(); }), -811);
}

// Eleven computers join the fixture's one, twelve in all, and listing them five at a time takes
// three requests, the first flagged 1 and the rest 0. The entry already in out stays first, making
// 13.
TEST_F(Registration, ComputerListInBatchesOfFive) {
  for (int i = 2; i <= 12; ++i) {
    ComputerInfo_t& c = vault_->AddComputer("c-" + std::to_string(i), "srv" + std::to_string(i));
    c.m_customerLocationId = static_cast<uint32_t>(i);
    c.m_ipAddress = "10.0.0." + std::to_string(i);
    c.m_domain = "example.org";
    c.m_os = "Linux";
    c.m_osVersion = "6.1";
    c.m_nodeName = "node" + std::to_string(i);
  }
  Connect();
  std::vector<agentdata__VaultComputer> out(1);
  out[0].computerId = "kept";
  connection_->getComputerList(out);
  ASSERT_EQ(out.size(), 13u);
  EXPECT_EQ(out[0].computerId, "kept");
  EXPECT_EQ(out[1].computerId, kCid);
  const agentdata__VaultComputer& last = out[12];
  EXPECT_EQ(last.computerId, "c-12");
  EXPECT_EQ(last.customerLocationId, 12u);
  EXPECT_EQ(last.hostName, "srv12");
  EXPECT_EQ(last.ipAddress, "10.0.0.12");
  EXPECT_EQ(last.domain, "example.org");
  EXPECT_EQ(last.os, "Linux");
  EXPECT_EQ(last.osVersion, "6.1");
  auto calls = CallsOf("ComputerList");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args.at(0), "1");
  EXPECT_EQ(calls[1].args.at(0), "0");
  EXPECT_EQ(calls[2].args.at(0), "0");
}

// A registration client that answers one scripted batch.
class ScriptedComputers : public RegistrationClientImpl {
 public:
  // Built with a null session; each reply reports count_ records, and endless makes every reply
  // ask for more.
  explicit ScriptedComputers(uint32_t count, bool endless = false)
      : RegistrationClientImpl(nullptr), count_(count), endless_(endless) {}
  // Sets only the count, with no computer records filled in, and answers 1.
  int getComputerList(bool, const std::string&, ComputerInfoList_t& batch, int& more) override {
    ++calls;
    batch.count = count_;
    more = endless_ ? 1 : 0;
    return 1;
  }
  int calls = 0;

 private:
  uint32_t count_;
  bool endless_;
};

// Edge cases of the batch loop: an empty reply makes one request and adds nothing, six records
// exceed the batch of five and throw VError, and an endless vault throws after exactly
// kMaxComputerBatches requests. In each case out keeps its two entries.
TEST_F(Registration, ComputerBatchEdges) {
  Connect();
  std::vector<agentdata__VaultComputer> out(2);
  auto* empty = new ScriptedComputers(0);
  connection_->replaceRegistrationClientForTesting(empty);
  connection_->getComputerList(out);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(empty->calls, 1);
  // More records than a batch holds: a client-library failure for the caller.
  connection_->replaceRegistrationClientForTesting(new ScriptedComputers(6));
  EXPECT_THROW(connection_->getComputerList(out), VError);
  EXPECT_EQ(out.size(), 2u);
  // A vault that always says more: an error at the bound, nothing added.
  auto* endless = new ScriptedComputers(5, true);
  connection_->replaceRegistrationClientForTesting(endless);
  EXPECT_THROW(connection_->getComputerList(out), VError);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(endless->calls, zoze::VaultConnection::kMaxComputerBatches);
}

}  // namespace
