#include "platform/client/planner.h"

#include <optional>
#include <vector>

#include "platform/ccl/ccl_string.h"
#include "platform/ccl/cron.h"
#include "platform/client/cron_due.h"

namespace {

// The one field these calls serve: days of the week, 0..6 from Sunday.
bool IsDayOfWeekRange(int low, int high) { return low == 0 && high == 6; }
constexpr uint64_t kWeekBits = 0x7f;

// The first word of line when it is a cycle.
std::optional<std::string> CycleOf(const char* line) {
  const std::vector<std::string> words = qvccl::string::tokenize(line, qvccl::string::WHITESPACE);
  if (words.empty()) return std::nullopt;
  const std::string& word = words[0];
  int fields = 0;
  size_t pos = 0;
  while (pos <= word.size()) {
    size_t end = word.find('/', pos);
    if (end == std::string::npos) end = word.size();
    if (end == pos) {
      // An empty field: at the ends it stays empty; inside it is a run of "/".
      if (pos == 0 || end == word.size()) return std::nullopt;
    } else {
      ++fields;
    }
    pos = end + 1;
  }
  if (fields != 5) return std::nullopt;
  return word;
}

}  // namespace

int pln_str2iso(isotime* t, const char* line) {
  if (t == nullptr || line == nullptr || !dat_isvalid(t)) return 0;
  const std::optional<std::string> cycle = CycleOf(line);
  if (!cycle) return 0;
  const qvccl::Cron cron(*cycle);
  isotime next = {};
  if (!cron.IsValid() || !qvccl::NextDue(cron, *t, &next)) return 0;
  *t = next;
  return 1;
}

int64_t pln_ent2msk(const char* text, int low, int high, int) {
  if (!IsDayOfWeekRange(low, high) || text == nullptr) return -1;
  if (*text == '\0') return 0;
  uint64_t mask = 0;
  if (!qvccl::Cron::ParseField(qvccl::Cron::kDayOfWeek, text, &mask)) return -1;
  return static_cast<int64_t>(mask & kWeekBits);
}

std::string pln_msk2ent(int64_t mask, int low, int high, int) {
  const uint64_t bits = static_cast<uint64_t>(mask) & kWeekBits;
  if (!IsDayOfWeekRange(low, high) || bits == 0) return std::string();
  return qvccl::Cron::FormatField(qvccl::Cron::kDayOfWeek, bits);
}
