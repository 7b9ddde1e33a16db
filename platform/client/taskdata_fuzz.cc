/*
 * Feeds arbitrary bytes to LoadFromBuffer; when they load, the saved text must load again and save
 * back to the same bytes, or the process traps.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/client/taskdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VTaskData t("", true);
  std::string in(reinterpret_cast<const char*>(data), size);
  if (t.LoadFromBuffer(in) > 0) {
    std::string out, again;
    t.SaveToBuffer(out);
    VTaskData u("", true);
    if (u.LoadFromBuffer(out) <= 0) __builtin_trap();  // what we write loads
    u.SaveToBuffer(again);
    if (again != out) __builtin_trap();
  }
  return 0;
}
