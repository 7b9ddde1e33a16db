// The cycle text of a schedule line: five fields separated by "/" (a run of
// "/" counts as one): minute, hour, day of month, month, day of week.
//
// Each field is "*", a value, a range "a-b" or a comma list of values and
// ranges. Minutes 0-59, hours 0-23 (24 reads as 0), days 1-31 plus "L" for the
// last day of the month (0 is accepted and never due), months 1-12, days of
// week 0-6 from Sunday (7 reads as Sunday). A reversed range, an empty field,
// a sixth field, white space or any control character makes the text invalid.
//
// Written form: values ascending, runs of three or more consecutive values as
// "a-b", a full field as "*", "L" last in the day field, so that a text in
// that form reads back and writes the same bytes.
//
// A wall minute is due when every field matches it: when both day fields are
// restricted, both must match (a text that names one start minute, day and
// weekday is due only then).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvccl {

// Intra-daily hours: every intervalHour hours from startHour up to endHour,
// past midnight when endHour lies before startHour.
struct IntervalSet {
  uint8_t startHour = 0;
  uint8_t endHour = 0;
  uint8_t intervalHour = 0;
};

class Cron {
 public:
  enum Field { kMinute = 0, kHour, kDayOfMonth, kMonth, kDayOfWeek, kFieldCount };

  // Field masks: bit v stands for value v (minutes 0-59, hours 0-23, days
  // 0-31, months 1-12, days of week 0-6 from Sunday); in the day-of-month mask
  // bit kLastDay stands for "L". A mask of 0 is an unset field.
  static constexpr int kLastDay = 32;
  // Reads one field; false (mask untouched) when the text is refused.
  static bool ParseField(Field field, std::string_view text, uint64_t* mask);
  // Writes one field in the written form; "" when the mask selects no value
  // of the field.
  static std::string FormatField(Field field, uint64_t mask);
  // The mask of "*".
  static uint64_t FullMask(Field field);

  // Valid hour (0-23) and interval (divides 24) of intra-daily hours.
  static bool IsValidHour(int hour) { return hour >= 0 && hour <= 23; }
  static bool IsValidIntervalHour(int hours) { return hours >= 1 && hours <= 23 && 24 % hours == 0; }

  // Nothing set: not valid, writes "".
  Cron() = default;
  explicit Cron(const std::string& text);

  // True when every field is set (a text was accepted, or the setters filled
  // every field with values they accept).
  bool IsValid() const;

  // Fields in the written form. Days() leaves out "L" (see LastDayOfMonth());
  // it is "" when "L" is the only day. Hour() and Minute() are the lowest
  // value of their field, -1 when it is unset.
  std::string Days() const;
  bool LastDayOfMonth() const;
  std::string DaysOfWeek() const;
  int Hour() const;
  int Minute() const;

  // Day selectors: -1 when the field is every day ("*"), else its lowest value
  // (kLastDay when "L" is the only day); -1 also for an unset field. Setting
  // -1 makes the field "*", setting a value makes it that one day.
  int DayOfMonthSelector() const;
  int DayOfWeekSelector() const;
  void DayOfMonthSelector(int day);
  void DayOfWeekSelector(int day);

  // Setters from field texts; a text the field refuses leaves it unset, so
  // that to_str() gives "". Days() may carry "L".
  void Days(const std::string& text);
  void LastDayOfMonth(bool last);
  void DaysOfWeek(const std::string& text);
  void Hour(const std::string& text);
  void Minute(const std::string& text);
  // Months as bits: bit m for month m (bits 0 and 13-31 are ignored), so
  // 4294967295 is every month.
  void Months(const unsigned& mask);
  // Minute (one decimal value 0-59) and the hour list start, start + interval,
  // ... up to the end hour. False, and nothing changed, for a minute or hours
  // outside their ranges.
  bool SetIntraDailyHours(std::string minute, const IntervalSet& hours);

  // The text in the written form; "" when a field is unset.
  std::string to_str() const;

  uint64_t Mask(Field field) const { return masks_[field]; }

  // Wall minutes count minutes since 1970-01-01 00:00 of a wall clock.
  bool Matches(int64_t wallMinute) const;
  // The first matching wall minute strictly after wallMinute, searched over
  // kSearchYears (more than the 400 years after which the calendar repeats,
  // so nothing found means never); nullopt for none or an invalid object.
  static constexpr int kSearchYears = 401;
  std::optional<int64_t> NextMatch(int64_t wallMinute) const;

 private:
  void Set(Field field, bool ok, uint64_t mask);
  void SetFromText(Field field, const std::string& text);
  // Days of a month (bit d for day d) on which both day fields match.
  uint64_t DaysOfMonthIn(int year, unsigned month) const;
  // Whether both day fields and the month match a day (days since 1970).
  bool DayMatches(int64_t day, const std::chrono::year_month_day& ymd) const;
  // First matching minute of the day at or after minuteOfDay; -1 for none.
  int FirstTimeFrom(int minuteOfDay) const;

  uint64_t masks_[kFieldCount] = {};
  unsigned bad_ = 0;  // bit per field that a setter refused
};

}  // namespace qvccl
