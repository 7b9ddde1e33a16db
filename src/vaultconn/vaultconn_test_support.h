// Shared fixture of the vault connection tests: a simulated vault served on
// a thread of the test, the agent environment over a temporary data
// directory, and vault settings that reach the vault.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agentbase/code_of_test.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/vault/test_keys_test.h"
#include "schema/data_stream.h"
#include "vaultconn/vault_connection.h"

namespace vaultconntest {

inline const char* kVaultId = "11111111-2222-3333-4444-555555555555";
inline const char* kCid = "c0000000-0000-0000-0000-000000000001";
inline const char* kTid = "t0000000-0000-0000-0000-000000000001";
inline const char* kPassword = "Xq7-vault-secret";

using agentbasetest::CodeOf;

// A custom-information pair list asking to bypass a satellite vault.
inline agentdata__CustomObject BypassObject() {
  vazurar_notificationProxy proxy;
  agentdata__PairList list;
  list.soap_default(&proxy);
  list.entries.emplace_back(zoze::kFirstOfBypassSatellitePair, "true");
  std::ostringstream out;
  out << list;
  return agentdata__CustomObject(CustomObjectTypes::PairList, out.str());
}

class VaultFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    prs_setdatadir(data_.path());
    TaskDataKeyFile::SetPath(keys_ / "taskdata.key");
    vaultsession::SetTrustFile(vaulttest::Keys() + "/ca.pem");
    vaultsession::SetTimeoutMs(20000);  // a safety net: nothing here waits for it
    vault_ = std::make_unique<vaultsim::Vault>(state_.path());
    vault_->SetIdentity(kVaultId);
    vault_->SetLogin("acme", "backup", kPassword);
    vault_->AddComputer(kCid, "srv1");
    vault_->AddTask(kCid, kTid, "Daily");
    agent_ = std::make_unique<zoze::AgentInfo>(data_.path() + "/", nullptr);
  }
  void TearDown() override {
    vaultsession::testing::ThrowOnCall(0, false);
    taskdata_testing::SetWriteHook(nullptr);
    if (server_) server_->Stop();
    vaultsession::SetTimeoutMs(0);
    vaultsession::SetTrustFile("");
    TaskDataKeyFile::SetPath("");
    prs_setdatadir("");
  }

  void Serve() {
    server_ = std::make_unique<vaultsim::VaultServer>(vault_.get(), vaultsim::KeyFiles::In(vaulttest::Keys()));
    std::string error;
    ASSERT_TRUE(server_->Start(0, &error)) << error;
    ResetSettings();
  }
  // Settings that reach the served vault.
  void ResetSettings() {
    settings_ = agentdata__VaultSettings();
    settings_.networkAddresses = {"127.0.0.1"};
    settings_.ports = {server_->port()};
    settings_.account = "acme";
    settings_.username = "backup";
    settings_.password = kPassword;
    settings_.vaultComputerId = kCid;
    settings_.vaultGuid = kVaultId;
  }

  // Serves the vault and connects a new connection_ to it.
  void Connect() {
    Serve();
    Reconnect();
  }
  // A new connection_ on the settings.
  void Reconnect() {
    connection_ = std::make_unique<zoze::VaultConnection>(agent_.get());
    connection_->initialize(&settings_);
    connection_->connect();
  }

  // The operations the vault saw, in order.
  std::vector<std::string> Ops() const {
    std::vector<std::string> ops;
    for (const auto& call : vault_->Calls()) ops.push_back(call.op);
    return ops;
  }
  std::vector<vaultsim::CallRecord> CallsOf(const std::string& op) const {
    std::vector<vaultsim::CallRecord> found;
    for (const auto& call : vault_->Calls()) {
      if (call.op == op) found.push_back(call);
    }
    return found;
  }

  clienttest::TempDir data_, state_, keys_;
  std::unique_ptr<vaultsim::Vault> vault_;
  std::unique_ptr<vaultsim::VaultServer> server_;
  std::unique_ptr<zoze::AgentInfo> agent_;
  agentdata__VaultSettings settings_;
  std::unique_ptr<zoze::VaultConnection> connection_;
  std::string error_;
};

}  // namespace vaultconntest
