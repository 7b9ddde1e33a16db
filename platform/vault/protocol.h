// The wire protocol between the client library's vault session and a vault
// (here the simulated vault of simvault.h). It runs inside TLS over TCP.
//
// Frame: a 32-bit big-endian length L (1 .. kMaxFrame), then L bytes.
// Request body: u32 procedure, u32 call number, then the arguments.
// Reply body:   u32 call number, i32 status (Status below), then the
//               results (only with status kOk).
// Values are coded as by xdr.h: 32-bit big-endian integers, u64 as two
// words (high first), texts and byte blocks as a u32 length and the bytes
// (no padding, no NUL). Records:
//   computer: text id, u32 customer location, texts name, node, domain,
//             IP address, OS, OS version, agent version
//   task:     texts task id, vault id, computer id, task name
//   synch entry: u32 synchnum, u32 flags, u32 peripheral, u32 active,
//             16-byte backup time, 4 x u64 sizes, i32 name space, text
//             location, 6 x i32 retention values, text retention text
//   file entry:  i32 name space, text name, u32 type, 16-byte date, u64 size
//
// Procedures (arguments -> results):
//   kLogin          account, user, password, computer id -> i32 answer
//                   (1 accepted, -1, -2 refused, -3 rejected), vault id,
//                   u32 version, i32 state, u32 capabilities (Capability)
//   kLogout         -> nothing
//   kAssign         task path, task id -> i32 answer
//   kDeassign       -> i32 answer
//   kTimeConfig     -> i32 answer, u64 vault time (seconds)
//   kCatalogs       include name ("" continues the listing) -> i32 answer,
//                   i32 count, count synch entries (at most 16)
//   kFilesAll       search path ("" continues), i32 code -> i32 answer,
//                   i32 count, count file entries (at most 24)
//   kValidate       vault id, computer id, task id, task path -> i32 valid
//   kValidateTask   vault GUID, computer id, task (four texts) -> i32 valid
//   kFeatures       -> u32 count, count (name, value) texts
//   kTaskBound      computer id, task id -> text address
//   kValidateComputer vault id, computer -> i32 answer
//   kRegisterComputer vault id, computer, registration text -> i32 answer,
//                   text new computer id
//   kSetAgentType   vault id, computer id, u32 type -> i32 accepted
//   kComputerList   u32 first, vault id -> i32 answer, u32 count, count
//                   computers (at most 5), u32 more
//   kReregister     vault id, computer, own computer -> i32 answer
//   kTaskList       u32 first, vault id, computer id -> i32 answer, u32
//                   count, count tasks (at most 5), u32 more
//   kDownload       vault id, computer id, task id, file name, u32 capacity,
//                   u32 flags (0x2: start the file) -> i32 answer, u32 flags
//                   (0x2: more follows), i32 status (3: no such file), u32
//                   total size, u32 size, bytes (size of them, <= capacity)
//   kCreateTask     vault id, computer id, task -> i32 answer, text task id
//   kAlternates     task id -> u32 count, count (text address, u32 port)
//   kFallbackList   -> u32 count, count texts
//   kLvrStatus      token -> i32 answer, i32 status, text token
//   kLvrTaskStatus  vault id, task id, token -> i32 answer, i32 status, text
//   kBypassOverride u32 flag -> i32 accepted
//   kUpload         computer id, task id, file name, u32 flags (1 first,
//                   2 last), bytes -> i32 answer (1 stored, -1 failed,
//                   -3 the vault's disk is full)
//   kVmUpload       task id -> i32 answer
// Every procedure but kLogin needs an accepted login on the connection.
#pragma once

#include <cstdint>

namespace vaultproto {

inline constexpr uint32_t kMaxFrame = 262144 + 64;
inline constexpr int kCatalogBatch = 16;
inline constexpr int kFileBatch = 24;
inline constexpr int kRecordBatch = 5;
inline constexpr uint32_t kChunk = 32000;
inline constexpr uint32_t kMoreFlag = 0x2;

enum Procedure : uint32_t {
  kLogin = 42001,
  kLogout = 42002,
  kAssign = 42003,
  kDeassign = 42004,
  kTimeConfig = 42005,
  kCatalogs = 42006,
  kFilesAll = 42007,
  kValidate = 42008,
  kValidateTask = 42009,
  kFeatures = 42010,
  kTaskBound = 42011,
  kValidateComputer = 42012,
  kRegisterComputer = 42013,
  kSetAgentType = 42014,
  kComputerList = 42015,
  kReregister = 42016,
  kTaskList = 42017,
  kDownload = 42018,
  kCreateTask = 42019,
  kAlternates = 42020,
  kFallbackList = 42021,
  kLvrStatus = 42022,
  kLvrTaskStatus = 42023,
  kBypassOverride = 42024,
  kUpload = 42025,
  kVmUpload = 42026,
};

enum Status : int32_t { kOk = 0, kUnknownProcedure = 1, kBadArguments = 2, kNotLoggedIn = 3 };

enum Capability : uint32_t { kCapLvr = 1, kCapDeltaRecreation = 2, kCapTaskBinding = 4, kCapFallbackList = 8 };

// Name of a procedure for the call log ("?" for an unknown number).
const char* ProcedureName(uint32_t procedure);

}  // namespace vaultproto
