// The cycle word of a schedule line and its agentdata__ScheduleCycle form.
// Weekly and monthly cycles keep their fields apart; any text those fields
// would not write back byte for byte is kept whole as a custom cycle.
#include <stdexcept>
#include <string>

#include "dataH.h"
#include "jobs/pair_list_text.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/cron.h"

namespace {

constexpr int kModule = 100;
constexpr int kBadCron = 7602;
constexpr int kBadHour = 10658;
constexpr int kHoursMissing = 10659;
constexpr int kHoursRefused = 10660;
constexpr int kOptionMissing = 10661;
constexpr unsigned kEveryMonth = 4294967295u;

// std::stoi that reports a text it cannot read as a bad hour value.
int ReadHour(const std::string& value, const std::string& name)
{
    // std::stoi skips leading whitespace and stops at the first non-digit, so "8x" reads as 8.
    // Only text with no leading number, or a number out of int range, is rejected.
    try {
        return std::stoi(value);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    // Both failures end up as the same bad-hour error, carrying the text and the option name.
    throw VI18NError(kModule, kBadHour, value, name);
}

// The hours travel as one pair list in the cycle's custom info.
void AppendIntraDailyHours(std::vector<agentdata__CustomObject>& customInfo, const qvccl::IntervalSet& hours)
{
    namespace Items = ScheduleCyclePairListItems;
    // Values are written as decimal text under their item names; intra_daily_to_str reads them
    // back through parse_intra_daily_field.
    jobs::AppendPairList(customInfo, {{Items::to_str(Items::StartHour), std::to_string(hours.startHour)},
                                      {Items::to_str(Items::EndHour), std::to_string(hours.endHour)},
                                      {Items::to_str(Items::IntervalHour), std::to_string(hours.intervalHour)}});
}

}  // namespace

bool agentdata__ScheduleCycle::isValidHour(int hour)
{
    return qvccl::Cron::IsValidHour(hour);
}

bool agentdata__ScheduleCycle::isValidIntervalHour(int hours)
{
    return qvccl::Cron::IsValidIntervalHour(hours);
}

std::string agentdata__ScheduleCycle::parse_an_option(const std::string& options, const std::string& name,
                                                      bool optional)
{
    // Finds the name followed by '=' in the options text. With "ScheduleCycle=IntraDaily
    // StartHour=8" and name "StartHour", the value starts 10 characters after the match and runs
    // to the end of the text, giving "8".
    size_t at = qvccl::string::ifind(options, name + "=");
    if (at == std::string::npos) {
        // A missing optional option gives an empty string, which callers treat as absent.
        if (optional)
            return std::string();
        throw VI18NError(kModule, kOptionMissing, name);
    }
    size_t begin = at + name.size() + 1;
    // A value ends at the next space, so it cannot contain one.
    size_t end = options.find(' ', begin);
    return options.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

unsigned char agentdata__ScheduleCycle::parse_an_option_uint8(const std::string& options, const std::string& name)
{
    // Passes optional = false, so a missing option throws the missing-option error here.
    std::string value = parse_an_option(options, name, false);
    int number = ReadHour(value, name);
    // Limits the int to 0..255 before the cast, so it cannot wrap; 300 would otherwise become 44.
    if (number < 0 || number > 255)
        throw VI18NError(kModule, kBadHour, value, name);
    return static_cast<unsigned char>(number);
}

void agentdata__ScheduleCycle::parse_options(const std::string& options, qvccl::IntervalSet *intervals)
{
    // Reset first, so without a ScheduleCycle option the type is left for parse to infer from the
    // cron text.
    typeValue = ScheduleCycleType::UNKNOWN;
    std::string kind = parse_an_option(options, "ScheduleCycle", true);
    if (!kind.empty())
        typeValue = ScheduleCycleType::to_value(kind);
    // Only intradaily cycles need hour options; for the others intervals is left untouched.
    if (typeValue != ScheduleCycleType::INTRADAILY)
        return;
    // The hours are read and checked in the order start, end, interval. The first bad one throws,
    // and any hour already stored stays in intervals.
    unsigned char start = parse_an_option_uint8(options, "StartHour");
    if (!isValidHour(start))
        throw VI18NError(kModule, kBadHour, static_cast<int>(start), "StartHour");
    intervals->startHour = start;
    unsigned char end = parse_an_option_uint8(options, "EndHour");
    if (!isValidHour(end))
        throw VI18NError(kModule, kBadHour, static_cast<int>(end), "EndHour");
    intervals->endHour = end;
    unsigned char interval = parse_an_option_uint8(options, "IntervalHour");
    if (!isValidIntervalHour(interval))
        throw VI18NError(kModule, kBadHour, static_cast<int>(interval), "IntervalHour");
    intervals->intervalHour = interval;
}

void agentdata__ScheduleCycle::parse_intra_daily_field(const std::string& name, const std::string& value,
                                                      qvccl::IntervalSet *intervals, bool *hasStart, bool *hasEnd,
                                                      bool *hasInterval)
{
    // Names that are not hour items are ignored, so other pairs in the same lists pass through
    // without error.
    ScheduleCyclePairListItems::values item = ScheduleCyclePairListItems::to_value(name);
    if (item != ScheduleCyclePairListItems::StartHour && item != ScheduleCyclePairListItems::EndHour &&
        item != ScheduleCyclePairListItems::IntervalHour)
        return;
    int number = ReadHour(value, name);
    bool interval = item == ScheduleCyclePairListItems::IntervalHour;
    // The interval hour has its own range check; start and end share the hour check.
    if (interval ? !isValidIntervalHour(number) : !isValidHour(number))
        throw VI18NError(kModule, kBadHour, value, name);
    // The flags let the caller require all three hours. A repeated name keeps the value read last.
    if (item == ScheduleCyclePairListItems::StartHour) {
        intervals->startHour = static_cast<uint8_t>(number);
        *hasStart = true;
    } else if (item == ScheduleCyclePairListItems::EndHour) {
        intervals->endHour = static_cast<uint8_t>(number);
        *hasEnd = true;
    } else {
        intervals->intervalHour = static_cast<uint8_t>(number);
        *hasInterval = true;
    }
}

int agentdata__ScheduleCycle::parse(const std::string& cron, const std::string& options)
{
    qvccl::IntervalSet intervals;
    // Options are parsed before the cron text, so a bad hour option throws even when the cron text
    // is valid.
    parse_options(options, &intervals);
    qvccl::Cron reader(cron);
    if (!reader.IsValid())
        throw VI18NError(kModule, kBadCron);
    daysOfMonth = reader.Days();
    lastDayOfMonth = reader.LastDayOfMonth();
    daysOfWeek = reader.DaysOfWeek();
    hour = reader.Hour();
    minute = reader.Minute();
    custom.clear();
    // Without a type from the options, a day-of-month selector other than -1 makes the cycle
    // monthly; otherwise it is weekly.
    if (typeValue == ScheduleCycleType::UNKNOWN)
        typeValue = reader.DayOfMonthSelector() != -1 ? ScheduleCycleType::MONTHLY : ScheduleCycleType::WEEKLY;

    bool isCustom = typeValue == ScheduleCycleType::CUSTOM;
    if (typeValue == ScheduleCycleType::INTRADAILY) {
        // An hour of 24 is stored as 0.
        if (hour == 24)
            hour = 0;
        // Adds a new PairList object instead of replacing one. intra_daily_to_str reads every
        // PairList in order, so hours read later override earlier ones.
        AppendIntraDailyHours(customInfo, intervals);
    } else if (!isCustom) {
        std::string scratch;
        // Round trip: the fields just read are written back, and any text that differs from cron,
        // even by one byte, becomes a custom cycle.
        isCustom = to_str(scratch) != cron;
    }
    // A custom cycle keeps the text whole and clears the parsed fields, so only custom carries the
    // schedule.
    if (isCustom) {
        typeValue = ScheduleCycleType::CUSTOM;
        custom = cron;
        daysOfMonth.clear();
        daysOfWeek.clear();
        lastDayOfMonth = false;
        hour = 0;
        minute = 0;
    }
    // Always returns 0; every failure is thrown instead.
    return 0;
}

std::string agentdata__ScheduleCycle::to_str(std::string& extra)
{
    switch (typeValue) {
    case ScheduleCycleType::CUSTOM:
        // The stored custom text is checked again before it is written out.
        if (!qvccl::Cron(custom).IsValid())
            throw VI18NError(kModule, kBadCron);
        return custom;
    case ScheduleCycleType::INTRADAILY:
        return intra_daily_to_str(extra);
    case ScheduleCycleType::WEEKLY:
    // Monthly sets the day-of-month fields and turns off the day-of-week selector with -1; weekly
    // does the reverse. Both then set the same hour, minute and months.
    case ScheduleCycleType::MONTHLY: {
        qvccl::Cron writer;
        if (typeValue == ScheduleCycleType::MONTHLY) {
            writer.Days(daysOfMonth);
            writer.DayOfWeekSelector(-1);
            writer.LastDayOfMonth(lastDayOfMonth);
        } else {
            writer.DayOfMonthSelector(-1);
            writer.DaysOfWeek(daysOfWeek);
        }
        writer.Hour(std::to_string(hour));
        writer.Minute(std::to_string(minute));
        writer.Months(kEveryMonth);
        std::string text = writer.to_str();
        // The writer's empty text counts as a bad cron.
        if (text.empty())
            throw VI18NError(kModule, kBadCron);
        return text;
    }
    // UNKNOWN, and any type not handled above, cannot be written.
    default:
        throw VI18NError(kModule, kBadCron);
    }
}

std::string agentdata__ScheduleCycle::intra_daily_to_str(std::string& extra)
{
    qvccl::Cron writer;
    // Days are written the same way as for a weekly cycle.
    writer.DayOfMonthSelector(-1);
    writer.DaysOfWeek(daysOfWeek);
    qvccl::IntervalSet hours;
    bool hasStart = false, hasEnd = false, hasInterval = false;
    // Hours come only from the PairList objects in customInfo, never from the option text.
    for (const auto& [field, value] : jobs::ReadPairLists(customInfo))
        parse_intra_daily_field(field, value, &hours, &hasStart, &hasEnd, &hasInterval);
    if (!hasStart || !hasEnd || !hasInterval)
        throw VI18NError(kModule, kHoursMissing);
    // The cycle's minute is passed with the hours, and the writer may refuse the combination.
    if (!writer.SetIntraDailyHours(std::to_string(minute), hours))
        throw VI18NError(kModule, kHoursRefused);
    writer.Months(kEveryMonth);
    std::string text = writer.to_str();
    if (text.empty())
        throw VI18NError(kModule, kBadCron);
    // Appends to extra, each option with a leading space, so text the caller already put in extra
    // is kept.
    extra += " /schedulecycle=IntraDaily /starthour=" + std::to_string(hours.startHour) +
             " /endHour=" + std::to_string(hours.endHour) + " /intervalhour=" + std::to_string(hours.intervalHour);
    return text;
}
