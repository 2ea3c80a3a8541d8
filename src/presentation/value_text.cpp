#include "presentation/value_text.h"

#include "model/units.h"
#include "presentation/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <system_error>

namespace drovik {

namespace {


// The record's fields read as universal time, in seconds since 1970.
std::int64_t FieldsAsUniversal(const std::tm& time)
{
    const std::int64_t days =
        DaysFromCivil(std::int64_t{time.tm_year} + 1900, std::int64_t{time.tm_mon} + 1, time.tm_mday);
    return days * secondsPerDay + std::int64_t{time.tm_hour} * secondsPerHour +
           std::int64_t{time.tm_min} * secondsPerMinute + time.tm_sec;
}

// The fields of the same local time with each in its range, as the days
// and seconds they add up to give them.
void PutInRanges(std::tm& time)
{
    const std::int64_t seconds = FieldsAsUniversal(time);
    std::int64_t days = seconds / secondsPerDay;
    if (days * secondsPerDay > seconds) {
        --days;
    }
    const std::int64_t ofDay = seconds - days * secondsPerDay;
    const CivilDate date = CivilFromDays(days);
    time.tm_year = static_cast<int>(date.year - 1900);
    time.tm_mon = static_cast<int>(date.month - 1);
    time.tm_mday = static_cast<int>(date.day);
    time.tm_hour = static_cast<int>(ofDay / secondsPerHour);
    time.tm_min = static_cast<int>(ofDay % secondsPerHour / secondsPerMinute);
    time.tm_sec = static_cast<int>(ofDay % secondsPerMinute);
}

} // namespace

void AppendShortestNumber(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        return;
    }
    // Negative zero compares equal to 0 too, so it is written "0" and not "-0".
    if (value == 0) {
        out += '0';
        return;
    }
    char buffer[32];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec == std::errc()) {
        out.append(buffer, result.ptr);
    }
}

std::string ShortestNumberText(double value)
{
    std::string out;
    AppendShortestNumber(out, value);
    return out;
}

void AppendIsoLocalTime(std::string& out, const CalendarTime& time)
{
    std::tm local = ToStdTm(time);
    std::int64_t offset = time.utcOffset;
    if (time.utcOffset == computerZoneOffset) {
        // mktime also puts fields out of their ranges back in them, so the
        // text is that of a real date. Its result -1 is also one second
        // before 1970: only a weekday left unset tells a failure.
        constexpr int unsetWeekday = -1;
        local.tm_wday = unsetWeekday;
        const std::time_t instant = std::mktime(&local);
        if (local.tm_wday == unsetWeekday) {
            return;
        }
        offset = FieldsAsUniversal(local) - static_cast<std::int64_t>(instant);
    } else {
        // A time of a fixed or named zone says its offset: the fields are
        // only put back in their ranges.
        PutInRanges(local);
    }
    AppendInteger(out, local.tm_year + 1900, 4);
    out += '-';
    AppendInteger(out, local.tm_mon + 1, 2);
    out += '-';
    AppendInteger(out, local.tm_mday, 2);
    out += 'T';
    AppendInteger(out, local.tm_hour, 2);
    out += ':';
    AppendInteger(out, local.tm_min, 2);
    out += ':';
    AppendInteger(out, local.tm_sec, 2);
    out += offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    AppendInteger(out, static_cast<std::int32_t>(offset / secondsPerHour), 2);
    out += ':';
    AppendInteger(out, static_cast<std::int32_t>(offset % secondsPerHour / secondsPerMinute), 2);
    if (offset % secondsPerMinute != 0) {
        out += ':';
        AppendInteger(out, static_cast<std::int32_t>(offset % secondsPerMinute), 2);
    }
}

std::string IsoLocalTimeText(const CalendarTime& time)
{
    std::string out;
    AppendIsoLocalTime(out, time);
    return out;
}

void AppendCsvField(std::string& out, std::string_view text)
{
    // Without a comma, quote or line break the text needs no quotes and is appended whole.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

} // namespace drovik
