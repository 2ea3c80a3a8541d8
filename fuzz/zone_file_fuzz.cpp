// A zone file of the zone folder (TZDIR may point anywhere) read as bytes:
// ReadZoneFile must refuse or read it within its bounds, and a zone it
// reads must give every instant a span that holds it, with an offset
// within a day and two hours, and local times that follow the span's
// offset, hour after hour.
#include "fuzz_support.h"

#include "model/calendar_time.h"
#include "model/time_zone.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using drovik::fuzz::Check;

constexpr std::int32_t largestOffset = 26 * 3600;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto zone = std::make_shared<drovik::NamedZone>();
    if (!drovik::ReadZoneFile(std::string_view(reinterpret_cast<const char*>(data), size), *zone)) {
        return 0;
    }
    Check(!zone->types.empty() && zone->transitionTypes.size() == zone->transitions.size(),
          "a zone read without its types");
    const drovik::ZoneRule rule = drovik::ZoneRule::Named(zone);
    drovik::LocalTimeConverter converter(rule);
    // Around the first changes and far on both sides of them, every half
    // hour or so, with one converter as points go and with a fresh one.
    std::vector<std::int64_t> around(zone->transitions.begin(),
                                     zone->transitions.begin() + std::min<std::size_t>(zone->transitions.size(), 64));
    for (const std::int64_t far : {-(std::int64_t{1} << 40), std::int64_t{0}, std::int64_t{2000000000},
                                   std::int64_t{1} << 40}) {
        around.push_back(far);
    }
    constexpr std::int64_t farthest = std::int64_t{1} << 50;
    for (const std::int64_t middle : around) {
        // A file may place a change anywhere in 64 bits; only instants a
        // time value can hold are asked about.
        if (middle < -farthest || middle > farthest) {
            continue;
        }
        for (std::int64_t step = -7200; step <= 7200; step += 1799) {
            const std::int64_t at = middle + step;
            const drovik::ZoneSpan span = drovik::NamedZoneSpanAt(*zone, at);
            Check(span.from <= at && at < span.until, "a span that does not hold its instant");
            Check(span.utcOffset > -largestOffset && span.utcOffset < largestOffset, "an offset beyond 26 hours");
            const drovik::CalendarTime time = converter.Convert(static_cast<std::time_t>(at));
            Check(time.utcOffset == span.utcOffset, "a local time made at another offset than its span's");
            drovik::LocalTimeConverter fresh(rule);
            Check(fresh.Convert(static_cast<std::time_t>(at)) == time, "a held hour gives another local time");
        }
    }
    return 0;
}
