/*
 * Client side of the vault's registration, task, download and status procedures. Each method
 * encodes its arguments with the vaultwire coders and calls Call on session_; results are decoded
 * into locals and copied to the caller's outputs only after RPC_SUCCESS, so a failed or malformed
 * reply does not leave them half filled. Most methods return the vault's i32 answer, with 0 (-1
 * for downloads) when the call fails. VaultInfo reads the capability bits stored on the session.
 */
#include "platform/vault/registration.h"

#include <cstring>

#include "platform/vault/protocol.h"
#include "platform/vault/session.h"
#include "platform/vault/wire.h"

using vaultwire::Call;
using vaultwire::Text;
namespace proto = vaultproto;

namespace {
// Argument coder for procedures that send nothing after the call header.
auto kNoArgs = [](xdr*) { return true; };

// Returns the decoded answer, or failure when the call or decoding fails, even if the answer was
// already read.
int32_t IntCall(ss* session, uint32_t procedure, const vaultwire::Coder& args, int32_t failure = 0) {
  int32_t answer = failure;
  if (Call(session, procedure, args, [&](xdr* s) { return xdr_int(s, &answer); }) != RPC_SUCCESS) return failure;
  return answer;
}
}  // namespace

// Replies with more than 4096 pairs are refused before any is read. A name sent twice keeps its
// last value; the caller's map is merged into, overwriting same names and keeping the rest.
// Returns 1 on success, else 0.
int RegistrationClientImpl::getSupportedFeatures(bool, std::map<std::string, std::string>& features) {
  std::map<std::string, std::string> got;
  auto results = [&](xdr* s) {
    uint32_t count = 0;
    if (!xdr_u_int(s, &count) || count > 4096) return false;
    for (uint32_t i = 0; i < count; ++i) {
      std::string name, value;
      if (!Text(s, &name) || !Text(s, &value)) return false;
      got[name] = value;
    }
    return true;
  };
  if (Call(session_, proto::kFeatures, kNoArgs, results) != RPC_SUCCESS) return 0;
  for (auto& [name, value] : got) features[name] = value;
  return 1;
}

std::string RegistrationClientImpl::getTaskBoundAddress(const std::string& computerId, const std::string& taskId) {
  std::string c = computerId, t = taskId, address;
  if (Call(session_, proto::kTaskBound, [&](xdr* s) { return Text(s, &c) && Text(s, &t); },
           [&](xdr* s) { return Text(s, &address, 4096); }) != RPC_SUCCESS) {
    // An empty string stands for a failed call as well as an empty reply.
    return std::string();
  }
  return address;
}

int RegistrationClientImpl::validateComputer(const std::string& vaultId, const ComputerInfo_t& computer) {
  std::string v = vaultId;
  ComputerInfo_t c = computer;
  return IntCall(session_, proto::kValidateComputer, [&](xdr* s) { return Text(s, &v) && vaultwire::Computer(s, &c); });
}

int RegistrationClientImpl::registerComputer(const std::string& vaultId, const ComputerInfo_t& computer,
                                             const std::string& registrationText, std::string& newComputerId) {
  std::string v = vaultId, text = registrationText, id;
  ComputerInfo_t c = computer;
  int32_t answer = 0;
  if (Call(session_, proto::kRegisterComputer,
           [&](xdr* s) { return Text(s, &v) && vaultwire::Computer(s, &c) && Text(s, &text); },
           [&](xdr* s) { return xdr_int(s, &answer) && Text(s, &id, 38); }) != RPC_SUCCESS) {
    return 0;
  }
  // The new id is stored only for answer 1 (accepted); other answers leave newComputerId as it
  // was, and a failed call returns 0.
  if (answer == 1) newComputerId = id;
  return answer;
}

bool RegistrationClientImpl::setComputerAgentType(const std::string& vaultId, const std::string& computerId,
                                                  uint8_t agentType) {
  std::string v = vaultId, c = computerId;
  // Widened to the u32 the protocol sends; only a positive answer counts as accepted, and a failed
  // call gives false.
  uint32_t type = agentType;
  return IntCall(session_, proto::kSetAgentType,
                 [&](xdr* s) { return Text(s, &v) && Text(s, &c) && xdr_u_int(s, &type); }) > 0;
}

int RegistrationClientImpl::getComputerList(bool first, const std::string& vaultId, ComputerInfoList_t& batch,
                                            int& more) {
  std::string v = vaultId;
  uint32_t f = first ? 1 : 0, moreFlag = 0, count = 0;
  int32_t answer = 0;
  ComputerInfoList_t got;
  auto results = [&](xdr* s) {
    // At most five computers a batch (kRecordBatch); a larger count rejects the reply before any
    // entry is decoded.
    if (!xdr_int(s, &answer) || !xdr_u_int(s, &count) || count > 5) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!vaultwire::Computer(s, &got.computers[i])) return false;
    }
    return xdr_u_int(s, &moreFlag);
  };
  // Cleared before the call so a failed call leaves an empty batch and no more flag; entries go to
  // got first, so a reply failing midway does not leave batch partly filled.
  batch.count = 0;
  more = 0;
  if (Call(session_, proto::kComputerList, [&](xdr* s) { return xdr_u_int(s, &f) && Text(s, &v); }, results) !=
      RPC_SUCCESS) {
    return 0;
  }
  got.count = count;
  batch = got;
  more = moreFlag != 0 ? 1 : 0;
  return answer;
}

int RegistrationClientImpl::reregisterComputer(const std::string& vaultId, const ComputerInfo_t& computer,
                                               const ComputerInfo_t& own) {
  std::string v = vaultId;
  ComputerInfo_t c = computer, o = own;
  return IntCall(session_, proto::kReregister,
                 [&](xdr* s) { return Text(s, &v) && vaultwire::Computer(s, &c) && vaultwire::Computer(s, &o); });
}

int RegistrationClientImpl::getTaskList(bool first, const std::string& vaultId, const std::string& computerId,
                                        TaskInfoList_t& batch, int& more) {
  std::string v = vaultId, c = computerId;
  uint32_t f = first ? 1 : 0, moreFlag = 0, count = 0;
  int32_t answer = 0;
  TaskInfoList_t got;
  auto results = [&](xdr* s) {
    // Same five-entry limit and reset-then-copy order as getComputerList.
    if (!xdr_int(s, &answer) || !xdr_u_int(s, &count) || count > 5) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!vaultwire::Task(s, &got.tasks[i])) return false;
    }
    return xdr_u_int(s, &moreFlag);
  };
  batch.count = 0;
  more = 0;
  if (Call(session_, proto::kTaskList, [&](xdr* s) { return xdr_u_int(s, &f) && Text(s, &v) && Text(s, &c); },
           results) != RPC_SUCCESS) {
    return 0;
  }
  got.count = count;
  batch = got;
  more = moreFlag != 0 ? 1 : 0;
  return answer;
}

int RegistrationClientImpl::downloadFile(const std::string& vaultId, const std::string& computerId,
                                         const std::string& taskId, const std::string& fileName, char* buffer,
                                         uint32_t& size, uint32_t& flags, int& status, uint32_t& further) {
  std::string v = vaultId, c = computerId, t = taskId, name = fileName, data;
  // size and flags are inputs here and outputs below: size gives the buffer's capacity (0 for a
  // null buffer, so no data is accepted) and flags the request flags, 0x2 starting the file.
  uint32_t capacity = buffer == nullptr ? 0 : size, requestFlags = flags, replyFlags = 0, total = 0, chunkSize = 0;
  int32_t answer = 0, replyStatus = 0;
  auto results = [&](xdr* s) {
    // The stated size must be the bytes carried, and fit the buffer.
    return xdr_int(s, &answer) && xdr_u_int(s, &replyFlags) && xdr_int(s, &replyStatus) && xdr_u_int(s, &total) &&
           xdr_u_int(s, &chunkSize) && vaultwire::Bytes(s, &data, capacity) && data.size() == chunkSize;
  };
  // Cleared first so a failed call reports no data.
  size = 0;
  flags = 0;
  status = 0;
  int rpc = Call(session_, proto::kDownload, [&](xdr* s) {
    return Text(s, &v) && Text(s, &c) && Text(s, &t) && Text(s, &name) && xdr_u_int(s, &capacity) &&
           xdr_u_int(s, &requestFlags);
  }, results);
  if (rpc != RPC_SUCCESS) return -1;
  status = replyStatus;
  // further and status are set before the answer is checked, so a refusal with status 3 (no such
  // file) still reaches the caller.
  further = total;
  // A zero answer becomes -1, so callers see only a positive or a negative answer.
  if (answer < 1) return answer < 0 ? answer : -1;
  // Example: capacity 32000 and a reply with chunkSize 1000 and flag 0x2 copy 1000 bytes and
  // return flags 2, meaning more of the file follows.
  if (chunkSize > 0) std::memcpy(buffer, data.data(), chunkSize);
  size = chunkSize;
  flags = replyFlags;
  return answer;
}

bool RegistrationClientImpl::isTaskValid(const std::string& vaultId, const std::string& computerId,
                                         const TaskInfo_t& task) {
  std::string v = vaultId, c = computerId;
  TaskInfo_t t = task;
  // Any non-zero reply counts as valid; a failed call gives 0 and so false.
  return IntCall(session_, proto::kValidateTask,
                 [&](xdr* s) { return Text(s, &v) && Text(s, &c) && vaultwire::Task(s, &t); }) != 0;
}

int RegistrationClientImpl::createTask(const std::string& vaultId, const std::string& computerId,
                                       const TaskInfo_t& task, std::string& taskId) {
  std::string v = vaultId, c = computerId, id;
  TaskInfo_t t = task;
  int32_t answer = 0;
  if (Call(session_, proto::kCreateTask, [&](xdr* s) { return Text(s, &v) && Text(s, &c) && vaultwire::Task(s, &t); },
           [&](xdr* s) { return xdr_int(s, &answer) && Text(s, &id, 38); }) != RPC_SUCCESS) {
    return 0;
  }
  // taskId changes only for a positive answer.
  if (answer > 0) taskId = id;
  return answer;
}

AlternateVaultSet RegistrationClientImpl::getAlternatvEzedoList(AlternateVaultSet& out) {
  std::string taskId =
      session_ != nullptr ? condef::Get(session_->connectionManager->GetVaultConnectionInfo().taskId) : std::string();
  AlternateVaultSet got;
  auto results = [&](xdr* s) {
    uint32_t count = 0;
    if (!xdr_u_int(s, &count) || count > 1024) return false;
    for (uint32_t i = 0; i < count; ++i) {
      std::string address;
      uint32_t port = 0;
      // Ports above 65535 reject the whole reply, so the cast to 16 bits cannot truncate. Entries
      // are added to out, which keeps what it held; nothing is added when the call fails.
      if (!Text(s, &address, 4096) || !xdr_u_int(s, &port) || port > 65535) return false;
      got.emplace(address, static_cast<uint16_t>(port));
    }
    return true;
  };
  if (Call(session_, proto::kAlternates, [&](xdr* s) { return Text(s, &taskId); }, results) == RPC_SUCCESS) {
    out.insert(got.begin(), got.end());
  }
  return out;
}

AlternateVaultSet RegistrationClientImpl::getAlternatvEzedoList() {
  AlternateVaultSet out;
  // Starts from an empty set, so only the vault's list is returned.
  return getAlternatvEzedoList(out);
}

int RegistrationClientImpl::getFallbackIPList(std::vector<std::string>& out) {
  std::vector<std::string> got;
  auto results = [&](xdr* s) {
    uint32_t count = 0;
    if (!xdr_u_int(s, &count) || count > 1024) return false;
    for (uint32_t i = 0; i < count; ++i) {
      std::string address;
      if (!Text(s, &address, 4096)) return false;
      got.push_back(address);
    }
    return true;
  };
  if (Call(session_, proto::kFallbackList, kNoArgs, results) != RPC_SUCCESS) return 0;
  // Appended after the caller's entries, which stay; nothing is appended and 0 is returned when
  // the call fails.
  out.insert(out.end(), got.begin(), got.end());
  return 1;
}

int RegistrationClientImpl::getLVRBackupStatus(std::string& token, int& status) {
  // The token is sent and replaced by the one the vault returns; token and status change only
  // after a successful call.
  std::string sent = token, got;
  int32_t answer = 0, st = 0;
  if (Call(session_, proto::kLvrStatus, [&](xdr* s) { return Text(s, &sent); },
           [&](xdr* s) { return xdr_int(s, &answer) && xdr_int(s, &st) && Text(s, &got, 4096); }) != RPC_SUCCESS) {
    return 0;
  }
  status = st;
  token = got;
  return answer;
}

int RegistrationClientImpl::getLVRTaskBackupStatus(const std::string& vaultId, const std::string& taskId,
                                                   std::string& token, int& status) {
  std::string v = vaultId, t = taskId, sent = token, got;
  int32_t answer = 0, st = 0;
  if (Call(session_, proto::kLvrTaskStatus, [&](xdr* s) { return Text(s, &v) && Text(s, &t) && Text(s, &sent); },
           [&](xdr* s) { return xdr_int(s, &answer) && xdr_int(s, &st) && Text(s, &got, 4096); }) != RPC_SUCCESS) {
    return 0;
  }
  status = st;
  token = got;
  return answer;
}

bool RegistrationClientImpl::getBypassSatelliteOverride(bool request) {
  uint32_t flag = request ? 1 : 0;
  // Sends 1 or 0; any non-zero answer counts as granted, a failed call as refused.
  return IntCall(session_, proto::kBypassOverride, [&](xdr* s) { return xdr_u_int(s, &flag); }) != 0;
}

namespace csl {

// Capabilities come from the session; with no session every query below returns false.
void VaultInfo::init(ss* session) { capabilities_ = session != nullptr ? session->capabilities : 0; }
bool VaultInfo::isLVRSupported() const { return capabilities_ & proto::kCapLvr; }
bool VaultInfo::isDeltaRecreationSupported() const { return capabilities_ & proto::kCapDeltaRecreation; }
bool VaultInfo::isTaskIPBindingSupported() const { return capabilities_ & proto::kCapTaskBinding; }
bool VaultInfo::isFallbackIPListSupported() const { return capabilities_ & proto::kCapFallbackList; }

bool isSupportedVaultVersion(uint32_t version) {
  // The major version is the upper 16 bits: 0x00070002 gives 7 and passes, 0x00050000 gives 5 and
  // 0x00640000 gives 100, both refused.
  uint32_t major = version >> 16;
  return major >= 6 && major < 100;
}

}  // namespace csl
