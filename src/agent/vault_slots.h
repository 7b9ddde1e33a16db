// The vault block of the global configuration: up to ten vaults, one per
// slot 0 to 9, each value of slot s under the key base + s. A slot is in use
// exactly when its vaultComputerId key is present. The operations are
// members of agentdata__VaultSettings (declared with the class in
// schema/data.gsoap.h, defined in vault_slots.cc).
#pragma once

#include <string>

namespace zoze {
class AgentInfo;
}

namespace zoze::vault_slots {

constexpr int kSlots = 10;
// The block as the keyed file's slot operations see it: sections 10000 to
// 10350, so a slot's copy or deletion takes every key of the slot, also
// keys that no member reads.
constexpr int kFirstSection = 10000;
constexpr int kLastSection = 10350;

constexpr int kServerName = 10010;
constexpr int kNetworkAddresses = 10020;  // items joined with ";"
constexpr int kPorts = 10050;             // decimal items joined with ","
constexpr int kAccount = 10060;
constexpr int kUsername = 10070;
constexpr int kPassword = 10080;  // protected (mode 9)
constexpr int kRetryPeriod = 10090;
constexpr int kRetryDelay = 10100;
constexpr int kComputerName = 10140;
constexpr int kVaultGuid = 10300;
constexpr int kVaultComputerId = 10310;
constexpr int kEncryptionEnabled = 10320;
constexpr int kTcpBufferSize = 10330;

// The computer name stored with the vault vaultComputerId, as a load of its
// slot gives it; empty when no slot holds that vault or the global
// configuration cannot be read. One read of the configuration, no copy of
// the slot: job summaries ask it for every job.
std::string ComputerNameOf(const std::string& vaultComputerId, zoze::AgentInfo* info);

}  // namespace zoze::vault_slots

// A slot reference ("Server3:"), the form in which jobs name their vault.
constexpr const char* TQC_SERVER_SLOT_PATTERN = "Server%d:";
