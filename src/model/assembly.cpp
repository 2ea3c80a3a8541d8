#include "model/assembly.h"

#include "model/page_advice.h"
#include "model/parallel_work.h"
#include "model/point_slices.h"
#include "model/planar_position.h"
#include "model/text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <thread>
#include <utility>

namespace drovik {

namespace {

// A segment tree over the positions of the keys that answers "the position a
// forward scan from P picks": the first of the smallest keys, where a NaN key
// is never picked over another and a NaN at P itself stays (nothing compares
// below it).
class FirstMinimumTree {
public:
    explicit FirstMinimumTree(std::vector<double> keys)
        : keys_(std::move(keys))
    {
        size_ = 1;
        while (size_ < keys_.size()) {
            size_ *= 2;
        }
        nodes_.assign(2 * size_, none);
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            nodes_[size_ + i] = std::isnan(keys_[i]) ? none : i;
        }
        for (std::size_t n = size_ - 1; n >= 1; --n) {
            nodes_[n] = Better(nodes_[2 * n], nodes_[2 * n + 1]);
        }
    }

    // The position a scan of [from, end) starting from `from` settles on.
    std::size_t Pick(std::size_t from) const
    {
        if (std::isnan(keys_[from])) {
            return from;
        }
        // Collect the left-to-right cover of [from, size_) and fold it in order.
        std::size_t best = none;
        std::size_t lo = from + size_;
        std::size_t hi = 2 * size_; // exclusive
        std::vector<std::size_t> rightParts;
        while (lo < hi) {
            if (lo & 1) {
                best = Better(best, nodes_[lo++]);
            }
            if (hi & 1) {
                rightParts.push_back(nodes_[--hi]);
            }
            lo /= 2;
            hi /= 2;
        }
        for (auto it = rightParts.rbegin(); it != rightParts.rend(); ++it) {
            best = Better(best, *it);
        }
        return best;
    }

    void Swap(std::size_t a, std::size_t b)
    {
        std::swap(keys_[a], keys_[b]);
        Refresh(a);
        Refresh(b);
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // The earlier of two candidates wins unless the later one is strictly smaller.
    std::size_t Better(std::size_t earlier, std::size_t later) const
    {
        if (earlier == none) {
            return later;
        }
        if (later == none) {
            return earlier;
        }
        return keys_[later] < keys_[earlier] ? later : earlier;
    }

    void Refresh(std::size_t position)
    {
        std::size_t n = size_ + position;
        nodes_[n] = std::isnan(keys_[position]) ? none : position;
        for (n /= 2; n >= 1; n /= 2) {
            nodes_[n] = Better(nodes_[2 * n], nodes_[2 * n + 1]);
        }
    }

    std::vector<double> keys_;
    std::size_t size_ = 1;
    std::vector<std::size_t> nodes_;
};

// The points are built and filled in runs of at most this many, so that the
// threads fill the first runs while the later ones are still being built.
std::size_t PointsPerRun()
{
    return MinimumSlice(2048);
}
// Fresh pages are faulted in pieces of this many bytes, two large pages, up
// to this far ahead of the building.
constexpr std::size_t bytesPerFault = std::size_t{4} << 20;
constexpr std::size_t bytesAhead = std::size_t{8} << 20;

// The parse points freed as they are copied, handed back to the system
// every so many bytes: the heap keeps the pages of a freed block that lies
// between others, and the parse points and the points would then take
// memory at once, as if nothing had been freed.
class FreedPoints {
public:
    // Less than this is not worth a walk of the heap.
    static constexpr std::size_t bytesPerReturn = std::size_t{2} << 20;

    void Free(std::vector<ParsePoint>& points)
    {
        // Room never touched has no pages to give back.
        const std::size_t bytes = points.size() * sizeof(ParsePoint);
        std::vector<ParsePoint>().swap(points);
        const std::size_t before = freed_.fetch_add(bytes);
        if ((before + bytes) / bytesPerReturn != before / bytesPerReturn) {
            ReturnFreePages();
        }
    }

private:
    std::atomic<std::size_t> freed_{0};
};

void CopyPointRange(const ParsePoint* source, TrackPoint* target, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const ParsePoint& p = source[i];
        TrackPoint& point = target[i];
        point.latitude = p.latitude;
        point.longitude = p.longitude;
        point.elevation = p.elevation;
        point.y = MeridianArc(p.latitude);
        point.timeValue = p.timeValue;
    }
}

// The points of an activity measured by the device, copied as any others,
// take their device distance (the parse point's longitude) where a point's
// meridian arc stands, and no position.
void KeepDeviceDistances(std::vector<TrackPoint>& points)
{
    for (TrackPoint& point : points) {
        point.y = point.longitude;
        point.latitude = std::numeric_limits<double>::quiet_NaN();
        point.longitude = std::numeric_limits<double>::quiet_NaN();
    }
}

// Copies the segments' points in the given order into the activity's points,
// with their meridian arcs, and frees each segment's parse points once
// they are copied, so that a file of many segments is never held twice
// over. `points` has room reserved for them all, as has `cumulative`, whose
// pages are faulted in here too.
//
// Zeroing fresh pages, the meridian arcs and constructing the points are
// most of the cost of a large file. The vector can only construct its
// elements in order on one thread, so one thread builds them run by run and
// tells how far it got, while the others fault in the pages ahead of it and
// fill the runs in turn as soon as they are built. Each point depends on its
// own values only, so the results are those of one pass, and the building
// never reallocates.
// The parallel copy of CopyActivityPoints: the runs of points to build and
// fill, the pieces of pages to fault in, and the progress of each, shared by
// the threads.
class PointCopy {
public:
    PointCopy(std::vector<ParseSegment>& from, const std::vector<std::size_t>& order,
              std::size_t pointCount, std::vector<TrackPoint>& points,
              std::vector<double>& cumulative, FreedPoints& freed)
        : from_(from), points_(points), freed_(freed), runsLeft_(from.size())
    {
        MakeRuns(order, pointCount);
        CutPieces(points.data(), pointCount * sizeof(TrackPoint));
        pointPieces_ = pieces_.size();
        CutPieces(cumulative.data(), std::min(pointCount, cumulative.capacity()) * sizeof(double));
        filled_ = std::vector<std::atomic<bool>>(runs_.size());
    }

    void Run()
    {
        RunInSlices(maximumSlices, 1, [this](std::size_t begin, std::size_t /*end*/) {
            if (begin == 0) {
                Build();
            }
            for (;;) {
                if (Step()) {
                    continue;
                }
                if (nextRun_.load() >= runs_.size()) {
                    return;
                }
                std::this_thread::yield();
            }
        });
    }

private:
    struct PointRun {
        std::size_t segment; // index into `from_`
        std::size_t offset;  // first point of the run in the segment
        std::size_t begin;   // and in the activity
        std::size_t count;
    };
    struct Piece {
        unsigned char* data;
        std::size_t bytes;
    };

    void MakeRuns(const std::vector<std::size_t>& order, std::size_t pointCount)
    {
        runs_.reserve(pointCount / perRun_ + order.size());
        std::size_t next = 0;
        for (std::size_t j : order) {
            const std::size_t count = from_[j].points.size();
            for (std::size_t offset = 0; offset < count; offset += perRun_) {
                runs_.push_back({j, offset, next + offset, std::min(perRun_, count - offset)});
                ++runsLeft_[j];
            }
            next += count;
        }
    }

    void CutPieces(void* data, std::size_t bytes)
    {
        auto* const begin = static_cast<unsigned char*>(data);
        for (std::size_t offset = 0; offset < bytes; offset += bytesPerFault) {
            pieces_.push_back({begin + offset, std::min(bytesPerFault, bytes - offset)});
        }
    }

    // Constructing the points touches their pages too: the building keeps
    // no more than a piece of pages ahead of the filling, and the thread
    // that builds fills meanwhile, so that it never waits for threads that
    // may not be there.
    void Build()
    {
        const std::size_t runsAhead =
            std::max<std::size_t>(1, bytesPerFault / (perRun_ * sizeof(TrackPoint)));
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            while (r >= filledFromFirst_.load() + runsAhead) {
                if (!Step()) {
                    std::this_thread::yield();
                }
            }
            points_.resize(runs_[r].begin + runs_[r].count);
            built_.store(r + 1, std::memory_order_release);
        }
    }

    // One step of the work besides the building: faulting in a piece of
    // pages or filling a built run. False when neither is ready yet.
    bool Step()
    {
        // Pages are faulted in some way ahead of the building, which would
        // otherwise stall on them, but not much further, so that the points
        // take memory about as fast as the parse points free it; the
        // cumulative distances come last.
        std::size_t piece = nextPiece_.load();
        const std::size_t r = nextRun_.load();
        const std::size_t ready = built_.load(std::memory_order_acquire);
        const std::size_t builtBytes =
            ready == 0 ? 0 : (runs_[ready - 1].begin + runs_[ready - 1].count) * sizeof(TrackPoint);
        if (piece < pieces_.size()
            && (piece >= pointPieces_ || piece * bytesPerFault < builtBytes + bytesAhead)) {
            if (nextPiece_.compare_exchange_weak(piece, piece + 1)) {
                PopulatePages(pieces_[piece].data, pieces_[piece].bytes);
            }
            return true;
        }
        if (r < ready) {
            std::size_t claim = r;
            if (nextRun_.compare_exchange_weak(claim, r + 1)) {
                Fill(r);
            }
            return true;
        }
        return false;
    }

    // The runs filled, and how many from the first on are all filled: a
    // thread the system holds up in the middle of a run holds up the
    // building too, so that the others never run far ahead of the parse
    // points it keeps.
    void Fill(std::size_t r)
    {
        const PointRun& run = runs_[r];
        std::vector<ParsePoint>& source = from_[run.segment].points;
        CopyPointRange(source.data() + run.offset, points_.data() + run.begin, run.count);
        if (runsLeft_[run.segment].fetch_sub(1) == 1) {
            freed_.Free(source);
        }
        filled_[r].store(true);
        std::size_t done = filledFromFirst_.load();
        while (done < runs_.size() && filled_[done].load()) {
            if (filledFromFirst_.compare_exchange_weak(done, done + 1)) {
                ++done;
            }
        }
    }

    std::vector<ParseSegment>& from_;
    std::vector<TrackPoint>& points_;
    FreedPoints& freed_;
    const std::size_t perRun_ = PointsPerRun();
    std::vector<PointRun> runs_;
    std::vector<std::atomic<std::size_t>> runsLeft_; // per segment of `from_`
    std::vector<Piece> pieces_;
    std::size_t pointPieces_ = 0;                     // the pieces of the points come first
    std::atomic<std::size_t> built_{0};               // runs constructed
    std::atomic<std::size_t> nextRun_{0};             // the next run nobody fills
    std::atomic<std::size_t> nextPiece_{0};           // the next piece nobody faults in
    std::vector<std::atomic<bool>> filled_;
    std::atomic<std::size_t> filledFromFirst_{0};
};

void CopyActivityPoints(std::vector<ParseSegment>& from, const std::vector<std::size_t>& order,
                        std::size_t pointCount, std::vector<TrackPoint>& points,
                        std::vector<double>& cumulative)
{
    FreedPoints freed;
    // Without room for them all the building would move the points under
    // the threads' feet.
    if (pointCount < 2 * PointsPerThread() || points.capacity() < pointCount || !points.empty()) {
        for (std::size_t j : order) {
            std::vector<ParsePoint>& source = from[j].points;
            const std::size_t first = points.size();
            points.resize(first + source.size());
            CopyPointRange(source.data(), points.data() + first, source.size());
            freed.Free(source);
        }
        return;
    }
    PointCopy(from, order, pointCount, points, cumulative, freed).Run();
}

// One column of the parse activity's channels in the order of the points:
// handed over whole when the segments' points follow one another from the
// first in it, as they do unless segments were dropped, reordered or cut
// short; else gathered segment by segment, on several threads, into a
// fresh column (FillFreshColumn). `column` picks the column of a
// PointChannels; `none` marks a point without a value.
template <typename Column, typename Value>
void JoinColumn(ParseActivity& source, const std::vector<std::size_t>& order, const Activity& activity,
                std::size_t count, Column column, Value none, std::vector<Value>& joined)
{
    std::vector<Value>& values = column(source.channels);
    if (values.empty()) {
        return;
    }
    bool inPlace = true;
    for (std::size_t j = 0; j < order.size() && inPlace; ++j) {
        inPlace = source.segments[order[j]].channelsFrom == static_cast<std::size_t>(activity.segments[j].firstPoint);
    }
    if (inPlace) {
        joined.swap(values);
        joined.resize(count, none);
        return;
    }
    FillFreshColumn(joined, count, none);
    RunInSlices(order.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j) {
            const Segment& segment = activity.segments[j];
            const std::size_t from = source.segments[order[j]].channelsFrom;
            if (from >= values.size()) {
                continue;
            }
            const std::size_t taken = std::min(values.size() - from, static_cast<std::size_t>(segment.pointCount));
            std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(from), taken,
                        joined.begin() + static_cast<std::ptrdiff_t>(segment.firstPoint));
        }
    });
    std::vector<Value>().swap(values);
}

// Joins the parse activity's channels in the order of its points: a column
// it has becomes one value per point of the activity, NaN (or "no
// elevation") for the points without one. Runs before the points are
// copied, once the activity's segments tell where each one's points go: a
// gathered column is then joined beside the parse points, not beside both
// copies of the points, and the pages of the parse columns go back to the
// system with the first parse points the copy frees.
void CopyActivityChannels(ParseActivity& source, const std::vector<std::size_t>& order, std::size_t count,
                          Activity& activity)
{
    PointChannels joined;
    for (Channel channel : allChannels) {
        JoinColumn(
            source, order, activity, count,
            [channel](PointChannels& c) -> std::vector<float>& { return c.column(channel); },
            std::numeric_limits<float>::quiet_NaN(), joined.column(channel));
    }
    JoinColumn(
        source, order, activity, count,
        [](PointChannels& c) -> std::vector<std::uint8_t>& { return c.elevationKnown; },
        std::uint8_t{0}, joined.elevationKnown);
    source.channels = PointChannels();
    activity.channels = std::move(joined);
}

void FillActivities(ParseList& list, LoadedFile& file)
{
    // Segments too short to measure go first, then activities left empty;
    // the survivors keep their file order.
    for (ParseActivity& activity : list.activities) {
        std::erase_if(activity.segments,
                      [](const ParseSegment& segment) { return segment.pointCount() < 2; });
    }
    std::erase_if(list.activities,
                  [](const ParseActivity& activity) { return activity.segmentCount() < 1; });

    file.kind = list.kind;
    file.activities.resize(list.activities.size());
    for (std::size_t i = 0; i < list.activities.size(); ++i) {
        ParseActivity& source = list.activities[i];
        Activity& activity = file.activities[i];
        activity.name = CutText(source.name);
        activity.deviceFigures = source.deviceFigures;
        activity.sport = source.sport;
        activity.pauses = std::move(source.pauses);
        activity.zoneOffset = source.zoneOffset;
        activity.measuredByDevice = source.measuredByDevice;

        std::size_t pointCount = 0;
        std::vector<double> keys;
        keys.reserve(source.segments.size());
        for (const ParseSegment& segment : source.segments) {
            pointCount += segment.points.size();
            keys.push_back(segment.earliestTime);
        }
        activity.points.reserve(pointCount);
        AdviseLargePages(activity.points.data(), pointCount * sizeof(TrackPoint));
        activity.cumulativeDistance.reserve(pointCount);
        AdviseLargePages(activity.cumulativeDistance.data(), pointCount * sizeof(double));
        activity.segments.resize(source.segments.size());

        const std::vector<std::size_t> order = SelectionSortOrder(keys);
        std::size_t next = 0;
        LocalTimeConverter localTimes;
        for (std::size_t j = 0; j < order.size(); ++j) {
            const ParseSegment& from = source.segments[order[j]];
            Segment& segment = activity.segments[j];
            if (IsLapKind(list.kind) && from.lapDescribed) {
                segment.lapTotals = true;
                segment.duration = from.lapDuration;
                segment.distance = from.lapDistance;
                segment.start = LocalTimeOfTimeValue(localTimes, from.lapStartTime);
                segment.finish = LocalTimeOfTimeValue(localTimes, from.lapFinishTime);
                segment.lapStartTime = from.lapStartTime;
                segment.lapFinishTime = from.lapFinishTime;
            }
            if (!from.deviceFigures.empty()) {
                activity.lapFigures.resize(order.size());
                activity.lapFigures[j] = from.deviceFigures;
            }
            segment.pointCount = from.pointCount();
            segment.firstPoint = static_cast<std::int32_t>(next);
            next += from.points.size();
        }
        CopyActivityChannels(source, order, pointCount, activity);
        CopyActivityPoints(source.segments, order, pointCount, activity.points,
                           activity.cumulativeDistance);
        if (activity.measuredByDevice) {
            KeepDeviceDistances(activity.points);
        }
        activity.cumulativeDistance.assign(pointCount, 0.0);
    }
}

} // namespace

std::vector<std::size_t> SelectionSortOrder(const std::vector<double>& keys)
{
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (keys.size() < 2) {
        return order;
    }
    FirstMinimumTree tree(keys);
    for (std::size_t position = 0; position + 1 < keys.size(); ++position) {
        const std::size_t pick = tree.Pick(position);
        if (pick != position) {
            tree.Swap(position, pick);
            std::swap(order[position], order[pick]);
        }
    }
    return order;
}

std::string LastPathComponent(std::string_view path)
{
    const std::size_t cut = path.find_last_of('/');
    if (cut != std::string_view::npos) {
        path.remove_prefix(cut + 1);
    }
    return CutText(path);
}

bool AssembleLoadedFile(ParseList& list, std::string_view path, LoadedFile& file,
                        MessageSink& sink)
{
    // What the reading of a large file freed goes back before the points
    // take their room.
    std::size_t parseBytes = 0;
    for (const ParseActivity& activity : list.activities) {
        for (const ParseSegment& segment : activity.segments) {
            parseBytes += segment.points.size() * sizeof(ParsePoint);
        }
    }
    if (parseBytes >= FreedPoints::bytesPerReturn) {
        ReturnFreePages();
    }
    // The new file is built aside and takes the old one's place only when it
    // is whole, so that running out of memory half-way leaves the file on
    // screen as it was.
    LoadedFile built;
    try {
        built.name = LastPathComponent(path);
        SettlePositionlessPoints(list);
        FillActivities(list, built);
    } catch (const std::bad_alloc&) {
        FreeLoadedFile(built);
        FreeParseList(list);
        sink.ShowMessage("Not enough memory to load the file");
        return false;
    }
    FreeParseList(list);
    std::swap(file, built);
    FreeLoadedFile(built);
    return true;
}

} // namespace drovik
