/*
 * Parses, writes and evaluates five-field cycle texts, holding each field as a 64-bit mask in
 * which bit v selects value v. ParseField and FormatField convert one field between text and mask.
 * The constructor and the setters store masks through Set, which also records refused fields in
 * bad_; IsValid needs every mask non-zero and no refusal. Matches and NextMatch split a wall
 * minute into days since 1970 and minute of day, then test the day with DayMatches or walk months
 * with DaysOfMonthIn, taking the time from FirstTimeFrom.
 */
#include "platform/ccl/cron.h"

#include <bit>
#include <chrono>

namespace qvccl {

namespace {

// Bit 32 lies above every real day 1-31, so "L" shares the day-of-month mask without clashing.
constexpr uint64_t kLastDayBit = uint64_t{1} << Cron::kLastDay;
constexpr int64_t kMinutesPerDay = 1440;

struct Bounds {
  int lo;
  int hi;  // as read: hour 24 and day of week 7 are accepted and folded to 0
};
constexpr Bounds kBounds[Cron::kFieldCount] = {{0, 59}, {0, 24}, {0, 31}, {1, 12}, {0, 7}};

// Bits lo..hi.
constexpr uint64_t Bits(int lo, int hi) { return ((uint64_t{2} << hi) - 1) & ~((uint64_t{1} << lo) - 1); }

int Fold(Cron::Field field, int value) {
  if (field == Cron::kHour && value == 24) return 0;
  if (field == Cron::kDayOfWeek && value == 7) return 0;
  return value;
}

// A plain decimal number of at most four digits.
bool ReadNumber(std::string_view text, int* out) {
  // At most four digits, so "0001" reads but "00001" is refused; signs, blanks and control
  // characters fail the digit test.
  if (text.empty() || text.size() > 4) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// Rounds toward minus infinity so minutes before 1970 fall on the earlier day: FloorDiv(-1, 1440)
// is 0 - 1 = -1, where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Wall minutes beyond this many days from 1970 are outside every calendar we
// handle (the civil-date types hold years up to 32767).
constexpr int64_t kDayLimit = 9000000;

}  // namespace

// Day of month leaves out bit 0 and the "L" bit, so "*" means days 1-31 only; an out-of-range
// field gives 0.
uint64_t Cron::FullMask(Field field) {
  switch (field) {
    case kMinute: return Bits(0, 59);
    case kHour: return Bits(0, 23);
    case kDayOfMonth: return Bits(1, 31);
    case kMonth: return Bits(1, 12);
    case kDayOfWeek: return Bits(0, 6);
    default: return 0;
  }
}

bool Cron::ParseField(Field field, std::string_view text, uint64_t* mask) {
  if (field < kMinute || field >= kFieldCount || text.empty()) return false;
  if (text == "*") {
    *mask = FullMask(field);
    return true;
  }
  const Bounds b = kBounds[field];
  uint64_t m = 0;
  size_t pos = 0;
  for (;;) {
    const size_t comma = text.find(',', pos);
    // Items left empty by "1,", ",1" or "1,,2" reach ReadNumber as empty text and are refused.
    const std::string_view item = text.substr(pos, comma == std::string_view::npos ? comma : comma - pos);
    if (item == "L" && field == kDayOfMonth) {
      m |= kLastDayBit;
    } else {
      const size_t dash = item.find('-');
      int first = 0, last = 0;
      if (dash == std::string_view::npos) {
        if (!ReadNumber(item, &first)) return false;
        last = first;
      } else if (!ReadNumber(item.substr(0, dash), &first) || !ReadNumber(item.substr(dash + 1), &last)) {
        return false;
      }
      if (first < b.lo || last > b.hi || first > last) return false;
      for (int v = first; v <= last; ++v) m |= uint64_t{1} << Fold(field, v);
    }
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  *mask = m;
  return true;
}

std::string Cron::FormatField(Field field, uint64_t mask) {
  const uint64_t full = FullMask(field);
  const bool days = field == kDayOfMonth;
  // For the day field bit 0 is kept so that "0" writes back; bits above the field and the "L" bit
  // are dropped here.
  uint64_t values = mask & (full | (days ? 1 : 0));
  const bool last = days && (mask & kLastDayBit) != 0;
  if (values == 0 && !last) return std::string();
  // A full range writes "*" before "L" is looked at, so days 1-31 with L also come back as "*".
  if ((values & full) == full) return "*";
  std::string out;
  while (values != 0) {
    const int first = std::countr_zero(values);
    // countr_one of the shifted mask is the run length: for 0x61, first 0 gives end 1, then first
    // 5 gives end 7.
    const int end = first + std::countr_one(values >> first);  // one past the run
    if (!out.empty()) out += ',';
    out += std::to_string(first);
    // Runs of three or more become "a-b" and a run of two is written as two values, so 0x61 writes
    // "0,5,6".
    if (end - first >= 3) {
      out += '-';
      out += std::to_string(end - 1);
    } else if (end - first == 2) {
      out += ',';
      out += std::to_string(first + 1);
    }
    // Clears the finished run and every bit below it; the guard keeps the shift below 64, where it
    // would be undefined.
    values &= end >= 64 ? 0 : ~((uint64_t{1} << end) - 1);
  }
  if (last) out += out.empty() ? "L" : ",L";
  return out;
}

Cron::Cron(const std::string& text) {
  if (text.empty() || text.front() == '/' || text.back() == '/') return;
  uint64_t masks[kFieldCount] = {};
  int n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t slash = text.find('/', pos);
    if (slash == std::string::npos) slash = text.size();
    if (n == kFieldCount) return;
    if (!ParseField(static_cast<Field>(n), std::string_view(text).substr(pos, slash - pos), &masks[n])) return;
    ++n;
    pos = text.find_first_not_of('/', slash);
    if (pos == std::string::npos) break;
  }
  if (n != kFieldCount) return;
  // Masks are copied only after all five fields are accepted, so a refused text leaves every mask
  // 0 and IsValid false.
  for (int i = 0; i < kFieldCount; ++i) masks_[i] = masks[i];
}

bool Cron::IsValid() const {
  if (bad_ != 0) return false;
  for (uint64_t m : masks_) {
    if (m == 0) return false;
  }
  return true;
}

std::string Cron::Days() const {
  if (bad_ & (1u << kDayOfMonth)) return std::string();
  return FormatField(kDayOfMonth, masks_[kDayOfMonth] & ~kLastDayBit);
}

bool Cron::LastDayOfMonth() const { return (masks_[kDayOfMonth] & kLastDayBit) != 0; }

std::string Cron::DaysOfWeek() const {
  if (bad_ & (1u << kDayOfWeek)) return std::string();
  return FormatField(kDayOfWeek, masks_[kDayOfWeek]);
}

int Cron::Hour() const {
  const uint64_t m = masks_[kHour];
  return m == 0 || (bad_ & (1u << kHour)) ? -1 : std::countr_zero(m);
}

int Cron::Minute() const {
  const uint64_t m = masks_[kMinute];
  return m == 0 || (bad_ & (1u << kMinute)) ? -1 : std::countr_zero(m);
}

int Cron::DayOfMonthSelector() const {
  const uint64_t m = masks_[kDayOfMonth];
  const uint64_t full = FullMask(kDayOfMonth);
  // A full day range counts as "*" whether or not bit 0 or L is also set; L alone gives
  // countr_zero 32, which is kLastDay.
  if (m == 0 || (m & full) == full) return -1;
  return std::countr_zero(m);
}

int Cron::DayOfWeekSelector() const {
  const uint64_t m = masks_[kDayOfWeek];
  if (m == 0 || m == FullMask(kDayOfWeek)) return -1;
  return std::countr_zero(m);
}

// The bad_ bit tells a refused setter from a field not yet set; both leave the mask 0, but only a
// later accepted value clears the bit.
void Cron::Set(Field field, bool ok, uint64_t mask) {
  if (ok) {
    masks_[field] = mask;
    bad_ &= ~(1u << field);
  } else {
    masks_[field] = 0;
    bad_ |= 1u << field;
  }
}

void Cron::DayOfMonthSelector(int day) {
  if (day == -1) return Set(kDayOfMonth, true, FullMask(kDayOfMonth));
  Set(kDayOfMonth, day >= 0 && day <= 31, day >= 0 && day <= 31 ? uint64_t{1} << day : 0);
}

void Cron::DayOfWeekSelector(int day) {
  if (day == -1) return Set(kDayOfWeek, true, FullMask(kDayOfWeek));
  const bool ok = day >= 0 && day <= 7;
  Set(kDayOfWeek, ok, ok ? uint64_t{1} << Fold(kDayOfWeek, day) : 0);
}

void Cron::SetFromText(Field field, const std::string& text) {
  uint64_t m = 0;
  const bool ok = ParseField(field, text, &m);
  Set(field, ok, m);
}

void Cron::Days(const std::string& text) {
  // "" is the day field of a cycle that runs on the last day alone; the
  // last-day flag is set next.
  if (text.empty()) return Set(kDayOfMonth, true, 0);
  SetFromText(kDayOfMonth, text);
}

void Cron::LastDayOfMonth(bool last) {
  // A refused day field stays refused: adding L must not turn it into a valid L-only field.
  if (bad_ & (1u << kDayOfMonth)) return;
  if (last) {
    masks_[kDayOfMonth] |= kLastDayBit;
  } else {
    masks_[kDayOfMonth] &= ~kLastDayBit;
  }
}

void Cron::DaysOfWeek(const std::string& text) { SetFromText(kDayOfWeek, text); }
void Cron::Hour(const std::string& text) { SetFromText(kHour, text); }
void Cron::Minute(const std::string& text) { SetFromText(kMinute, text); }

void Cron::Months(const unsigned& mask) {
  // Only bits 1-12 are kept, so 4294967295 becomes 0x1FFE; a mask with none of them is refused.
  const uint64_t m = uint64_t{mask} & FullMask(kMonth);
  Set(kMonth, m != 0, m);
}

bool Cron::SetIntraDailyHours(std::string minute, const IntervalSet& hours) {
  int m = 0;
  // The two-character limit refuses "100" before it is read; ReadNumber refuses "", "-1" and "1 ".
  if (minute.size() > 2 || !ReadNumber(minute, &m) || m > 59) return false;
  if (!IsValidHour(hours.startHour) || !IsValidHour(hours.endHour) || !IsValidIntervalHour(hours.intervalHour))
    return false;
  // Hours counted forward from the start, wrapping past midnight: {20, 4, 4} gives (4 - 20 + 24) %
  // 24 = 8, so k = 0, 4, 8 sets hours 20, 0 and 4.
  const int span = (hours.endHour - hours.startHour + 24) % 24;
  uint64_t h = 0;
  for (int k = 0; k <= span; k += hours.intervalHour) h |= uint64_t{1} << ((hours.startHour + k) % 24);
  // Both masks change only after every check passed, so a false return leaves the object as it
  // was; the minute field becomes this one value.
  Set(kMinute, true, uint64_t{1} << m);
  Set(kHour, true, h);
  return true;
}

std::string Cron::to_str() const {
  if (!IsValid()) return std::string();
  std::string out;
  for (int i = 0; i < kFieldCount; ++i) {
    const std::string f = FormatField(static_cast<Field>(i), masks_[i]);
    if (f.empty()) return std::string();
    if (i > 0) out += '/';
    out += f;
  }
  return out;
}

uint64_t Cron::DaysOfMonthIn(int year, unsigned month) const {
  using namespace std::chrono;
  const year_month ym{std::chrono::year{year}, std::chrono::month{month}};
  const unsigned dim = static_cast<unsigned>((ym / last).day());
  const uint64_t dom = masks_[kDayOfMonth];
  uint64_t days = dom & Bits(1, static_cast<int>(dim));
  if (dom & kLastDayBit) days |= uint64_t{1} << dim;
  const uint64_t dow = masks_[kDayOfWeek] & FullMask(kDayOfWeek);
  if (days != 0 && dow != FullMask(kDayOfWeek)) {
    // The weekdays of days 1-7 of the month, repeated over five weeks.
    const unsigned first = weekday{sys_days{ym / 1}}.c_encoding();
    // Rotates the weekday mask so that bit j stands for day j + 1, whose weekday is (first + j) %
    // 7. If day 1 is a Wednesday (first 3) and only Monday is set, bit 1 moves to bit 5, day 6,
    // which is a Monday.
    const uint64_t week = ((dow >> first) | (dow << (7 - first))) & 0x7F;
    // Five copies cover days 1-35 and the shift by one lines bit d up with day d; the AND means
    // both day fields must match.
    days &= (week | week << 7 | week << 14 | week << 21 | week << 28) << 1;
  }
  return days;
}

bool Cron::DayMatches(int64_t day, const std::chrono::year_month_day& ymd) const {
  using namespace std::chrono;
  const unsigned month = static_cast<unsigned>(ymd.month());
  if (!(masks_[kMonth] & (uint64_t{1} << month))) return false;
  // day % 7 lies in -6..6 and adding 11 keeps it positive before the last % 7: day 0 gives 4, day
  // -1 gives 3.
  const unsigned weekday = static_cast<unsigned>(((day % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  if (!(masks_[kDayOfWeek] & (uint64_t{1} << weekday))) return false;
  const uint64_t dom = masks_[kDayOfMonth];
  const unsigned d = static_cast<unsigned>(ymd.day());
  if (dom & (uint64_t{1} << d)) return true;
  // No month ends before day 28, so earlier days skip the calendar lookup; L matches only the
  // month's last day.
  return (dom & kLastDayBit) && d >= 28 && year_month_day{ymd.year() / ymd.month() / last} == ymd;
}

int Cron::FirstTimeFrom(int minuteOfDay) const {
  const uint64_t hours = masks_[kHour];
  const uint64_t minutes = masks_[kMinute];
  const int h = minuteOfDay / 60;
  const int m = minuteOfDay % 60;
  if (hours & (uint64_t{1} << h)) {
    const uint64_t later = minutes >> m;
    if (later != 0) return h * 60 + m + std::countr_zero(later);
  }
  // Otherwise the first later hour at its lowest minute: hours {8, 10}, minute {5} and 8:06 (486)
  // give (9 + 1) * 60 + 5 = 605, which is 10:05.
  const uint64_t laterHours = hours >> (h + 1);
  if (laterHours == 0 || minutes == 0) return -1;
  return (h + 1 + std::countr_zero(laterHours)) * 60 + std::countr_zero(minutes);
}

bool Cron::Matches(int64_t wallMinute) const {
  using namespace std::chrono;
  if (!IsValid()) return false;
  const int64_t day = FloorDiv(wallMinute, kMinutesPerDay);
  if (day < -kDayLimit || day > kDayLimit) return false;
  const int tod = static_cast<int>(wallMinute - day * kMinutesPerDay);
  if (!(masks_[kHour] & (uint64_t{1} << (tod / 60))) || !(masks_[kMinute] & (uint64_t{1} << (tod % 60))))
    return false;
  return DayMatches(day, year_month_day{sys_days{days{day}}});
}

std::optional<int64_t> Cron::NextMatch(int64_t wallMinute) const {
  using namespace std::chrono;
  if (!IsValid()) return std::nullopt;
  const int64_t start = wallMinute + 1;
  const int64_t startDay = FloorDiv(start, kMinutesPerDay);
  if (startDay < -kDayLimit || startDay > kDayLimit) return std::nullopt;
  const int startTime = static_cast<int>(start - startDay * kMinutesPerDay);
  const year_month_day ymd{sys_days{days{startDay}}};
  // Most due times of frequent cycles fall later on the same day.
  if (DayMatches(startDay, ymd)) {
    const int tod = FirstTimeFrom(startTime);
    if (tod >= 0) return startDay * kMinutesPerDay + tod;
  }
  int y = static_cast<int>(ymd.year());
  unsigned mon = static_cast<unsigned>(ymd.month());
  const unsigned firstDay = static_cast<unsigned>(ymd.day());
  // The first due time of a whole day, used for every candidate day except the start day.
  const int firstTime = FirstTimeFrom(0);
  for (int i = 0; i <= kSearchYears * 12; ++i) {
    if (masks_[kMonth] & (uint64_t{1} << mon)) {
      uint64_t candidates = DaysOfMonthIn(y, mon);
      // In the start month the days before the start day are cleared; on the start day itself only
      // times from startTime count.
      if (i == 0) candidates &= ~((uint64_t{1} << firstDay) - 1);
      while (candidates != 0) {
        const unsigned d = static_cast<unsigned>(std::countr_zero(candidates));
        const int tod = (i == 0 && d == firstDay) ? FirstTimeFrom(startTime) : firstTime;
        if (tod >= 0) {
          const int64_t day = sys_days{std::chrono::year{y} / std::chrono::month{mon} / std::chrono::day{d}}
                                  .time_since_epoch()
                                  .count();
          return day * kMinutesPerDay + tod;
        }
        candidates &= candidates - 1;
      }
    }
    if (++mon == 13) {
      mon = 1;
      ++y;
    }
  }
  return std::nullopt;
}

}  // namespace qvccl
