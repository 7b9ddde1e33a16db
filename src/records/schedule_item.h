// Schedule lines and the scheduler's in-memory schedule.
//
// A schedule line is a run of words separated by white space:
//
//   [cycle] [trigger] command...
//
// cycle    "minute/hour/day/month/weekday", five non-empty fields (a run of
//          "/" counts as one separator), e.g. "30/19/*/*/1-6";
// trigger  "Trigger:<type>/<count>" in any letter case, e.g. "Trigger:LOGON/60";
// command  every remaining word, at least one.
//
// A line needs a cycle or a trigger. The command of a job run is an agent
// command: "TQ <operation> <job> [parameters...]".
#pragma once

#include <string>
#include <vector>

#include "platform/client/isotime.h"

// Lines of the schedule file that begin with this text are disabled entries.
inline constexpr const char* DISABLED_SCHEDULE_ENTRY = "#!!";

namespace csl {

class VScheduleList;

// One schedule line with its next run time.
class VScheduleItem {
 public:
  // "Trigger:"
  static const std::string kTriggersKey;

  // Takes a line apart. The outputs are cleared (count 0) first and filled
  // as far as the line was taken apart; true when the line is a schedule
  // line. Never throws.
  static bool BreakUpSchedulerLine(const char* line, std::string& cycle, std::string& triggerType, unsigned& count,
                                   std::string& command);
  // The same; context is ignored. Logs message 4290 (module 3) with the line
  // when the result is false.
  static bool BreakUpSchedulerLine(const char* context, const char* line, std::string& cycle,
                                   std::string& triggerType, unsigned& count, std::string& command);
  // The trigger word that BreakUpSchedulerLine reads back: "Trigger:<type>/<count>".
  static std::string TriggerToString(const std::string& type, unsigned count);
  // Splits an agent command; true when it is one ("TQ" in any case, a known
  // operation, a job). The parameters are appended to `parameters`. Outputs
  // set before a failing step keep their new values.
  static bool BreakUpAgentCommand(const std::string& command, std::string& tool, std::string& operation,
                                  std::string& job, std::string& parameters);
  static std::string GetDisabledKeyPrefix() { return DISABLED_SCHEDULE_ENTRY; }

  // The next run time is the first due time of the line's cycle after *time
  // (Update); an item whose line has no usable cycle is not valid.
  VScheduleItem(isotime* time, const char* line, const std::string& cycle, const std::string& command);
  VScheduleItem(const VScheduleItem&) = default;
  VScheduleItem& operator=(const VScheduleItem&) = default;
  virtual ~VScheduleItem();

  // The retry setting `name` of the job whose file is jobFilePath: the job
  // file's value, else the process-wide one.
  virtual unsigned RetrieveInitialSetting(const std::string& name, const std::string& jobFilePath) const;
  // The retry setting `name` of this item's entry in the last-run file; false
  // when the file has none for it.
  virtual bool RetrieveSettingFromScheduleLastRunFile(const std::string& lastRunFilePath, const std::string& name,
                                                      unsigned* value) const;

  // The retry setting `name` in use: initial, the job's (RetrieveInitialSetting);
  // else, with fromLastRun, this item's entry in the last-run file when it
  // has one; else the process-wide value (which throws for an unknown name).
  unsigned GetCurrentSetting(const std::string& name, const std::string& jobFilePath, bool initial, bool fromLastRun,
                             const std::string& lastRunFilePath) const;

  // Run decisions against the last-run file at lastRunFilePath; each reads
  // the file, updates this item's entry and writes the file when it changed.
  // An item that is not valid, a file that does not load or a line without
  // an entry give false and change nothing.
  //
  // Whether the last due run was missed: a waiting run of the line in the
  // last-run queue decides first; else the entry's status "Missed", or its
  // last due time lying before now (the status becomes "Missed"). missedTime
  // receives that due time. An entry whose start is no valid time is
  // removed (6050).
  bool WasMissed(const isotime& now, const std::string& lastRunFilePath, isotime* missedTime);
  // Whether the last run failed, once the delay before retry has passed
  // since its start: a run whose process has ended and whose token file
  // still holds its run token becomes "Failed" (true; the token file is
  // deleted); without the token it becomes "Succeed". A running process, a
  // token file that cannot be read, or a status other than "Failed" or "In
  // Progress" give false. A "Failed" or "Missed" regular entry whose task
  // has a running process job takes it over ("In Progress"). adhoc receives
  // the entry's ad hoc count; finished ad hoc entries are removed.
  bool HasFailed(const isotime& now, const std::string& lastRunFilePath, unsigned& adhoc);
  // Marks the entry "Ignored" with start time time.
  void SetIgnored(isotime& time, const std::string& lastRunFilePath);

  // Moves the next run time to the line's next due time after it; returns
  // (and stores) whether the planner gave one.
  bool Update();
  // The first due minute strictly after time: updated at its own next run
  // time, an item moves on to the next due minute, losing none.
  bool Update(isotime& time);
  // Valid and now is not earlier than the next run time.
  bool Expired(isotime& now) const;
  // 0 when both items are valid and due in the same minute, else -1.
  int CompareTime(VScheduleItem* other) const;

  std::string GetScheduleSettingsString() const { return cycle_; }
  // The command's words (split at spaces).
  void GetCommandTokens(std::vector<std::string>* tokens) const;
  // The cycle's fields: minute, hour, day, month, weekday.
  void GetSchedulerTokens(std::vector<std::string>* tokens) const;

  const isotime& GetNextRunTime() const { return next_; }
  const std::string& GetLine() const { return line_; }
  const std::string& GetCommand() const { return command_; }
  bool IsValid() const { return valid_; }
  bool IsEnabled() const { return enabled_; }
  // The scheduler's switch of an item; Add hands it on to a merged item.
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  friend class VScheduleList;

  isotime next_;
  std::string line_;
  std::string command_;
  std::string cycle_;
  bool valid_ = false;
  bool enabled_ = true;
};

// The scheduler's items, in insertion order, with a one-level transaction:
// StartTransaction saves the items aside, Rollback brings them back.
class VScheduleList {
 public:
  // Merges item into the item of the same line (ignoring case): the later
  // next run time wins, the enabled flag is taken from item and the existing
  // item becomes valid. Otherwise appends a copy when item is valid.
  void Add(VScheduleItem& item);
  // The item at index, or null past the end.
  VScheduleItem* GetAt(unsigned long index);
  unsigned long GetSize() const { return items_.size(); }
  unsigned long GetEnabledCount() const;
  // Clears every item's valid flag.
  void Invalidate();
  // Removes the items that are not valid, keeping the order of the rest.
  void Purge();
  void Empty() { items_.clear(); }

  // A second start discards the older saved items.
  void StartTransaction();
  void Commit() { backup_.clear(); }
  void Rollback();

 private:
  std::vector<VScheduleItem> items_;
  std::vector<VScheduleItem> backup_;
};

}  // namespace csl
