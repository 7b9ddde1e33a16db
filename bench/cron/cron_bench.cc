// All due times of one year for a mixed set of cycles under the central
// European zone: NextDue from one due time to the next against the plain
// minute-by-minute scan over the same year, in the same run. Prints both
// times and their ratio (target: NextDue at least 50 times faster), also per
// cycle, and fails when the two disagree; one summary line, exit status 1
// when the target is missed. Each due time costs NextDue two
// zone look-ups where the scan makes one per minute, so the ratio falls for
// cycles due every few minutes.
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

std::vector<int64_t> ByScan(const qvccl::Cron& cron, int64_t from, int64_t to) {
  std::vector<int64_t> due;
  crontest::ScanDue(cron, from, (to - from) / 60, [&](int64_t t, int) {
    due.push_back(t);
    return true;
  });
  return due;
}

template <class Run>
double Seconds(int rounds, Run run) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) run();
  return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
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
  double fastTotal = 0, slowTotal = 0;
  for (const qvccl::Cron& c : entries) {
    const std::vector<int64_t> a = ByNextDue(c, from, to);
    if (a != ByScan(c, from, to)) {
      std::printf("cron_bench: NextDue and the scan disagree for %s\n", c.to_str().c_str());
      return 1;
    }
    count += a.size();
    size_t sink = 0;
    const double fast = Seconds(20, [&] { sink += ByNextDue(c, from, to).size(); });
    const double slow = Seconds(1, [&] { sink += ByScan(c, from, to).size(); });
    fastTotal += fast;
    slowTotal += slow;
    std::printf("%-40s %5zu due: NextDue %7.3f ms, minute scan %6.1f ms, %4.0fx\n", c.to_str().c_str(),
                sink / 21, fast * 1e3, slow * 1e3, slow / fast);
  }
  std::printf("%zu due times of 2025 for %zu cycles (CET): NextDue %.3f ms, minute scan %.1f ms, %.0fx faster "
              "(target 50x)\n",
              count, entries.size(), fastTotal * 1e3, slowTotal * 1e3, slowTotal / fastTotal);
  BenchGoals goals("cron");
  goals.AtLeast("due times of 2025, minute scan/NextDue", slowTotal / fastTotal, 50);
  return goals.Finish();
}
