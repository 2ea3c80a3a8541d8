#include "analysis/best_efforts.h"

#include "model/parallel_work.h"
#include "model/units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

namespace drovik {

namespace {

// Activities of fewer points have their times read from the points as they
// are; longer ones have them gathered first, so that the fifteen passes read
// one array of doubles instead of the points' records.
constexpr std::size_t pointsWorthGathering = 4096;

// The search for the fastest stretch of `metres` over points [0, n) with
// cumulative distances `cum` (non-decreasing, from cum[0]) and times time(k)
// (non-decreasing), among those with an end on a point of [begin, finish),
// taken a point at a time.
//
// Time as a function of distance is piecewise linear, so the elapsed time of
// a stretch of fixed length is linear while neither end crosses a point: the
// least is found with one end on a point. Both kinds are taken in one pass,
// each with its other end moving forward only: for a start on point k, the
// end is the earliest moment at cum[k] + metres; for an end on point k, the
// start is the latest moment at cum[k] - metres. Where the activity stood
// still (several points at one distance) the earliest and latest moments are
// the first and the last of those points, so a stop is never counted in.
// Of equal times the first found is kept.
template <typename Time>
class Pass {
public:
    Pass(const double* cum, Time time, std::size_t n, std::size_t begin, double metres)
        : cum_(cum), time_(time), n_(n), total_(cum[n - 1]), metres_(metres)
    {
        // The two moving ends where a pass from the first point would have
        // them on reaching `begin`: the first point at or past the end of
        // the stretch starting at point k, the last at or before the start
        // of the stretch ending at point k.
        end_ = static_cast<std::size_t>(std::lower_bound(cum, cum + n, cum[begin] + metres) - cum);
        if (cum[begin] - metres >= cum[0]) {
            start_ = static_cast<std::size_t>(std::upper_bound(cum, cum + n, cum[begin] - metres) - cum) - 1;
        }
    }

    void Step(std::size_t k)
    {
        const double* const cum = cum_;
        const double target = cum[k] + metres_;
        if (target <= total_) {
            // The end moves on by a point or two most of the time: two steps
            // without a branch to guess wrong, then the rest.
            std::size_t end = end_;
            end += cum[end] < target ? 1 : 0;
            end += cum[end] < target ? 1 : 0;
            while (cum[end] < target) {
                ++end;
            }
            end_ = end;
            double endTime = time_(end);
            if (cum[end] != target) {
                // cum[end - 1] < target < cum[end]: inside the leg that ends at `end`.
                const double f = (target - cum[end - 1]) / (cum[end] - cum[end - 1]);
                endTime = time_(end - 1) + (time_(end) - time_(end - 1)) * f;
            }
            Consider(k, cum[k], time_(k), target, endTime);
        }
        const double from = cum[k] - metres_;
        if (from >= cum[0]) {
            std::size_t start = start_;
            start += start + 1 < n_ && cum[start + 1] <= from ? 1 : 0;
            start += start + 1 < n_ && cum[start + 1] <= from ? 1 : 0;
            while (start + 1 < n_ && cum[start + 1] <= from) {
                ++start;
            }
            start_ = start;
            double startTime = time_(start);
            if (cum[start] != from) {
                // cum[start] < from < cum[start + 1]: inside the leg that starts at `start`.
                const double f = (from - cum[start]) / (cum[start + 1] - cum[start]);
                startTime = time_(start) + (time_(start + 1) - time_(start)) * f;
            }
            Consider(start, from, startTime, cum[k], time_(k));
        }
    }

    bool found() const { return found_; }
    const BestEffort& best() const { return best_; }

private:
    void Consider(std::size_t startPoint, double startDistance, double startTime, double endDistance,
                  double endTime)
    {
        const double elapsed = endTime - startTime;
        if (!found_ || elapsed < best_.elapsed) {
            found_ = true;
            best_.distance = metres_;
            best_.elapsed = elapsed;
            best_.startDistance = startDistance;
            best_.startTime = startTime;
            best_.endDistance = endDistance;
            best_.endTime = endTime;
            best_.startPoint = static_cast<std::int32_t>(startPoint);
        }
    }

    const double* cum_;
    Time time_;
    std::size_t n_;
    double total_;
    double metres_;
    std::size_t end_ = 0;
    std::size_t start_ = 0;
    BestEffort best_;
    bool found_ = false;
};

// Passes of `Count` distances over points [begin, finish) side by side: the
// moving ends of one pass wait on their own loads, and those of the others
// go on meanwhile.
template <std::size_t Count, typename Time>
void SearchSideBySide(const double* cum, Time time, std::size_t n, std::size_t begin, std::size_t finish,
                      const double* metres, BestEffort* bests, bool* found)
{
    std::array<std::optional<Pass<Time>>, Count> passes;
    for (std::size_t i = 0; i < Count; ++i) {
        passes[i].emplace(cum, time, n, begin, metres[i]);
    }
    for (std::size_t k = begin; k < finish; ++k) {
        for (std::size_t i = 0; i < Count; ++i) {
            passes[i]->Step(k);
        }
    }
    for (std::size_t i = 0; i < Count; ++i) {
        found[i] = passes[i]->found();
        bests[i] = passes[i]->best();
    }
}

// True when a stretch of `metres` fits in the activity's cumulative distances.
bool Fits(const double* cum, std::size_t n, double metres)
{
    const double total = cum[n - 1];
    return n >= 2 && metres > 0 && std::isfinite(total) && metres <= total - cum[0];
}

// Points per piece of a pass: each piece starts its two ends by binary
// search, so that the pieces of all the distances can go to several threads.
constexpr std::size_t pointsPerPiece = 65536;

// The best efforts of `distances`, each found by its pass cut into pieces,
// three distances a piece at a time; the pieces' results are taken in
// order, so that they are the single pass's to the last bit.
template <typename Time>
void SearchAll(const double* cum, const Time& time, std::size_t n, const double* distances, std::size_t count,
               BestEffort* efforts, bool* found)
{
    constexpr std::size_t sideBySide = 3;
    const std::size_t pieceLength = MinimumSlice(pointsPerPiece);
    const std::size_t pieces = (n + pieceLength - 1) / pieceLength;
    const std::size_t groups = (count + sideBySide - 1) / sideBySide;
    std::vector<BestEffort> bests(count * pieces);
    std::unique_ptr<bool[]> any(new bool[count * pieces]());
    BestEffort* const pieceBests = bests.data();
    bool* const pieceFound = any.get();
    // Results of distance d and piece p at d * pieces + p.
    RunInSlices(groups * pieces, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t task = first; task < last; ++task) {
            const std::size_t group = task / pieces;
            const std::size_t piece = task % pieces;
            const std::size_t begin = piece * pieceLength;
            const std::size_t finish = std::min(n, (piece + 1) * pieceLength);
            const std::size_t firstDistance = group * sideBySide;
            const std::size_t inGroup = std::min(sideBySide, count - firstDistance);
            std::array<BestEffort, sideBySide> groupBests;
            std::array<bool, sideBySide> groupFound{};
            const double* const metres = distances + firstDistance;
            if (inGroup == 3) {
                SearchSideBySide<3>(cum, time, n, begin, finish, metres, groupBests.data(), groupFound.data());
            } else if (inGroup == 2) {
                SearchSideBySide<2>(cum, time, n, begin, finish, metres, groupBests.data(), groupFound.data());
            } else {
                SearchSideBySide<1>(cum, time, n, begin, finish, metres, groupBests.data(), groupFound.data());
            }
            for (std::size_t i = 0; i < inGroup; ++i) {
                pieceBests[(firstDistance + i) * pieces + piece] = groupBests[i];
                pieceFound[(firstDistance + i) * pieces + piece] = groupFound[i];
            }
        }
    });
    for (std::size_t distance = 0; distance < count; ++distance) {
        found[distance] = false;
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            const std::size_t task = distance * pieces + piece;
            if (pieceFound[task] && (!found[distance] || pieceBests[task].elapsed < efforts[distance].elapsed)) {
                efforts[distance] = pieceBests[task];
                found[distance] = true;
            }
        }
    }
}

bool HasCumulativeDistances(const Activity& activity)
{
    return activity.resegmentLength >= 0 && activity.cumulativeDistance.size() == activity.points.size() &&
           activity.points.size() >= 2;
}

// The start's time of day: the local time of the start point's time value
// plus the whole seconds into its leg, converted as every other time of day
// is, so that a start inside a leg across a change of the clock shows the
// clock after it.
void FinishEffort(const Activity& activity, BestEffort& effort, LocalTimeConverter& localTimes)
{
    const TrackPoint& point = activity.points[static_cast<std::size_t>(effort.startPoint)];
    const double after = std::floor(effort.startTime - point.timeValue);
    // Within one leg; a start time that is no number keeps the point's time.
    const double seconds = after > 0 && after < 1e12 ? after : 0;
    effort.start = LocalTimeOfTimeValue(localTimes, point.timeValue + seconds);
}

// A stretch covered in no time (points of one time, or times cut to the
// same whole second) tells nothing of a speed: such an effort is not listed.
bool Listed(const BestEffort& effort)
{
    return !(effort.elapsed <= 0);
}

} // namespace

bool FindBestEffort(const Activity& activity, double metres, BestEffort& effort)
{
    if (!HasCumulativeDistances(activity)) {
        return false;
    }
    const double* const cum = activity.cumulativeDistance.data();
    const std::size_t n = activity.points.size();
    if (!Fits(cum, n, metres)) {
        return false;
    }
    const TrackPoint* const points = activity.points.data();
    const auto time = [points](std::size_t k) { return points[k].timeValue; };
    BestEffort found;
    bool any = false;
    SearchAll(cum, time, n, &metres, 1, &found, &any);
    if (!any || !Listed(found)) {
        return false;
    }
    LocalTimeConverter localTimes(activity.shownZone);
    FinishEffort(activity, found, localTimes);
    effort = found;
    return true;
}

BestEffortsStatus FindBestEfforts(const Activity& activity, std::vector<BestEffort>& efforts)
{
    efforts.clear();
    if (!HasCumulativeDistances(activity)) {
        return BestEffortsStatus::NotInTimeOrder;
    }
    const std::size_t n = activity.points.size();
    const double* const cum = activity.cumulativeDistance.data();
    const double total = cum[n - 1] - cum[0];
    if (!std::isfinite(total) || !(total > 0)) {
        return BestEffortsStatus::NoDistance;
    }
    std::size_t count = 0;
    while (count < standardDistances.size() && standardDistances[count].metres <= total) {
        ++count;
    }
    std::vector<double> times;
    if (n >= pointsWorthGathering) {
        try {
            times.resize(n);
        } catch (const std::bad_alloc&) {
            times.clear();
        }
    }
    const TrackPoint* const points = activity.points.data();
    double* const gathered = times.empty() ? nullptr : times.data();
    if (gathered != nullptr) {
        RunInSlices(n, MinimumSlice(pointsPerPiece), [=](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                gathered[k] = points[k].timeValue;
            }
        });
    }
    double distances[standardDistances.size()];
    for (std::size_t i = 0; i < count; ++i) {
        distances[i] = standardDistances[i].metres;
    }
    BestEffort slots[standardDistances.size()];
    bool foundAt[standardDistances.size()] = {};
    if (gathered != nullptr) {
        const auto time = [gathered](std::size_t k) { return gathered[k]; };
        SearchAll(cum, time, n, distances, count, slots, foundAt);
    } else {
        const auto time = [points](std::size_t k) { return points[k].timeValue; };
        SearchAll(cum, time, n, distances, count, slots, foundAt);
    }
    LocalTimeConverter localTimes(activity.shownZone);
    bool covered = false;
    for (std::size_t i = 0; i < count; ++i) {
        covered = covered || foundAt[i];
        if (foundAt[i] && Listed(slots[i])) {
            FinishEffort(activity, slots[i], localTimes);
            efforts.push_back(slots[i]);
        }
    }
    return covered && efforts.empty() ? BestEffortsStatus::NoElapsedTime : BestEffortsStatus::Found;
}

} // namespace drovik
