// The readers' quick time conversions against the C library's own, on a
// sequence of times that the bytes describe (steps forward and back, jumps,
// and the nights when the clocks change, now and then with fields out of
// their ranges), in a zone with daylight saving: UniversalTimeValue, and
// TimeValueConverter fed the times in order, must give what timegm gives, and
// LocalTimeConverter, fed the instants in the same order, what localtime_r
// gives; a converter of a named zone with the same rule the same, with its
// offset, and one of a fixed offset what gmtime_r gives of the shifted
// instant.
#include "fuzz_support.h"

#include "model/calendar_time.h"
#include "model/time_zone.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using drovik::CalendarTime;
using drovik::fuzz::Check;

constexpr std::int64_t fitEpochOffsetSeconds = 631065600;
constexpr char zoneRuleText[] = "GMT0BST,M3.5.0/1,M10.5.0";
constexpr std::int32_t fixedOffset = 5 * 3600 + 45 * 60;

// A zone whose rule is the one TZ names, in force from long before any
// instant here: the program's own reading of the zone the C library has.
std::shared_ptr<const drovik::NamedZone> RuleZone()
{
    auto zone = std::make_shared<drovik::NamedZone>();
    zone->name = zoneRuleText;
    zone->types = {{0, false}};
    zone->transitions = {-(std::int64_t{1} << 50)};
    zone->transitionTypes = {0};
    zone->rule = drovik::ParsePosixZoneRule(zoneRuleText);
    return zone;
}

// Moves a time by `seconds` (at most a day either way), carrying through the
// fields; days stay from 1 to 28 so that every month has them.
void Step(CalendarTime& time, int seconds)
{
    std::int64_t total = ((static_cast<std::int64_t>(time.day) * 24 + time.hour) * 60 + time.minute) * 60 +
                         time.second + seconds;
    const std::int64_t daySeconds = 86400;
    while (total < daySeconds) {
        total += 28 * daySeconds;
        if (--time.month < 0) {
            time.month = 11;
            --time.year;
        }
    }
    while (total >= 29 * daySeconds) {
        total -= 28 * daySeconds;
        if (++time.month > 11) {
            time.month = 0;
            ++time.year;
        }
    }
    time.second = static_cast<std::int32_t>(total % 60);
    time.minute = static_cast<std::int32_t>(total / 60 % 60);
    time.hour = static_cast<std::int32_t>(total / 3600 % 24);
    time.day = static_cast<std::int32_t>(total / daySeconds);
}

std::vector<CalendarTime> TimesOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<CalendarTime> times;
    CalendarTime time;
    time.year = 112; // 2012-03-25 00:30:00, half an hour before the clocks go forward
    time.month = 2;
    time.day = 25;
    time.minute = 30;
    for (std::size_t k = 0; k + 4 <= size; k += 4) {
        const std::uint8_t op = data[k], a = data[k + 1], b = data[k + 2], c = data[k + 3];
        switch (op % 4) {
        case 0:
            Step(time, a);
            break;
        case 1:
            Step(time, -static_cast<int>(a) * (b % 16 + 1));
            break;
        case 2:
            // The last week of March or October, when the clocks change.
            time.year = 70 + a % 100;
            time.month = (b & 1) ? 9 : 2;
            time.day = 22 + b % 7;
            time.hour = c % 3;
            time.minute = a % 60;
            time.second = b % 60;
            break;
        default:
            // Anywhere in 1900 to 3000, days past the month's end included.
            time.year = (a * 256 + b) % 1101;
            time.month = c % 12;
            time.day = 1 + a % 31;
            time.hour = b % 24;
            time.minute = c % 60;
            time.second = a % 60;
            break;
        }
        time.daylightSaving = (op & 0xF0) == 0xF0 ? 1 : 0;
        times.push_back(time);
        if ((op & 0xF0) == 0xE0) {
            // A copy with one field out of its range, which only timegm's
            // own normalising can settle.
            CalendarTime odd = time;
            std::int32_t* const fields[] = {&odd.second, &odd.minute, &odd.hour,
                                            &odd.day,    &odd.month,  &odd.year};
            *fields[c % 6] = static_cast<std::int8_t>(a) * (b + 1);
            times.push_back(odd);
        }
    }
    return times;
}

bool SameTimes(const CalendarTime& a, const CalendarTime& b) { return a == b; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("TZ", zoneRuleText, 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<CalendarTime> times = TimesOf(data, size);

    drovik::TimeValueConverter converter;
    drovik::LocalTimeConverter localOfUniversal;
    for (const CalendarTime& time : times) {
        std::tm copy = drovik::ToStdTm(time);
        const std::time_t expected = timegm(&copy);
        const double value = drovik::UniversalTimeValue(time);
        Check(value == static_cast<double>(expected), "UniversalTimeValue differs from timegm");
        Check(converter.Convert(time) == static_cast<double>(expected),
              "TimeValueConverter differs from timegm");
        // The local times of the GPX and TCX readers, in the order the
        // points give them.
        std::tm local{};
        CalendarTime wanted;
        if (localtime_r(&expected, &local) != nullptr) {
            wanted = drovik::FromStdTm(local);
        }
        Check(SameTimes(localOfUniversal.Convert(expected), wanted),
              "LocalTimeConverter differs from localtime of a universal time");
    }

    drovik::LocalTimeConverter local;
    static const std::shared_ptr<const drovik::NamedZone> ruleZone = RuleZone();
    drovik::LocalTimeConverter named(drovik::ZoneRule::Named(ruleZone));
    drovik::LocalTimeConverter fixed(drovik::ZoneRule::Fixed(fixedOffset));
    std::time_t seconds = fitEpochOffsetSeconds;
    for (std::size_t k = 0; k + 4 <= size; k += 4) {
        const std::uint32_t value = static_cast<std::uint32_t>(data[k]) | (static_cast<std::uint32_t>(data[k + 1]) << 8) |
                                    (static_cast<std::uint32_t>(data[k + 2]) << 16) |
                                    (static_cast<std::uint32_t>(data[k + 3]) << 24);
        // Mostly small steps, as a recording goes; now and then a jump.
        seconds = (value & 0x80000000U) ? fitEpochOffsetSeconds + (value & 0x7FFFFFFF) * 2 : seconds + (value % 7200);
        std::tm expected{};
        CalendarTime wanted;
        if (localtime_r(&seconds, &expected) != nullptr) {
            wanted = drovik::FromStdTm(expected);
        }
        Check(SameTimes(local.Convert(seconds), wanted), "LocalTimeConverter differs from localtime");
        wanted.utcOffset = static_cast<std::int32_t>(expected.tm_gmtoff);
        Check(SameTimes(named.Convert(seconds), wanted), "a named zone's converter differs from localtime");
        const std::time_t shifted = seconds + fixedOffset;
        std::tm universal{};
        CalendarTime inFixed;
        if (gmtime_r(&shifted, &universal) != nullptr) {
            inFixed = drovik::FromStdTm(universal);
            inFixed.utcOffset = fixedOffset;
        }
        Check(SameTimes(fixed.Convert(seconds), inFixed), "a fixed offset's converter differs from gmtime");
    }
    return 0;
}
