// The vault slots of the global configuration: agentdata__VaultSettings'
// lookups, load, save, remove, initialize and the update from the
// management server's list. No lock is taken: every operation reads the
// whole file and writes it whole through the keyed file's atomic save, and
// the slot signature guards the settings that come back from the server.
// The password is never traced.
#include "agent/vault_slots.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/signature.h"
#include "platform/client/taskdata.h"
#include "platform/client/verror.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "vault/paramlist.h"

using namespace zoze::vault_slots;

namespace {

constexpr int kFileVersion = 920;
constexpr const char* kFileVersionText = "9.41.1020";

[[noreturn]] void Throw(int code) { throw QVTRACE_THROW(zoze::VAZurarException(code)); }

// The message names the vault (or the slot number asked for).
[[noreturn]] void NotFound(const std::string& vault) {
  throw QVTRACE_THROW(zoze::VAZurarException(-Status::VAULT_NOT_FOUND, vault));
}

// What f answers, or fallback when it fails in any way: the lookups only
// search and never throw.
template <class T, class F>
T Quietly(T fallback, F f) {
  try {
    return f();
  } catch (const zoze::VAZurarException&) {
  } catch (VError* e) {
    delete e;
  } catch (...) {
  }
  return fallback;
}

int FindIn(const VTaskData& config, const std::string& vaultComputerId) {
  for (int slot = 0; slot < kSlots; ++slot) {
    std::string stored;
    if (config.GetString(kVaultComputerId + slot, &stored) > 0 && stored == vaultComputerId) return slot;
  }
  return -1;
}

int FreeSlotIn(const VTaskData& config) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!config.HasKey(kVaultComputerId + slot)) return slot;
  }
  return -1;
}

// Every key of the slot, also those no member reads, in a keyed file of its
// own.
void CopySlot(const VTaskData& config, int slot, VTaskData& copy) {
  config.CopySectionSlot(copy, kFirstSection, kLastSection, slot);
}

std::string SlotSignature(const VTaskData& config, int slot) {
  VTaskData copy("");
  CopySlot(config, slot, copy);
  return qvccl::Signature::of(copy);
}

// > 0 when saved.
int Save(VTaskData& config) {
  config.SetVersion(kFileVersion);
  config.SetVersionText(kFileVersionText);
  return config.SaveToFile("");
}

}  // namespace

int agentdata__VaultSettings::freeSlot(zoze::AgentInfo* info) {
  return Quietly(-1, [&] { return FreeSlotIn(*zoze::GlobalConfigOf(info)); });
}

bool agentdata__VaultSettings::exist(int slot, zoze::AgentInfo* info) {
  if (slot < 0 || slot >= kSlots) return false;
  return Quietly(false, [&] { return zoze::GlobalConfigOf(info)->HasKey(kVaultComputerId + slot); });
}

int agentdata__VaultSettings::find(const std::string& vaultComputerId, zoze::AgentInfo* info) {
  return Quietly(-1, [&] { return FindIn(*zoze::GlobalConfigOf(info), vaultComputerId); });
}

std::string agentdata__VaultSettings::findServer(const std::string& vaultComputerId, zoze::AgentInfo* info) {
  const int slot = find(vaultComputerId, info);
  if (slot < 0 || slot >= kSlots) return std::string();
  char text[16];
  std::snprintf(text, sizeof text, TQC_SERVER_SLOT_PATTERN, slot);
  return text;
}

bool agentdata__VaultSettings::isServer(const std::string& text) {
  if (text.size() < 8 || text.compare(0, 6, "Server") != 0 || text[7] != ':') return false;
  // The bounded conversion reads a sign, a blank or a letter as 0: only a
  // digit names a slot.
  if (!safe::IsDigit(static_cast<unsigned char>(text[6]))) return false;
  const int32_t slot = safe::StringToInt32(text.substr(6, 1));
  return slot >= 0 && slot < kSlots;
}

std::string agentdata__VaultSettings::destination(const std::string& text, zoze::AgentInfo* info) {
  if (!isServer(text)) return std::string();
  // The identifier a load of the slot would give (a slot without one does
  // not load), read without copying and signing the slot.
  return Quietly(std::string(), [&] {
    std::string id;
    zoze::GlobalConfigOf(info)->GetString(kVaultComputerId + safe::StringToInt32(text.substr(6, 1)), &id);
    return id;
  });
}

std::string zoze::vault_slots::ComputerNameOf(const std::string& vaultComputerId, zoze::AgentInfo* info) {
  return Quietly(std::string(), [&] {
    const std::unique_ptr<VTaskData> config = zoze::GlobalConfigOf(info);
    // A slot with an empty identifier does not load.
    const int slot = vaultComputerId.empty() ? -1 : FindIn(*config, vaultComputerId);
    if (slot < 0) {
      QVTRACE(csl::tZOZE, "No vault slot for vault computer id [%s]", vaultComputerId.c_str());
      return std::string();
    }
    std::string name;
    config->GetString(kComputerName + slot, &name);
    return name;
  });
}

int agentdata__VaultSettings::load(int slotNumber, bool withPassword) {
  // A number past the last slot would read the keys of other members.
  if (slotNumber < 0 || slotNumber >= kSlots) NotFound(std::to_string(slotNumber));
  VTaskData copy("");
  {
    std::unique_ptr<VTaskData> config = zoze::GlobalConfigOf(agentInfo);
    std::string id;
    config->GetString(kVaultComputerId + slotNumber, &id);
    if (id.empty()) NotFound(std::to_string(slotNumber));
    CopySlot(*config, slotNumber, copy);
    vaultComputerId = id;
  }
  storedSignature = qvccl::Signature::of(copy);
  vaultSlot = slotNumber;

  // Absent keys read as empty or 0: a slot with gaps loads.
  copy.GetString(kServerName + slotNumber, &serverName);
  copy.GetString(kAccount + slotNumber, &account);
  copy.GetString(kUsername + slotNumber, &username);
  copy.GetString(kComputerName + slotNumber, &computerName);
  copy.GetString(kVaultGuid + slotNumber, &vaultGuid);
  if (withPassword) copy.GetPassword(kPassword + slotNumber, &password);
  copy.GetNumeric(kRetryPeriod + slotNumber, &retryPeriod);
  copy.GetNumeric(kRetryDelay + slotNumber, &retryDelay);
  copy.GetBool(kEncryptionEnabled + slotNumber, &encryptionEnabled, false);
  copy.GetNumeric(kTcpBufferSize + slotNumber, &tcpBufferSize);

  std::string text;
  copy.GetString(kNetworkAddresses + slotNumber, &text);
  zoze::ParamList addresses(";");
  networkAddresses = addresses.parse(text).items;
  copy.GetString(kPorts + slotNumber, &text);
  zoze::ParamList portItems(",");
  portItems.parse(text);
  ports.clear();
  for (const std::string& item : portItems.items) ports.push_back(safe::StringToInt32(item));
  return 0;
}

int agentdata__VaultSettings::load(const std::string& id, bool withPassword) {
  const int found = find(id, agentInfo);
  if (found < 0) NotFound(id);
  return load(found, withPassword);
}

int agentdata__VaultSettings::save(bool checkSignature) {
  std::unique_ptr<VTaskData> config = zoze::GlobalConfigOf(agentInfo);
  // A slot without identifier could never be loaded or found again.
  if (vaultComputerId.empty()) NotFound(vaultComputerId);

  // The object changes only once the file is saved.
  int target = vaultSlot;
  std::string keptComputerName = computerName;
  if (target < 0) {
    // Settings received from the management server.
    target = FindIn(*config, vaultComputerId);
    if (target < 0) {
      target = FreeSlotIn(*config);
      if (target < 0) Throw(-Status::NO_VAULT_SLOTS);
    } else {
      agentdata__VaultSettings stored;
      stored.AgentInfo(agentInfo);
      stored.load(target, false);
      if (checkSignature && storedSignature != stored.Signature()) Throw(-Status::SIGNATURE_MISMATCH);
      keptComputerName = stored.computerName;
    }
  } else if (target >= kSlots) {
    NotFound(std::to_string(target));
  }

  VTaskData& file = *config;
  file.SetString(kServerName + target, serverName, true);
  file.SetString(kAccount + target, account, true);
  file.SetString(kUsername + target, username, true);
  file.SetString(kComputerName + target, keptComputerName, true);
  file.SetString(kVaultComputerId + target, vaultComputerId, true);
  if (!vaultGuid.empty()) file.SetString(kVaultGuid + target, vaultGuid, true);
  // A password that cannot be protected is not dropped in silence.
  if (passwordChanged && file.SetPassword(kPassword + target, password, true, 9) <= 0)
    Throw(-Status::CANNOT_SAVE_VAULT);
  file.SetNumeric(kRetryDelay + target, retryDelay, true);
  file.SetNumeric(kRetryPeriod + target, retryPeriod, true);
  file.SetBool(kEncryptionEnabled + target, encryptionEnabled, true);
  file.SetNumeric(kTcpBufferSize + target, tcpBufferSize, true);
  file.SetString(kNetworkAddresses + target, zoze::ParamList(";").set(networkAddresses).to_str(false), true);
  file.SetString(kPorts + target, zoze::ParamList(",").set(ports).to_str(false), true);

  if (Save(file) < 1) {
    QVTRACE(csl::tZOZE, "vault %s: saving slot %d failed", vaultComputerId.c_str(), target);
    Throw(-Status::CANNOT_SAVE_VAULT);
  }
  computerName = keptComputerName;
  vaultSlot = target;
  storedSignature = SlotSignature(file, target);
  return 0;
}

int agentdata__VaultSettings::remove() {
  if (vaultComputerId.empty()) NotFound(vaultComputerId);
  const int found = find(vaultComputerId, agentInfo);
  if (found < 0) NotFound(vaultComputerId);
  vaultSlot = found;
  std::unique_ptr<VTaskData> config = zoze::GlobalConfigOf(agentInfo);
  config->DeleteSectionSlot(kFirstSection, kLastSection, found);
  if (Save(*config) < 1) {
    QVTRACE(csl::tZOZE, "vault %s: removing slot %d failed", vaultComputerId.c_str(), found);
    Throw(-Status::CANNOT_REMOVE_VAULT);
  }
  return 0;
}

int agentdata__VaultSettings::initialize(zoze::AgentInfo* info, struct soap* ctx, const std::string& id) {
  soap_default(ctx);
  AgentInfo(info);
  return load(id, true);
}

int agentdata__VaultSettings::updatvEzedos(const std::vector<agentdata__VaultSettings>& vaults,
                                           zoze::AgentInfo* info, bool removeOthers) {
  std::unique_ptr<VTaskData> config = zoze::GlobalConfigOf(info);

  std::set<std::string> inUse;
  {
    std::vector<agentdata__JobInfo> jobs;
    info->getJobList(std::string(), jobs, nullptr);
    for (const agentdata__JobInfo& job : jobs) inUse.insert(job.vaultComputerId);
  }

  // Identifier order (byte-wise); a later entry replaces an earlier one.
  std::map<std::string, agentdata__VaultSettings> listed;
  for (const agentdata__VaultSettings& vault : vaults) {
    if (!vault.vaultComputerId.empty()) listed.insert_or_assign(vault.vaultComputerId, vault);
  }

  if (removeOthers) {
    for (int slot = 0; slot < kSlots; ++slot) {
      std::string id;
      if (!config->HasKey(kVaultComputerId + slot)) continue;
      config->GetString(kVaultComputerId + slot, &id);
      if (inUse.count(id) != 0 || listed.count(id) != 0) continue;
      QVTRACE(csl::tZOZE, "vault %s: slot %d no longer listed, removed", id.c_str(), slot);
      config->DeleteSectionSlot(kFirstSection, kLastSection, slot);
    }
    if (Save(*config) < 1) Throw(-Status::CANNOT_REMOVE_VAULT);
  }
  config.reset();

  for (const auto& [id, vault] : listed) {
    agentdata__VaultSettings copy(vault);
    copy.AgentInfo(info);
    copy.save(false);
  }
  return 0;
}
