// All due times of one year for a mixed set of cycles under the central
// European zone: NextDue from one due time to the next against a plain
// next-time computation written with the C library over the same year, in
// the same run. The peer keeps the five fields as bit masks, walks the wall
// calendar day by day (gmtime_r on wall seconds), jumps to the first hour and
// minute of a matching day, and turns the wall time into an instant with the
// zone offsets of localtime_r, taking the earlier of the two readings of a
// repeated hour and the end of the gap (mktime) for a skipped one. Both must
// give the same due times. Goal: peer time / NextDue time at least 1 (NextDue
// no slower than the plain computation); one summary line, exit status 1
// when missed or when the two disagree.
#include <time.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "platform/client/cron_due.h"
#include "platform/client/cron_scan_test.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<qvccl::Cron> Entries() {
  qvccl::Cron intraDaily("");
  intraDaily.DayOfMonthSelector(-1);
  intraDaily.DaysOfWeek("*");
  intraDaily.SetIntraDailyHours("0", qvccl::IntervalSet{0, 22, 2});
  intraDaily.Months(4294967295u);
  return {qvccl::Cron("30/19/*/*/1-6"), qvccl::Cron("0/2/1,15,L/*/*"), intraDaily,
          qvccl::Cron("0,15,30,45/8,9/*/*/1-5")};
}

std::vector<int64_t> ByNextDue(const qvccl::Cron& cron, int64_t from, int64_t to) {
  std::vector<int64_t> due;
  isotime t = {};
  dat_micros2iso(from * 1000000, 0, &t);
  while (qvccl::NextDue(cron, t, &t)) {
    const int64_t s = dat_iso2micros(&t) / 1000000;
    if (s > to) break;
    due.push_back(s);
  }
  return due;
}

// The peer: bit masks of the fields and the C library's calendar.
struct PlainCron {
  uint64_t minute, hour, day, month, weekday;
  bool lastDay;
};

PlainCron Plain(const qvccl::Cron& c) {
  const uint64_t last = uint64_t{1} << qvccl::Cron::kLastDay;
  return {c.Mask(qvccl::Cron::kMinute),     c.Mask(qvccl::Cron::kHour),
          c.Mask(qvccl::Cron::kDayOfMonth) & ~last, c.Mask(qvccl::Cron::kMonth),
          c.Mask(qvccl::Cron::kDayOfWeek),  (c.Mask(qvccl::Cron::kDayOfMonth) & last) != 0};
}

// Zone offset in seconds at an instant.
long OffsetAt(time_t t) {
  struct tm local;
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

// Wall-clock seconds (local time read as if it were UTC) of an instant.
time_t WallOf(time_t t) { return t + OffsetAt(t); }

// The first instant whose wall time is `wall`, or the end of the gap when a
// forward change skips it. `offset` is a likely zone offset (the last one).
time_t InstantOf(time_t wall, long offset) {
  time_t t = wall - offset;
  const long at = OffsetAt(t);
  if (at != offset) t = wall - at;
  if (WallOf(t) == wall) {
    // A repeated hour: the reading of the day before, when it gives the
    // same wall time, is the earlier pass.
    const long before = OffsetAt(t - 86400);
    if (before != OffsetAt(t) && before > OffsetAt(t) && WallOf(wall - before) == wall) return wall - before;
    return t;
  }
  // Skipped by a forward change: the first instant past the gap.
  struct tm w;
  gmtime_r(&wall, &w);
  w.tm_isdst = -1;
  t = mktime(&w);
  while (WallOf(t - 60) >= wall) t -= 60;
  return t;
}

// The first due instant after `after`, with `reached` the highest wall time
// already due or passed (updated); -1 when none within five years.
time_t PlainNext(const PlainCron& c, time_t after, time_t* reached) {
  const long offset = OffsetAt(after);
  time_t wall = std::max(after + offset, *reached) + 60;
  int startMinute = static_cast<int>(wall % 86400 / 60);
  time_t day = wall - wall % 86400;
  for (int i = 0; i < 5 * 366; ++i, day += 86400, startMinute = 0) {
    struct tm d;
    gmtime_r(&day, &d);
    if (!(c.month >> (d.tm_mon + 1) & 1) || !(c.weekday >> d.tm_wday & 1)) continue;
    bool dayMatch = c.day >> d.tm_mday & 1;
    if (!dayMatch && c.lastDay) {
      const time_t next = day + 86400;
      struct tm n;
      gmtime_r(&next, &n);
      dayMatch = n.tm_mday == 1;
    }
    if (!dayMatch) continue;
    for (int h = startMinute / 60; h < 24; ++h) {
      if (!(c.hour >> h & 1)) continue;
      const int from = h == startMinute / 60 ? startMinute % 60 : 0;
      const uint64_t minutes = c.minute >> from << from;
      if (minutes == 0) continue;
      const time_t due = day + h * 3600 + std::countr_zero(minutes) * 60;
      *reached = due;
      return InstantOf(due, offset);
    }
  }
  return -1;
}

std::vector<int64_t> ByPeer(const PlainCron& cron, int64_t from, int64_t to) {
  std::vector<int64_t> due;
  time_t reached = 0;
  for (time_t t = PlainNext(cron, from, &reached); t != -1 && t <= to; t = PlainNext(cron, t, &reached)) {
    due.push_back(t);
  }
  return due;
}

// Best seconds of one run over a few rounds.
template <class Run>
double Seconds(int rounds, Run run) {
  double best = 1e30;
  for (int r = 0; r < 3; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / rounds);
  }
  return best;
}

}  // namespace

int main() {
  const crontest::ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  isotime start = {}, end = {};
  qvccl::parse_isotime("2025-01-01T00:00:00Z", &start);
  qvccl::parse_isotime("2026-01-01T00:00:00Z", &end);
  const int64_t from = dat_iso2micros(&start) / 1000000;
  const int64_t to = dat_iso2micros(&end) / 1000000;
  const std::vector<qvccl::Cron> entries = Entries();

  size_t count = 0;
  double ownTotal = 0, peerTotal = 0;
  for (const qvccl::Cron& c : entries) {
    const PlainCron plain = Plain(c);
    const std::vector<int64_t> a = ByNextDue(c, from, to);
    if (a != ByPeer(plain, from, to)) {
      std::printf("cron: NextDue and the plain computation disagree for %s => MISSED\n", c.to_str().c_str());
      return 1;
    }
    count += a.size();
    size_t sink = 0;
    const double own = Seconds(20, [&] { sink += ByNextDue(c, from, to).size(); });
    const double peer = Seconds(20, [&] { sink += ByPeer(plain, from, to).size(); });
    ownTotal += own;
    peerTotal += peer;
    std::printf("%-40s %5zu due: NextDue %7.3f ms, plain C library %7.3f ms, %5.2fx (%zu)\n", c.to_str().c_str(),
                a.size(), own * 1e3, peer * 1e3, peer / own, sink);
  }
  std::printf("%zu due times of 2025 for %zu cycles (CET): NextDue %.3f ms, plain C library %.3f ms\n", count,
              entries.size(), ownTotal * 1e3, peerTotal * 1e3);
  BenchGoals goals("cron");
  goals.AtLeast("due times of 2025, plain C library time/NextDue time", peerTotal / ownTotal, 1.0);
  return goals.Finish();
}
