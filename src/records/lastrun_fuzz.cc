// The last-run file reader over any bytes: what loads is written and read
// again, and a second round gives the same entries as the first.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "records/lastrun.h"

namespace {

// Compares entries in order by their stored fields. The directory is left out, though all three
// files here share one.
bool SameEntries(const csl::VScheduleLastRunFile& a, const csl::VScheduleLastRunFile& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (size_t i = 0; i < a.GetCount(); ++i) {
    if (!a.GetAt(i)->SameStoredFields(*b.GetAt(i))) return false;
  }
  return true;
}

}  // namespace

// Only input that loads is saved back, read, saved again and read once more; any broken
// expectation aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory when possible: every save syncs.
  static const std::string dir = [] {
    // The process id in the name keeps parallel fuzzing processes apart.
    std::string d = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/lastrun_fuzz." +
                    std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    // A static copy, because a lambda passed to atexit cannot capture.
    static const std::string removed = d;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removed, ec);
    });
    return d + "/";
  }();
  const std::string input = dir + "input.Ran";
  const std::string first = dir + "first.Ran";
  const std::string second = dir + "second.Ran";
  std::ofstream(input, std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char*>(data), size);
  {
    csl::VScheduleLastRunFile read(input);
    if (read.IsLoaded()) {
      if (!read.SavelastRunFile()) std::abort();
      read.save(first.c_str());
      csl::VScheduleLastRunFile again(first);
      // Only the count is checked after the first round, since reading normalizes values such as a
      // flag above 1. From the second round on, the entries must be equal.
      if (!again.IsLoaded() || again.GetCount() != read.GetCount()) std::abort();
      again.save(second.c_str());
      csl::VScheduleLastRunFile third(second);
      if (!third.IsLoaded() || !SameEntries(again, third)) std::abort();
    }
  }
  unlink(input.c_str());
  unlink(first.c_str());
  unlink(second.c_str());
  return 0;
}
