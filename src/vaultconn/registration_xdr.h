// The codec of the vault's task validation (remote procedure 42009 of its
// registration interface) on the client library's XDR stream.
//
// Wire: the vault GUID, the computer id, then the task's id, vault id,
// computer id and name, each an XDR text (unsigned length, then the bytes,
// no NUL); the reply is one int32, non-zero for a valid task.
#pragma once

#include <cstdint>
#include <string>

#include "platform/client/vault_records.h"
#include "platform/vault/xdr.h"

namespace RegistrationInterfaceXDR {

inline constexpr uint32_t kValidateTaskProcedure = 42009;

// One text. Decoding refuses a length above RPC_MAX_MESSAGE before reading
// or allocating anything, and keeps the text up to its first NUL. Any other
// stream operation answers false.
bool xdr_string(xdr* stream, std::string* text);

struct ValidateTaskParam {
  ValidateTaskParam(std::string guid, std::string computer, TaskInfo_t& taskInfo)
      : vaultGuid(std::move(guid)), computerId(std::move(computer)), task(taskInfo) {}
  ~ValidateTaskParam();

  std::string vaultGuid;
  std::string computerId;
  TaskInfo_t& task;  // not owned

  // true when every part was coded.
  static bool xdr_ValidateTaskParam(xdr* stream, ValidateTaskParam* param);
};

struct ValidateTaskReply {
  int32_t valid = 0;  // non-zero: the task is valid

  static bool xdr_ValidateTaskReply(xdr* stream, ValidateTaskReply* reply);
};

// The two routines in the form clnt_call takes.
bool EncodeValidateTaskParam(xdr* stream, void* param);
bool DecodeValidateTaskReply(xdr* stream, void* reply);

}  // namespace RegistrationInterfaceXDR
