// Date and time of the agent client library: the isotime value, the dat_
// calls on it and the one clock every "now" of the process comes from.
//
// isotime has the layout of an ECMA-167 timestamp, padded to 16 bytes:
// a 16-bit word with the zone offset in minutes (signed, low 12 bits) and the
// time type (high 4 bits: 0 = coordinated universal time, 1 = local time
// carrying its zone), then year, month, day, hour, minute, second and three
// sub-second fields of two decimal digits each.
//
// Calls that return int give a positive value on success and 0 or less on
// failure, as the callers of the client library expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct isotime {
  uint16_t typeAndZone;  // low 12 bits: zone offset (two's complement); high 4: type
  int16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t centiseconds;            // hundredths of a second
  uint8_t hundredsOfMicroseconds;  // the next two decimal places
  uint8_t microseconds;            // the two after those
  uint8_t reserved[4];
};
static_assert(sizeof(isotime) == 16, "isotime is a 16-byte record");

// Time types of the high 4 bits of typeAndZone.
enum : unsigned { ISO_TYPE_UTC = 0, ISO_TYPE_LOCAL = 1 };

// The null time: every field 0 (not a valid time).
extern const isotime NULL_ISOTIME;

// Zone offset in minutes east of UTC, sign-extended from its 12 bits.
int iso_zone(const isotime& t);
// Time type (0 to 15).
unsigned iso_type(const isotime& t);
// Stores type and zone (the zone keeps its low 12 bits).
void iso_set_zone(isotime* t, unsigned type, int zoneMinutes);

// The validity test: year 1 to 9999, month 1 to 12, day 1 to 31, hour 0 to
// 23, minute and second 0 to 59, each sub-second field 0 to 99, and a zone
// word that is 0 or has type 1. The day is not checked against the month.
bool dat_isvalid(const isotime* t);

// The current time in coordinated universal time (type 0, zone 0).
int dat_lcltime(isotime* out);
// Offset of local time from UTC at the current moment, minutes east.
int dat_get_tzbias();
// out = in moved by biasMinutes, with its zone moved by the same amount, so
// that it names the same instant in the zone of that offset; type 1 unless the
// result is a zone-less UTC time. out may be in. 0 for an invalid time.
int dat_adjtime(isotime* out, const isotime* in, int biasMinutes);
// Adds (or with a negative count subtracts) seconds, carrying into minutes,
// days, months and years. 0 for an invalid time (left unchanged).
int dat_addsecs(isotime* t, long seconds);
// Orders two instants: 1 when b is later than a, -1 when a is later, 0 when
// equal (zones are taken into account; sub-second fields count).
int dat_compare(const isotime* a, const isotime* b);
// Whole seconds by which b is later than a; 0 when b is not later.
unsigned long dat_seconds(const isotime* a, const isotime* b);
// Whole days from b to a (positive when b lies before a), truncated.
long dat_deltadays(const isotime* a, const isotime* b);
// The instant a time names (zone applied), in microseconds since
// 1970-01-01 UTC. 0 for a null pointer.
int64_t dat_iso2micros(const isotime* t);
// The time of an instant in a zone (minutes east; type 1, local time with its
// zone). 0 when the year does not fit.
int dat_micros2iso(int64_t micros, int zoneMinutes, isotime* out);
// Day of the week, 0 = Sunday to 6 = Saturday; -1 for an impossible date.
int dat_dow(int day, int month, int year);

// Text form of a time zone offset: "+01:00", "-05:30", "+00:00".
std::string dat_tz2asc(int zoneMinutes);
int dat_tz2asc(int zoneMinutes, char* buffer, size_t size);

// Exact text form of a time, read back by qvccl::to_isotime (and by
// dat_asc2iso): "2024-03-05T07:08:09.101112+01:00", "Z" for a zone-less UTC
// time. Returns the length written, 0 when the buffer is too small.
std::string dat_iso2rfc(const isotime* t);
int dat_iso2rfc(const isotime* t, char* buffer, size_t size);
// Text of a time for files and logs. brief = false gives the exact form of
// dat_iso2rfc; brief = true gives "2024-03-05 07:08:09" (no sub-seconds, no
// zone), for display only. Returns the length written, 0 on failure.
int dat_iso2asc(const isotime* t, char* buffer, size_t size, bool brief);
std::string dat_iso2asc(const isotime* t, bool brief);
// Reads a text written by dat_iso2asc or dat_iso2rfc; the brief form reads
// as a zone-less UTC time. 0 (and out untouched) when the text is no time.
int dat_asc2iso(const char* text, isotime* out);

// System date: seconds since 1970-01-01 UTC and the microseconds within.
struct sysdate {
  uint32_t seconds;
  uint32_t microseconds;
};
// isotime to system date. 0 for an invalid time or one outside the range.
int sys_iso2sys(const isotime* t, sysdate* out);
// System date to local time with its zone (type 1); a null date gives now.
int sys_sys2iso(const sysdate* date, isotime* out);
// Now as local time with its zone, the zone's name and the daylight-saving flag.
int sys_get_isotime_ex(isotime* out, std::string* zoneName, bool* daylightSaving);

namespace qvccl {
// Reads what dat_iso2rfc writes, and also the 28- and 25-character forms
// "2024-03-05T07:08:09.10+01:00" / "2024-03-05T07:08:09+01:00". Fields are
// read as written, without range checks; a text that is no time gives the
// all-zero time.
isotime to_isotime(const std::string& text);
isotime to_isotime(const char* text);
// Strict reading: false (out untouched) when the text is no time.
bool parse_isotime(const std::string& text, isotime* out);
// The record text form of a time (dat_iso2rfc) and its reader.
std::string to_str(const isotime& t);
bool fromStr(const std::string& text, isotime& out);
}  // namespace qvccl

// The process clock. Every "now" of the client library comes from here, so a
// test can fix the time and the local zone.
namespace agent_clock {
// Microseconds since 1970-01-01 UTC.
int64_t NowMicros();
// Fixes the clock at a moment (microseconds since the epoch); nullopt lets it
// run with the system clock again.
void SetNow(std::optional<int64_t> micros);
// Moves a fixed clock forward (no effect on the running clock).
void Advance(int64_t micros);
// Fixes the local zone offset (minutes east) and its name; nullopt uses the
// process's time zone.
void SetZone(std::optional<int> biasMinutes, const std::string& name = "");
// Local zone offset at an instant (seconds since the epoch), minutes east.
int ZoneBiasAt(int64_t epochSeconds);
// Local zone name and daylight-saving flag at an instant.
void ZoneNameAt(int64_t epochSeconds, std::string* name, bool* daylightSaving);
}  // namespace agent_clock
