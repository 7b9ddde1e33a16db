/*
 * Converts and compares isotime values by turning them into plain integers and back. The date and
 * time fields become either wall seconds (zone not applied) or microseconds of an instant (zone
 * subtracted), and the fields are rebuilt from the result with FloorDiv and CivilFromDays. For
 * text, a time the exact form can carry is written as date, time, sub-seconds and zone, and any
 * other time as '#' followed by hex bytes; ParseText reads both. Every "now" and every local-zone
 * lookup goes through one mutex-guarded ClockState, so a test's SetNow or SetZone changes all dat_
 * and sys_ results.
 */
#include "platform/client/isotime.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/safe/safe.h"

// Value-initialised, so every byte is zero: type 0, zone 0, year 0.
const isotime NULL_ISOTIME = {};

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date; months and days out of
// their ranges carry over (February 31 is March 2 or 3).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Bring the month into 1..12 first.
  int64_t m0 = m - 1;
  // For a negative m0 the year moves down: month 0 gives m0 = -1, so the year drops by 1 and the
  // next line makes m0 11 (December).
  y += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
  m0 = ((m0 % 12) + 12) % 12;
  m = m0 + 1;
  // Years are counted from March, so the leap day is last: 2024-02-29 becomes day 365 (from 0) of
  // March-based year 2023.
  y -= m <= 2;
  // An era is a 400-year cycle of 146097 days; subtracting 399 makes the division floor for
  // negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 this is 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970-01-01, with m in 1..12 and d in 1..31.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March (0 = March, 11 = February); the lines after map it back to 1..12
  // and move January and February into the next year.
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

// Rounds toward minus infinity: FloorDiv(-1, 86400) is -1, so a second before the epoch lands on
// 1969-12-31 with 86399 seconds left.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Seconds since the epoch of the wall-clock fields, zone not applied.
int64_t WallSeconds(const isotime& t) {
  // Out-of-range fields carry through the sum: hour 25 is one hour into the next day.
  return DaysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + int64_t(t.hour) * 3600 +
         int64_t(t.minute) * 60 + t.second;
}

int64_t SubSecondMicros(const isotime& t) {
  // Each field holds two decimal digits: 12, 34, 56 give 123456 microseconds.
  return int64_t(t.centiseconds) * 10000 + int64_t(t.hundredsOfMicroseconds) * 100 + t.microseconds;
}

// The instant a time names, in microseconds since the epoch.
int64_t InstantMicros(const isotime& t) {
  // The zone is in minutes east, so it is subtracted: 10:00 at +01:00 names 09:00 UTC.
  return (WallSeconds(t) - int64_t(iso_zone(t)) * 60) * kMicrosPerSecond + SubSecondMicros(t);
}

// Fills the wall-clock fields from seconds since the epoch; false when the
// year does not fit.
bool SetWall(isotime* t, int64_t seconds) {
  // Because days is floored, rest is always 0..86399, so hour, minute and second come out in
  // range.
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t rest = seconds - days * kSecondsPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  // A failed check returns before any field is written, leaving t as it was.
  if (y < INT16_MIN || y > INT16_MAX) return false;
  t->year = static_cast<int16_t>(y);
  t->month = static_cast<uint8_t>(m);
  t->day = static_cast<uint8_t>(d);
  t->hour = static_cast<uint8_t>(rest / 3600);
  t->minute = static_cast<uint8_t>(rest / 60 % 60);
  t->second = static_cast<uint8_t>(rest % 60);
  return true;
}

void SetSubSeconds(isotime* t, int64_t micros) {
  // Callers pass a floored remainder in 0..999999; 123456 splits into 12, 34, 56.
  t->centiseconds = static_cast<uint8_t>(micros / 10000);
  t->hundredsOfMicroseconds = static_cast<uint8_t>(micros / 100 % 100);
  t->microseconds = static_cast<uint8_t>(micros % 100);
}

// Time in a zone from an instant; type 1 with the zone, or type 0 when the
// zone is 0 and utc is asked for.
bool FromInstant(int64_t micros, int zoneMinutes, unsigned type, isotime* out) {
  isotime t = {};
  // Splitting at a floored second keeps the sub-seconds non-negative: -1 microsecond gives second
  // -1 and 999999 microseconds.
  const int64_t secs = FloorDiv(micros, kMicrosPerSecond);
  if (!SetWall(&t, secs + int64_t(zoneMinutes) * 60)) return false;
  SetSubSeconds(&t, micros - secs * kMicrosPerSecond);
  iso_set_zone(&t, type, zoneMinutes);
  *out = t;
  return true;
}

int CopyOut(const std::string& text, char* buffer, size_t size) {
  // Returns 0 both when there is no buffer and when the text and its terminator do not fit; in the
  // second case the buffer is set to the empty string. "+01:00" needs a size of 7.
  if (buffer == nullptr || size == 0) return 0;
  if (text.size() + 1 > size) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

// True when the exact text form can carry every field.
bool Representable(const isotime& t) {
  const unsigned type = iso_type(t);
  // "Z" or an offset can only express a UTC time with zone 0 or a local time; every other type or
  // zone takes the raw form.
  if (!(type == ISO_TYPE_LOCAL || (type == ISO_TYPE_UTC && iso_zone(t) == 0))) return false;
  for (uint8_t f : {t.month, t.day, t.hour, t.minute, t.second, t.centiseconds,
                    t.hundredsOfMicroseconds, t.microseconds}) {
    // %02u prints three digits for a value above 99, and that text would not read back to the same
    // fields.
    if (f > 99) return false;
  }
  return true;
}

// The raw form covers the 12 bytes before reserved. Reserved is never written or read, so it
// always reads back as zero.
constexpr size_t kRawBytes = offsetof(isotime, reserved);

// '#' followed by two lowercase hex digits for each byte in memory order: 25 characters.
std::string RawForm(const isotime& t) {
  static const char kHex[] = "0123456789abcdef";
  unsigned char bytes[kRawBytes];
  std::memcpy(bytes, &t, kRawBytes);
  std::string out = "#";
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Reads a run of 1 to maxDigits decimal digits at p.
bool ReadNumber(const char*& p, int maxDigits, int* out) {
  // Stops after maxDigits, so the rest of a longer run is left in place for the next check, which
  // then fails.
  int value = 0, n = 0;
  while (n < maxDigits && *p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    ++p;
    ++n;
  }
  if (n == 0) return false;
  *out = value;
  return true;
}

bool Expect(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

// Builds the result in a local and copies it to out only on success, so out is untouched when the
// text is refused.
bool ParseText(const char* text, isotime* out) {
  if (text == nullptr) return false;
  const char* p = text;
  isotime t = {};
  if (*p == '#') {
    ++p;
    unsigned char bytes[kRawBytes];
    // lo is looked up only when hi is not negative; a negative value in either place refuses the
    // whole text.
    for (size_t i = 0; i < kRawBytes; ++i) {
      const int hi = safe::HexDigitValue(p[0]);
      const int lo = hi < 0 ? -1 : safe::HexDigitValue(p[1]);
      if (lo < 0) return false;
      bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
      p += 2;
    }
    // Exactly 24 hex digits must follow '#'.
    if (*p != '\0') return false;
    std::memcpy(&t, bytes, kRawBytes);
    *out = t;
    return true;
  }
  // A leading '-' negates the year that follows: "-0044-03-15T…" gives year -44.
  const bool negativeYear = *p == '-';
  if (negativeYear) ++p;
  int year, month, day, hour, minute, second;
  if (!ReadNumber(p, 5, &year) || !Expect(p, '-') || !ReadNumber(p, 3, &month) || !Expect(p, '-') ||
      !ReadNumber(p, 3, &day))
    return false;
  // Either separator is accepted, so the brief form "2024-03-05 07:08:09" reads too.
  if (*p != 'T' && *p != ' ') return false;
  ++p;
  if (!ReadNumber(p, 3, &hour) || !Expect(p, ':') || !ReadNumber(p, 3, &minute) || !Expect(p, ':') ||
      !ReadNumber(p, 3, &second))
    return false;
  t.year = static_cast<int16_t>(negativeYear ? -year : year);
  t.month = static_cast<uint8_t>(month);
  t.day = static_cast<uint8_t>(day);
  t.hour = static_cast<uint8_t>(hour);
  t.minute = static_cast<uint8_t>(minute);
  t.second = static_cast<uint8_t>(second);
  if (*p == '.') {
    ++p;
    // Digits fill the fields two at a time, tens then units: ".1" gives centiseconds 10, ".123456"
    // gives 12, 34, 56. Digits after the sixth are consumed but ignored.
    uint8_t* fields[3] = {&t.centiseconds, &t.hundredsOfMicroseconds, &t.microseconds};
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      if (digits < 6) {
        uint8_t& f = *fields[digits / 2];
        f = static_cast<uint8_t>(f + (*p - '0') * (digits % 2 == 0 ? 10 : 1));
      }
      ++digits;
      ++p;
    }
    if (digits == 0) return false;
  }
  // With no suffix (the brief form) the time reads as zone-less UTC, the same as with 'Z'.
  if (*p == '\0') {
    iso_set_zone(&t, ISO_TYPE_UTC, 0);
  } else if (*p == 'Z') {
    ++p;
    iso_set_zone(&t, ISO_TYPE_UTC, 0);
  } else if (*p == '+' || *p == '-') {
    const bool negative = *p == '-';
    ++p;
    int zh, zm;
    // The offset must be hh:mm with one or two digits each. "-05:30" gives -330 and is stored as
    // local time, and so is "+00:00".
    if (!ReadNumber(p, 2, &zh) || !Expect(p, ':') || !ReadNumber(p, 2, &zm)) return false;
    const int zone = zh * 60 + zm;
    iso_set_zone(&t, ISO_TYPE_LOCAL, negative ? -zone : zone);
  } else {
    return false;
  }
  if (*p != '\0') return false;
  *out = t;
  return true;
}

// Clock and zone overrides shared by the whole process; the mutex guards all three fields.
struct ClockState {
  std::mutex mutex;
  std::optional<int64_t> fixedNow;
  std::optional<int> fixedBias;
  std::string fixedZoneName;
};

ClockState& Clock() {
  static ClockState state;
  return state;
}

}  // namespace

int iso_zone(const isotime& t) {
  // Sign-extends the 12 bits: raw 0xFC4 has bit 11 set and gives 0xFC4 - 0x1000 = -60. The range
  // is -2048..2047.
  const int raw = t.typeAndZone & 0x0FFF;
  return (raw & 0x0800) ? raw - 0x1000 : raw;
}

unsigned iso_type(const isotime& t) { return t.typeAndZone >> 12; }

void iso_set_zone(isotime* t, unsigned type, int zoneMinutes) {
  // A negative zone is stored as its low 12 two's-complement bits (-60 stores 0xFC4); the type
  // keeps its low 4 bits.
  t->typeAndZone = static_cast<uint16_t>(((type & 0xF) << 12) | (static_cast<unsigned>(zoneMinutes) & 0x0FFF));
}

bool dat_isvalid(const isotime* t) {
  if (t == nullptr) return false;
  if (t->year < 1 || t->year > 9999) return false;
  if (t->month < 1 || t->month > 12 || t->day < 1 || t->day > 31) return false;
  if (t->hour > 23 || t->minute > 59 || t->second > 59) return false;
  if (t->centiseconds > 99 || t->hundredsOfMicroseconds > 99 || t->microseconds > 99) return false;
  // Only an all-zero zone word counts as UTC, so a UTC type with a nonzero zone is refused. The
  // day is not checked against the month.
  return t->typeAndZone == 0 || iso_type(*t) == ISO_TYPE_LOCAL;
}

int dat_lcltime(isotime* out) {
  if (out == nullptr) return 0;
  // Reads the shared clock, so SetNow fixes this value too.
  return FromInstant(agent_clock::NowMicros(), 0, ISO_TYPE_UTC, out) ? 1 : 0;
}

int dat_get_tzbias() {
  return agent_clock::ZoneBiasAt(FloorDiv(agent_clock::NowMicros(), kMicrosPerSecond));
}

int dat_adjtime(isotime* out, const isotime* in, int biasMinutes) {
  if (out == nullptr || in == nullptr || !dat_isvalid(in)) return 0;
  // Adds in 64 bits and refuses a sum outside -2048..2047 before anything is written.
  const int64_t wide = int64_t{iso_zone(*in)} + biasMinutes;
  if (wide < -2048 || wide > 2047) return 0;
  const int zone = static_cast<int>(wide);
  // The wall time and the zone move by the same bias, so the instant stays the same: 10:00Z with
  // bias 60 becomes 11:00+01:00. UTC is kept only for a UTC input whose zone stays 0.
  const unsigned type = (zone == 0 && iso_type(*in) == ISO_TYPE_UTC) ? ISO_TYPE_UTC : ISO_TYPE_LOCAL;
  isotime t = *in;
  // t starts as a copy of in, so the sub-seconds and reserved carry over. out may be in, because
  // the result is assembled in t.
  if (!SetWall(&t, WallSeconds(*in) + int64_t(biasMinutes) * 60)) return 0;
  iso_set_zone(&t, type, zone);
  *out = t;
  return 1;
}

int dat_addsecs(isotime* t, long seconds) {
  if (t == nullptr || !dat_isvalid(t)) return 0;
  isotime r = *t;
  int64_t wall = 0;
  // Adds to the wall seconds and leaves the zone alone. If the sum overflows or the year does not
  // fit, t is left unchanged and 0 is returned.
  if (__builtin_add_overflow(WallSeconds(*t), int64_t{seconds}, &wall) || !SetWall(&r, wall)) return 0;
  *t = r;
  return 1;
}

int dat_compare(const isotime* a, const isotime* b) {
  // A null pointer counts as instant 0. Times in different zones that name the same instant
  // compare equal.
  const int64_t x = a ? InstantMicros(*a) : 0;
  const int64_t y = b ? InstantMicros(*b) : 0;
  return y > x ? 1 : (y < x ? -1 : 0);
}

unsigned long dat_seconds(const isotime* a, const isotime* b) {
  if (a == nullptr || b == nullptr) return 0;
  const int64_t diff = InstantMicros(*b) - InstantMicros(*a);
  // Truncates: 1.9 seconds gives 1.
  return diff > 0 ? static_cast<unsigned long>(diff / kMicrosPerSecond) : 0;
}

long dat_deltadays(const isotime* a, const isotime* b) {
  if (a == nullptr || b == nullptr) return 0;
  const int64_t diff = InstantMicros(*a) - InstantMicros(*b);
  // Division truncates toward zero: 36 hours gives 1, and -36 hours gives -1.
  return static_cast<long>(diff / (kSecondsPerDay * kMicrosPerSecond));
}

int64_t dat_iso2micros(const isotime* t) { return t ? InstantMicros(*t) : 0; }

int dat_micros2iso(int64_t micros, int zoneMinutes, isotime* out) {
  if (out == nullptr) return 0;
  // Always type 1, even with zone 0, so the text form ends in "+00:00" rather than "Z".
  return FromInstant(micros, zoneMinutes, ISO_TYPE_LOCAL, out) ? 1 : 0;
}

int dat_dow(int day, int month, int year) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
  // Adding 7 keeps a negative remainder (dates before 1970) non-negative; 1970-01-04 gives (3 + 7
  // + 4) % 7 = 0, Sunday.
  const int64_t days = DaysFromCivil(year, month, day);
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::string dat_tz2asc(int zoneMinutes) {
  const int m = zoneMinutes < 0 ? -zoneMinutes : zoneMinutes;
  char buf[32];
  // The sign comes from zoneMinutes and the magnitude splits into hours and minutes: -330 gives
  // "-05:30".
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", zoneMinutes < 0 ? '-' : '+', m / 60, m % 60);
  return buf;
}

int dat_tz2asc(int zoneMinutes, char* buffer, size_t size) {
  return CopyOut(dat_tz2asc(zoneMinutes), buffer, size);
}

std::string dat_iso2rfc(const isotime* t) {
  if (t == nullptr) return std::string();
  // A time the exact form cannot carry is written as raw hex, which ParseText still reads back.
  if (!Representable(*t)) return RawForm(*t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u.%02u%02u%02u", t->year, t->month, t->day,
                t->hour, t->minute, t->second, t->centiseconds, t->hundredsOfMicroseconds, t->microseconds);
  std::string out = buf;
  // 'Z' is written only for UTC, and Representable has already required zone 0 for that type.
  out += iso_type(*t) == ISO_TYPE_UTC ? std::string("Z") : dat_tz2asc(iso_zone(*t));
  return out;
}

int dat_iso2rfc(const isotime* t, char* buffer, size_t size) {
  if (t == nullptr) return 0;
  return CopyOut(dat_iso2rfc(t), buffer, size);
}

std::string dat_iso2asc(const isotime* t, bool brief) {
  if (t == nullptr) return std::string();
  // The brief text carries no sub-seconds and no zone, so reading it back gives a UTC time with
  // zero sub-seconds.
  if (!brief) return dat_iso2rfc(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", t->year, t->month, t->day, t->hour,
                t->minute, t->second);
  return buf;
}

int dat_iso2asc(const isotime* t, char* buffer, size_t size, bool brief) {
  if (t == nullptr) return 0;
  return CopyOut(dat_iso2asc(t, brief), buffer, size);
}

int dat_asc2iso(const char* text, isotime* out) {
  if (out == nullptr) return 0;
  return ParseText(text, out) ? 1 : 0;
}

int sys_iso2sys(const isotime* t, sysdate* out) {
  if (t == nullptr || out == nullptr || !dat_isvalid(t)) return 0;
  const int64_t micros = InstantMicros(*t);
  const int64_t secs = FloorDiv(micros, kMicrosPerSecond);
  // Refuses instants before the epoch and instants past the uint32_t seconds range.
  if (secs < 0 || secs > int64_t(UINT32_MAX)) return 0;
  out->seconds = static_cast<uint32_t>(secs);
  out->microseconds = static_cast<uint32_t>(micros - secs * kMicrosPerSecond);
  return 1;
}

int sys_sys2iso(const sysdate* date, isotime* out) {
  if (out == nullptr) return 0;
  const int64_t micros =
      date ? int64_t(date->seconds) * kMicrosPerSecond + date->microseconds % kMicrosPerSecond
           : agent_clock::NowMicros();
  // The offset is looked up at the instant being converted, so a past date gets the offset that
  // localtime_r gives for that moment.
  const int bias = agent_clock::ZoneBiasAt(FloorDiv(micros, kMicrosPerSecond));
  return FromInstant(micros, bias, ISO_TYPE_LOCAL, out) ? 1 : 0;
}

int sys_get_isotime_ex(isotime* out, std::string* zoneName, bool* daylightSaving) {
  if (out == nullptr) return 0;
  const int64_t micros = agent_clock::NowMicros();
  const int64_t secs = FloorDiv(micros, kMicrosPerSecond);
  std::string name;
  bool dst = false;
  agent_clock::ZoneNameAt(secs, &name, &dst);
  if (zoneName) *zoneName = name;
  if (daylightSaving) *daylightSaving = dst;
  // The name, the flag and the offset all come from the same second of a single clock reading.
  return FromInstant(micros, agent_clock::ZoneBiasAt(secs), ISO_TYPE_LOCAL, out) ? 1 : 0;
}

namespace qvccl {

bool parse_isotime(const std::string& text, isotime* out) {
  // An embedded NUL is refused because ParseText stops at the first NUL and would otherwise accept
  // the prefix.
  if (out == nullptr || text.find('\0') != std::string::npos) return false;
  return ParseText(text.c_str(), out);
}

isotime to_isotime(const std::string& text) {
  isotime t = {};
  // Any failure gives the all-zero time.
  if (!parse_isotime(text, &t)) return isotime{};
  return t;
}

isotime to_isotime(const char* text) { return to_isotime(std::string(text ? text : "")); }

std::string to_str(const isotime& t) { return dat_iso2rfc(&t); }

bool fromStr(const std::string& text, isotime& out) { return parse_isotime(text, &out); }

}  // namespace qvccl

namespace agent_clock {

int64_t NowMicros() {
  ClockState& c = Clock();
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    // The lock covers only the override check; the system clock is read after it is released.
    if (c.fixedNow) return *c.fixedNow;
  }
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void SetNow(std::optional<int64_t> micros) {
  ClockState& c = Clock();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.fixedNow = micros;
}

void Advance(int64_t micros) {
  ClockState& c = Clock();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Has no effect while the clock runs with the system clock.
  if (c.fixedNow) *c.fixedNow += micros;
}

void SetZone(std::optional<int> biasMinutes, const std::string& name) {
  ClockState& c = Clock();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.fixedBias = biasMinutes;
  // Clearing the bias also clears the name.
  c.fixedZoneName = biasMinutes ? name : std::string();
}

int ZoneBiasAt(int64_t epochSeconds) {
  ClockState& c = Clock();
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.fixedBias) return *c.fixedBias;
  }
  const time_t when = static_cast<time_t>(epochSeconds);
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) return 0;
  // tm_gmtoff is in seconds east, so dividing by 60 gives minutes; a failed lookup gives 0.
  return static_cast<int>(local.tm_gmtoff / 60);
}

void ZoneNameAt(int64_t epochSeconds, std::string* name, bool* daylightSaving) {
  ClockState& c = Clock();
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.fixedBias) {
      // With a fixed bias and no name, the name is built from the offset, such as "UTC+01:00", and
      // daylight saving is reported as false.
      if (name) *name = c.fixedZoneName.empty() ? "UTC" + dat_tz2asc(*c.fixedBias) : c.fixedZoneName;
      if (daylightSaving) *daylightSaving = false;
      return;
    }
  }
  const time_t when = static_cast<time_t>(epochSeconds);
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) {
    if (name) *name = "UTC";
    if (daylightSaving) *daylightSaving = false;
    return;
  }
  if (name) *name = local.tm_zone ? local.tm_zone : "";
  if (daylightSaving) *daylightSaving = local.tm_isdst > 0;
}

}  // namespace agent_clock
