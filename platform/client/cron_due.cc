#include "platform/client/cron_due.h"

#include <algorithm>

namespace qvccl {

namespace {

constexpr int64_t kDaySeconds = 86400;
constexpr int64_t kMinuteMicros = 60000000;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The first whole-minute instant in (lo, hi] whose zone offset differs from
// biasLo, given that hi's differs. Zone offsets are taken to change at most
// once in two days.
int64_t FindChange(int64_t lo, int biasLo, int64_t hi) {
  while (hi - lo > 60) {
    const int64_t mid = lo + (hi - lo) / 120 * 60;
    if (agent_clock::ZoneBiasAt(mid) == biasLo) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

bool Result(int64_t due, int bias, isotime* next) {
  isotime out = {};
  if (!dat_micros2iso(due * 1000000, bias, &out) || !dat_isvalid(&out)) return false;
  *next = out;
  return true;
}

}  // namespace

bool NextDue(const Cron& cron, const isotime& after, isotime* next) {
  if (next == nullptr || !cron.IsValid() || !dat_isvalid(&after)) return false;
  // Instants are whole minutes in seconds since the epoch, wall times minutes.
  const int64_t reference = FloorDiv(dat_iso2micros(&after), kMinuteMicros) * 60;
  const int biasDayAgo = agent_clock::ZoneBiasAt(reference - kDaySeconds);
  // Usually the zone offset of a day ago holds up to a due time within the
  // next day: the same offset at both ends of those two days means no change
  // in between.
  if (const std::optional<int64_t> wall = cron.NextMatch(reference / 60 + biasDayAgo)) {
    const int64_t due = (*wall - biasDayAgo) * 60;
    if (due - reference <= kDaySeconds && agent_clock::ZoneBiasAt(due) == biasDayAgo) {
      return Result(due, biasDayAgo, next);
    }
  }

  const int bias = agent_clock::ZoneBiasAt(reference);
  // The highest wall minute already reached: after a backward change within
  // the last day it is the one just before the change.
  int64_t reached = reference / 60 + bias;
  if (biasDayAgo != bias) {
    const int64_t change = FindChange(reference - kDaySeconds, biasDayAgo, reference);
    reached = std::max(reached, (change - 60) / 60 + biasDayAgo);
  }
  const std::optional<int64_t> wall = cron.NextMatch(reached);
  if (!wall) return false;

  // The first instant whose wall time reaches *wall: in a gap that is the end
  // of the gap, in a repeated hour the first pass.
  int64_t due = (*wall - bias) * 60;
  int dueBias = bias;
  if (due - reference > kDaySeconds || agent_clock::ZoneBiasAt(due) != bias) {
    const int64_t lo = due - kDaySeconds;
    const int64_t hi = due + kDaySeconds;
    const int biasLo = agent_clock::ZoneBiasAt(lo);
    const int biasHi = agent_clock::ZoneBiasAt(hi);
    due = (*wall - biasLo) * 60;
    if (biasLo != biasHi) {
      const int64_t change = FindChange(lo, biasLo, hi);
      if (due >= change) due = std::max(change, (*wall - biasHi) * 60);
    }
    dueBias = agent_clock::ZoneBiasAt(due);
  }
  return Result(due, dueBias, next);
}

}  // namespace qvccl
