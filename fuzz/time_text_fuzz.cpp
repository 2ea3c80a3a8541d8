// Any text as a time text: ParseTimeText must agree with a reading of the
// rule written out here by hand (each of the six numbers after optional white
// space and a sign, the separators exactly, the ranges and month lengths), and
// a time it gives must hold its fields within their ranges and convert as
// the C library converts it: its instant as timegm gives it, and the local
// time of that instant as localtime_r gives it.
#include "fuzz_support.h"

#include "model/calendar_time.h"
#include "readers/line_tag_scanner.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

namespace {

using drovik::fuzz::Check;

// The conversion %ld: white space skipped, an optional sign, one digit at
// least; a value beyond the range of long is held at its end, as the C
// library's conversion does. The text ends at its first NUL.
std::optional<long> ReadLong(std::string_view text, std::size_t& at)
{
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || text[at] < '0' || text[at] > '9') {
        return std::nullopt;
    }
    // Accumulated as a negative number, whose range is the larger one.
    long value = 0;
    bool overflow = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        const int digit = text[at] - '0';
        if (value < (LONG_MIN + digit) / 10) {
            overflow = true;
        } else {
            value = value * 10 - digit;
        }
        ++at;
    }
    if (overflow) {
        return negative ? LONG_MIN : LONG_MAX;
    }
    if (!negative) {
        return value == LONG_MIN ? LONG_MAX : -value;
    }
    return value;
}

std::optional<drovik::CalendarTime> ReferenceTime(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    static constexpr char separators[] = {'-', '-', 'T', ':', ':'};
    long numbers[6] = {};
    std::size_t at = 0;
    for (int k = 0; k < 6; ++k) {
        const std::optional<long> number = ReadLong(text, at);
        if (!number) {
            return std::nullopt;
        }
        numbers[k] = *number;
        if (k < 5) {
            if (at >= text.size() || text[at] != separators[k]) {
                return std::nullopt;
            }
            ++at;
        }
    }
    const long year = numbers[0], month = numbers[1], day = numbers[2];
    const long hour = numbers[3], minute = numbers[4], second = numbers[5];
    static constexpr long monthLengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || year > 3000 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || day > monthLengths[month - 1]) {
        return std::nullopt;
    }
    drovik::CalendarTime time;
    time.second = static_cast<std::int32_t>(second);
    time.minute = static_cast<std::int32_t>(minute);
    time.hour = static_cast<std::int32_t>(hour);
    time.day = static_cast<std::int32_t>(day);
    time.month = static_cast<std::int32_t>(month - 1);
    time.year = static_cast<std::int32_t>(year - 1900);
    return time;
}

} // namespace

// A zone with daylight saving, given as a rule so that no zone files are
// needed.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("TZ", "GMT0BST,M3.5.0/1,M10.5.0", 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<drovik::CalendarTime> time = drovik::ParseTimeText(text);
    const std::optional<drovik::CalendarTime> expected = ReferenceTime(text);
    Check(time.has_value() == expected.has_value(), "a time text accepted or refused against the rule");
    if (time) {
        Check(*time == *expected, "a time text read into other fields");
        Check(time->weekday == 0 && time->yearDay == 0 && time->daylightSaving == 0,
              "a time text that sets the weekday, day of year or daylight saving");
        std::tm fields = drovik::ToStdTm(*time);
        const std::time_t instant = timegm(&fields);
        const double value = drovik::UniversalTimeValue(*time);
        Check(value == static_cast<double>(instant), "a time text's instant differs from timegm");
        drovik::TimeValueConverter values;
        Check(values.Convert(*time) == value, "a time text's converted instant differs from timegm");
        std::tm local{};
        Check(localtime_r(&instant, &local) != nullptr, "a time text's instant has no local time");
        drovik::LocalTimeConverter converter;
        Check(converter.Convert(instant) == drovik::FromStdTm(local),
              "a time text's local time differs from localtime_r");
    }
    return 0;
}
