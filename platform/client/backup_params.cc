/*
 * Fills connection, retention, log, list and throttling settings of a backup request from the
 * current job's keys and from the agent's global configuration file, which each reader that needs
 * it loads afresh. prs_splitlist is the one list tokenizer: prs_list, EASelectionListParser and
 * DateFilterListParser all split through it first and only then check or store the items, so a
 * text that is no list leaves their output as it was. Vault slot settings are found by adding a
 * slot number 0 to 9, parsed from a "Server<n>:" destination, to a base key.
 */
#include "platform/client/backup_params.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cstdlib>

#include "platform/ccl/ccl_string.h"
#include "platform/client/files_constants.h"
#include "platform/client/filename.h"
#include "platform/client/params.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/safe/safe.h"

namespace {

// Slot keys of the global configuration (key + slot number).
constexpr int kServerName = 10010;
constexpr int kNetworkAddresses = 10020;
constexpr int kPorts = 10050;
constexpr int kAccount = 10060;
constexpr int kUsername = 10070;
constexpr int kPassword = 10080;
constexpr int kRetryPeriod = 10090;
constexpr int kRetryDelay = 10100;
constexpr int kVaultComputerId = 10310;
constexpr int kThrottlingOff = 231;
constexpr int kThrottlingLimit = 232;

// True only when LoadFromFile answers 1; callers treat any other answer as having no
// configuration.
bool LoadGlobalConfig(VTaskData& config) {
  return config.LoadFromFile(prs_getdatadir(true) + csl::Files::GLOBAL) == 1;
}

// The slot of a reference "Server<n>:", or -1.
int SlotOf(const std::string& destination) {
  // Exactly eight characters: "Server3:" gives 3, while "Server10:" (nine characters) or
  // "server3:" give -1, so only slots 0 to 9 can be named.
  if (destination.size() != 8 || destination.compare(0, 6, "Server") != 0 || destination[7] != ':') return -1;
  char digit = destination[6];
  return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

// A key that GetString does not fill yields an empty text, which callers read as unset.
std::string Text(const VTaskData& config, int key) {
  std::string text;
  config.GetString(key, text);
  return text;
}

bool IsAttributePattern(const std::string& item) {
  for (unsigned char c : item) {
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-' && c != '*' && c != '?') return false;
  }
  // Every character is checked; an empty item is refused, though prs_splitlist never yields one.
  return !item.empty();
}

}  // namespace

// Walks the text once with two flags: quoted while inside quotes, wasQuoted from an opening quote
// until the next comma. Example: a, "b,c" ,d gives "a", "b,c" and "d", the quoted item keeping its
// comma. Items collect in a local vector that replaces items only on success, so a false answer
// leaves items untouched.
bool prs_splitlist(const std::string& text, std::vector<std::string>& items) {
  std::vector<std::string> found;
  std::string item;
  bool quoted = false;
  bool wasQuoted = false;
  auto finish = [&] {
    // A quoted item is kept exactly as written, a plain one trimmed; an empty result ("" or blanks
    // between commas) is dropped.
    std::string value = wasQuoted ? item : qvccl::string::trim_both(item);
    if (!value.empty()) found.push_back(value);
    item.clear();
    wasQuoted = false;
  };
  for (char c : text) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        item += c;
      }
    } else if (c == '"') {
      // Only blanks may precede an opening quote, so x"y" fails.
      if (!qvccl::string::trim_both(item).empty()) return false;  // text before a quote
      item.clear();
      quoted = wasQuoted = true;
    } else if (c == ',') {
      finish();
    } else if (wasQuoted) {
      // After a closing quote only blanks may come before the comma, so "a"b fails.
      if (!std::isspace(static_cast<unsigned char>(c))) return false;  // text after a quote
    } else {
      item += c;
    }
  }
  // A quote still open at the end of the text fails.
  if (quoted) return false;
  finish();
  items = std::move(found);
  return true;
}

// The whole definition is reset first so nothing from an earlier call survives; the fixed settings
// are written before the destination is examined, so a destination that is no slot reference still
// answers 1 with them.
int prs_conninfo(condef& definition, const std::string& destination, bool) {
  definition = condef();
  definition.settings[1] = 3;
  definition.settings[2] = 3;
  definition.sessionOptions = 600000001;
  condef::Set(definition.protocol, "TCP");
  condef::Set(definition.taskname, prs_gettask());
  int slot = SlotOf(destination);
  if (slot < 0) return 1;
  VTaskData config;
  // A slot reference without a readable global configuration answers 0.
  if (!LoadGlobalConfig(config)) return 0;
  // Network addresses win over the server name; e.g. " a ; ;b" is rejoined as "a; b", and when
  // only blanks remain the slot holds no vault.
  std::string nodes = Text(config, kNetworkAddresses + slot);
  if (nodes.empty()) nodes = Text(config, kServerName + slot);
  std::vector<std::string> names = qvccl::string::tokenize(nodes, ";");
  std::string joined;
  for (const std::string& name : names) {
    std::string trimmed = qvccl::string::trim_both(name);
    if (trimmed.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += trimmed;
  }
  if (joined.empty()) return 0;
  condef::Set(definition.nodename, joined);
  condef::Set(definition.account, Text(config, kAccount + slot));
  condef::Set(definition.username, Text(config, kUsername + slot));
  std::string password;
  config.GetPassword(kPassword + slot, password);
  condef::Set(definition.password, password);
  // Overwrites the local copy once it has been copied into the definition.
  OPENSSL_cleanse(password.data(), password.size());
  // Positive ports are kept in order until kMaxPorts are stored; items that convert to zero or
  // less are skipped.
  for (const std::string& port : qvccl::string::tokenize(Text(config, kPorts + slot), ",")) {
    if (definition.portCount == condef::kMaxPorts) break;
    int32_t value = safe::StringToInt32(port);
    if (value > 0) definition.ports[definition.portCount++] = value;
  }
  config.GetNumeric(kRetryPeriod + slot, definition.retryTotal);
  config.GetNumeric(kRetryDelay + slot, definition.retryWait);
  condef::Set(definition.computerId2, Text(config, kVaultComputerId + slot));
  return 1;
}

int prs_retopt(retopt& options) {
  uint32_t id = 0;
  // id is unsigned, so the accepted range is 0 to 15; a non-positive answer from prs_getnumber
  // counts as a missing key.
  if (prs_getnumber(1012, id) <= 0 || id > 15) return -1;
  options.values[0] = static_cast<int32_t>(id);
  return static_cast<int>(id);
}

int prs_logopt(logopt& options, const std::string& kind, bool) {
  std::string task = prs_gettask();
  if (task.empty()) return 0;
  options.flags = 1;
  options.handle = nullptr;
  // Only the name is built here; the task is required because it names the log's folder.
  options.filename = prs_getdatadir(true) + task + "/" + kind + ".log";
  return 1;
}

int prs_list(int type, VSelectionList& list, int key, int, int sortOrder, bool, bool) {
  std::string text;
  if (prs_getstring(key, text) <= 0) return 0;
  std::vector<std::string> items;
  if (!prs_splitlist(text, items)) return -1;
  for (const std::string& item : items) list.Add(VSelectionItem(VFileName(item), type), sortOrder);
  return static_cast<int>(items.size());
}

int prs_bandwidthThrottling(bckreq* request) {
  VTaskData config;
  bool off = true;
  int32_t limit = 0;
  // Without a loadable global configuration, throttling stays off with limit 0.
  if (LoadGlobalConfig(config)) {
    config.GetBool(kThrottlingOff, &off, true);
    config.GetNumeric(kThrottlingLimit, limit);
  }
  request->conn.bandwidth.disabled = off ? 1 : 0;
  request->conn.bandwidth.limitKbps = limit;
  return 1;
}

// Every item is checked before any is added, so one bad pattern leaves list unchanged.
bool EASelectionListParser::decode(const std::string& text, int, EASelectionList& list) {
  std::vector<std::string> items;
  if (!prs_splitlist(text, items)) return false;
  for (const std::string& item : items) {
    if (!IsAttributePattern(item)) return false;
  }
  for (const std::string& item : items) list.Add(item);
  return true;
}

bool DateFilterListParser::decode(const std::string& text, std::vector<DateFilterString>& list) {
  std::vector<std::string> items;
  if (!prs_splitlist(text, items)) return false;
  // Cleared only after the split succeeded, so a text that is no list keeps the old filters.
  list.clear();
  for (std::string& item : items) list.push_back(DateFilterString{std::move(item)});
  return true;
}

int ObjOverride(bckreq*, full_pth*) { return 0; }
