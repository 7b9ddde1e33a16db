// Checks of cycle due times: a time-zone fixture and a plain minute-by-minute
// scan that applies the definition of a due time directly (shared by the
// tests and the benchmark).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/ccl/cron.h"
#include "platform/client/isotime.h"

namespace crontest {

// Sets TZ (a POSIX rule string needs no zone database) for its lifetime and
// lets the agent clock follow it.
class ScopedZone {
 public:
  explicit ScopedZone(const std::string& tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz.c_str(), 1);
    tzset();
    agent_clock::SetZone(std::nullopt);
  }
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

inline int64_t MinuteOf(const isotime& t) {
  const int64_t micros = dat_iso2micros(&t);
  return (micros / 60000000 - (micros % 60000000 < 0)) * 60;
}

// Walks the minutes after `reference` (seconds since the epoch, a whole
// minute) for `minutes` minutes. An instant is due when some matching wall
// minute lies above every wall minute reached before it and not above its
// own: a skipped wall minute is due at the end of its gap, a repeated one
// only the first time. Calls onDue(instant, zone offset) for each due
// instant until it returns false.
// How far back the scan looks for the wall minutes already reached: more than
// any daylight-saving change of the fixture zones.
constexpr int64_t kLookBack = 6 * 3600;

template <class OnDue>
void ScanDue(const qvccl::Cron& cron, int64_t reference, int64_t minutes, OnDue onDue) {
  int64_t reached = INT64_MIN;
  for (int64_t t = reference - kLookBack; t <= reference; t += 60) {
    reached = std::max(reached, t / 60 + agent_clock::ZoneBiasAt(t));
  }
  for (int64_t i = 1; i <= minutes; ++i) {
    const int64_t t = reference + i * 60;
    const int bias = agent_clock::ZoneBiasAt(t);
    const int64_t wall = t / 60 + bias;
    bool due = false;
    for (int64_t v = reached + 1; v <= wall && !due; ++v) due = cron.Matches(v);
    reached = std::max(reached, wall);
    if (due && !onDue(t, bias)) return;
  }
}

// The first due time after `after` found by the scan within `minutes`.
inline std::optional<isotime> ScanNextDue(const qvccl::Cron& cron, const isotime& after, int64_t minutes) {
  std::optional<isotime> found;
  ScanDue(cron, MinuteOf(after), minutes, [&](int64_t t, int bias) {
    isotime out = {};
    if (dat_micros2iso(t * 1000000, bias, &out)) found = out;
    return false;
  });
  return found;
}

}  // namespace crontest
