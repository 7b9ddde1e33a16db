// Cycle texts come from the schedule file and from the management server: a
// text must never crash the reader, a valid one must write a valid text that
// writes itself again, and its next due time must come within the search
// bound and match the fields.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/client/cron_due.h"

namespace {

bool OnlyCycleCharacters(const std::string& text) {
  return text.find_first_not_of("0123456789,-*/L") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Daylight saving without a zone database.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const qvccl::Cron cron(text);
  if (!cron.IsValid()) {
    if (!cron.to_str().empty()) std::abort();
    return 0;
  }
  const std::string written = cron.to_str();
  if (written.empty() || !OnlyCycleCharacters(written)) std::abort();
  const qvccl::Cron again(written);
  if (!again.IsValid() || again.to_str() != written) std::abort();

  isotime after = {};
  if (!qvccl::parse_isotime("2024-03-30T23:59:30+01:00", &after)) std::abort();
  isotime next = {};
  if (!qvccl::NextDue(cron, after, &next)) return 0;
  if (dat_compare(&after, &next) != 1 || next.second != 0 || next.year > after.year + qvccl::Cron::kSearchYears)
    std::abort();
  // The wall minute of the answer matches, or the answer ends a gap that
  // skipped a matching wall minute.
  const int64_t instant = dat_iso2micros(&next) / 1000000;
  const int64_t wall = instant / 60 + iso_zone(next);
  if (!cron.Matches(wall)) {
    const int64_t before = (instant - 60) / 60 + agent_clock::ZoneBiasAt(instant - 60);
    bool skipped = false;
    for (int64_t v = before + 1; v < wall && !skipped; ++v) skipped = cron.Matches(v);
    if (!skipped) std::abort();
  }
  return 0;
}
