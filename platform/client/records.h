// Records of the client library that the plug-in and the vault session fill:
// the object record full_pth with its name blocks fnsblk, the request req
// (backup requests: bckreq in vault_records.h), and the header checksum
// FileHdrChecksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/condef.h"
#include "platform/client/isotime.h"
#include "platform/client/logwriter.h"
#include "platform/client/vstring.h"

// One name of an object: its name space and its path text.
struct fnsblk {
  int32_t ns = 0;             // offset 0: name space
  uint32_t kind = 0;          // offset 4
  VBigInt size;               // offset 8
  isotime times[4] = {};      // offset 16
  std::string path;           // offset 80: the path text

  void Init() { *this = fnsblk(); }
};

// The object record handed to the agent for every object.
struct full_pth {
  uint32_t flags = 0;         // offset 0 (0x8000 for a plug-in object)
  int32_t ns = 0;             // offset 4: name space
  VBigInt size;               // offset 8
  VBigInt allocated;          // offset 16
  uint32_t attributes = 0;    // offset 24
  isotime created = {};       // offset 28
  isotime changed = {};       // offset 44
  isotime modified = {};      // offset 60
  isotime accessed = {};      // offset 76
  uint8_t valid = 0;          // offset 92
  std::vector<fnsblk> blocks; // offset 96: the name blocks

  // Empties the record, its name blocks included.
  void Init() { *this = full_pth(); }
};

static_assert(offsetof(fnsblk, path) == 80, "fnsblk layout");
static_assert(offsetof(full_pth, ns) == 4 && offsetof(full_pth, size) == 8 && offsetof(full_pth, allocated) == 16 &&
                  offsetof(full_pth, created) == 28 && offsetof(full_pth, modified) == 60 &&
                  offsetof(full_pth, accessed) == 76 && offsetof(full_pth, valid) == 92 &&
                  offsetof(full_pth, blocks) == 96,
              "full_pth layout");

struct ss;         // an open vault session
class VProgress;   // progress and cancellation

// A request: its session, log options, progress, save set and work folder,
// and the connection definition it was opened with (a copy of its own).
struct req {
  req() = default;
  req(const req&) = default;
  req& operator=(const req&) = default;
  virtual ~req() = default;

  ss* pss = nullptr;
  logopt log;
  VProgress* progress = nullptr;
  std::string safeset;        // the save set (task) name
  std::string workdir;        // the work directory
  uint32_t options = 0;       // backup option word
  uint32_t requestOptions1 = 0;
  uint32_t requestOptions2 = 0;
  uint8_t deltaRecreation = 0;
  uint32_t synchnum = 0;      // the safeset a restore reads
  int32_t restoreRerun = 0;   // restore-rerun word
  std::string restoreSource;  // vault name of the safeset a restore reads
  uint8_t suppressLVR = 0;
  condef conn;                // the connection definition

  // True when the request must not go through vault selection.
  virtual bool suppress_LVR() const { return suppressLVR != 0; }
};

// Checksum of an object header: CRC-32 over the header bytes and, apart,
// over up to two data areas (null / 0 skips one).
class FileHdrChecksum {
 public:
  FileHdrChecksum() = default;
  FileHdrChecksum(const void* header, size_t headerLength, const void* data1, size_t length1, const void* data2,
                  size_t length2, bool withData);

  bool IsValid() const { return valid_; }
  uint32_t HeaderCrc() const { return headerCrc_; }
  uint32_t DataCrc() const { return dataCrc_; }
  // Both valid, the same header checksum, and (when both cover data) the
  // same data checksum.
  bool DataHeaderMatch(const FileHdrChecksum& other) const;

 private:
  bool valid_ = false;
  bool withData_ = false;
  uint32_t headerCrc_ = 0;
  uint32_t dataCrc_ = 0;
};
