// Records that pass between the agent and a plug-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "enums/enum.h"

// Records of the agent client library, used here by pointer only.
struct req;
struct full_pth;
struct subStreamInfo;
class FileHdrChecksum;

namespace csl {
class LiveBlockMap;
}

namespace Plugins {

// What a selection list is asked for.
enum SelectionListMode : int {
  SELECTION_BACKUP = 0,
  SELECTION_RESTORE = 1,
  SELECTION_BROWSE = 2,
};

// Optional abilities a factory announces.
enum Feature : int {
  FEATURE_NONE = 0,
  FEATURE_BROWSE = 1,
  FEATURE_BACKUP = 2,
  FEATURE_RESTORE = 3,
  FEATURE_SELECTION_LIST = 4,
  FEATURE_LIVE_OBJECTS = 5,
};

// Results of the browse API operations.
enum APIReturnCodes : int {
  API_NOT_SUPPORTED = -1,
  API_SUCCESS = 0,
  API_INVALID_CREDENTIALS = 1,
  API_ACCOUNT_LOCKED = 5,
  API_PASSWORD_EXPIRED = 6,
  API_CONNECTION_ERROR = 7,
  API_ACCOUNT_DISABLED = 8,
  API_INSUFFICIENT_PERMISSIONS = 9,
  API_JOB_ID_NOT_FOUND = 11,
  API_JOB_CONFIG_MISSING = 12,
  API_INSTANCES_OFFLINE = 13,
};

// One include or exclude item of a selection list (4108 bytes).
struct SelectionItem {
  static constexpr size_t kTextSize = 2049;
  int32_t include;           // 1 for an item to take
  int32_t reserved;          // 0
  char selection[kTextSize]; // terminated text
  char filter[kTextSize];    // terminated text
  uint8_t recursive;
  uint8_t exclusive;
};
static_assert(sizeof(SelectionItem) == 4108);
static_assert(offsetof(SelectionItem, selection) == 8);
static_assert(offsetof(SelectionItem, recursive) == 4106);

// Per-object information of canProcess.
struct ObjectInfo {
  uint64_t id;
  uint32_t flags;
};

// Header of an object handed to the agent (88 bytes). Dates are the client
// library's 8-byte system dates (two 32-bit words).
struct fileHeader {
  uint64_t size;          // 0: size of this record, 88
  uint32_t attributes;    // 8
  uint32_t reserved0;     // 12
  uint16_t mode;          // 16: permission and checksum bits
  uint16_t reserved1;     // 18
  uint32_t type;          // 20
  uint8_t reserved2[32];  // 24
  uint32_t created[2];    // 56
  uint32_t modified[2];   // 64
  uint32_t accessed[2];   // 72
  uint64_t streamSize;    // 80
};
static_assert(sizeof(fileHeader) == 88);
static_assert(offsetof(fileHeader, mode) == 16);
static_assert(offsetof(fileHeader, type) == 20);
static_assert(offsetof(fileHeader, created) == 56);
static_assert(offsetof(fileHeader, streamSize) == 80);

// A server a browse offers.
struct SERVER_INFO {
  char name[256];
  char description[256];
  int32_t type;
};

// A name a browse keeps.
struct NAME_INFO {
  std::string name;
  int32_t kind = 0;
};

// One object a browse hands back.
struct BROWSE_INFO {
  struct NamePart {
    int kind = 0;  // 0: the object's own name
    std::string text;
  };
  std::vector<NamePart> nameParts;
  bool browseable = false;
  bool selectable = false;
  bool ransomwareDetected = false;
  ObjectType::values objectType = ObjectType::UNKNOWN;
  uint64_t size = 0;
  std::map<std::string, std::list<std::string>> metadata;

  // Text of the first name part of kind 0; empty when there is none.
  std::string getName() const;
};

// Credentials handed to a browse for checking.
class CredentialsInfo {
 public:
  CredentialsInfo(int method, int consumer, const std::string& userName, bool passwordChanged,
                  const std::string& password, const std::string& domain, const std::string& profile);
  CredentialsInfo(const CredentialsInfo&) = default;
  CredentialsInfo& operator=(const CredentialsInfo&) = default;
  ~CredentialsInfo();
  // Replaces the named context values.
  void credentials_context(const std::map<std::string, std::string>& context);

  int method;
  int consumer;
  std::string userName;
  bool passwordChanged;
  std::string password;
  std::string domain;
  std::string profile;
  std::map<std::string, std::string> context;
};

// A live object a browse lists: attributes by name, and one named list of
// texts.
struct LiveObjectInfo {
  struct NamedList {
    std::string name;
    std::vector<std::string> values;
  };
  std::string name;
  bool localised = false;  // the name needs localisation
  std::string id;
  std::string type;
  std::map<std::string, std::string> attributes;
  NamedList namedList;
};

}  // namespace Plugins
