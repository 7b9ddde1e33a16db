#include "sync/backup_request.h"

#include <stdexcept>
#include <string>

#include "platform/client/taskdata.h"

namespace {
constexpr int kVmIdKey = 213000;
constexpr int32_t kMaxVmSections = 1000;
}  // namespace

int32_t prs_GetNumberOfVSphereVMSections(VTaskData& taskData) {
  std::string text;
  for (int32_t i = 0; i < kMaxVmSections; ++i) {
    if (taskData.GetString(kVmIdKey + i, text) == 0) return i;
  }
  return kMaxVmSections;
}

uint32_t MegabytesToBytes32(unsigned megabytes) {
  if (megabytes > 4095) throw std::overflow_error("BytesFromMegabytes32: 32bit integer overflow");
  return static_cast<uint32_t>(megabytes) << 20;
}
