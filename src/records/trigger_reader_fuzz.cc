// The schedule file is shared with other programs: reading its trigger lines
// must never crash, reading the file must give what reading its lines in
// memory gives, and every entry must be a trimmed, enabled trigger line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ccl/ccl_string.h"
#include "platform/client/sysinfo.h"
#include "records/trigger_reader.h"

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char base[] = "/tmp/trigger_reader_fuzz_XXXXXX";
  if (mkdtemp(base) == nullptr) std::abort();
  g_dir = base;
  prs_setdatadir(g_dir);
  std::atexit([] {
    std::remove((g_dir + "/Schedule.Cfg").c_str());
    rmdir(g_dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  csl::TriggersReader fromFile;
  {
    std::ofstream out(fromFile.GetScheduleFilePath(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  if (!fromFile.LoadTriggers()) std::abort();

  csl::TriggersReader inMemory;
  const std::vector<std::string> lines = qvccl::string::split(bytes, '\n');
  if (!inMemory.ReadTriggersFromSchedule(lines)) std::abort();

  size_t entries = 0;
  for (int v = 0; v < ScheduleTriggerType::list_bound; ++v) {
    const auto type = static_cast<ScheduleTriggerType::values>(v);
    const auto a = fromFile.GetTriggersForEvent(type);
    const auto b = inMemory.GetTriggersForEvent(type);
    if (a.size() != b.size()) std::abort();
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].count != b[i].count || a[i].line != b[i].line) std::abort();
      if (a[i].count == 0 || a[i].line.empty() || a[i].line[0] == '#') std::abort();
      if (qvccl::string::trim_both(a[i].line) != a[i].line) std::abort();
    }
    entries += a.size();
  }
  if (entries > lines.size() || fromFile.HasTriggers() != (entries > 0)) std::abort();
  return 0;
}
