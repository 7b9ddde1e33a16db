/*
 * Collects the trigger lines of the agent's schedule file, keyed by trigger type. The constructor
 * fixes the path in the data directory. LoadTriggers empties the map and reads the file's lines.
 * ReadTriggersFromSchedule appends each accepted line, so the map holds the last load plus any
 * lines added after it.
 */
#include "records/trigger_reader.h"

#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/files_constants.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"
#include "records/schedule_item.h"
#include "records/textfile.h"

namespace csl {

TriggersReader::TriggersReader() {
  VFileName name(prs_getdatadir(true));
  name.SetPart(VFileName::FILENAME, Files::SCHEDULE);
  m_path = name.GetFullName();
}

TriggersReader::~TriggersReader() = default;

bool TriggersReader::LoadTriggers() {
  // The map is cleared first, so a missing or unreadable file leaves no triggers from an earlier
  // load.
  m_triggers.clear();
  if (!qvccl::File::exists(m_path)) {
    QVTRACE(tEVENT_TRIGGERS, "Schedule file %s does not exist.", m_path.c_str());
    return true;
  }
  std::vector<std::string> lines;
  if (!FileUtil(m_path).LoadTextFile(lines)) return false;
  ReadTriggersFromSchedule(lines);
  return true;
}

bool TriggersReader::ReadTriggersFromSchedule(const std::vector<std::string>& lines) {
  for (std::string line : lines) {
    qvccl::string::crop_both(line);
    if (line.empty() || line[0] == '\r' || line[0] == '\n' || line[0] == '#') continue;
    std::string cycle, type, command;
    unsigned count = 0;
    if (!VScheduleItem::BreakUpSchedulerLine(nullptr, line.c_str(), cycle, type, count, command)) continue;
    // A line with a cycle but no trigger type is a plain scheduled entry, not a trigger.
    if (type.empty()) continue;
    const ScheduleTriggerType::values value = ScheduleTriggerType::to_value(type);
    if (value == ScheduleTriggerType::unknown_value) {
      QVTRACE(tEVENT_TRIGGERS, "Read invalid trigger %s in %s", type.c_str(), m_path.c_str());
      continue;
    }
    // Stores the trimmed line, in file order within each type.
    m_triggers[value].push_back(TriggerInfo{count, line});
  }
  return true;
}

std::vector<TriggersReader::TriggerInfo> TriggersReader::GetTriggersForEvent(ScheduleTriggerType::values type) const {
  auto found = m_triggers.find(type);
  // Returns a copy, and a type with no entry gives an empty list.
  return found == m_triggers.end() ? std::vector<TriggerInfo>() : found->second;
}

bool TriggersReader::HasTriggers() const {
  for (const auto& [type, infos] : m_triggers) {
    if (!infos.empty()) return true;
  }
  return false;
}

}  // namespace csl
