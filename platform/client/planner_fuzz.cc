// Schedule lines come from the schedule and last-run files, reference times
// from them and from the clock: planning must never crash or hang, must leave
// the time alone when it refuses, and a planned time must be a due minute
// after the reference.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ccl/ccl_string.h"
#include "platform/ccl/cron.h"
#include "platform/client/planner.h"

namespace {

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t WallMinute(const isotime& t) { return DaysFromCivil(t.year, t.month, t.day) * 1440 + t.hour * 60 + t.minute; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A zone with daylight saving, so gaps and repeated hours are met.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  isotime t = {};
  t.year = static_cast<int16_t>(1 + (data[0] | data[1] << 8) % 9999);
  t.month = static_cast<uint8_t>(1 + data[2] % 12);
  t.day = static_cast<uint8_t>(1 + data[3] % 31);
  t.hour = static_cast<uint8_t>(data[4] % 24);
  t.minute = static_cast<uint8_t>(data[5] % 60);
  t.second = static_cast<uint8_t>(data[6] % 60);
  t.centiseconds = static_cast<uint8_t>(data[7] % 100);
  if (data[8] & 1) {
    iso_set_zone(&t, ISO_TYPE_UTC, 0);
  } else {
    iso_set_zone(&t, ISO_TYPE_LOCAL, ((data[8] >> 1) % 57 - 28) * 30);
  }
  // Now and then an invalid reference.
  if (data[8] == 0xff) t.month = 13;
  // The planner reads a C string: up to the first NUL.
  const std::string bytes(reinterpret_cast<const char*>(data) + 9, size - 9);
  const std::string line(bytes.c_str());

  const isotime reference = t;
  if (pln_str2iso(&t, line.c_str()) <= 0) {
    if (std::memcmp(&t, &reference, sizeof t) != 0) std::abort();
    return 0;
  }
  if (!dat_isvalid(&t) || dat_compare(&reference, &t) != 1 || t.second != 0 || t.centiseconds != 0) std::abort();
  const qvccl::Cron cron(qvccl::string::tokenize(line, qvccl::string::WHITESPACE).at(0));
  if (!cron.IsValid()) std::abort();
  // Due: the fields match the wall time, or it is the first minute after a
  // gap of a forward change (the time the gap skipped is due then).
  const int64_t seconds = dat_iso2micros(&t) / 1000000;
  if (agent_clock::ZoneBiasAt(seconds) != iso_zone(t)) std::abort();
  const bool afterGap = agent_clock::ZoneBiasAt(seconds - 60) < iso_zone(t);
  if (!cron.Matches(WallMinute(t)) && !afterGap) std::abort();
  return 0;
}
