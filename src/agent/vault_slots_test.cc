// The vault slots of the global configuration, over files written through
// the keyed file in a temporary data directory.
#include "agent/vault_slots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/global_config_test.h"
#include "agentbase/code_of_test.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "platform/ccl/signature.h"
#include "platform/client/filefaults.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/trace/trace.h"

namespace {

using namespace zoze::vault_slots;
using Vault = agentdata__VaultSettings;
using agentbasetest::CodeOf;

// The environment with a count of the reads of the global configuration
// and a job list of the test's own.
class Host : public zoze::AgentInfo {
 public:
  // The data directory is passed with a trailing slash (see host_); the null second argument is
  // handed to the base constructor as it stands.
  explicit Host(const std::string& dataDir) : zoze::AgentInfo(dataDir, nullptr) {}
  // Counts every read of the global configuration, so a test can prove that a call refused its
  // input before opening the file.
  VTaskData* getGlobalConfig() override {
    ++reads;
    return zoze::AgentInfo::getGlobalConfig();
  }
  // With no list of the test's own, the environment builds the job list itself. Otherwise each
  // identifier becomes one job whose only set member is vaultComputerId, the one field
  // updatvEzedos reads from a job.
  int getJobList(std::string filter, std::vector<agentdata__JobInfo>& list, soap* context) override {
    if (!jobs) return zoze::AgentInfo::getJobList(filter, list, context);
    list.clear();
    for (const std::string& id : *jobs) {
      list.emplace_back();
      list.back().vaultComputerId = id;
    }
    return 0;
  }
  int reads = 0;
  // Not owned. Tests point it at a local vector and set it back to nullptr before that vector goes
  // out of scope.
  const std::vector<std::string>* jobs = nullptr;
};

class VaultSlots : public ::testing::Test {
 protected:
  // The key file lives inside the temporary directory, and TearDown clears the path again, so no
  // test depends on a key outside dir_.
  void SetUp() override { TaskDataKeyFile::SetPath(dir_ / "keys/taskdata.key"); }
  void TearDown() override { TaskDataKeyFile::SetPath(""); }

  std::string global() const { return dir_ / "Global.tqc"; }
  std::string bytes() const { return clienttest::ReadFile(global()); }

  // A full vault in slot s, with one key that no member reads (10350 + s).
  static void PutVault(VTaskData& file, int s, const std::string& id) {
    // The identifier key goes first. Its presence alone marks the slot as in use for freeSlot and
    // exist.
    file.SetString(kVaultComputerId + s, id);
    file.SetString(kServerName + s, "vault-" + id);
    file.SetString(kNetworkAddresses + s, "10.0.0.1;vault.example");
    file.SetString(kPorts + s, "2546,443");
    file.SetString(kAccount + s, "acct");
    file.SetString(kUsername + s, "user");
    // Protected with mode 9, the same mode save uses, so a load with password reads it back as
    // "secret-" plus the id.
    file.SetPassword(kPassword + s, "secret-" + id, true, 9);
    file.SetNumeric(kRetryPeriod + s, 30);
    file.SetNumeric(kRetryDelay + s, 5);
    file.SetString(kComputerName + s, "stored-host");
    file.SetString(kVaultGuid + s, "guid-" + id);
    file.SetBool(kEncryptionEnabled + s, true);
    file.SetNumeric(kTcpBufferSize + s, 65536);
    // 10350 + s lies inside the block's section range but no member reads it. It shows which
    // operations carry a slot's unread keys along and which leave them alone.
    file.SetString(kLastSection + s, "unread");
  }
  // A global configuration holding the given vaults (slot -> id) and two
  // settings outside the vault block.
  void WriteGlobal(const std::map<int, std::string>& vaults) {
    VTaskData file(global(), true);
    // Keys 100 and 214 lie below kFirstSection (10000), so no slot operation may touch them. Tests
    // check them after saves and removals.
    file.SetString(100, "other setting");
    file.SetNumeric(214, 1);
    for (const auto& [s, id] : vaults) PutVault(file, s, id);
    file.SetVersion(920);
    ASSERT_GT(file.SaveToFile(""), 0);
  }
  VTaskData Reload() const { return agenttest::Reload(global()); }
  std::string Stored(int key) const { return agenttest::Stored(global(), key); }
  // Settings as the management server sends them: no slot.
  Vault Received(const std::string& id) {
    Vault v;
    v.AgentInfo(&host_);
    v.vaultComputerId = id;
    v.serverName = "new-" + id;
    v.networkAddresses = {"192.0.2.7", "backup.example"};
    v.ports = {2546, 443};
    // Written only into a new slot. For a slot that already holds the identifier, save keeps the
    // stored computer name instead.
    v.computerName = "sent-host";
    v.encryptionEnabled = true;
    return v;
  }
  Vault Loaded(int s, bool withPassword = false) {
    Vault v;
    v.AgentInfo(&host_);
    v.load(s, withPassword);
    return v;
  }

  clienttest::TempDir dir_;
  // Members initialise in declaration order, so dir_ exists before host_ reads its path. Swapping
  // the two declarations would break this.
  Host host_{dir_.path() + "/"};
};

TEST(VaultSlotReference, IsServer) {
  const struct {
    const char* text;
    bool slot;
  } cases[] = {
      {"Server3:", true},  {"Server0:", true},  {"Server9:x", true}, {"Server3", false},  {"server3:", false},
      {"Server", false},   {"Servers3:", false}, {"ServerX:", false}, {"Server-:", false}, {"Server :", false},
      {"", false},         {"SERVER3:", false},
  };
  // "Server9:x" passes because only the first eight characters are checked. "Servers3:" fails
  // because text[7] is '3', not ':'. "Server-:" and "Server :" fail on the digit check, which runs
  // before StringToInt32 could read them as slot 0.
  for (const auto& c : cases) EXPECT_EQ(Vault::isServer(c.text), c.slot) << c.text;
}

TEST_F(VaultSlots, LookupsOverTheSlotsInUse) {
  WriteGlobal({{0, "V0"}, {3, "V3"}});
  // With slots 0 and 3 used, freeSlot answers 1, the lowest slot without an identifier key. find
  // compares bytes, so "v3" misses.
  EXPECT_EQ(Vault::find("V0", &host_), 0);
  EXPECT_EQ(Vault::find("V3", &host_), 3);
  EXPECT_EQ(Vault::find("v3", &host_), -1);
  EXPECT_EQ(Vault::find("", &host_), -1);
  EXPECT_EQ(Vault::freeSlot(&host_), 1);
  EXPECT_TRUE(Vault::exist(3, &host_));
  EXPECT_FALSE(Vault::exist(1, &host_));
  EXPECT_FALSE(Vault::exist(-1, &host_));
  // Slot numbers -1 and 10 are refused by the range check before any read of the file.
  EXPECT_FALSE(Vault::exist(10, &host_));
  EXPECT_EQ(Vault::findServer("V0", &host_), "Server0:");
  EXPECT_EQ(Vault::findServer("V3", &host_), "Server3:");
  EXPECT_EQ(Vault::findServer("nowhere", &host_), "");
  EXPECT_EQ(Vault::destination("Server3:", &host_), "V3");
  EXPECT_EQ(Vault::destination("Server1:", &host_), "");
  // "V3" is not a slot reference, so destination answers empty without reading.
  EXPECT_EQ(Vault::destination("V3", &host_), "");
}

TEST_F(VaultSlots, TheComputerNameOfAVaultIsTheOneItsSlotLoads) {
  WriteGlobal({{0, "V0"}, {3, "V3"}});
  {
    // Slot 5 is there with an empty identifier, slot 6 without a name.
    VTaskData file = Reload();
    // The key is present but empty. load refuses such a slot, and ComputerNameOf refuses an empty
    // id, so both give "" for it.
    file.SetString(kVaultComputerId + 5, "");
    file.SetString(kComputerName + 5, "empty-id-host");
    file.SetString(kVaultComputerId + 6, "V6");
    file.SetString(kComputerName + 3, "host-3");
    ASSERT_GT(file.SaveToFile(""), 0);
  }
  // The expected name is whatever a load of that id gives, or "" when the load throws, so the two
  // paths are compared case by case.
  for (const char* id : {"V0", "V3", "V6", "", "v3", "nowhere"}) {
    SCOPED_TRACE(id);
    std::string loaded;
    try {
      Vault v;
      v.AgentInfo(&host_);
      v.load(std::string(id), false);
      loaded = v.computerName;
    } catch (const zoze::VAZurarException&) {
    }
    EXPECT_EQ(ComputerNameOf(id, &host_), loaded);
  }
  EXPECT_EQ(ComputerNameOf("V3", &host_), "host-3");
  EXPECT_EQ(ComputerNameOf("", &host_), "");
  // The test expects a null environment to end in the fallback rather than an exception.
  EXPECT_EQ(ComputerNameOf("V0", nullptr), "");
  // A slot reference to a slot without identifier names no vault.
  EXPECT_EQ(Vault::destination("Server5:", &host_), "");
  // Once the file is gone, the read fails and the lookup answers its fallback.
  std::remove(global().c_str());
  EXPECT_EQ(ComputerNameOf("V0", &host_), "");
}

TEST_F(VaultSlots, LookupsAnswerNotFoundWhenTheFileFails) {
  const struct {
    const char* name;
    const char* content;  // null: no file
  } files[] = {
      {"missing", nullptr},
      {"garbled", "VTASKDATA 1\nversion 920\n10310 S \"V0\"\n"},
      {"not a keyed file", "\x01\x02 binary"},
  };
  // "missing" comes first, before any file has been written. Each later entry then overwrites
  // Global.tqc.
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    if (f.content != nullptr) clienttest::WriteFile(global(), f.content);
    EXPECT_EQ(Vault::freeSlot(&host_), -1);
    EXPECT_FALSE(Vault::exist(0, &host_));
    EXPECT_EQ(Vault::find("V0", &host_), -1);
    EXPECT_EQ(Vault::findServer("V0", &host_), "");
    EXPECT_EQ(Vault::destination("Server0:", &host_), "");
    Vault v;
    v.AgentInfo(&host_);
    // Unlike the lookups, load does not go through Quietly, so the failed read reaches the caller
    // as CANNOT_LOAD_AGENT_CONFIGURATION.
    EXPECT_EQ(CodeOf([&] { v.load(0, false); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);
  }
  EXPECT_EQ(Vault::find("V0", nullptr), -1);
  EXPECT_EQ(Vault::freeSlot(nullptr), -1);
}

TEST_F(VaultSlots, TenSlotsInUseLeaveNoFreeSlot) {
  std::map<int, std::string> all;
  for (int s = 0; s < kSlots; ++s) all[s] = "V" + std::to_string(s);
  WriteGlobal(all);
  EXPECT_EQ(Vault::freeSlot(&host_), -1);
  EXPECT_EQ(Vault::find("V9", &host_), 9);
}

TEST_F(VaultSlots, LoadFillsEveryStoredMember) {
  WriteGlobal({{3, "V3"}, {4, "V4"}});
  Vault v;
  v.AgentInfo(&host_);
  // Set beforehand to show that a load without password leaves the member as it was.
  v.password = "untouched";
  ASSERT_EQ(v.load(3, false), 0);
  EXPECT_EQ(v.slot(), 3);
  EXPECT_EQ(v.vaultComputerId, "V3");
  EXPECT_EQ(v.serverName, "vault-V3");
  EXPECT_EQ(v.networkAddresses, (std::vector<std::string>{"10.0.0.1", "vault.example"}));
  EXPECT_EQ(v.ports, (std::vector<int>{2546, 443}));
  EXPECT_EQ(v.account, "acct");
  EXPECT_EQ(v.username, "user");
  EXPECT_EQ(v.password, "untouched");
  EXPECT_EQ(v.retryPeriod, 30);
  EXPECT_EQ(v.retryDelay, 5);
  EXPECT_EQ(v.computerName, "stored-host");
  EXPECT_EQ(v.vaultGuid, "guid-V3");
  EXPECT_TRUE(v.encryptionEnabled);
  EXPECT_EQ(v.tcpBufferSize, 65536);
  EXPECT_FALSE(v.Signature().empty());

  // The same object is reused. Loading by identifier goes through find and then the slot overload,
  // this time reading the password.
  ASSERT_EQ(v.load("V4", true), 0);
  EXPECT_EQ(v.slot(), 4);
  EXPECT_EQ(v.password, "secret-V4");
  EXPECT_EQ(v.serverName, "vault-V4");
}

TEST_F(VaultSlots, LoadOfASlotWithGapsAndOfNoSlot) {
  {
    VTaskData file(global(), true);
    file.SetString(kVaultComputerId + 2, "bare");
    // Only the identifier and the ports are stored. The expectation below shows "x" read as 0 and
    // the overlong number read as 2147483647.
    file.SetString(kPorts + 2, "2546,x,99999999999");
    ASSERT_GT(file.SaveToFile(""), 0);
  }
  Vault v;
  v.AgentInfo(&host_);
  ASSERT_EQ(v.load(2, true), 0);
  EXPECT_EQ(v.serverName, "");
  EXPECT_EQ(v.retryDelay, 0);
  EXPECT_FALSE(v.encryptionEnabled);
  EXPECT_TRUE(v.networkAddresses.empty());
  EXPECT_EQ(v.ports, (std::vector<int>{2546, 0, 2147483647}));

  // An empty slot, a slot number outside 0..9 (no read of the file), an
  // identifier no slot holds: VAULT_NOT_FOUND naming the slot or the vault,
  // and the object keeps its slot.
  const int before = host_.reads;
  std::string argument;
  EXPECT_EQ(CodeOf([&] { v.load(-1, false); }, &argument), -Status::VAULT_NOT_FOUND);
  EXPECT_EQ(argument, "-1");
  EXPECT_EQ(CodeOf([&] { v.load(10, false); }, &argument), -Status::VAULT_NOT_FOUND);
  EXPECT_EQ(argument, "10");
  // The read count is unchanged, proving both out-of-range numbers were refused before the
  // configuration was opened.
  EXPECT_EQ(host_.reads, before);
  EXPECT_EQ(CodeOf([&] { v.load(3, false); }, &argument), -Status::VAULT_NOT_FOUND);
  EXPECT_EQ(argument, "3");
  EXPECT_EQ(CodeOf([&] { v.load("nowhere", false); }, &argument), -Status::VAULT_NOT_FOUND);
  EXPECT_EQ(argument, "nowhere");
  // Every failed load threw before assigning anything, so the slot and identifier from the last
  // good load remain.
  EXPECT_EQ(v.slot(), 2);
  EXPECT_EQ(v.vaultComputerId, "bare");

  Vault detached;
  // No AgentInfo was set, so the configuration cannot be read.
  EXPECT_EQ(CodeOf([&] { detached.load(2, false); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);
}

TEST_F(VaultSlots, SlotSignatureFollowsEveryKeyOfTheSlotOnly) {
  WriteGlobal({{2, "V2"}, {5, "V5"}});
  const std::string base = Loaded(2).Signature();
  EXPECT_EQ(Loaded(2).Signature(), base);
  EXPECT_NE(Loaded(5).Signature(), base);

  const struct {
    int key;
    bool changes;
  } edits[] = {
      {kServerName + 2, true},   {kFirstSection + 2, true}, {kLastSection + 2, true},
      {10190 + 2, true},         {kServerName + 5, false},  {kVaultComputerId + 3, false},
      {100, false},              {13112, false},            {kLastSection + 10, false},
  };
  // The same bytes each time: a password written anew is enciphered anew.
  const std::string original = bytes();
  for (const auto& e : edits) {
    clienttest::WriteFile(global(), original);
    VTaskData file = Reload();
    file.SetString(e.key, "edited");
    ASSERT_GT(file.SaveToFile(""), 0);
    EXPECT_EQ(Loaded(2).Signature() != base, e.changes) << e.key;
  }
}

TEST_F(VaultSlots, SaveOfReceivedSettingsTakesTheFirstFreeSlot) {
  WriteGlobal({{0, "V0"}});
  Vault v = Received("NEW");
  v.password = "pw";
  v.passwordChanged = true;
  v.vaultGuid = "g-new";
  v.retryDelay = 7;
  v.tcpBufferSize = 4096;
  // save(true) checks a signature only when the identifier already has a slot. A new vault saves
  // without one.
  ASSERT_EQ(v.save(true), 0);
  EXPECT_EQ(v.slot(), 1);
  // save never clears passwordChanged.
  EXPECT_TRUE(v.passwordChanged);
  EXPECT_EQ(Stored(kNetworkAddresses + 1), "192.0.2.7;backup.example");
  EXPECT_EQ(Stored(kPorts + 1), "2546,443");
  EXPECT_EQ(Stored(kComputerName + 1), "sent-host");

  const Vault back = Loaded(1, true);
  // After writing, save re-signs the slot from the file, so its signature equals the one a fresh
  // load computes.
  EXPECT_EQ(back.Signature(), v.Signature());
  EXPECT_EQ(back.vaultComputerId, "NEW");
  EXPECT_EQ(back.serverName, "new-NEW");
  EXPECT_EQ(back.networkAddresses, v.networkAddresses);
  EXPECT_EQ(back.ports, (std::vector<int>{2546, 443}));
  EXPECT_EQ(back.password, "pw");
  EXPECT_EQ(back.vaultGuid, "g-new");
  EXPECT_EQ(back.retryDelay, 7);
  EXPECT_EQ(back.tcpBufferSize, 4096);
  EXPECT_TRUE(back.encryptionEnabled);
  // The other slot and the settings outside the block are as they were.
  EXPECT_EQ(Loaded(0, true).password, "secret-V0");
  EXPECT_EQ(Stored(100), "other setting");
}

TEST_F(VaultSlots, SaveRefusalsWriteNothing) {
  std::map<int, std::string> all;
  for (int s = 0; s < kSlots; ++s) all[s] = "V" + std::to_string(s);
  WriteGlobal(all);
  std::string before = bytes();
  Vault extra = Received("ELEVENTH");
  // The slot search fails before any key is set, and vaultSlot is assigned only after a successful
  // write, so slot() stays -1.
  EXPECT_EQ(CodeOf([&] { extra.save(false); }), -Status::NO_VAULT_SLOTS);
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(extra.slot(), -1);

  // Settings sent back with a signature the slot no longer has.
  Vault stale = Received("V4");
  stale.signature = "not the slot's";
  // After get, Signature() answers the string set here, as the last check shows.
  stale.get(nullptr);
  // V4 sits in slot 4, so save loads the stored slot, compares its signature with this one, and
  // throws before writing.
  EXPECT_EQ(CodeOf([&] { stale.save(true); }), -Status::SIGNATURE_MISMATCH);
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(stale.slot(), -1);
  EXPECT_EQ(stale.Signature(), "not the slot's");

  Vault anonymous = Received("");
  EXPECT_EQ(CodeOf([&] { anonymous.save(false); }), -Status::VAULT_NOT_FOUND);
  EXPECT_EQ(bytes(), before);

  Vault detached = Received("V4");
  detached.AgentInfo(nullptr);
  // save opens the configuration before it checks the identifier, so the failed read is what
  // surfaces.
  EXPECT_EQ(CodeOf([&] { detached.save(false); }), -Status::CANNOT_LOAD_AGENT_CONFIGURATION);
}

TEST_F(VaultSlots, SaveOfAnExistingVaultKeepsWhatTheServerDoesNotOwn) {
  WriteGlobal({{2, "V2"}});
  const std::string slotSignature = Loaded(2).Signature();

  // Sent back unchanged: the signature matches; the stored computer name,
  // password and guid stay.
  Vault current = Received("V2");
  current.signature = slotSignature;
  current.get(nullptr);
  // Matching signature, so the write goes ahead.
  ASSERT_EQ(current.save(true), 0);
  EXPECT_EQ(current.slot(), 2);
  // The stored name replaces the sent one in the object as well, but only after the file is saved.
  EXPECT_EQ(current.computerName, "stored-host");
  Vault back = Loaded(2, true);
  EXPECT_EQ(back.computerName, "stored-host");
  EXPECT_EQ(back.password, "secret-V2");
  // passwordChanged is false and vaultGuid is empty in received settings, so neither key is
  // written and the stored values stay.
  EXPECT_EQ(back.vaultGuid, "guid-V2");
  EXPECT_EQ(back.serverName, "new-V2");
  // save sets keys one by one and deletes nothing, so the slot's unread key survives.
  EXPECT_EQ(Stored(kLastSection + 2), "unread");
  EXPECT_EQ(current.Signature(), back.Signature());
  EXPECT_NE(current.Signature(), slotSignature);

  // With a stale signature and no check: written all the same.
  Vault forced = Received("V2");
  forced.serverName = "forced";
  forced.password = "new-pw";
  forced.passwordChanged = true;
  // Without the check, the empty signature of these settings does not matter.
  ASSERT_EQ(forced.save(false), 0);
  back = Loaded(2, true);
  EXPECT_EQ(back.serverName, "forced");
  EXPECT_EQ(back.password, "new-pw");
  EXPECT_EQ(back.computerName, "stored-host");

  // A slot-bound object writes into its slot without any check, its own
  // computer name included.
  VTaskData file = Reload();
  file.SetString(kServerName + 2, "changed meanwhile");
  ASSERT_GT(file.SaveToFile(""), 0);
  back.computerName = "bound-host";
  // back was loaded from slot 2, so save takes the slot-bound branch. It does no lookup and no
  // signature check, and writes its own computer name and serverName "forced" over the edit made
  // meanwhile.
  ASSERT_EQ(back.save(true), 0);
  EXPECT_EQ(Stored(kServerName + 2), "forced");
  EXPECT_EQ(Stored(kComputerName + 2), "bound-host");
}

TEST_F(VaultSlots, WriteFailuresLeaveFileAndObjectAsTheyWere) {
  const struct {
    const char* name;
    csl::FileFaults::Kind kind;
  } faults[] = {
      {"disk full", csl::FileFaults::kDiskFull},
      {"I/O error", csl::FileFaults::kIoError},
      {"rename error", csl::FileFaults::kRenameError},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    WriteGlobal({{0, "V0"}, {1, "V1"}});
    const std::string before = bytes();
    Vault bound = Loaded(0);
    const std::string signature = bound.Signature();
    bound.serverName = "changed";
    Vault received = Received("NEW");
    Vault gone = Loaded(1);
    std::vector<Vault> list = {Received("V0")};
    const std::vector<std::string> noJobs;
    // With no jobs, updatvEzedos with removeOthers would delete V1, since the list names only V0.
    host_.jobs = &noJobs;
    {
      csl::ScopedFileFault fault(f.kind, "Global.tqc");
      EXPECT_EQ(CodeOf([&] { bound.save(false); }), -Status::CANNOT_SAVE_VAULT);
      EXPECT_EQ(CodeOf([&] { received.save(false); }), -Status::CANNOT_SAVE_VAULT);
      EXPECT_EQ(CodeOf([&] { gone.remove(); }), -Status::CANNOT_REMOVE_VAULT);
      // V1 is deleted in memory, then the save fails, so the removal code surfaces.
      EXPECT_EQ(CodeOf([&] { Vault::updatvEzedos(list, &host_, true); }), -Status::CANNOT_REMOVE_VAULT);
      // Without removal, the per-vault save of V0 is the first write, and it fails.
      EXPECT_EQ(CodeOf([&] { Vault::updatvEzedos(list, &host_, false); }), -Status::CANNOT_SAVE_VAULT);
    }
    // Reset before noJobs goes out of scope at the end of the iteration.
    host_.jobs = nullptr;
    EXPECT_EQ(bytes(), before);
    // storedSignature and vaultSlot are set only after a successful save, so the failed attempts
    // leave them alone.
    EXPECT_EQ(bound.Signature(), signature);
    EXPECT_EQ(bound.slot(), 0);
    EXPECT_EQ(received.slot(), -1);
    // The in-memory deletion of V1 was never written, so V1 is still found.
    EXPECT_EQ(Vault::find("V1", &host_), 1);
  }
}

TEST_F(VaultSlots, RemoveDeletesEveryKeyOfTheSlot) {
  WriteGlobal({{0, "V0"}, {6, "V6"}});
  Vault v;
  v.AgentInfo(&host_);
  std::string argument;
  EXPECT_EQ(CodeOf([&] { v.remove(); }, &argument), -Status::VAULT_NOT_FOUND);
  // An empty identifier appears in the exception's argument as "(EMPTY)".
  EXPECT_EQ(argument, "(EMPTY)");
  v.vaultComputerId = "unknown";
  EXPECT_EQ(CodeOf([&] { v.remove(); }, &argument), -Status::VAULT_NOT_FOUND);
  EXPECT_EQ(argument, "unknown");

  v.vaultComputerId = "V6";
  ASSERT_EQ(v.remove(), 0);
  EXPECT_EQ(v.slot(), 6);
  const VTaskData file = Reload();
  // Thirty-six keys, 10006 through 10356 in steps of ten, including the unread 10356.
  for (int base = kFirstSection; base <= kLastSection; base += 10) EXPECT_FALSE(file.HasKey(base + 6)) << base;
  EXPECT_EQ(Vault::find("V0", &host_), 0);
  // Slot 1 was never used, so it stays the lowest free slot even though slot 6 is now free too.
  EXPECT_EQ(Vault::freeSlot(&host_), 1);
  EXPECT_EQ(Stored(100), "other setting");
}

TEST_F(VaultSlots, InitializeLoadsTheVaultWithItsPassword) {
  WriteGlobal({{5, "V5"}});
  soap* ctx = soap_new();
  Vault v;
  v.serverName = "stale";
  std::string argument;
  EXPECT_EQ(CodeOf([&] { v.initialize(&host_, ctx, "unknown"); }, &argument), -Status::VAULT_NOT_FOUND);
  EXPECT_EQ(argument, "unknown");
  // soap_default resets every member before the failing load, so the stale server name is gone
  // even though initialize threw.
  EXPECT_EQ(v.serverName, "");

  ASSERT_EQ(v.initialize(&host_, ctx, "V5"), 0);
  // soap_default binds the object to the given context.
  EXPECT_EQ(v.soap, ctx);
  EXPECT_EQ(v.slot(), 5);
  EXPECT_EQ(v.password, "secret-V5");
  EXPECT_EQ(v.serverName, "vault-V5");
  // The object lives on the stack, so the context is torn down only after the test's last use of
  // it.
  soap_destroy(ctx);
  soap_end(ctx);
  soap_free(ctx);
}

TEST_F(VaultSlots, UpdateFollowsTheServersList) {
  // A (listed), B (neither listed nor used), C (used by a job only).
  WriteGlobal({{0, "A"}, {1, "B"}, {2, "C"}});
  // The empty identifier protects nothing, since no slot stores an empty identifier.
  const std::vector<std::string> jobs = {"C", ""};
  host_.jobs = &jobs;
  Vault first = Received("A");
  first.serverName = "first";
  Vault second = Received("A");
  second.serverName = "second";
  // Written in identifier order: "D" takes the lower free slot.
  const std::vector<Vault> list = {Received("E"), first, Received(""), Received("D"), second};

  ASSERT_EQ(Vault::updatvEzedos(list, &host_, true), 0);
  EXPECT_EQ(Vault::find("A", &host_), 0);
  EXPECT_EQ(Vault::find("B", &host_), -1);
  EXPECT_EQ(Vault::find("C", &host_), 2);
  EXPECT_EQ(Vault::find("D", &host_), 1);
  EXPECT_EQ(Vault::find("E", &host_), 3);
  EXPECT_EQ(Stored(kServerName + 0), "second");
  // Deleting slot 1 removed its unread key, and D's save does not write that key.
  EXPECT_FALSE(Reload().HasKey(kLastSection + 1));
  EXPECT_EQ(Stored(kLastSection + 2), "unread");

  // Without removeOthers nothing is deleted.
  WriteGlobal({{0, "A"}, {1, "B"}});
  // host_.jobs still lists C, but without removeOthers no slot is dropped. B stays in slot 1 and D
  // takes slot 2.
  ASSERT_EQ(Vault::updatvEzedos({Received("D")}, &host_, false), 0);
  EXPECT_EQ(Vault::find("B", &host_), 1);
  EXPECT_EQ(Vault::find("D", &host_), 2);
}

TEST_F(VaultSlots, UpdateKeepsTheSlotOfAListedJob) {
  // The environment's own job list: job "Offsite" is kept by vault B, which
  // the server no longer lists; job "New" is not registered yet and keeps
  // nothing.
  WriteGlobal({{0, "A"}, {1, "B"}, {2, "C"}});
  for (const auto& [name, id] : std::map<std::string, std::string>{{"Offsite", "B"}, {"New", "C"}}) {
    VTaskData job(dir_ / (name + ".tqc"), true);
    job.SetString(211, id);
    job.SetString(212, name == "New" ? "00000000-0000-0000-0000-000000000000" : "guid-" + name);
    job.SetString(1001, "Server1:");
    job.SetVersion(920);
    ASSERT_GT(job.SaveToFile(""), 0);
  }
  // A and C are deleted and D takes slot 0, the lowest free slot. B stays because the
  // environment's own job list names it.
  ASSERT_EQ(Vault::updatvEzedos({Received("D")}, &host_, true), 0);
  EXPECT_EQ(Vault::find("A", &host_), -1);
  EXPECT_EQ(Vault::find("B", &host_), 1);
  EXPECT_EQ(Vault::find("C", &host_), -1);
  EXPECT_EQ(Vault::find("D", &host_), 0);

  // A job list that cannot be made ends the update before it changes
  // anything.
  std::filesystem::create_directory(dir_ / "Gone.tqc");
  const std::string before = bytes();
  struct Failing : Host {
    using Host::Host;
    VTaskData* loadConfigFromFile(const std::string& path) override {
      if (path.find("Gone.tqc") != std::string::npos) throw std::runtime_error("unreadable");
      return Host::loadConfigFromFile(path);
    }
  } failing(dir_.path() + "/");
  // The job list is built before any slot is deleted, so its failure leaves the file byte for byte
  // as it was.
  EXPECT_EQ(CodeOf([&] { Vault::updatvEzedos({Received("E")}, &failing, true); }), -Status::CANNOT_LOAD_JOB_LIST);
  EXPECT_EQ(bytes(), before);
}

TEST_F(VaultSlots, TheFileKeepsEveryOtherKeyAndItsHeaderThroughASave) {
  // As the plug-in registration tool leaves it: its header, plug-in slots.
  clienttest::WriteFile(global(), clienttest::ReadFile(std::string(TESTDATA_DIR) + "/global_addonset.tqc"));
  const VTaskData before = Reload();
  // The test data file already holds B in slot 1, so the save goes to that slot.
  ASSERT_EQ(Vault::find("B", &host_), 1);
  Vault v = Received("B");
  v.password = "pw";
  v.passwordChanged = true;
  ASSERT_EQ(v.save(false), 0);

  const VTaskData after = Reload();
  EXPECT_EQ(after.GetComment(), before.GetComment());
  // Save stamps kFileVersion and kFileVersionText on every write.
  EXPECT_EQ(after.GetVersion(), 920);
  EXPECT_EQ(after.GetVersionText(), "9.41.1020");
  auto outsideSlot1 = [](const VTaskData& file) {
    std::map<int, std::string> items;
    for (const auto& [key, item] : file.Items()) {
      // Keeps every key except those of slot 1 within 10000..10359. For example 10191 is dropped,
      // while 10190 and 100 are kept.
      if (key < kFirstSection || key > kLastSection + 9 || key % 10 != 1)
        items[key] = std::to_string(item.type) + " " + item.value;
    }
    return items;
  };
  EXPECT_EQ(outsideSlot1(after), outsideSlot1(before));
  std::string unread;
  // 10190 + 1 is an unread key of slot 1. save writes only member keys, so it survives.
  after.GetString(10191, &unread);
  EXPECT_EQ(unread, "slot1 unread");
  EXPECT_EQ(Loaded(1, true).password, "pw");
}

TEST_F(VaultSlots, ThePasswordIsNeverTraced) {
  WriteGlobal({{0, "V0"}});
  std::vector<std::string> lines;
  // Every category is enabled and a sink collects the lines, so any traced password would be
  // caught. The old sink is put back afterwards.
  csl::QVTrace::EnableAll(true);
  auto old = csl::QVTrace::SetSink([&](csl::TraceCategory, const std::string& line) { lines.push_back(line); });
  Vault v = Received("NEW");
  v.password = "pw-in-the-clear";
  v.passwordChanged = true;
  v.save(false);
  {
    csl::ScopedFileFault fault(csl::FileFaults::kIoError, "Global.tqc");
    // The failing save traces the identifier and slot number it tried to write.
    CodeOf([&] { v.save(false); });
  }
  Loaded(1, true);
  Vault::destination("Server1:", &host_);
  csl::QVTrace::SetSink(old);
  csl::QVTrace::EnableAll(false);
  // Guards the check below: with no captured lines, the loop would prove nothing.
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.find("pw-in-the-clear"), std::string::npos) << line;
}

}  // namespace
