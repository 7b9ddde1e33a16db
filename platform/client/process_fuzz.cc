// Registration files are read from disk: reading must never crash, and a
// registration that reads must write and read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/client/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  csl::MEM_PROCESS_INFO info{};
  if (!csl::ParseProcessRegistration(text, &info)) return 0;
  if (info.processId == 0 || info.taskName.empty() || !dat_isvalid(&info.startTime)) std::abort();
  csl::MEM_PROCESS_INFO back{};
  if (!csl::ParseProcessRegistration(csl::FormatProcessRegistration(info), &back)) std::abort();
  if (back.processId != info.processId || back.parentProcessId != info.parentProcessId ||
      back.kernelStartTime != info.kernelStartTime || back.taskName != info.taskName ||
      back.workDir != info.workDir || std::memcmp(&back.startTime, &info.startTime, sizeof(isotime)) != 0 ||
      std::memcmp(&back.registeredTime, &info.registeredTime, sizeof(isotime)) != 0)
    std::abort();
  return 0;
}
