// Schedule lines come from the schedule and last-run files: splitting must
// never crash, both forms must agree, a trigger must write back as it was
// read, and an item built from a cycle must plan a time after its reference.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ccl/ccl_string.h"
#include "platform/client/isotime.h"
#include "records/schedule_item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The splitters read a C string: up to the first NUL.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string line(bytes.c_str());

  std::string cycle, type, command;
  unsigned count = 0;
  const bool ok = csl::VScheduleItem::BreakUpSchedulerLine(line.c_str(), cycle, type, count, command);
  std::string cycle2, type2, command2;
  unsigned count2 = 7;
  const bool ok2 = csl::VScheduleItem::BreakUpSchedulerLine(nullptr, line.c_str(), cycle2, type2, count2, command2);
  if (ok != ok2 || cycle != cycle2 || type != type2 || count != count2 || command != command2) std::abort();
  if (!ok) return 0;

  const std::vector<std::string> words = qvccl::string::tokenize(command, qvccl::string::WHITESPACE);
  if (words.empty() || qvccl::string::trim_both(command) != command) std::abort();
  if (cycle.empty() && count == 0) std::abort();
  if (count != 0) {
    const std::string trigger = csl::VScheduleItem::TriggerToString(type, count);
    std::string c, t, m;
    unsigned n = 0;
    if (!csl::VScheduleItem::BreakUpSchedulerLine((trigger + " x").c_str(), c, t, n, m)) std::abort();
    if (t != type || n != count || !c.empty() || m != "x") std::abort();
  }

  std::string tool, operation, job, parameters;
  csl::VScheduleItem::BreakUpAgentCommand(command, tool, operation, job, parameters);

  if (!cycle.empty()) {
    isotime reference = NULL_ISOTIME;
    reference.year = 2024;
    reference.month = 3;
    reference.day = 9;
    reference.hour = 19;
    reference.minute = 30;
    const csl::VScheduleItem item(&reference, line.c_str(), cycle, command);
    if (item.IsValid() && dat_compare(&reference, &item.GetNextRunTime()) != 1) std::abort();
    std::vector<std::string> fields;
    item.GetSchedulerTokens(&fields);
    if (fields.size() != 5) std::abort();
  }
  return 0;
}
