#pragma once

// The zones a time of day can be shown in: the computer's own, a fixed offset
// from universal time as a device records it, or a named zone of the
// system's zone files. The named zones are read by the program itself, not
// through TZ and the C library, so that the activities of several files can
// be converted at once, each in its own zone, on any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// The offset from universal time in force over a stretch of instants, in
// seconds since 1970-01-01 00:00:00 UTC: from `from` (included) up to
// `until` (excluded). A stretch may be shorter than the offset lasts.
struct ZoneSpan {
    std::int64_t from = 0;
    std::int64_t until = 0;
    std::int32_t utcOffset = 0; // seconds east of universal time
    bool daylightSaving = false;
};

// A day on which a POSIX TZ rule changes the offset, and the local time of
// day at which it does.
struct RuleDay {
    enum class Form : std::uint8_t {
        JulianNoLeap, // Jn: day 1 to 365, 29 February never counted
        ZeroBased,    // n: day 0 to 365, 29 February counted
        MonthWeekDay, // Mm.w.d: weekday d (0 Sunday) of week w (5 the last) of month m
    };
    Form form = Form::MonthWeekDay;
    std::int32_t day = 0;
    std::int32_t week = 0;             // MonthWeekDay: 1 to 5
    std::int32_t month = 0;            // MonthWeekDay: 1 to 12
    std::int32_t time = 2 * 60 * 60;   // seconds after local midnight, -167 h to 167 h
};

// The rule of a POSIX TZ text, "CET-1CEST,M3.5.0,M10.5.0/3": a standard
// offset and, for a zone with daylight saving, its offset and the days it
// starts (in standard time) and ends (in daylight-saving time).
struct PosixZoneRule {
    std::int32_t standardOffset = 0; // seconds east of universal time
    bool daylight = false;
    std::int32_t daylightOffset = 0; // seconds east of universal time
    RuleDay start;
    RuleDay end;
};

// The rule of a TZ text as zone files end with it (names of three or more
// letters or in angle brackets, hours of an offset up to 24 and of a change
// up to 167, a zone with saving but no days changes on the second Sunday of
// March and the first of November at 2:00); nothing for any other text.
std::optional<PosixZoneRule> ParsePosixZoneRule(std::string_view text);

// The offset a rule gives at an instant, and a stretch around it that keeps it.
ZoneSpan PosixRuleSpanAt(const PosixZoneRule& rule, std::int64_t seconds);

// A named zone as its TZif file gives it: the instants its offset changed
// and the local time type each began, and the rule that goes on after the
// last of them.
struct NamedZone {
    struct LocalType {
        std::int32_t utcOffset = 0; // seconds east of universal time
        bool daylightSaving = false;
    };
    std::string name;                          // as it was asked for, "Europe/Paris"
    std::vector<std::int64_t> transitions;     // ascending, seconds since 1970 UTC
    std::vector<std::uint8_t> transitionTypes; // index in `types`, one per transition
    std::vector<LocalType> types;              // one or more
    std::optional<PosixZoneRule> rule;         // at and after the last transition
};

// Reads the bytes of a TZif file (versions 1 to 4; of a file of version 2
// or more its 64-bit data and its TZ rule). False, with `zone` unusable,
// for bytes that are not such a file: cut short, counts or type indices out
// of range, transitions out of order, an offset beyond 26 hours or a rule
// that does not read. Leap-second records are skipped: the instants the
// records hold count no leap seconds.
bool ReadZoneFile(std::string_view bytes, NamedZone& zone);

// The offset a zone gives at an instant, as the C library gives it from the
// same file: before its first transition the first type without daylight
// saving; from its last on its rule, where it has one.
ZoneSpan NamedZoneSpanAt(const NamedZone& zone, std::int64_t seconds);

// The folder of the system's zone files: TZDIR when set, as for the C
// library, and /usr/share/zoneinfo otherwise.
std::string SystemZoneFolder();

// The zone of a name such as "Europe/Paris" or "UTC" from the zone files of
// `folder`; null for a name that is no regular zone file there, that would
// leave the folder (an absolute name, "." or ".." among its parts) or holds
// other characters than letters, digits and "+-_./", and for a file that
// does not read.
std::shared_ptr<const NamedZone> LoadNamedZone(std::string_view name,
                                               const std::string& folder = SystemZoneFolder());

// The zone a LocalTimeConverter works out local times in. The computer's own
// is the C library's localtime_r, as TZ and the system set it; a fixed
// offset has no daylight saving; a named zone follows its file.
class ZoneRule {
public:
    enum class Kind : std::uint8_t { Computer, Fixed, Named };

    ZoneRule() = default; // the computer's zone
    static ZoneRule Fixed(std::int32_t secondsEast);
    // A null zone gives the computer's.
    static ZoneRule Named(std::shared_ptr<const NamedZone> zone);

    Kind kind() const { return kind_; }
    std::int32_t fixedOffset() const { return offset_; }
    const NamedZone* zone() const { return zone_.get(); }
    // The offset at an instant, for a fixed or named zone; the computer's
    // zone is the C library's to look up.
    ZoneSpan SpanAt(std::int64_t seconds) const;

    // The same kind, offset and zone object.
    friend bool operator==(const ZoneRule& a, const ZoneRule& b)
    {
        return a.kind_ == b.kind_ && a.offset_ == b.offset_ && a.zone_ == b.zone_;
    }

private:
    Kind kind_ = Kind::Computer;
    std::int32_t offset_ = 0;
    std::shared_ptr<const NamedZone> zone_;
};

// Which zone the times of day and dates of the activities are shown in: by
// default the activity's own, the offset its device recorded, or for one
// without the computer's; else one zone for every activity, the computer's
// or a named one.
struct TimeZoneChoice {
    bool activityZone = true;      // the device's offset where the activity has one
    ZoneRule zone;                 // for every other activity (the computer's or a named zone)
};

// The choice a text names: "activity", "computer" or a zone's name
// (LoadNamedZone); false, with `choice` unchanged, for a name of no zone.
bool ReadTimeZoneChoice(std::string_view text, TimeZoneChoice& choice);

// The text of a choice as ReadTimeZoneChoice takes it back.
std::string TimeZoneChoiceText(const TimeZoneChoice& choice);

} // namespace drovik
