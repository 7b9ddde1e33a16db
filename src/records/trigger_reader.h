// The trigger lines of the schedule file ("Trigger:LOGON/60 TQ backup x"),
// grouped by event type in the order of the file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "enums/enum.h"

namespace csl {

class TriggersReader {
 public:
  struct TriggerInfo {
    unsigned count = 0;  // the trigger word's count
    std::string line;    // the whole schedule line, trimmed
  };
  using TriggerMap = std::map<ScheduleTriggerType::values, std::vector<TriggerInfo>>;

  // Reads the schedule file of the agent's data directory.
  TriggersReader();
  virtual ~TriggersReader();

  // Empties the map and reads the schedule file. A missing file gives true
  // and no triggers; one that cannot be read gives false.
  virtual bool LoadTriggers();
  // The lines of one event type (empty when none).
  virtual std::vector<TriggerInfo> GetTriggersForEvent(ScheduleTriggerType::values type) const;

  // Adds the trigger lines among lines (the map is not emptied first).
  // Comments, disabled entries and cycle-only lines are skipped; a line that
  // is no schedule line is logged (4290), an unknown trigger type traced.
  bool ReadTriggersFromSchedule(const std::vector<std::string>& lines);
  bool HasTriggers() const;

  const std::string& GetScheduleFilePath() const { return m_path; }

 private:
  TriggerMap m_triggers;
  std::string m_path;
};

}  // namespace csl
