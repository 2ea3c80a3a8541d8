#include "readers/chunked_reading.h"

#include "model/page_advice.h"
#include "model/parallel_work.h"
#include "model/thread_start.h"
#include "readers/gzip_file.h"
#include "readers/read_room.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace drovik {

namespace {

// A cut is looked for in the first bytes of a chunk's nominal place; a
// preferred one is nearly always found within a few hundred bytes.
constexpr std::uint64_t searchWindowBytes = std::uint64_t{64} << 10;
// Blank bytes skipped before a preferred start, and the longest one.
constexpr std::size_t blankSkipBytes = 128;
constexpr std::size_t longestPreferredStart = 64;
// What a worker reads past the window so that the preferred start after the
// last cut of the window can be compared.
constexpr std::uint64_t searchTailBytes = blankSkipBytes + longestPreferredStart;

bool IsTerminator(char c, ReadMode mode)
{
    return c == '\n' || (mode == ReadMode::Piece && c == '>');
}

bool IsBlankByte(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 33 || byte > 126;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the bytes from `at` begin, after blank bytes that end no read,
// with `preferred` (letter case ignored).
bool BeginsWith(std::string_view bytes, std::size_t at, std::string_view preferred, ReadMode mode)
{
    const std::size_t skipEnd = std::min(bytes.size(), at + blankSkipBytes);
    while (at < skipEnd && IsBlankByte(bytes[at]) && !IsTerminator(bytes[at], mode)) {
        ++at;
    }
    if (bytes.size() - at < preferred.size()) {
        return false;
    }
    for (std::size_t i = 0; i < preferred.size(); ++i) {
        if (LowerAscii(bytes[at + i]) != LowerAscii(preferred[i])) {
            return false;
        }
    }
    return true;
}

std::uint64_t SearchWindow(const ChunkingOptions& options)
{
    // No wider than a chunk, so that the cuts come in file order.
    return std::min<std::uint64_t>(searchWindowBytes, std::max<std::size_t>(1, options.chunkBytes));
}


// What a worker found for one chunk.
struct ChunkStatus {
    std::size_t index = static_cast<std::size_t>(-1); // the chunk it belongs to, once done
    bool present = false;      // the chunk has a start of its own
    bool readFailed = false;   // its bytes could not all be read
    bool scanned = false;
    ChunkRange range;
};

class ChunkRunner {
public:
    ChunkRunner(std::FILE* stream, std::uint64_t fileSize, ReadMode mode,
                std::string_view preferredStart, const ChunkingOptions& options,
                const ChunkScan& scan)
        : descriptor_(fileno(stream))
        , fileSize_(fileSize)
        , mode_(mode)
        , preferred_(preferredStart.substr(0, longestPreferredStart))
        , chunkBytes_(std::max<std::size_t>(1, options.chunkBytes))
        , window_(SearchWindow(options))
        , chunkCount_(static_cast<std::size_t>((fileSize + chunkBytes_ - 1) / chunkBytes_))
        , scan_(scan)
    {
    }

    std::size_t chunkCount() const { return chunkCount_; }

    // The chunk's start and end, and its scan when its bytes fit the buffer.
    ChunkStatus Process(std::size_t index, ReadRoom& buffer, std::size_t slot)
    {
        ChunkStatus status;
        status.index = index;
        const std::uint64_t nominal = std::uint64_t{index} * chunkBytes_;
        const std::uint64_t bytesBegin = index == 0 ? 0 : nominal - 1;
        const std::uint64_t bytesEnd =
            std::min(fileSize_, nominal + chunkBytes_ + window_ + searchTailBytes);
        if (!buffer) {
            buffer = ReadRoom::Make(chunkBytes_ + window_ + searchTailBytes + 1);
        }
        const std::size_t length = static_cast<std::size_t>(bytesEnd - bytesBegin);
        char* const into = buffer ? buffer.At(bytesBegin) : nullptr;
        if (into == nullptr || !ReadAllBytesAt(descriptor_, into, length, bytesBegin)) {
            // Out of memory for the buffer, or a read that failed: the merge
            // reads on from there.
            status.readFailed = true;
            return status;
        }
        const std::string_view bytes(into, length);
        std::optional<std::uint64_t> start = 0;
        if (index > 0) {
            start = FindChunkStart(bytes, bytesBegin, nominal, window_, fileSize_, mode_, preferred_);
        }
        if (!start) {
            return status;
        }
        status.present = true;
        status.range.index = index;
        status.range.begin = *start;
        bool fits = true;
        std::optional<std::uint64_t> end;
        for (std::size_t next = index + 1; next < chunkCount_ && !end; ++next) {
            const std::uint64_t nextNominal = std::uint64_t{next} * chunkBytes_;
            if (next == index + 1) {
                end = FindChunkStart(bytes, bytesBegin, nextNominal, window_, fileSize_, mode_,
                                     preferred_);
                continue;
            }
            // No cut at all near the next chunk's place: the chunk goes on to
            // the next place that has one, beyond the bytes at hand.
            fits = false;
            if (!ProbeStart(next, end)) {
                status.readFailed = true;
                return status;
            }
        }
        status.range.end = end ? *end : fileSize_;
        status.range.throughFileEnd = !end;
        if (fits) {
            try {
                scan_(slot, status.range,
                      bytes.substr(static_cast<std::size_t>(status.range.begin - bytesBegin),
                                   static_cast<std::size_t>(status.range.end - status.range.begin)));
                status.scanned = true;
            } catch (...) {
                // The merge reads the chunk itself, where any fault is reported.
                status.scanned = false;
            }
        }
        return status;
    }

private:
    // Looks for the start of chunk `index` with a read of its own; false when
    // the bytes cannot be read.
    bool ProbeStart(std::size_t index, std::optional<std::uint64_t>& start) const
    {
        const std::uint64_t nominal = std::uint64_t{index} * chunkBytes_;
        const std::uint64_t bytesEnd = std::min(fileSize_, nominal + window_ + searchTailBytes);
        std::vector<char> probe(static_cast<std::size_t>(bytesEnd - (nominal - 1)));
        if (!ReadAllBytesAt(descriptor_, probe.data(), probe.size(), nominal - 1)) {
            return false;
        }
        start = FindChunkStart(std::string_view(probe.data(), probe.size()), nominal - 1, nominal,
                               window_, fileSize_, mode_, preferred_);
        return true;
    }

    int descriptor_;
    std::uint64_t fileSize_;
    ReadMode mode_;
    std::string_view preferred_;
    std::size_t chunkBytes_;
    std::uint64_t window_;
    std::size_t chunkCount_;
    const ChunkScan& scan_;
};

} // namespace

namespace {
// Each thread faults in at least this many points' pages at once.
constexpr std::size_t pointsPerFaultSlice = (std::size_t{1} << 20) / sizeof(ParsePoint);
// A vector still short is given room for at most this many times the values
// it holds, until it holds a few slices' worth of points: the rest of the
// file may well be one long segment, but in a file of a million short laps
// every chunk leaves one open, and room for the rest of the file in each
// would be many times the file.
constexpr std::size_t mostRoomPerValue = 4;
constexpr std::size_t longRunValues = 4 * pointsPerFaultSlice;

// The room to make for `needed` values in a vector of `capacity`, when about
// `expectedMore` may follow: at least twice as much, so that growing never
// copies the values more than once over.
std::size_t RoomFor(std::size_t needed, std::size_t capacity, std::size_t expectedMore)
{
    const std::size_t more =
        needed >= longRunValues ? expectedMore : std::min(expectedMore, (mostRoomPerValue - 1) * needed);
    return std::max(needed + more, 2 * capacity);
}

// Where the pages are to be faulted in up to, for `needed` values: a
// quarter as many again ahead, or `leastAhead` when that is more.
std::size_t FaultTarget(std::size_t needed, std::size_t capacity, std::size_t leastAhead)
{
    return std::min(capacity, needed + std::max(needed / 4, leastAhead));
}

template <typename T>
void FaultIn(T* values, std::size_t from, std::size_t to, std::size_t sliceBytes)
{
    if (to <= from) {
        return;
    }
    FaultInBySlices(values + from, (to - from) * sizeof(T), sliceBytes);
}

// How a vector's room is made.
struct RoomRule {
    std::size_t sliceBytes;   // each thread faults in at least this much at once
    bool largePages;          // advised as large pages
    std::size_t leastAhead;   // values faulted in ahead at least, once it is long
};

// Makes room in `values` for `needed` of them, with the pages of the room
// about to be filled faulted in ahead; `pages` is what is known of them.
// False when the room cannot be had at once: the vector is left as it was.
template <typename T>
bool MakeRoomAhead(std::vector<T>& values, std::size_t needed, std::size_t expectedMore,
                   SegmentRoom::Pages& pages, const RoomRule& rule)
{
    if (pages.data == nullptr || values.data() != pages.data) {
        // Pages beyond its values are not known to be there.
        pages.data = values.data();
        pages.faulted = values.size();
    }
    const std::size_t leastAhead = needed >= longRunValues ? rule.leastAhead : 0;
    if (needed > values.capacity()) {
        std::vector<T> grown;
        try {
            grown.reserve(RoomFor(needed, values.capacity(), expectedMore));
        } catch (const std::bad_alloc&) {
            pages.data = nullptr;
            return false;
        }
        if (rule.largePages) {
            AdviseLargePages(grown.data(), grown.capacity() * sizeof(T));
        }
        const std::size_t target = FaultTarget(needed, grown.capacity(), leastAhead);
        FaultIn(grown.data(), 0, target, rule.sliceBytes);
        grown.insert(grown.end(), values.begin(), values.end());
        values.swap(grown);
        pages.data = values.data();
        pages.faulted = target;
    } else if (needed > pages.faulted) {
        const std::size_t target = FaultTarget(needed, values.capacity(), leastAhead);
        FaultIn(values.data(), pages.faulted, target, rule.sliceBytes);
        pages.faulted = target;
    }
    return true;
}

constexpr RoomRule pointRoom{pointsPerFaultSlice * sizeof(ParsePoint), true, 0};

// Columns are not advised as large pages: for a few megabytes the system may
// stall on finding whole large pages longer than faulting in small ones
// takes. Once long, each is faulted in ahead by at least the least block the
// system faults in at once, so that its pages are never left to be faulted
// one by one as they are filled.
template <typename T>
constexpr RoomRule columnRoom{populateLeastBytes, false, populateLeastBytes / sizeof(T)};

// Appends `from`'s values `first` to `first + count`, as far as it has them,
// to the first `offset` values of `to`, filled up to there with `none`. A
// column without any of those values is left as it is.
template <typename T>
void AppendColumnAhead(std::vector<T>& to, std::size_t offset, const std::vector<T>& from,
                       std::size_t first, std::size_t count, T none, std::size_t expectedMore,
                       SegmentRoom::Pages& pages)
{
    if (from.size() <= first || count == 0) {
        return;
    }
    const std::size_t end = std::min(from.size(), first + count);
    MakeRoomAhead(to, std::max(to.size(), offset + (end - first)), expectedMore, pages, columnRoom<T>);
    to.resize(offset, none);
    to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(first),
              from.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace

void SegmentRoom::Append(ParseSegment& segment, const ParsePoint* first, std::size_t count,
                         std::size_t expectedMore)
{
    std::vector<ParsePoint>& points = segment.points;
    if (!MakeRoomAhead(points, points.size() + count, expectedMore, points_, pointRoom)) {
        // Too much to ask at once: grow as point by point.
        AppendPoints(segment, first, count);
        return;
    }
    points.insert(points.end(), first, first + count);
}

void SegmentRoom::AppendChannels(PointChannels& columns, std::size_t offset, const PointChannels& run,
                                 std::size_t first, std::size_t count, std::size_t expectedMore)
{
    for (std::size_t i = 0; i < std::size(allChannels); ++i) {
        const Channel channel = allChannels[i];
        AppendColumnAhead(columns.column(channel), offset, run.column(channel), first, count,
                          std::numeric_limits<float>::quiet_NaN(), expectedMore, channels_[i]);
    }
    AppendColumnAhead(columns.elevationKnown, offset, run.elevationKnown, first, count, std::uint8_t{0},
                      expectedMore, elevationKnown_);
}

std::optional<std::uint64_t> ChunkableFileSize(std::FILE* stream, const ChunkingOptions& options)
{
    struct stat status {};
    if (stream == nullptr || ::fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size <= 0) {
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size < options.smallFileBytes) {
        return std::nullopt;
    }
    return size;
}

LineTagScanner ChunkScanner(std::FILE* stream, const ChunkRange& range, ReadMode mode)
{
    const bool placed = ::fseeko(stream, static_cast<off_t>(range.begin), SEEK_SET) == 0;
    LineTagScanner scanner = range.throughFileEnd
        ? LineTagScanner(stream, mode)
        : LineTagScanner(stream, mode, range.end - range.begin);
    if (!placed) {
        scanner.MarkFailed();
    }
    return scanner;
}

std::optional<std::uint64_t> FindChunkStart(std::string_view bytes, std::uint64_t bytesOffset,
                                            std::uint64_t nominal, std::uint64_t window,
                                            std::uint64_t fileSize, ReadMode mode,
                                            std::string_view preferredStart)
{
    // A cut at p needs the byte before p to end a read, and p inside both
    // the window and the file.
    const std::uint64_t last = std::min(nominal + window, fileSize);
    if (nominal == 0 || nominal >= last || nominal - 1 < bytesOffset) {
        return std::nullopt;
    }
    const std::size_t from = static_cast<std::size_t>(nominal - 1 - bytesOffset);
    const std::size_t to =
        std::min(bytes.size(), static_cast<std::size_t>(last - 1 - bytesOffset));
    std::optional<std::uint64_t> first;
    for (std::size_t i = from; i < to; ++i) {
        if (!IsTerminator(bytes[i], mode)) {
            continue;
        }
        if (!first) {
            first = bytesOffset + i + 1;
            if (preferredStart.empty()) {
                break;
            }
        }
        if (BeginsWith(bytes, i + 1, preferredStart, mode)) {
            return bytesOffset + i + 1;
        }
    }
    return first;
}

std::size_t ChunkSlotCount(const ChunkingOptions& options)
{
    // Each worker holds a chunk's bytes and each slot a chunk's points:
    // beyond some sixteen the memory grows faster than the speed. The
    // calling thread merges, the one part done in order, and with many
    // workers it has as much to do as any of them: from eight cores on, a
    // worker on each of the other cores leaves it one of its own, which made the
    // reading some 4 % quicker on twelve and fifteen cores and no slower on
    // eight. With fewer it waits for the workers most of the time, and one
    // worker fewer on four cores took 15 % longer.
    constexpr unsigned mostWorkers = 16;
    constexpr unsigned coresToLeaveOne = 8;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned threads = options.threads;
    if (threads == 0) {
        threads = std::min(cores >= coresToLeaveOne ? cores - 1 : cores, mostWorkers);
    }
    return 2 * std::size_t{threads};
}

namespace {

// The chunks of one read, shared between the workers and the merge: the next
// chunk to take, the slots that hold a scanned one, and whether to stop. A
// chunk is taken only when its slot is free, that is once the chunk `slots`
// before it has been merged.
class ChunkSchedule {
public:
    ChunkSchedule(ChunkRunner& runner, std::size_t chunkCount, std::size_t slots)
        : runner_(runner), chunkCount_(chunkCount), slots_(slots), statuses_(slots)
    {
    }

    // A worker's loop: takes and scans chunks until there are none to take.
    void Work()
    {
        ReadRoom buffer;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            freed_.wait(lock, [&] {
                return stop_ || next_ >= chunkCount_ || next_ < merged_ + slots_;
            });
            const std::optional<std::size_t> index = Take();
            if (!index) {
                return;
            }
            ScanInSlot(lock, *index, buffer);
        }
    }

    // The status of chunk `index` once it is scanned, for the merge.
    ChunkStatus WaitFor(std::size_t index, bool haveWorkers, ReadRoom& buffer)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (statuses_[index % slots_].index != index) {
            // The merge is the one part done in order: with workers to
            // scan, this thread only scans the chunk it waits for when
            // no worker has taken it yet.
            const std::optional<std::size_t> own =
                !haveWorkers || next_ == index ? Take() : std::optional<std::size_t>{};
            if (own) {
                ScanInSlot(lock, *own, buffer);
            } else {
                scanned_.wait(lock);
            }
        }
        return statuses_[index % slots_];
    }

    // Chunk `index` is merged: its slot may take the chunk `slots` after it.
    void Merged(std::size_t index)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            merged_ = index + 1;
        }
        // One more chunk may be taken: one worker is enough to take it.
        freed_.notify_one();
    }

    // No chunk is taken after this; the workers end.
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        freed_.notify_all();
    }

private:
    // The next chunk when its slot is free; with the lock held.
    std::optional<std::size_t> Take()
    {
        if (stop_ || next_ >= chunkCount_ || next_ >= merged_ + slots_) {
            return std::nullopt;
        }
        return next_++;
    }

    // Scans a chunk without the lock and puts its status in its slot.
    void ScanInSlot(std::unique_lock<std::mutex>& lock, std::size_t index, ReadRoom& buffer)
    {
        lock.unlock();
        ChunkStatus status;
        try {
            status = runner_.Process(index, buffer, index % slots_);
        } catch (...) {
            // Out of memory for a probe of a later chunk's start: the merge
            // reads on from there.
            status = ChunkStatus{};
            status.index = index;
            status.readFailed = true;
        }
        lock.lock();
        statuses_[index % slots_] = status;
        // Only the merge waits for a chunk to be scanned.
        scanned_.notify_one();
    }

    ChunkRunner& runner_;
    const std::size_t chunkCount_;
    const std::size_t slots_;
    std::mutex mutex_;
    // Kept apart, so that a chunk scanned wakes no worker and a chunk merged
    // no more than one: waking them all for each chunk costs more than a
    // tenth of the reading.
    std::condition_variable freed_;   // a slot is free, or the reading stops
    std::condition_variable scanned_; // a chunk is scanned
    std::vector<ChunkStatus> statuses_;
    std::size_t next_ = 0;   // first chunk not yet taken by a thread
    std::size_t merged_ = 0; // chunks merged so far
    bool stop_ = false;
};

// Merges the chunks in file order; false when the caller asked to stop.
bool MergeInOrder(ChunkSchedule& schedule, std::size_t chunkCount, std::size_t slots, bool haveWorkers,
                  std::uint64_t fileSize, const ChunkingOptions& options, const ChunkMerge& merge)
{
    ReadRoom buffer;
    std::uint64_t position = 0;
    for (std::size_t index = 0; index < chunkCount; ++index) {
        const ChunkStatus status = schedule.WaitFor(index, haveWorkers, buffer);
        bool goOn = true;
        bool cancelled = false;
        if (status.readFailed || (status.present && status.range.begin != position)) {
            // What cannot be read here, or is not where the chunk before
            // ended, is read through the stream from there to the end.
            ChunkRange rest;
            rest.index = index;
            rest.begin = position;
            rest.end = fileSize;
            rest.throughFileEnd = true;
            merge(index % slots, rest, false);
            goOn = false;
        } else if (status.present) {
            goOn = merge(index % slots, status.range, status.scanned) && !status.range.throughFileEnd;
            position = status.range.end;
            if (goOn && options.progress && !options.progress(position, fileSize)) {
                cancelled = true;
                goOn = false;
            }
        }
        schedule.Merged(index);
        if (!goOn) {
            return !cancelled;
        }
    }
    return true;
}

} // namespace

bool ReadInChunks(std::FILE* stream, std::uint64_t fileSize, ReadMode mode,
                  std::string_view preferredStart, const ChunkingOptions& options,
                  const ChunkScan& scan, const ChunkMerge& merge)
{
    ChunkRunner runner(stream, fileSize, mode, preferredStart, options, scan);
    const std::size_t chunkCount = runner.chunkCount();
    const std::size_t slots = ChunkSlotCount(options);
    // The workers, and this thread to merge.
    const std::size_t threadCount = std::min(slots / 2, chunkCount);
    ChunkSchedule schedule(runner, chunkCount, slots);

    std::vector<std::thread> threads;
    const auto finish = [&] {
        schedule.Stop();
        for (std::thread& thread : threads) {
            thread.join();
        }
    };
    // The chunks of a thread that could not be started are read by the
    // others and by this one.
    try {
        threads.reserve(threadCount);
    } catch (const std::bad_alloc&) {
    }
    for (std::size_t i = 0; i < threads.capacity() && i < threadCount && chunkCount > 1; ++i) {
        std::thread thread;
        if (!StartThread(thread, [&schedule] { schedule.Work(); })) {
            break;
        }
        threads.push_back(std::move(thread)); // within the room reserved
    }

    bool goOn = true;
    try {
        goOn = MergeInOrder(schedule, chunkCount, slots, !threads.empty(), fileSize, options, merge);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return goOn;
}

} // namespace drovik
