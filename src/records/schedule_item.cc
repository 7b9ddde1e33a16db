/*
 * Parses schedule lines into cycle, trigger and command, and agent commands into their words, and
 * keeps the scheduler's items with their next run times. An item's next run time comes from the
 * planner (pln_str2iso), which reads the whole line and starts from the time the item holds.
 * valid_ records whether the planner gave a time, and Expired and CompareTime treat an item that
 * is not valid as never due and never equal. VScheduleList merges items by line, ignoring case,
 * drops invalid ones on Purge, and can move its items into backup_ between StartTransaction and
 * Commit or Rollback.
 */
#include "records/schedule_item.h"

#include <charconv>
#include <cstdint>

#include "enums/enum.h"
#include "messages/message.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/planner.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"
#include "records/retry_settings.h"

namespace csl {

namespace {

// The cycle rule of the planner: five non-empty fields between "/"; a run
// of "/" inside the word is one separator, one at either end leaves an
// empty field.
bool IsCycle(const std::string& word) {
  if (word.empty() || word.front() == '/' || word.back() == '/') return false;
  return qvccl::string::tokenize(word, qvccl::string::FORWARD_SLASH).size() == 5;
}

// Does the splitting for both BreakUpSchedulerLine forms. On false, the outputs keep whatever was
// set before the failing step, e.g. a cycle found ahead of a trigger whose count is 0.
bool BreakUp(const char* line, std::string& cycle, std::string& triggerType, unsigned& count,
             std::string& command) {
  cycle.clear();
  triggerType.clear();
  count = 0;
  command.clear();
  if (line == nullptr) return false;
  const std::vector<std::string> words = qvccl::string::tokenize(line, qvccl::string::WHITESPACE);
  if (words.size() < 2) return false;

  // k is the only place a trigger may stand: the first word, or the second when the first is a
  // cycle. The key must open the word, so "xTrigger:" is not a trigger.
  const bool hasCycle = IsCycle(words[0]);
  const size_t k = hasCycle ? 1 : 0;
  const bool hasTrigger = qvccl::string::ifind(words[k], VScheduleItem::kTriggersKey) == 0;
  if (!hasCycle && !hasTrigger) return false;
  const size_t start = hasCycle && hasTrigger ? 2 : 1;
  if (start >= words.size()) return false;
  // Set before the trigger is read, so a later refusal leaves the cycle filled.
  if (hasCycle) cycle = words[0];

  if (hasTrigger) {
    // The text after the key is split at "/": "LOGON/60" gives type LOGON and digits 60, while
    // "LOGON" or "LOGON/60/5" is not two parts.
    const std::vector<std::string> parts = qvccl::string::split(
        words[k].substr(VScheduleItem::kTriggersKey.size()), qvccl::FilenameHelper::POSIX_PATH_SEPARATOR[0]);
    if (parts.size() != 2) return false;
    // Read as TriggerToString writes it: unsigned 32-bit decimal digits, all
    // of the field, so a written count reads back the same and a count that
    // overflows or has trailing text is no count.
    const std::string& digits = parts[1];
    uint32_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars takes no sign here, so "+60" and "-5" fail. "4294967296" is out of range, "60abc"
    // stops short of the end, and a count of 0 is refused.
    if (error != std::errc() || end != digits.data() + digits.size() || n == 0) return false;
    count = n;
    triggerType = parts[0];
  }

  // The command words are rejoined with one space, so runs of tabs or spaces between them become
  // single spaces.
  for (size_t i = start; i < words.size(); ++i) {
    command += words[i];
    if (i + 1 < words.size()) command += qvccl::string::WHITE_SPACE;
  }
  return true;
}

}  // namespace

const std::string VScheduleItem::kTriggersKey = "Trigger:";

bool VScheduleItem::BreakUpSchedulerLine(const char* line, std::string& cycle, std::string& triggerType,
                                         unsigned& count, std::string& command) {
  QVTRACE_SCOPE(tMAIN);
  const bool ok = BreakUp(line, cycle, triggerType, count, command);
  QVTRACE(tMAIN, "BreakUpSchedulerLine result[%d]", ok ? 1 : 0);
  return ok;
}

bool VScheduleItem::BreakUpSchedulerLine(const char*, const char* line, std::string& cycle, std::string& triggerType,
                                         unsigned& count, std::string& command) {
  const bool ok = BreakUpSchedulerLine(line, cycle, triggerType, count, command);
  // Logs only a refusal, with the line or, for null, an empty text; the context argument is not
  // read.
  if (!ok) {
    I18NMessage::Message::LogMsg(4290, msg_mod2str(3), I18NMessage::SEVERITY_ERROR,
                                 I18NMessage::Parameter(std::string(line ? line : "")));
  }
  return ok;
}

std::string VScheduleItem::TriggerToString(const std::string& type, unsigned count) {
  // The count is written as %u digits, the form that BreakUp's from_chars reads back.
  return kTriggersKey + type + qvccl::FilenameHelper::POSIX_PATH_SEPARATOR + qvccl::string::format_string("%u", count);
}

bool VScheduleItem::BreakUpAgentCommand(const std::string& command, std::string& tool, std::string& operation,
                                        std::string& job, std::string& parameters) {
  const std::vector<std::string> words = qvccl::string::tokenize(command, qvccl::string::WHITESPACE);
  if (words.size() < 3) return false;
  tool = words[0];
  if (qvccl::string::icompare(tool, "TQ") != 0) return false;
  operation = words[1];
  if (!JobOperationTypes::is_known_value(operation)) return false;
  job = words[2];
  // Parameters are appended, not assigned: "pre" and the words "-a -b" give "pre-a -b", with no
  // space before the first word.
  for (size_t i = 3; i < words.size(); ++i) {
    parameters += words[i];
    if (i + 1 < words.size()) parameters += qvccl::string::WHITE_SPACE;
  }
  return true;
}

VScheduleItem::VScheduleItem(isotime* time, const char* line, const std::string& cycle, const std::string& command)
    : next_(time ? *time : NULL_ISOTIME), line_(line ? line : ""), command_(command), cycle_(cycle) {
  Update();
}

VScheduleItem::~VScheduleItem() = default;

unsigned VScheduleItem::RetrieveInitialSetting(const std::string& name, const std::string& jobFilePath) const {
  return SchedulerSettings::instance()->RetrieveSetting(name, jobFilePath);
}

bool VScheduleItem::Update() {
  // The planner moves next_ on from the time it holds; a positive result marks the item valid.
  valid_ = pln_str2iso(&next_, line_.c_str()) > 0;
  return valid_;
}

bool VScheduleItem::Update(isotime& time) {
  // The planner already gives the first due minute strictly after its
  // reference, so time itself is the reference: moving it a minute on first
  // would skip the minute after time (an every-minute cycle updated at its
  // own run time would run only every other minute).
  next_ = time;
  return Update();
}

// True when now is at or after next_; an invalid item never expires.
bool VScheduleItem::Expired(isotime& now) const { return valid_ && dat_compare(&next_, &now) >= 0; }

int VScheduleItem::CompareTime(VScheduleItem* other) const {
  if (other == nullptr || !valid_ || !other->valid_) return -1;
  const isotime& a = next_;
  const isotime& b = other->next_;
  // Only year through minute are compared, so seconds and finer parts are ignored. The result is
  // never positive: 0 for the same minute, otherwise -1.
  const bool same = a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
                    a.minute == b.minute;
  return same ? 0 : -1;
}

void VScheduleItem::GetCommandTokens(std::vector<std::string>* tokens) const {
  if (tokens) *tokens = qvccl::string::tokenize(command_, qvccl::string::WHITE_SPACE);
}

void VScheduleItem::GetSchedulerTokens(std::vector<std::string>* tokens) const {
  if (tokens) {
    *tokens = qvccl::string::tokenize(cycle_, std::string(qvccl::string::WHITE_SPACE) + qvccl::string::FORWARD_SLASH);
  }
}

void VScheduleList::Add(VScheduleItem& item) {
  // Lines match ignoring case; the first match is merged and the search stops.
  for (VScheduleItem& existing : items_) {
    if (qvccl::string::icompare(existing.line_, item.line_) != 0) continue;
    // Takes item's time only when it is later than the listed one.
    if (dat_compare(&existing.next_, &item.next_) > 0) existing.next_ = item.next_;
    existing.enabled_ = item.enabled_;
    // The merged item becomes valid whatever item's own flag says.
    existing.valid_ = true;
    return;
  }
  if (item.valid_) items_.push_back(item);
}

VScheduleItem* VScheduleList::GetAt(unsigned long index) {
  return index < items_.size() ? &items_[index] : nullptr;
}

unsigned long VScheduleList::GetEnabledCount() const {
  unsigned long n = 0;
  for (const VScheduleItem& item : items_) n += item.enabled_ ? 1 : 0;
  return n;
}

void VScheduleList::Invalidate() {
  for (VScheduleItem& item : items_) item.valid_ = false;
}

void VScheduleList::Purge() {
  std::erase_if(items_, [](const VScheduleItem& item) { return !item.valid_; });
}

void VScheduleList::StartTransaction() {
  backup_.clear();
  // items_ is cleared after the move, since a moved-from vector is not guaranteed empty; a second
  // start drops the earlier backup.
  if (!items_.empty()) backup_ = std::move(items_);
  items_.clear();
}

void VScheduleList::Rollback() {
  items_.clear();
  // A rollback with nothing saved leaves the list empty.
  if (!backup_.empty()) items_ = std::move(backup_);
  backup_.clear();
}

}  // namespace csl
