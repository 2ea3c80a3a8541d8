/*
 * Finds the offset from universal time that holds at an instant, and how long it holds, from a
 * fixed offset, a TZif zone file or a POSIX TZ rule. LoadNamedZone checks the name and reads the
 * file, ReadZoneFile fills the transition table and the types, and ParsePosixZoneRule turns the
 * file's footer into a rule. ZoneRule::SpanAt hands an instant to NamedZoneSpanAt, which searches
 * the table and passes on to PosixRuleSpanAt once the last transition is reached. A span holds
 * from its first second up to, but not including, its `until`. The last two functions turn a
 * choice of zone into text and back.
 */
#include "model/time_zone.h"

#include "model/calendar_time.h"
#include "model/units.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

namespace drovik {

namespace {

// These two mark a span without a beginning or an end. They are the limits of the type, so adding
// an offset to them can overflow.
constexpr std::int64_t earliestInstant = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t latestInstant = std::numeric_limits<std::int64_t>::max();

// A zone's offset stays within a day and two hours of universal time
// (the range zone files allow), so that no sum with an instant overflows.
constexpr std::int32_t largestOffset = 26 * 60 * 60 - 1;
// The range is lopsided, -89999 to 93599 seconds. A POSIX offset of 24:59:59 makes 89999, and the
// default hour of saving on top of it 93599, so rules stay inside it too.
constexpr std::int32_t smallestOffset = -(25 * 60 * 60 - 1);
constexpr std::int32_t largestOffsetHours = 24;
// One hour less than a week, with either sign: a change may be written as hours that reach into
// the days around its date.
constexpr std::int32_t largestChangeHours = 167;
constexpr std::int32_t daysPerWeek = 7;
constexpr std::int32_t daysPerCommonYear = 365;
constexpr std::int32_t firstLeapDayOfJulianDays = 60; // J60 is 1 March
// The weekday of 1970-01-01, a Thursday.
constexpr std::int64_t weekdayOfDayZero = 4;
// The default change days of POSIX for a zone with saving and no days.
constexpr RuleDay defaultStart{RuleDay::Form::MonthWeekDay, 0, 2, 3, 2 * 60 * 60};
// As TZ text the two defaults are M3.2.0/2 and M11.1.0/2: the second Sunday of March and the first
// Sunday of November, at 2:00 local time.
constexpr RuleDay defaultEnd{RuleDay::Form::MonthWeekDay, 0, 1, 11, 2 * 60 * 60};

// Zone files are a few kilobytes; anything much larger is no zone file.
constexpr std::uintmax_t largestZoneFile = 1 << 20;

// Division that rounds down for a positive `by`. Plain division rounds toward zero and would put
// the second before 1970 on day 0; here -1 by 86400 gives -1, the last day of 1969.
std::int64_t FloorDivide(std::int64_t value, std::int64_t by)
{
    const std::int64_t quotient = value / by;
    return quotient * by > value ? quotient - 1 : quotient;
}

// Reads a POSIX TZ text from the front.
class RuleText {
public:
    explicit RuleText(std::string_view text) : text_(text) {}

    bool AtEnd() const { return at_ == text_.size(); }
    // Steps over `c` when it comes next and otherwise stays where it is, so a caller can try one
    // form after another.
    bool Take(char c)
    {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Next(char c) const { return at_ < text_.size() && text_[at_] == c; }

    // A zone's abbreviation: three or more letters, or in angle brackets
    // three or more letters, digits, plus and minus signs.
    bool Name()
    {
        // The characters are counted but not kept, as no result carries the abbreviation. In
        // <+03>-3 the brackets hold three characters, just enough.
        std::size_t count = 0;
        if (Take('<')) {
            while (at_ < text_.size() && (IsLetter(text_[at_]) || IsDigit(text_[at_]) || text_[at_] == '+'
                                          || text_[at_] == '-')) {
                ++at_;
                ++count;
            }
            return count >= 3 && Take('>');
        }
        // Without brackets the name ends at the first character that is no letter, which is where
        // the offset's sign or digits begin.
        while (at_ < text_.size() && IsLetter(text_[at_])) {
            ++at_;
            ++count;
        }
        return count >= 3;
    }

    // [+|-]hh[:mm[:ss]], hours up to `largestHours`; seconds with the sign.
    std::optional<std::int32_t> Time(std::int32_t largestHours)
    {
        // The sign is set aside and put on the finished sum, so that it covers minutes and seconds
        // too: -3:30 gives -12600.
        const bool negative = Take('-');
        if (!negative) {
            Take('+');
        }
        const std::optional<std::int32_t> hours = Number(largestHours);
        if (!hours) {
            return std::nullopt;
        }
        std::int32_t seconds = *hours * 3600;
        constexpr std::int32_t largestMinuteOrSecond = 59;
        if (Take(':')) {
            const std::optional<std::int32_t> minutes = Number(largestMinuteOrSecond);
            if (!minutes) {
                return std::nullopt;
            }
            seconds += *minutes * 60;
            if (Take(':')) {
                const std::optional<std::int32_t> rest = Number(largestMinuteOrSecond);
                if (!rest) {
                    return std::nullopt;
                }
                seconds += *rest;
            }
        }
        return negative ? -seconds : seconds;
    }

    // Decimal digits making a number no larger than `largest`.
    std::optional<std::int32_t> Number(std::int32_t largest)
    {
        std::int32_t value = 0;
        const std::size_t from = at_;
        while (at_ < text_.size() && IsDigit(text_[at_])) {
            value = value * 10 + (text_[at_] - '0');
            ++at_;
            // Checked after each digit, so a long run of digits is refused before the value can
            // overflow: with a largest of 365 it gets no higher than 3659.
            if (value > largest) {
                return std::nullopt;
            }
        }
        // No digit at all is a failure and not a zero, so a lone sign or an empty field is
        // refused.
        if (at_ == from) {
            return std::nullopt;
        }
        return value;
    }

private:
    static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Reads one change day in any of its three forms, Jn, Mm.w.d or n, with an optional /time after
// it. Without that time the day keeps the one RuleDay starts with.
std::optional<RuleDay> ReadRuleDay(RuleText& text)
{
    RuleDay day;
    if (text.Take('J')) {
        const std::optional<std::int32_t> number = text.Number(daysPerCommonYear);
        // Number sets no lower limit, so a zero has to be refused here; the J form counts its days
        // from 1.
        if (!number || *number < 1) {
            return std::nullopt;
        }
        day.form = RuleDay::Form::JulianNoLeap;
        day.day = *number;
    } else if (text.Take('M')) {
        constexpr std::int32_t lastMonth = 12;
        constexpr std::int32_t lastWeek = 5;
        constexpr std::int32_t lastWeekday = 6;
        const std::optional<std::int32_t> month = text.Number(lastMonth);
        if (!month || *month < 1 || !text.Take('.')) {
            return std::nullopt;
        }
        const std::optional<std::int32_t> week = text.Number(lastWeek);
        if (!week || *week < 1 || !text.Take('.')) {
            return std::nullopt;
        }
        const std::optional<std::int32_t> weekday = text.Number(lastWeekday);
        if (!weekday) {
            return std::nullopt;
        }
        day.form = RuleDay::Form::MonthWeekDay;
        day.month = *month;
        day.week = *week;
        day.day = *weekday;
    } else {
        // Counted from 0 with 29 February included, so 59 is 29 February in a leap year and 1
        // March in any other.
        const std::optional<std::int32_t> number = text.Number(daysPerCommonYear);
        if (!number) {
            return std::nullopt;
        }
        day.form = RuleDay::Form::ZeroBased;
        day.day = *number;
    }
    if (text.Take('/')) {
        // The time may be negative or above 24 hours: /-1 puts the change at 23:00 on the day
        // before.
        const std::optional<std::int32_t> time = text.Time(largestChangeHours);
        if (!time) {
            return std::nullopt;
        }
        day.time = *time;
    }
    return day;
}

bool IsLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to the local date of the change in `year`.
std::int64_t ChangeDay(const RuleDay& rule, std::int64_t year)
{
    const std::int64_t newYear = DaysFromCivil(year, 1, 1);
    switch (rule.form) {
    case RuleDay::Form::JulianNoLeap:
        // The J form leaves 29 February uncounted, so from J60 on a leap year needs one day more.
        // J60 is 59 days after New Year in 2023 and 60 days after it in 2024, 1 March both times.
        return newYear + rule.day - 1 + (IsLeapYear(year) && rule.day >= firstLeapDayOfJulianDays ? 1 : 0);
    case RuleDay::Form::ZeroBased:
        return newYear + rule.day;
    case RuleDay::Form::MonthWeekDay:
        break;
    }
    const std::int64_t first = DaysFromCivil(year, rule.month, 1);
    const std::int64_t next = rule.month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, rule.month + 1, 1);
    // The remainder is lifted by a week and taken again because days before 1970 are negative, and
    // so would be their remainder.
    const std::int64_t weekdayOfFirst = ((first + weekdayOfDayZero) % daysPerWeek + daysPerWeek) % daysPerWeek;
    // Goes from the first of the month to the first wanted weekday, then on by whole weeks. For
    // M3.2.0 in 2024 the month starts on a Friday (5), two days lead to Sunday the 3rd and one
    // week more to 10 March.
    std::int64_t day = first + (rule.day - weekdayOfFirst + daysPerWeek) % daysPerWeek
        + std::int64_t{daysPerWeek} * (rule.week - 1);
    // Week 5 is the last such weekday, in the fourth week or the fifth.
    while (day >= next) {
        // M10.5.0 in 2024 first lands on 3 November and steps back once, to 27 October.
        day -= daysPerWeek;
    }
    return day;
}

// A change of offset in universal seconds; `daylight` tells which side holds from `at` on.
struct Change {
    std::int64_t at = 0;
    bool daylight = false;
};

bool Earlier(const Change& a, const Change& b)
{
    // Two changes at one instant (saving all year, one year's end at the
    // next one's start): the end first, so that the start holds after it.
    return a.at < b.at || (a.at == b.at && !a.daylight && b.daylight);
}

// Gathers the bytes in an unsigned 64-bit value and cuts it to the type at the end, which keeps
// the sign of a 32-bit number: FF FF FF FE becomes -2. The bytes need no alignment.
template <typename Value>
Value LoadBigEndian(const unsigned char* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i) {
        value = (value << 8) | bytes[i];
    }
    return static_cast<Value>(value);
}

// The header of a TZif data block.
struct ZoneFileHeader {
    char version = 0;
    std::uint32_t isUtcCount = 0;
    std::uint32_t isStandardCount = 0;
    std::uint32_t leapCount = 0;
    std::uint32_t timeCount = 0;
    std::uint32_t typeCount = 0;
    std::uint32_t characterCount = 0;
};

// Four bytes of magic, one of version, fifteen reserved, then six counts of four bytes each.
constexpr std::size_t zoneFileHeaderSize = 44;
// A four-byte offset, the daylight saving flag and an index into the abbreviations, which is not
// read here.
constexpr std::size_t zoneTypeSize = 6;

// Reads the bytes of a file from the front, never past their end.
class ZoneBytes {
public:
    explicit ZoneBytes(std::string_view bytes) : bytes_(bytes) {}

    // Gives a pointer into the viewed bytes and moves past them, or null without moving when fewer
    // are left. The count is compared with what remains, so a huge one cannot wrap the sum.
    const unsigned char* Take(std::size_t count)
    {
        if (count > bytes_.size() - at_) {
            return nullptr;
        }
        const auto* taken = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
        at_ += count;
        return taken;
    }
    std::string_view Rest() const { return bytes_.substr(at_); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::optional<ZoneFileHeader> ReadHeader(ZoneBytes& bytes)
{
    const unsigned char* header = bytes.Take(zoneFileHeaderSize);
    if (header == nullptr || header[0] != 'T' || header[1] != 'Z' || header[2] != 'i' || header[3] != 'f') {
        return std::nullopt;
    }
    ZoneFileHeader read;
    read.version = static_cast<char>(header[4]);
    constexpr std::size_t countsAt = 20;
    std::uint32_t counts[6];
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        // The order of the counts is the file's; the six assignments below depend on it.
        counts[i] = LoadBigEndian<std::uint32_t>(header + countsAt + 4 * i);
    }
    read.isUtcCount = counts[0];
    read.isStandardCount = counts[1];
    read.leapCount = counts[2];
    read.timeCount = counts[3];
    read.typeCount = counts[4];
    read.characterCount = counts[5];
    // No zone has 256 types (the indices are bytes) nor a million changes.
    constexpr std::uint32_t mostTypes = 256;
    constexpr std::uint32_t mostCounted = 1 << 20;
    // At least one type is required because NamedZoneSpanAt takes one without looking whether
    // there is any. The upper limits keep the sizes worked out from these counts small, and the
    // two indicator lists must be absent or have one entry per type.
    if (read.typeCount == 0 || read.typeCount > mostTypes || read.timeCount > mostCounted
        || read.leapCount > mostCounted || read.characterCount > mostCounted
        || (read.isUtcCount != 0 && read.isUtcCount != read.typeCount)
        || (read.isStandardCount != 0 && read.isStandardCount != read.typeCount)) {
        return std::nullopt;
    }
    return read;
}

// The size of the data block after `header`, with times of `timeSize` bytes.
std::size_t DataBlockSize(const ZoneFileHeader& header, std::size_t timeSize)
{
    // With four-byte times, 236 transitions, 5 types, 20 characters and nothing else come to 236 *
    // 5 + 5 * 6 + 20 = 1230 bytes.
    return std::size_t{header.timeCount} * (timeSize + 1) + std::size_t{header.typeCount} * zoneTypeSize
        + header.characterCount + std::size_t{header.leapCount} * (timeSize + 4) + header.isStandardCount
        + header.isUtcCount;
}

// The data block after `header`, with times of `timeSize` bytes.
bool ReadDataBlock(ZoneBytes& bytes, const ZoneFileHeader& header, std::size_t timeSize, NamedZone& zone)
{
    // The order of these Takes is the layout of the block. The parts without use here are taken as
    // well, so that a block cut short is noticed and the reader ends up where the footer starts.
    const unsigned char* times = bytes.Take(std::size_t{header.timeCount} * timeSize);
    const unsigned char* indices = bytes.Take(header.timeCount);
    const unsigned char* types = bytes.Take(std::size_t{header.typeCount} * zoneTypeSize);
    const std::size_t leapSize = timeSize + 4;
    if (times == nullptr || indices == nullptr || types == nullptr
        || bytes.Take(header.characterCount) == nullptr
        || bytes.Take(std::size_t{header.leapCount} * leapSize) == nullptr
        || bytes.Take(header.isStandardCount) == nullptr || bytes.Take(header.isUtcCount) == nullptr) {
        return false;
    }
    zone.transitions.resize(header.timeCount);
    zone.transitionTypes.resize(header.timeCount);
    for (std::size_t i = 0; i < header.timeCount; ++i) {
        const unsigned char* at = times + i * timeSize;
        // A 32-bit time is widened with its sign, so instants before 1970 stay negative.
        zone.transitions[i] = timeSize == 8 ? LoadBigEndian<std::int64_t>(at) : LoadBigEndian<std::int32_t>(at);
        zone.transitionTypes[i] = indices[i];
        // NamedZoneSpanAt relies on both checks: it uses the index without testing it, and its
        // binary search needs ascending times. Equal times are refused as well, so no span is
        // empty.
        if (indices[i] >= header.typeCount || (i > 0 && zone.transitions[i] <= zone.transitions[i - 1])) {
            return false;
        }
    }
    zone.types.resize(header.typeCount);
    for (std::size_t i = 0; i < header.typeCount; ++i) {
        const unsigned char* at = types + i * zoneTypeSize;
        const auto offset = LoadBigEndian<std::int32_t>(at);
        if (offset < smallestOffset || offset > largestOffset || at[4] > 1) {
            return false;
        }
        zone.types[i] = {offset, at[4] == 1};
    }
    return true;
}

// Reads the rule between the two newlines after the second block. No rule comes back both for an
// empty text, which is valid, and for a faulty one; `read` is true for the first and false for the
// second.
std::optional<PosixZoneRule> FooterRule(std::string_view rest, bool& read)
{
    read = false;
    if (rest.size() < 2 || rest.front() != '\n') {
        return std::nullopt;
    }
    const std::size_t end = rest.find('\n', 1);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view text = rest.substr(1, end - 1);
    if (text.empty()) {
        read = true;
        return std::nullopt;
    }
    std::optional<PosixZoneRule> rule = ParsePosixZoneRule(text);
    read = rule.has_value();
    return rule;
}

// The index of the first type without daylight saving, or 0.
std::size_t FirstStandardType(const NamedZone& zone)
{
    for (std::size_t i = 0; i < zone.types.size(); ++i) {
        if (!zone.types[i].daylightSaving) {
            return i;
        }
    }
    // Every type has daylight saving, so the first one has to do.
    return 0;
}

bool IsZoneNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
        || c == '_' || c == '.' || c == '/';
}

// True for a relative name whose every part is a name of its own.
bool IsZoneName(std::string_view name)
{
    constexpr std::size_t longestZoneName = 255;
    // A leading slash has to go because joining an absolute path to a folder drops the folder.
    if (name.empty() || name.size() > longestZoneName || name.front() == '/' || name.back() == '/'
        || !std::all_of(name.begin(), name.end(), IsZoneNameCharacter)) {
        return false;
    }
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t end = name.find('/', at);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(at, end - at);
        // An empty part comes from a doubled slash. The dotted parts would let the name lead out
        // of the zone folder or spell one zone in several ways.
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        at = end + 1;
    }
    return true;
}

// Both words are written by TimeZoneChoiceText and read by ReadTimeZoneChoice, so changing one
// makes texts stored earlier unreadable. They are compared before zone names and hide a zone file
// of the same name.
constexpr char activityChoiceText[] = "activity";
constexpr char computerChoiceText[] = "computer";

} // namespace

// Takes the whole text or nothing. CET-1CEST,M3.5.0,M10.5.0/3 gives a standard offset of 3600, a
// daylight offset of 7200 and changes on the last Sundays of March and October.
std::optional<PosixZoneRule> ParsePosixZoneRule(std::string_view text)
{
    RuleText rule(text);
    PosixZoneRule read;
    if (!rule.Name()) {
        return std::nullopt;
    }
    // POSIX counts offsets west of Greenwich.
    const std::optional<std::int32_t> standard = rule.Time(largestOffsetHours);
    if (!standard) {
        return std::nullopt;
    }
    // The sign turns here, as the program counts seconds east: EST5 becomes -18000.
    read.standardOffset = -*standard;
    if (rule.AtEnd()) {
        return read;
    }
    if (!rule.Name()) {
        return std::nullopt;
    }
    read.daylight = true;
    read.daylightOffset = read.standardOffset + 60 * 60;
    // A comma straight after the second name means its offset was left out, and the hour ahead of
    // standard time set above stands.
    if (!rule.AtEnd() && !rule.Next(',')) {
        const std::optional<std::int32_t> daylight = rule.Time(largestOffsetHours);
        if (!daylight) {
            return std::nullopt;
        }
        read.daylightOffset = -*daylight;
    }
    read.start = defaultStart;
    read.end = defaultEnd;
    if (rule.Take(',')) {
        const std::optional<RuleDay> start = ReadRuleDay(rule);
        if (!start || !rule.Take(',')) {
            return std::nullopt;
        }
        const std::optional<RuleDay> end = ReadRuleDay(rule);
        if (!end) {
            return std::nullopt;
        }
        read.start = *start;
        read.end = *end;
    }
    // Anything left over makes the text invalid, so a rule is not accepted on its first half
    // alone.
    if (!rule.AtEnd()) {
        return std::nullopt;
    }
    return read;
}

ZoneSpan PosixRuleSpanAt(const PosixZoneRule& rule, std::int64_t seconds)
{
    if (!rule.daylight) {
        return {earliestInstant, latestInstant, rule.standardOffset, false};
    }
    // The changes of the year around the instant and of the years on both
    // sides: a change on the first or last days of a year may fall on the
    // other side of New Year in universal time.
    const std::int64_t year = CivilFromDays(FloorDivide(seconds, secondsPerDay)).year;
    std::array<Change, 6> changes;
    for (std::int64_t k = 0; k < 3; ++k) {
        const std::int64_t y = year - 1 + k;
        // Each change is written in the local time that holds just before it, so a start takes off
        // the standard offset and an end the daylight one. A start at 2:00 in a zone one hour east
        // and an end at 3:00 with saving two hours east both fall at 1:00 universal time.
        changes[static_cast<std::size_t>(2 * k)] = {
            ChangeDay(rule.start, y) * secondsPerDay + rule.start.time - rule.standardOffset, true};
        changes[static_cast<std::size_t>(2 * k + 1)] = {
            ChangeDay(rule.end, y) * secondsPerDay + rule.end.time - rule.daylightOffset, false};
    }
    // South of the equator saving ends earlier in the year than it starts, so the order in which
    // the changes were filled in is not the order of time.
    std::sort(changes.begin(), changes.end(), Earlier);
    // Strictly later, so an instant that is itself a change already belongs to the span it opens.
    const auto after = std::find_if(changes.begin(), changes.end(), [&](const Change& c) { return c.at > seconds; });
    // Spans cut short at the ends of the three years are still right.
    ZoneSpan span;
    // With no later change among the six, the span claims just the second asked for.
    span.until = after == changes.end() ? seconds + 1 : after->at;
    if (after == changes.begin()) {
        span.from = seconds;
        // No change lies before the instant, so the state is the opposite of what the first change
        // brings.
        span.daylightSaving = !after->daylight;
    } else {
        span.from = std::prev(after)->at;
        span.daylightSaving = std::prev(after)->daylight;
    }
    span.utcOffset = span.daylightSaving ? rule.daylightOffset : rule.standardOffset;
    return span;
}

// Everything but the name is replaced. After a false return the zone may be partly filled and must
// not be used.
bool ReadZoneFile(std::string_view bytes, NamedZone& zone)
{
    zone.transitions.clear();
    zone.transitionTypes.clear();
    zone.types.clear();
    zone.rule.reset();
    ZoneBytes reader(bytes);
    const std::optional<ZoneFileHeader> first = ReadHeader(reader);
    if (!first) {
        return false;
    }
    constexpr std::size_t firstTimeSize = 4;
    constexpr std::size_t laterTimeSize = 8;
    // A file of version 1 ends after its one block and has no footer, so the zone stays without a
    // rule and its last transition holds on without end.
    if (first->version == '\0') {
        return ReadDataBlock(reader, *first, firstTimeSize, zone);
    }
    // Versions 2 and later repeat the data with 64-bit times after the
    // first block, then give the rule after the last transition. The first
    // block's 32-bit times are not read: writers leave out of it what they
    // do not hold.
    if (reader.Take(DataBlockSize(*first, firstTimeSize)) == nullptr) {
        return false;
    }
    const std::optional<ZoneFileHeader> second = ReadHeader(reader);
    if (!second || !ReadDataBlock(reader, *second, laterTimeSize, zone)) {
        return false;
    }
    bool footerRead = false;
    zone.rule = FooterRule(reader.Rest(), footerRead);
    // A footer that is missing or cannot be parsed fails the whole file, while an empty one leaves
    // the zone without a rule.
    return footerRead;
}

// The zone must have at least one type, as ReadZoneFile makes sure of.
ZoneSpan NamedZoneSpanAt(const NamedZone& zone, std::int64_t seconds)
{
    const std::vector<std::int64_t>& times = zone.transitions;
    // Before the first transition the table names no type, so the first standard one is taken.
    if (times.empty() || seconds < times.front()) {
        const NamedZone::LocalType& type = zone.types[FirstStandardType(zone)];
        return {earliestInstant, times.empty() ? latestInstant : times.front(), type.utcOffset,
                type.daylightSaving};
    }
    const auto next = std::upper_bound(times.begin(), times.end(), seconds);
    // The last transition at or before the instant; there is one, since earlier instants returned
    // above. With times 100, 200 and 300, second 200 gives index 1 and the span from 200 to 300.
    const auto i = static_cast<std::size_t>(next - times.begin() - 1);
    if (next == times.end() && zone.rule) {
        ZoneSpan span = PosixRuleSpanAt(*zone.rule, seconds);
        // The rule knows nothing of the table and its span may reach back over the last
        // transition, where the table's own types hold.
        span.from = std::max(span.from, times.back());
        return span;
    }
    const NamedZone::LocalType& type = zone.types[zone.transitionTypes[i]];
    return {times[i], next == times.end() ? latestInstant : *next, type.utcOffset, type.daylightSaving};
}

std::string SystemZoneFolder()
{
    const char* folder = std::getenv("TZDIR");
    // An empty TZDIR counts as unset.
    return folder != nullptr && *folder != '\0' ? std::string(folder) : std::string("/usr/share/zoneinfo");
}

std::shared_ptr<const NamedZone> LoadNamedZone(std::string_view name, const std::string& folder)
{
    if (!IsZoneName(name)) {
        return nullptr;
    }
    const std::filesystem::path path = std::filesystem::path(folder) / std::string(name);
    std::error_code error;
    // Looked at before it is opened: a FIFO there would block the read.
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) > largestZoneFile
        || error) {
        return nullptr;
    }
    std::ifstream stream(path, std::ios::binary);
    std::string bytes;
    // One byte more than the limit is asked for, so a file that has grown since its size was
    // looked at still shows as too large below.
    bytes.resize(static_cast<std::size_t>(largestZoneFile) + 1);
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    auto zone = std::make_shared<NamedZone>();
    zone->name = std::string(name);
    if (bytes.size() > largestZoneFile || !ReadZoneFile(bytes, *zone)) {
        return nullptr;
    }
    return zone;
}

ZoneRule ZoneRule::Fixed(std::int32_t secondsEast)
{
    ZoneRule rule;
    rule.kind_ = Kind::Fixed;
    // Values outside the range are pulled to its nearer end and not refused: 100000 becomes 93599.
    rule.offset_ = std::clamp(secondsEast, smallestOffset, largestOffset);
    return rule;
}

ZoneRule ZoneRule::Named(std::shared_ptr<const NamedZone> zone)
{
    ZoneRule rule;
    // A null zone leaves the rule as it was made, so a rule of kind Named has a zone that SpanAt
    // can follow without a check.
    if (zone != nullptr) {
        rule.kind_ = Kind::Named;
        rule.zone_ = std::move(zone);
    }
    return rule;
}

ZoneSpan ZoneRule::SpanAt(std::int64_t seconds) const
{
    if (kind_ == Kind::Named) {
        return NamedZoneSpanAt(*zone_, seconds);
    }
    // A rule that is neither Named nor Fixed counts as universal time.
    return {earliestInstant, latestInstant, kind_ == Kind::Fixed ? offset_ : 0, false};
}

// `choice` is written on success alone; a text that is neither word nor a zone that loads leaves
// it as it was.
bool ReadTimeZoneChoice(std::string_view text, TimeZoneChoice& choice)
{
    if (text == activityChoiceText || text == computerChoiceText) {
        choice = TimeZoneChoice{text == activityChoiceText, ZoneRule()};
        return true;
    }
    std::shared_ptr<const NamedZone> zone = LoadNamedZone(text);
    if (zone == nullptr) {
        return false;
    }
    choice = TimeZoneChoice{false, ZoneRule::Named(std::move(zone))};
    return true;
}

std::string TimeZoneChoiceText(const TimeZoneChoice& choice)
{
    // A named zone goes before the flag, and its name is the text ReadTimeZoneChoice loads it by
    // again.
    if (choice.zone.kind() == ZoneRule::Kind::Named) {
        return choice.zone.zone()->name;
    }
    return choice.activityZone ? activityChoiceText : computerChoiceText;
}

} // namespace drovik
