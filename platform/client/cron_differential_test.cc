// NextDue against the plain minute scan in every fixture zone, and in UTC
// against python3-croniter on the same fields.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/client/cron_due.h"
#include "platform/client/cron_scan_test.h"
#include "platform/client/testutil_test.h"

namespace {

using qvccl::Cron;

// Random valid cycle texts, dense enough that most due times lie within
// days, with the odd rare one (29 February, day 31, both day fields).
class TextMaker {
 public:
  // The generator is seeded, so each run produces the same texts and a failing text can be
  // reproduced.
  explicit TextMaker(uint32_t seed) : rng_(seed) {}

  // The order is minute, hour, day of month, month, day of week, joined by '/'. With a 90 percent
  // star chance, the month is mostly '*', so matches come often.
  std::string Make() {
    return Field(0, 59, 35) + "/" + Hour() + "/" + Field(0, 31, 65, true) + "/" + Field(1, 12, 90) + "/" +
           Field(0, 7, 65);
  }

 private:
  unsigned Below(unsigned n) { return static_cast<unsigned>(rng_() % n); }

  // "*" with the given percentage, else a list of one to three values or ranges.
  std::string Field(int lo, int hi, unsigned starPercent, bool days = false) {
    if (Below(100) < starPercent) return "*";
    std::string out;
    const unsigned items = 1 + Below(3);
    for (unsigned i = 0; i < items; ++i) {
      if (!out.empty()) out += ',';
      // Only the day-of-month field gets 'L', in about one item in six.
      if (days && Below(6) == 0) {
        out += 'L';
        continue;
      }
      const int a = lo + static_cast<int>(Below(static_cast<unsigned>(hi - lo + 1)));
      // About one item in three becomes a range a-b, with b drawn from a..hi, so b is never below
      // a; for example, lo 1, hi 12 and a 10 give b in 10..12.
      if (Below(3) == 0) {
        const int b = a + static_cast<int>(Below(static_cast<unsigned>(hi - a + 1)));
        out += std::to_string(a) + "-" + std::to_string(b);
      } else {
        out += std::to_string(a);
      }
    }
    return out;
  }

  // Hours: often those around daylight-saving changes.
  std::string Hour() {
    if (Below(3) == 0) {
      // kNear has seven entries, matching Below(7); "24" lies past hour 23, and the croniter test
      // filters it out again.
      static const char* kNear[] = {"1", "2", "3", "1-3", "2,3", "0,2,24", "1,2"};
      return kNear[Below(7)];
    }
    return Field(0, 24, 30);
  }

  std::mt19937 rng_;
};

// Seconds since the epoch of a UTC date and time.
int64_t Utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0) {
  using namespace std::chrono;
  // sys_days counts whole days from the epoch, and hours and minutes are added after; Utc(1970, 1,
  // 2, 1) gives 86400 + 3600 = 90000.
  const sys_days day{year{y} / month{mo} / std::chrono::day{d}};
  return duration_cast<seconds>(day.time_since_epoch()).count() + h * 3600 + mi * 60;
}

// References across 2023-2026, with some within hours of the changes of the
// fixture zones (all of them at 16:00 or 17:00 UTC on the day before, or
// between 14:00 and 17:00 UTC, 00:00 and 02:00 UTC on the day).
std::vector<int64_t> References(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int64_t> refs;
  const int64_t from = Utc(2023, 1, 1);
  const int64_t to = Utc(2027, 1, 1);
  // There are six uniform references over the four years from 2023; the span is under 2^32
  // seconds, so the uint32_t modulo covers it.
  for (int i = 0; i < 6; ++i) refs.push_back(from + static_cast<int64_t>(rng() % static_cast<uint32_t>(to - from)));
  const int64_t changes[] = {Utc(2024, 3, 31, 1), Utc(2024, 10, 27, 1), Utc(2025, 3, 30, 1), Utc(2025, 10, 26, 1),
                             Utc(2024, 10, 5, 16), Utc(2024, 4, 6, 16), Utc(2025, 10, 4, 16), Utc(2026, 4, 4, 15, 30)};
  for (int64_t c : changes) {
    // Each change time moves back between 1h and 4h59m, so the reference falls shortly before the
    // change; draws of 2 and 30 put it 3h30m before.
    refs.push_back(c - 3600 * static_cast<int64_t>(1 + rng() % 4) - 60 * static_cast<int64_t>(rng() % 60));
  }
  return refs;
}

isotime Instant(int64_t seconds) {
  isotime t = {};
  // Bias 0 gives a UTC time. A failed conversion is reported, but the zeroed value is still
  // returned.
  EXPECT_TRUE(dat_micros2iso(seconds * 1000000, 0, &t));
  return t;
}

// The RFC text serves both for equality checks and for readable failure messages.
std::string Text(const isotime& t) { return dat_iso2rfc(&t); }

// Eight days of minutes bound the reference scan; a NextDue result beyond that cannot be checked
// against it.
constexpr int64_t kScanMinutes = 8 * 1440;

TEST(NextDueDifferential, AgreesWithTheMinuteScan) {
  const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                         "LHST-10:30LHDT-11,M10.1.0,M4.1.0"};
  TextMaker maker(20240331);
  const std::vector<int64_t> refs = References(27);
  int compared = 0;
  for (const char* tz : zones) {
    const crontest::ScopedZone zone(tz);
    for (int i = 0; i < 40; ++i) {
      // maker is shared across zones, so each zone gets its own forty texts rather than the same
      // ones.
      const std::string text = maker.Make();
      const Cron cron(text);
      ASSERT_TRUE(cron.IsValid()) << text;
      for (int64_t ref : refs) {
        const isotime after = Instant(ref);
        isotime next = {};
        const bool found = qvccl::NextDue(cron, after, &next);
        const std::optional<isotime> scanned = crontest::ScanNextDue(cron, after, kScanMinutes);
        // Whenever the scan finds a match within its bound, NextDue must find the same instant.
        if (scanned) {
          ASSERT_TRUE(found) << tz << " " << text << " after " << Text(after);
          EXPECT_EQ(Text(next), Text(*scanned)) << tz << " " << text << " after " << Text(after);
          ++compared;
        } else if (found) {
          EXPECT_GT(crontest::MinuteOf(next) - crontest::MinuteOf(after), kScanMinutes * 60)
              << tz << " " << text << " after " << Text(after);
        }
      }
    }
  }
  // At most 4 zones × 40 texts × 14 references = 2240 comparisons are possible, so more than 1000
  // means most scans found a due time.
  EXPECT_GT(compared, 1000);
}

// The interpreter that has croniter: Debian's own python3 first.
std::string CroniterPython() {
  // Each probe only imports croniter, and exit status 0 means the module loads.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(python) + " -c 'import croniter' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  // The result is empty when neither interpreter has croniter, which makes the test skip.
  return std::string();
}

TEST(NextDueDifferential, AgreesWithCroniterInUtc) {
  const std::string python = CroniterPython();
  if (python.empty()) GTEST_SKIP() << "python3-croniter is not installed (scripts/install-deps installs it)";
  // UTC makes NextDue's wall times line up with croniter's UTC references.
  const crontest::ScopedZone zone("UTC0");
  clienttest::TempDir dir;
  {
    std::ofstream script(dir / "next.py");
    // The script answers each "expression|reference" line with the next due time in epoch seconds,
    // or with 'error'. day_or=False makes croniter require both day fields to match rather than
    // either.
    script << "import sys\n"
              "from datetime import datetime, timezone\n"
              "from croniter import croniter\n"
              "for line in sys.stdin:\n"
              "    expr, ref = line.rstrip('\\n').split('|')\n"
              "    try:\n"
              "        it = croniter(expr, datetime.fromtimestamp(int(ref), timezone.utc), day_or=False)\n"
              "        print(int(it.get_next(float)))\n"
              "    except Exception:\n"
              "        print('error')\n";
  }
  struct Case {
    std::string text;
    int64_t ref;
    std::optional<int64_t> due;
  };
  std::vector<Case> cases;
  TextMaker maker(1970);
  const std::vector<int64_t> refs = References(2026);
  // Each accepted text takes every third of the 14 references (five or four), starting at an
  // offset that rotates with the case count.
  while (cases.size() < 1500) {
    const std::string text = maker.Make();
    // croniter refuses a day 0 and an hour 24, and reads "L" beside day 31
    // as day 31 alone.
    uint64_t days = 0;
    const Cron cron(text);
    std::istringstream fields(text);
    std::string f[5];
    for (std::string& s : f) std::getline(fields, s, '/');
    // ParseField gives the day field as a bitmask, and bit 0 set means day 0. Texts whose field
    // does not parse are skipped as well.
    if (!Cron::ParseField(Cron::kDayOfMonth, f[2], &days) || (days & 1) != 0) continue;
    // Bit kLastDay marks 'L'. A text with both 'L' and day 31 is dropped.
    if ((days >> Cron::kLastDay & 1) != 0 && (days >> 31 & 1) != 0) continue;
    if (f[1].find("24") != std::string::npos) continue;
    for (size_t r = cases.size() % 3; r < refs.size(); r += 3) {
      isotime next = {};
      std::optional<int64_t> due;
      // An empty due means NextDue found nothing; croniter must then not answer with a number.
      if (qvccl::NextDue(cron, Instant(refs[r]), &next)) due = crontest::MinuteOf(next);
      // Spaces replace the '/' separators, giving the five-field form croniter parses.
      cases.push_back({f[0] + " " + f[1] + " " + f[2] + " " + f[3] + " " + f[4], refs[r], due});
    }
  }
  {
    std::ofstream input(dir / "input.txt");
    for (const Case& c : cases) input << c.text << "|" << c.ref << "\n";
  }
  // The whole batch runs through one interpreter over one input file, instead of one process per
  // case.
  const std::string command = python + " " + (dir / "next.py") + " < " + (dir / "input.txt");
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string answers;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) answers.append(buffer, n);
  // A nonzero status, such as a failed import in the script, fails the test before any answer is
  // compared.
  ASSERT_EQ(pclose(out), 0);
  std::istringstream lines(answers);
  int compared = 0;
  for (const Case& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "croniter gave fewer answers than asked";
    if (line == "error") continue;  // beyond croniter's own search bound
    ASSERT_TRUE(c.due.has_value()) << c.text << " after " << c.ref << ": croniter " << line;
    // The answer is parsed as a whole number and must equal NextDue's result; the message shows
    // the reference as a UTC date.
    EXPECT_EQ(*c.due, std::stoll(line)) << c.text << " after " << Text(Instant(c.ref));
    ++compared;
  }
  // Error answers are skipped, so this bound keeps the test from passing while croniter refuses
  // most cases.
  EXPECT_GT(compared, 1000);
}

}  // namespace
