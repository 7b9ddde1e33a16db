// Records of the vault interface: vault tasks and computers, the connection
// description of a vault with its alternates, the service transport record,
// backup requests (bckreq) and the input list of a backup (filelst).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/accesscontrol.h"
#include "platform/client/filename.h"
#include "platform/client/records.h"
#include "platform/client/vstring.h"

class RegistrationClientImpl;

// A vault task. Ids are GUID texts that fit the 39-byte fields of condef.
struct TaskInfo_t {
  std::string m_taskIdString;
  std::string m_vaultIdString;
  std::string m_computerIdString;
  std::string m_taskName;
};

// A computer registered on a vault.
struct ComputerInfo_t {
  std::string m_computerIdString;
  uint32_t m_customerLocationId = 0;
  std::string m_computerName;
  std::string m_nodeName;
  std::string m_domain;
  std::string m_ipAddress;
  std::string m_os;
  std::string m_osVersion;
  std::string m_agentVersion;
};

// How to reach a vault: its credentials, node names and ports, and the
// retry pair that goes into condef (retryTotal, retryWait).
struct _VSMPVaultConnectionInfo {
  static constexpr int kMaxNodes = 10;
  std::string account;
  std::string username;
  std::string password;
  std::string nodes[kMaxNodes];
  int32_t nodeCount = 0;
  uint32_t ports[kMaxNodes] = {};
  int32_t portCount = 0;
  int32_t retryTotal = 0;
  int32_t retryWait = 0;
};

// The caller's service transport: the vault it serves and its registration
// client (not owned).
struct svcxprt {
  char vaultId[39] = {};
  RegistrationClientImpl* client = nullptr;
};
static_assert(sizeof(svcxprt::vaultId) == 39, "svcxprt vault id size");

// One entry of a backup's input list; a list ends at the first entry whose
// path is empty.
struct filelst {
  std::string path;
  uint8_t recursive = 0;
};

// Retention options: values[1] copies online, [2] days online, [3] copies
// nearline, [4] days nearline, [5] days offline; [0] and text are spare.
struct retopt {
  int32_t values[6] = {};
  std::string text;
};

// An item of a selection list: a name pattern and its kind (1 include,
// 2 exclude, 3 catalog).
struct VSelectionItem {
  VSelectionItem() = default;
  VSelectionItem(const VFileName& name, int type, int flags = 0, bool flag = false)
      : name(name), type(type), flags(flags), flag(flag) {}
  VFileName name;
  int type = 0;
  int flags = 0;
  bool flag = false;
};

// Items kept in ascending sort order, items of the same order in the order
// added.
class VSelectionList {
 public:
  void Add(const VSelectionItem& item, int sortOrder);
  int GetSize() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  const VSelectionItem& GetAt(int i) const { return items_.at(static_cast<size_t>(i)).second; }
  void RemoveAll() { items_.clear(); }

 private:
  std::vector<std::pair<int, VSelectionItem>> items_;
};

// The selections of extended attributes: attribute-name patterns (letters,
// digits, '.', '_', '-', '*', '?').
class EASelectionList {
 public:
  void RemoveAll() { items_.clear(); }
  void Add(const std::string& pattern) { items_.push_back(pattern); }
  int GetSize() const { return static_cast<int>(items_.size()); }
  const std::string& GetAt(int i) const { return items_.at(static_cast<size_t>(i)); }

 private:
  std::vector<std::string> items_;
};

// Mail settings of a backup request.
struct mailopt {
  uint8_t onFailure = 0;
  uint8_t onError = 0;
  uint8_t onSuccess = 0;
  std::string server;
  std::string recipients;
  std::string sender;
  std::string username;
  std::string password;
  std::string domain;
  int32_t port = 25;
  uint8_t flag611 = 0;
  uint8_t flag612 = 0;
  std::string text613;
};

// Record attached to a backup request when it is prepared.
struct bckattach {
  VBigInt value;
  VString text1;
  VString text2;
  VString text3;
};

namespace csl {
// Threading models of a backup.
enum ThreadModel : int32_t { Single = 0, BlockProcessor = 6, MaxBlockProcessor = 8, Manual = 9 };
}  // namespace csl

struct bckopt_t {
  int32_t threadbackup = csl::Single;
};

struct bckreq;
using ObjOverrideFn = int (*)(bckreq* request, full_pth* object);

// A backup request: the request and what a backup job's parameters fill in.
// Owns its access whitelist and its attached record.
struct bckreq : req {
  bckreq() = default;
  bckreq(const bckreq&) = delete;
  bckreq& operator=(const bckreq&) = delete;
  ~bckreq() override;

  // Replaces the whitelist (the request owns it; null removes it).
  void SetAccessControl(csl::AccessControl* control);
  void SetAttachment(bckattach* record);

  mailopt mail;
  std::string destination;          // destination path ("NL:" or ending "/")
  VSelectionList selection;
  EASelectionList eaSelection;
  ObjOverrideFn objOverride = nullptr;
  logopt backupLog;
  retopt retention;
  uint32_t extraOptions = 0;
  int32_t encryptionId = 0;
  char encryptionKey[64] = {};
  uint8_t encryptionKeyEnd = 0;     // the byte after the key text
  uint8_t encryptionFlag = 0;
  int32_t compressionLevel = 3;
  bckopt_t bckopt;
  uint8_t flag622 = 0;
  int32_t nfs = 0;                  // key 1035
  uint8_t notFlag2951 = 0;          // negation of key 2951
  uint8_t flag1085 = 0;
  int32_t word1 = 0;                // set to 1 by the preparation
  uint64_t value1017 = 0;
  std::string text7002;
  std::string text7003;
  int32_t word1011 = 0;
  uint8_t flag1019 = 0;
  uint8_t flag1091 = 0;
  uint32_t number1096 = 0;
  char backupName[63] = {};
  uint32_t retryLimitSeconds = 0;   // key 1016, minutes * 60
  std::vector<std::string> filterFiles;
  uint8_t flag1086 = 0;
  csl::AccessControl* accessControl = nullptr;
  int32_t word1036 = 0;
  uint32_t blockThreshold = 0;      // key 7001
  uint32_t skipUnchangedMB = 0;     // key 7005
  uint64_t requestSize = 0;         // key 204, megabytes * 1048576
  bckattach* attachment = nullptr;
};
static_assert(sizeof(bckreq::encryptionKey) == 64 && sizeof(bckreq::backupName) == 63 &&
                  sizeof(bckreq::requestSize) == 8,
              "bckreq field sizes");
