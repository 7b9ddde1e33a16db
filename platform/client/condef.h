// The connection definition: the fixed-layout block from which a vault
// session is opened. Texts are NUL-terminated and hold at most their size
// minus one characters; write them with condef::Set (a bounded copy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace csl {

// Bandwidth throttling of a session. `disabled` is the first flag: set, the
// session is not throttled.
struct BandwidthSettings {
  uint8_t disabled = 0;
  uint8_t workDaysOnly = 0;
  int32_t limitKbps = 0;     // 0: no limit
  int32_t startMinute = 0;   // window start, minutes after midnight
  int32_t endMinute = 0;     // window end
  int32_t days = 0x7f;       // bit 0 Sunday .. bit 6 Saturday
};

}  // namespace csl

struct condef {
  static constexpr size_t kNodeSize = 128;
  static constexpr size_t kNameSize = 51;
  static constexpr size_t kPathSize = 4097;
  static constexpr size_t kPasswordSize = 103;
  static constexpr size_t kIdSize = 39;
  static constexpr int kMaxPorts = 10;

  char nodename[kNodeSize] = {};     // node addresses, "; " between them
  char account[kNameSize] = {};
  char username[kNameSize] = {};
  char taskname[kPathSize] = {};
  char taskpath[kPathSize] = {};
  char password[kPasswordSize] = {};
  char protocol[kNameSize] = {};     // "TCP"
  char protocol2[kNameSize] = {};    // "BRTP" for catalog listings
  int32_t reserved1 = 0;
  int32_t ports[kMaxPorts] = {};
  int32_t portCount = 0;
  int32_t settings[3] = {};          // 0, 3, 3 for a new definition
  int32_t startTime = 0;             // seconds since the epoch
  int32_t sessionOptions = 0;        // 600000001 for a new definition
  int32_t reserved2 = 0;
  char reserved3[kNameSize] = {};
  int32_t retryTotal = 0;            // retry pair: the session retries
  int32_t retryWait = 0;             //   retryTotal / retryWait times
  char taskId[kIdSize] = {};
  char computerId[kIdSize] = {};
  char vaultId[kIdSize] = {};        // the second vault id
  char vmVaultIdString[kIdSize] = {};
  char computerId2[kIdSize] = {};
  char computerId3[kIdSize] = {};    // the overridable computer id
  uint8_t useEncryption = 0;
  uint8_t useTls = 0;
  int32_t reserved4 = 0;
  csl::BandwidthSettings bandwidth;

  // Bounded copy of text into a field; returns the characters kept.
  template <size_t N>
  static size_t Set(char (&field)[N], const std::string& text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = '\0';
    return n;
  }
  // The text of a field (up to its first NUL, never past its end).
  template <size_t N>
  static std::string Get(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string(field, n);
  }
};

static_assert(sizeof(condef::nodename) == 128 && sizeof(condef::account) == 51 && sizeof(condef::username) == 51 &&
                  sizeof(condef::taskname) == 4097 && sizeof(condef::taskpath) == 4097 &&
                  sizeof(condef::password) == 103 && sizeof(condef::protocol) == 51 &&
                  sizeof(condef::protocol2) == 51 && sizeof(condef::ports) == 40 && sizeof(condef::reserved3) == 51 &&
                  sizeof(condef::taskId) == 39 && sizeof(condef::computerId) == 39 && sizeof(condef::vaultId) == 39 &&
                  sizeof(condef::vmVaultIdString) == 39 && sizeof(condef::computerId2) == 39 &&
                  sizeof(condef::computerId3) == 39 && sizeof(condef::useEncryption) == 1 &&
                  sizeof(condef::useTls) == 1,
              "condef field sizes");
// Fields in block order.
static_assert(offsetof(condef, nodename) < offsetof(condef, account) &&
                  offsetof(condef, account) < offsetof(condef, username) &&
                  offsetof(condef, password) < offsetof(condef, protocol) &&
                  offsetof(condef, ports) < offsetof(condef, portCount) &&
                  offsetof(condef, retryWait) < offsetof(condef, taskId) &&
                  offsetof(condef, computerId3) < offsetof(condef, useEncryption) &&
                  offsetof(condef, useTls) < offsetof(condef, bandwidth),
              "condef field order");
