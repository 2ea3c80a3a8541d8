#include "readers/fit/fit_import.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

// How a FIT file's records become activities and segments: by the spans of
// its sessions and laps where every one has a span, else in file order.

namespace drovik::fit_import {

namespace {

struct NamedNumber {
    std::uint8_t number;
    const char* name;
};

// The FIT profile's names of the sports and sub-sports, by number.
constexpr NamedNumber sportNames[] = {
    {0, "generic"}, {1, "running"}, {2, "cycling"}, {3, "transition"}, {4, "fitnessEquipment"},
    {5, "swimming"}, {6, "basketball"}, {7, "soccer"}, {8, "tennis"}, {9, "americanFootball"},
    {10, "training"}, {11, "walking"}, {12, "crossCountrySkiing"}, {13, "alpineSkiing"},
    {14, "snowboarding"}, {15, "rowing"}, {16, "mountaineering"}, {17, "hiking"},
    {18, "multisport"}, {19, "paddling"}, {20, "flying"}, {21, "eBiking"}, {22, "motorcycling"},
    {23, "boating"}, {24, "driving"}, {25, "golf"}, {26, "hangGliding"}, {27, "horsebackRiding"},
    {28, "hunting"}, {29, "fishing"}, {30, "inlineSkating"}, {31, "rockClimbing"}, {32, "sailing"},
    {33, "iceSkating"}, {34, "skyDiving"}, {35, "snowshoeing"}, {36, "snowmobiling"},
    {37, "standUpPaddleboarding"}, {38, "surfing"}, {39, "wakeboarding"}, {40, "waterSkiing"},
    {41, "kayaking"}, {42, "rafting"}, {43, "windsurfing"}, {44, "kitesurfing"}, {45, "tactical"},
    {46, "jumpmaster"}, {47, "boxing"}, {48, "floorClimbing"}, {49, "baseball"}, {53, "diving"},
    {56, "shooting"}, {58, "winterSport"}, {59, "grinding"}, {62, "hiit"}, {63, "videoGaming"},
    {64, "racket"}, {65, "wheelchairPushWalk"}, {66, "wheelchairPushRun"}, {67, "meditation"},
    {68, "paraSport"}, {69, "discGolf"}, {70, "teamSport"}, {71, "cricket"}, {72, "rugby"},
    {73, "hockey"}, {74, "lacrosse"}, {75, "volleyball"}, {76, "waterTubing"}, {77, "wakesurfing"},
    {78, "waterSport"}, {79, "archery"}, {80, "mixedMartialArts"}, {81, "motorSports"},
    {82, "snorkeling"}, {83, "dance"}, {84, "jumpRope"}, {85, "poolApnea"}, {86, "mobility"},
    {87, "geocaching"}, {88, "canoeing"},
};
constexpr NamedNumber subSportNames[] = {
    {0, "generic"}, {1, "treadmill"}, {2, "street"}, {3, "trail"}, {4, "track"}, {5, "spin"},
    {6, "indoorCycling"}, {7, "road"}, {8, "mountain"}, {9, "downhill"}, {10, "recumbent"},
    {11, "cyclocross"}, {12, "handCycling"}, {13, "trackCycling"}, {14, "indoorRowing"},
    {15, "elliptical"}, {16, "stairClimbing"}, {17, "lapSwimming"}, {18, "openWater"},
    {19, "flexibilityTraining"}, {20, "strengthTraining"}, {21, "warmUp"}, {22, "match"},
    {23, "exercise"}, {24, "challenge"}, {25, "indoorSkiing"}, {26, "cardioTraining"},
    {27, "indoorWalking"}, {28, "eBikeFitness"}, {29, "bmx"}, {30, "casualWalking"},
    {31, "speedWalking"}, {32, "bikeToRunTransition"}, {33, "runToBikeTransition"},
    {34, "swimToBikeTransition"}, {35, "atv"}, {36, "motocross"}, {37, "backcountry"},
    {38, "resort"}, {39, "rcDrone"}, {40, "wingsuit"}, {41, "whitewater"}, {42, "skateSkiing"},
    {43, "yoga"}, {44, "pilates"}, {45, "indoorRunning"}, {46, "gravelCycling"},
    {47, "eBikeMountain"}, {48, "commuting"}, {49, "mixedSurface"}, {50, "navigate"},
    {51, "trackMe"}, {52, "map"}, {53, "singleGasDiving"}, {54, "multiGasDiving"},
    {55, "gaugeDiving"}, {56, "apneaDiving"}, {57, "apneaHunting"}, {58, "virtualActivity"},
    {59, "obstacle"}, {62, "breathing"}, {63, "ccrDiving"}, {65, "sailRace"}, {66, "expedition"},
    {67, "ultra"}, {68, "indoorClimbing"}, {69, "bouldering"}, {70, "hiit"}, {71, "indoorGrinding"},
    {72, "huntingWithDogs"}, {73, "amrap"}, {74, "emom"}, {75, "tabata"}, {77, "esport"},
    {78, "triathlon"}, {79, "duathlon"}, {80, "brick"}, {81, "swimRun"}, {82, "adventureRace"},
    {83, "truckerWorkout"}, {84, "pickleball"}, {85, "padel"}, {86, "indoorWheelchairWalk"},
    {87, "indoorWheelchairRun"}, {88, "indoorHandCycling"}, {90, "field"}, {91, "ice"},
    {92, "ultimate"}, {93, "platform"}, {94, "squash"}, {95, "badminton"}, {96, "racquetball"},
    {97, "tableTennis"}, {98, "overland"}, {99, "trollingMotor"}, {110, "flyCanopy"},
    {111, "flyParaglide"}, {112, "flyParamotor"}, {113, "flyPressurized"}, {114, "flyNavigate"},
    {115, "flyTimer"}, {116, "flyAltimeter"}, {117, "flyWx"}, {118, "flyVfr"}, {119, "flyIfr"},
    {121, "dynamicApnea"}, {123, "enduro"}, {124, "rucking"}, {125, "rally"},
    {126, "poolTriathlon"}, {127, "eBikeEnduro"}, {147, "station"},
};

const char* NameOf(const NamedNumber* table, std::size_t count, std::uint8_t number)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].number == number) {
            return table[i].name;
        }
    }
    return nullptr;
}

// "openWater" as the words "open water".
std::vector<std::string> Words(const char* name)
{
    std::vector<std::string> words(1);
    for (const char* c = name; *c != '\0'; ++c) {
        if (std::isupper(static_cast<unsigned char>(*c)) && !words.back().empty()) {
            words.emplace_back();
        }
        words.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return words;
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

constexpr std::uint8_t timerStart = 0;

bool StopsTheTimer(std::uint8_t type)
{
    // stop, stop all, stop disable, stop disable all
    return type == 1 || type == 4 || type == 8 || type == 9;
}

double TimeValueOfFitTime(std::uint32_t fitTime)
{
    return static_cast<double>(fitTime + fitEpochOffsetSeconds);
}

// Gives the segment the values and figures of the lap that describes it; a
// lap without its totals leaves the segment to be measured by its points,
// as the file then is (its kind is FromPoints).
void DescribeByLap(ParseSegment& segment, const LapMessage& lap)
{
    segment.deviceFigures = lap.figures.Figures();
    if (!lap.totals.complete()) {
        return;
    }
    segment.lapDescribed = true;
    segment.lapStartTime = TimeValueOfFitTime(lap.totals.startTime);
    segment.lapFinishTime = TimeValueOfFitTime(lap.totals.timestamp);
    segment.lapDuration = lap.totals.timerTime / millisecondsPerSecond;
    segment.lapDistance = lap.totals.distance / centimetresPerMetre;
}

// The activities and laps of a file grouped by time: each session (or the
// whole file, without sessions) with its laps in the order of their starts.
// A record's place is a slot of its activity: slot 2k + 1 is lap k, slot 2k
// the records before lap k and after the one before it, slot 2L those after
// the last of L laps; slots are numbered through the file from `slotBase`.
struct TimeLayout {
    struct Target {
        double begin = -std::numeric_limits<double>::infinity();
        std::size_t session = 0; // index into the sessions; meaningless without
        std::vector<std::uint32_t> laps;
        std::vector<double> lapBegins;
        std::vector<double> lapEnds;
        std::size_t slotBase = 0;
        std::size_t slotCount() const { return 2 * laps.size() + 1; }
    };
    std::vector<Target> targets;
    std::vector<double> targetBegins;
    std::size_t slotCount = 0;

    // The last of `begins` at or before `time`, or 0 when none is.
    static std::size_t LastAtOrBefore(const std::vector<double>& begins, double time, std::size_t& cached)
    {
        if (cached < begins.size() && begins[cached] <= time
            && (cached + 1 == begins.size() || time < begins[cached + 1])) {
            return cached;
        }
        const auto after = std::upper_bound(begins.begin(), begins.end(), time);
        cached = after == begins.begin() ? 0 : static_cast<std::size_t>(after - begins.begin()) - 1;
        return cached;
    }

    // The slot of a record at `time`. Points come in time order almost
    // always, so the last answers are tried first.
    struct Finder {
        const TimeLayout& layout;
        std::size_t target = 0;
        std::vector<std::size_t> laps;

        explicit Finder(const TimeLayout& of) : layout(of), laps(of.targets.size(), 0) {}

        std::uint32_t Slot(double time)
        {
            const std::size_t t = LastAtOrBefore(layout.targetBegins, time, target);
            const Target& into = layout.targets[t];
            if (into.laps.empty() || time < into.lapBegins.front()) {
                return static_cast<std::uint32_t>(into.slotBase);
            }
            const std::size_t k = LastAtOrBefore(into.lapBegins, time, laps[t]);
            return static_cast<std::uint32_t>(into.slotBase + (time <= into.lapEnds[k] ? 2 * k + 1 : 2 * k + 2));
        }
    };

    // The times whose slot is `slot`: from `low` to `high`, both included,
    // and below `below`.
    struct Range {
        double low = -std::numeric_limits<double>::infinity();
        double high = std::numeric_limits<double>::infinity();
        double below = std::numeric_limits<double>::infinity();
        bool Holds(double time) const { return time >= low && time <= high && time < below; }
    };
    Range RangeOf(std::size_t slot) const
    {
        const std::size_t t = TargetOfSlot(slot);
        const Target& target = targets[t];
        Range range;
        if (t > 0) {
            range.low = target.begin;
        }
        if (t + 1 < targets.size()) {
            range.below = targets[t + 1].begin;
        }
        const std::size_t within = slot - target.slotBase;
        const std::size_t k = within / 2;
        const auto below = [&range](double time) { range.below = std::min(range.below, time); };
        if (within % 2 == 1) {
            range.low = std::max(range.low, target.lapBegins[k]);
            range.high = target.lapEnds[k];
            if (k + 1 < target.laps.size()) {
                below(target.lapBegins[k + 1]);
            }
        } else {
            if (k > 0) {
                range.low = std::max(range.low, std::nextafter(target.lapEnds[k - 1],
                                                               std::numeric_limits<double>::infinity()));
            }
            if (k < target.laps.size()) {
                below(target.lapBegins[k]);
            }
        }
        return range;
    }

    std::size_t TargetOfSlot(std::size_t slot) const
    {
        const auto after = std::upper_bound(targets.begin(), targets.end(), slot,
                                            [](std::size_t s, const Target& t) { return s < t.slotBase; });
        return after == targets.begin() ? 0 : static_cast<std::size_t>(after - targets.begin()) - 1;
    }
};

// The layout by time, or none when some session or lap has no span, or the
// file has neither.
std::optional<TimeLayout> LayoutByTime(const FileMessages& messages)
{
    if (messages.laps.empty() && messages.sessions.empty()) {
        return std::nullopt;
    }
    if (!std::all_of(messages.sessions.begin(), messages.sessions.end(),
                     [](const SessionMessage& session) { return session.span.valid; })
        || !std::all_of(messages.laps.begin(), messages.laps.end(),
                        [](const LapMessage& lap) { return lap.span().valid; })) {
        return std::nullopt;
    }
    TimeLayout layout;
    std::vector<std::size_t> sessions(messages.sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        sessions[i] = i;
    }
    std::stable_sort(sessions.begin(), sessions.end(), [&](std::size_t a, std::size_t b) {
        return messages.sessions[a].span.begin < messages.sessions[b].span.begin;
    });
    for (const std::size_t s : sessions) {
        TimeLayout::Target target;
        target.begin = messages.sessions[s].span.begin;
        target.session = s;
        layout.targets.push_back(std::move(target));
    }
    if (layout.targets.empty()) {
        layout.targets.emplace_back();
    }
    for (const TimeLayout::Target& target : layout.targets) {
        layout.targetBegins.push_back(target.begin);
    }
    // A lap is its session's whose span holds its start: the last to start
    // at or before it, or the first session for a lap before them all.
    std::size_t cached = 0;
    for (std::size_t i = 0; i < messages.laps.size(); ++i) {
        const std::size_t t = TimeLayout::LastAtOrBefore(layout.targetBegins, messages.laps[i].span().begin, cached);
        layout.targets[t].laps.push_back(static_cast<std::uint32_t>(i));
    }
    for (TimeLayout::Target& target : layout.targets) {
        std::vector<std::uint32_t>& laps = target.laps;
        const auto earlier = [&](std::uint32_t a, std::uint32_t b) {
            return messages.laps[a].totals.startTime < messages.laps[b].totals.startTime;
        };
        if (!std::is_sorted(laps.begin(), laps.end(), earlier)) {
            std::stable_sort(laps.begin(), laps.end(), earlier);
        }
        target.lapBegins.reserve(laps.size());
        target.lapEnds.reserve(laps.size());
        for (const std::uint32_t lap : laps) {
            const Span span = messages.laps[lap].span();
            target.lapBegins.push_back(span.begin);
            target.lapEnds.push_back(span.end);
        }
        target.slotBase = layout.slotCount;
        layout.slotCount += target.slotCount();
    }
    return layout;
}

constexpr std::uint32_t noSlot = std::numeric_limits<std::uint32_t>::max();

// The slot of every record of the list, segment after segment in list order.
std::vector<std::uint32_t> SlotsOfRecords(const ParseList& list, const TimeLayout& layout)
{
    std::size_t count = 0;
    for (const ParseActivity& activity : list.activities) {
        for (const ParseSegment& segment : activity.segments) {
            count += segment.points.size();
        }
    }
    std::vector<std::uint32_t> slots;
    slots.reserve(count);
    TimeLayout::Finder finder(layout);
    for (const ParseActivity& activity : list.activities) {
        for (const ParseSegment& segment : activity.segments) {
            for (const ParsePoint& point : segment.points) {
                slots.push_back(finder.Slot(point.timeValue));
            }
        }
    }
    return slots;
}

// The slot each segment of the list holds when file order already groups
// the records as their times do: each segment's records in one slot of its
// own, each activity's in one target of its own, and a segment closed by a
// lap holding that lap's records. Empty when it does not. Each record costs
// a few comparisons with the bounds of its segment's slot, so that a file
// written as most devices write them pays little for the question.
std::vector<std::vector<std::uint32_t>> SlotsOfSegments(const ParseList& list, const FileMessages& messages,
                                                      const TimeLayout& layout)
{
    std::vector<std::vector<std::uint32_t>> held(list.activities.size());
    std::vector<bool> slotTaken(layout.slotCount, false);
    std::vector<bool> targetTaken(layout.targets.size(), false);
    TimeLayout::Finder finder(layout);
    for (std::size_t a = 0; a < list.activities.size(); ++a) {
        const ParseActivity& activity = list.activities[a];
        std::size_t target = noSlot;
        held[a].assign(activity.segments.size(), noSlot);
        for (std::size_t j = 0; j < activity.segments.size(); ++j) {
            const std::vector<ParsePoint>& points = activity.segments[j].points;
            if (points.empty()) {
                continue;
            }
            const std::uint32_t slot = finder.Slot(points.front().timeValue);
            const TimeLayout::Range range = layout.RangeOf(slot);
            bool inside = true;
            for (const ParsePoint& point : points) {
                inside = inside & range.Holds(point.timeValue);
            }
            const std::size_t of = layout.TargetOfSlot(slot);
            if (!inside || slotTaken[slot] || (target != noSlot && of != target)
                || (target == noSlot && targetTaken[of])) {
                return {};
            }
            slotTaken[slot] = true;
            targetTaken[of] = true;
            target = of;
            held[a][j] = slot;
        }
    }
    // The laps that closed segments must be the laps those segments hold,
    // and every segment in a lap closed by one: a segment is closed once
    // at most, so the closings that hold are as many as such segments.
    std::size_t inLaps = 0;
    for (const std::vector<std::uint32_t>& slots : held) {
        for (const std::uint32_t slot : slots) {
            if (slot != noSlot) {
                inLaps += (slot - layout.targets[layout.TargetOfSlot(slot)].slotBase) % 2;
            }
        }
    }
    std::size_t closedInLaps = 0;
    for (const LapClosing& closing : messages.closings) {
        const std::uint32_t slot = held[closing.activity][closing.segment];
        if (slot == noSlot) {
            continue;
        }
        const TimeLayout::Target& target = layout.targets[layout.TargetOfSlot(slot)];
        const std::size_t within = slot - target.slotBase;
        if (within % 2 == 0 || target.laps[within / 2] != closing.lap) {
            return {};
        }
        ++closedInLaps;
    }
    if (closedInLaps != inLaps) {
        return {};
    }
    return held;
}

// Copies a column's values of the records into their new places.
template <typename T>
void MoveColumn(const std::vector<T>& from, std::size_t fromIndex, std::vector<T>& to, std::size_t toIndex)
{
    if (fromIndex < from.size()) {
        to[toIndex] = from[fromIndex];
    }
}

// The records of the list moved into the activities and segments of their
// slots: the segments of an activity in slot order, each slot's records in
// file order. Returns the slot of each new segment.
std::vector<std::vector<std::uint32_t>> Regroup(ParseList& list, const TimeLayout& layout,
                                              const std::vector<std::uint32_t>& slots)
{
    std::vector<std::size_t> counts(layout.slotCount, 0);
    for (const std::uint32_t slot : slots) {
        ++counts[slot];
    }
    // Which columns the new activities need: those any source activity has.
    std::array<bool, channelCount> hasColumn{};
    bool hasElevations = false;
    for (const ParseActivity& activity : list.activities) {
        for (std::size_t c = 0; c < channelCount; ++c) {
            hasColumn[c] = hasColumn[c] || !activity.channels.columns[c].empty();
        }
        hasElevations = hasElevations || !activity.channels.elevationKnown.empty();
    }
    ParseList grouped;
    grouped.kind = list.kind;
    std::vector<std::vector<std::uint32_t>> segmentSlots(layout.targets.size());
    // Where each slot's next record goes: its activity, segment and index.
    struct Place {
        std::size_t activity = 0;
        std::size_t segment = 0;
        std::size_t next = 0;
    };
    std::vector<Place> places(layout.slotCount);
    for (std::size_t t = 0; t < layout.targets.size(); ++t) {
        const TimeLayout::Target& target = layout.targets[t];
        ParseActivity& activity = AppendActivity(grouped);
        std::size_t total = 0;
        for (std::size_t s = target.slotBase; s < target.slotBase + target.slotCount(); ++s) {
            if (counts[s] == 0) {
                continue;
            }
            ParseSegment& segment = AppendSegment(activity);
            segment.channelsFrom = total;
            segment.points.resize(counts[s]);
            places[s] = {t, activity.segments.size() - 1, 0};
            segmentSlots[t].push_back(static_cast<std::uint32_t>(s));
            total += counts[s];
        }
        const float none = std::numeric_limits<float>::quiet_NaN();
        for (std::size_t c = 0; c < channelCount; ++c) {
            if (hasColumn[c]) {
                activity.channels.columns[c].assign(total, none);
            }
        }
        if (hasElevations) {
            activity.channels.elevationKnown.assign(total, 0);
        }
    }
    std::size_t i = 0;
    for (ParseActivity& source : list.activities) {
        for (ParseSegment& from : source.segments) {
            for (std::size_t k = 0; k < from.points.size(); ++k, ++i) {
                Place& place = places[slots[i]];
                ParseActivity& activity = grouped.activities[place.activity];
                ParseSegment& segment = activity.segments[place.segment];
                const ParsePoint& point = from.points[k];
                const std::size_t at = place.next++;
                segment.points[at] = point;
                if (at == 0 || point.timeValue < segment.earliestTime) {
                    segment.earliestTime = point.timeValue;
                }
                const std::size_t fromIndex = from.channelsFrom + k;
                const std::size_t toIndex = segment.channelsFrom + at;
                for (std::size_t c = 0; c < channelCount; ++c) {
                    if (hasColumn[c]) {
                        MoveColumn(source.channels.columns[c], fromIndex, activity.channels.columns[c], toIndex);
                    }
                }
                if (hasElevations) {
                    MoveColumn(source.channels.elevationKnown, fromIndex, activity.channels.elevationKnown, toIndex);
                }
            }
            std::vector<ParsePoint>().swap(from.points);
        }
        source.channels = PointChannels();
    }
    list.activities = std::move(grouped.activities);
    return segmentSlots;
}

// The session's sport, name and figures on its activity, and what the whole
// file tells of every activity.
void DescribeActivity(ParseActivity& activity, const SessionMessage* session, const FileMessages& messages,
                      const std::vector<TimerPause>& pauses, std::uint8_t lapSport)
{
    std::uint8_t sport = lapSport;
    if (session != nullptr) {
        activity.deviceFigures = session->figures.Figures();
        if (session->sport != invalidUint8) {
            sport = session->sport;
        }
        if (activity.name.empty()) {
            activity.name = SportName(sport, session->subSport);
        }
    } else if (activity.name.empty()) {
        activity.name = SportName(sport, invalidUint8);
    }
    activity.sport = sport == invalidUint8 ? sportUnknown : sport;
    activity.pauses = pauses;
    activity.zoneOffset = messages.zoneOffset;
}

} // namespace

Span SpanOf(std::uint32_t startTime, std::uint32_t elapsedMilliseconds, std::uint32_t timestamp)
{
    Span span;
    if (startTime == invalidUint32) {
        return span;
    }
    span.begin = TimeValueOfFitTime(startTime);
    if (elapsedMilliseconds != invalidUint32) {
        span.end = span.begin + std::ceil(elapsedMilliseconds / millisecondsPerSecond);
    } else if (timestamp != invalidUint32) {
        span.end = TimeValueOfFitTime(timestamp);
    } else {
        return span;
    }
    span.valid = span.end >= span.begin;
    return span;
}

std::vector<TimerPause> TimerPauses(std::vector<TimerEvent> events)
{
    std::stable_sort(events.begin(), events.end(),
                     [](const TimerEvent& a, const TimerEvent& b) { return a.timestamp < b.timestamp; });
    std::vector<TimerPause> pauses;
    bool running = true;
    for (const TimerEvent& event : events) {
        const double time = TimeValueOfFitTime(event.timestamp);
        if (running && StopsTheTimer(event.type)) {
            pauses.push_back({time, std::numeric_limits<double>::infinity()});
            running = false;
        } else if (!running && event.type == timerStart) {
            pauses.back().end = time;
            running = true;
        }
    }
    // A pause of no time holds no second of any leg.
    std::erase_if(pauses, [](const TimerPause& pause) { return !(pause.end > pause.begin); });
    return pauses;
}

std::string SportName(std::uint8_t sport, std::uint8_t subSport)
{
    const char* sportName = NameOf(sportNames, std::size(sportNames), sport);
    if (sportName == nullptr) {
        return {};
    }
    std::vector<std::string> words = Words(sportName);
    std::string name = Joined(words);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    const char* subName = subSport == 0 ? nullptr : NameOf(subSportNames, std::size(subSportNames), subSport);
    if (subName != nullptr) {
        // "indoorCycling" of cycling is "Cycling, indoor": the sport is not said twice.
        std::vector<std::string> subWords = Words(subName);
        std::erase_if(subWords, [&words](const std::string& word) {
            return std::find(words.begin(), words.end(), word) != words.end();
        });
        if (!subWords.empty()) {
            name += ", " + Joined(subWords);
        }
    }
    return name;
}

void GroupRecords(ParseList& list, const FileMessages& messages)
{
    const std::vector<TimerPause> pauses = TimerPauses(messages.timerEvents);
    const std::optional<TimeLayout> layout = LayoutByTime(messages);
    if (layout) {
        std::vector<std::vector<std::uint32_t>> segmentSlots = SlotsOfSegments(list, messages, *layout);
        const bool regrouped = segmentSlots.empty();
        if (regrouped) {
            // One activity a target, in the targets' order.
            segmentSlots = Regroup(list, *layout, SlotsOfRecords(list, *layout));
        }
        constexpr std::size_t noTarget = std::numeric_limits<std::size_t>::max();
        for (std::size_t a = 0; a < list.activities.size(); ++a) {
            ParseActivity& activity = list.activities[a];
            std::size_t target = regrouped ? a : noTarget;
            std::uint8_t lapSport = invalidUint8;
            for (std::size_t j = 0; j < activity.segments.size(); ++j) {
                const std::uint32_t slot = segmentSlots[a][j];
                if (slot == noSlot) {
                    continue;
                }
                target = layout->TargetOfSlot(slot);
                const TimeLayout::Target& into = layout->targets[target];
                const std::size_t within = slot - into.slotBase;
                if (within % 2 == 1) {
                    const LapMessage& lap = messages.laps[into.laps[within / 2]];
                    DescribeByLap(activity.segments[j], lap);
                    lapSport = lapSport == invalidUint8 ? lap.sport : lapSport;
                }
            }
            const SessionMessage* session = target != noTarget && !messages.sessions.empty()
                                                ? &messages.sessions[layout->targets[target].session]
                                                : nullptr;
            DescribeActivity(activity, session, messages, pauses, lapSport);
        }
        return;
    }
    // In file order each lap closes the segment open before it.
    std::vector<std::uint8_t> lapSports(list.activities.size(), invalidUint8);
    for (const LapClosing& closing : messages.closings) {
        const LapMessage& lap = messages.laps[closing.lap];
        DescribeByLap(list.activities[closing.activity].segments[closing.segment], lap);
        std::uint8_t& sport = lapSports[closing.activity];
        sport = sport == invalidUint8 ? lap.sport : sport;
    }
    // Sessions are matched to activities only when each has one.
    const bool matched = messages.sessions.size() == list.activities.size();
    for (std::size_t a = 0; a < list.activities.size(); ++a) {
        DescribeActivity(list.activities[a], matched ? &messages.sessions[a] : nullptr, messages, pauses,
                         lapSports[a]);
    }
}

} // namespace drovik::fit_import
