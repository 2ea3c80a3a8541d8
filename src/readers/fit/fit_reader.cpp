#include "readers/fit/fit_reader.h"

#include "model/assembly.h"
#include "model/page_advice.h"
#include "model/parallel_work.h"
#include "model/text.h"
#include "readers/fit/fit_decoder.h"
#include "readers/fit/fit_image_reader.h"
#include "readers/fit/fit_import.h"
#include "readers/fit/fit_profile.h"
#include "readers/read_room.h"
#include "readers/regular_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace drovik {

namespace {

using namespace fit_import;

// The file is read through a buffer of this size; the decoder takes it byte
// by byte, so the size changes nothing but speed.
constexpr std::size_t readBufferBytes = 256 * 1024;
// A regular file up to this size is read into memory whole and given to the
// whole-file reader; a larger one, or one that is no regular file, streams.
constexpr std::uint64_t largestImageBytes = std::uint64_t{512} << 20;
// Pieces of the file read at once by each thread.
constexpr std::size_t imageReadSliceBytes = std::size_t{4} << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Feeds the decoder the chunks `next` gives, each a pair of its bytes and
// their count, until one is empty or the decoder reaches its end. Bytes that
// end after the file header but before the CRC are a file the device could
// not finish: with `endsEarly` given, the messages whole before the cut are
// the read (true, *endsEarly set); without, the file is refused.
template <typename NextChunk>
bool Decode(ParseList& list, MessageSink& sink, std::string& failure, bool* endsEarly, NextChunk next)
{
    auto decoder = std::make_unique<FitDecoder>();
    FitImport import(list, sink);
    FitDecodeStatus status = NeedMoreData;
    while (status == NeedMoreData) {
        const auto [chunk, length] = next();
        if (length == 0) {
            break;
        }
        status = decoder->Feed(chunk, length);
        while (status == MessageReady) {
            import.TakeMessage(*decoder);
            status = decoder->Feed(chunk, length);
        }
    }
    import.Finish();
    switch (status) {
    case EndOfFile:
        return true;
    case DecodeError:
        failure = decodeErrorText;
        return false;
    case UnsupportedProtocol:
        failure = protocolText;
        return false;
    case NeedMoreData:
        if (endsEarly != nullptr && decoder->HeaderRead()) {
            *endsEarly = true;
            return true;
        }
        break;
    case MessageReady:
    case RecordRun:
        break;
    }
    failure = endOfFileText;
    return false;
}

bool ParseOpenedFile(std::FILE* input, ParseList& list, MessageSink& sink, std::string& failure,
                     bool* endsEarly)
{
    std::vector<std::uint8_t> buffer(readBufferBytes);
    return Decode(list, sink, failure, endsEarly, [&] {
        // A read error (a folder, a failing disk) ends the read like the end of the file.
        const std::size_t length = std::fread(buffer.data(), 1, buffer.size(), input);
        return std::pair<const std::uint8_t*, std::size_t>(buffer.data(), length);
    });
}

// A whole regular file in memory.
struct FileImage {
    ReadRoom room;
    const std::uint8_t* bytes = nullptr; // in the room
    std::size_t size = 0;
};

// Reads the opened file whole, a few pieces at once, without moving its
// stream. False, with nothing to show, when it is no regular file, empty,
// larger than largestImageBytes, grew since it was measured, or a read
// failed: the stream then reads it as it always has.
bool ReadFileImage(std::FILE* input, FileImage& image)
{
#if defined(__unix__) || defined(__APPLE__)
    const int descriptor = fileno(input);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0
        || static_cast<std::uint64_t>(status.st_size) > largestImageBytes) {
        return false;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    image.room = ReadRoom::Make(size);
    if (!image.room) {
        return false;
    }
    // Read from offset 0 on: every slice's bytes lie as they lie in the file.
    auto* const bytes = reinterpret_cast<std::uint8_t*>(image.room.At(0));
    AdviseLargePages(bytes, size);
    std::atomic<bool> whole{true};
    RunInSlices(size, imageReadSliceBytes, [&](std::size_t begin, std::size_t end) {
        while (begin < end) {
            const ssize_t got = pread(descriptor, bytes + begin, end - begin, static_cast<off_t>(begin));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                whole = false;
                return;
            }
            begin += static_cast<std::size_t>(got);
        }
    });
    std::uint8_t beyond = 0;
    if (!whole || pread(descriptor, &beyond, 1, static_cast<off_t>(size)) != 0) {
        return false;
    }
    image.bytes = bytes;
    image.size = size;
    return true;
#else
    (void)input;
    (void)image;
    return false;
#endif
}

bool HasPointWithPosition(const ParseActivity& activity)
{
    for (const ParseSegment& segment : activity.segments) {
        for (const ParsePoint& point : segment.points) {
            if (!IsDevicePoint(point)) {
                return true;
            }
        }
    }
    return false;
}

// The latest time of the points the list shows; nothing when it holds none.
std::optional<double> LatestPointTime(const ParseList& list)
{
    std::optional<double> latest;
    for (const ParseActivity& activity : list.activities) {
        // Assembly drops the points without a fix of an activity that has
        // positions: they are not shown.
        const bool withoutDevicePoints = list.devicePoints && HasPointWithPosition(activity);
        for (const ParseSegment& segment : activity.segments) {
            for (const ParsePoint& point : segment.points) {
                if (withoutDevicePoints && IsDevicePoint(point)) {
                    continue;
                }
                if (!latest || point.timeValue > *latest) {
                    latest = point.timeValue;
                }
            }
        }
    }
    return latest;
}

} // namespace

bool ParseFitBytes(const std::uint8_t* bytes, std::size_t size, ParseList& list, MessageSink& sink,
                   std::string& failure, bool* endsEarly)
{
    bool given = false;
    return Decode(list, sink, failure, endsEarly, [&] {
        const std::size_t length = given ? 0 : size;
        given = true;
        return std::pair<const std::uint8_t*, std::size_t>(bytes, length);
    });
}

bool ParseFitFile(const std::string& path, ParseList& list, MessageSink& sink, std::string& failure,
                  std::string* reason, bool* endsEarly)
{
    try {
        OpenStatus status = OpenStatus::CannotOpen;
        std::string refusal;
        std::unique_ptr<std::FILE, FileCloser> input(OpenRegularFile(path, status, &refusal));
        if (status == OpenStatus::NotRegular) {
            failure = notRegularFileMessage;
            return false;
        }
        if (status == OpenStatus::Refused) {
            failure = refusal;
            return false;
        }
        if (!input) {
            const int error = errno;
            if (reason != nullptr) {
                *reason = SystemReason(error);
            }
            failure = PrintC("Error opening file %s", path.c_str());
            return false;
        }
        FileImage image;
        if (!ReadFileImage(input.get(), image)) {
            return ParseOpenedFile(input.get(), list, sink, failure, endsEarly);
        }
        input.reset();
        // The whole-file reader leaves what it does not read the same way to the decoder.
        const FitImageOutcome outcome = ParseFitImage(image.bytes, image.size, list, sink, failure);
        if (outcome == FitImageOutcome::Declined) {
            return ParseFitBytes(image.bytes, image.size, list, sink, failure, endsEarly);
        }
        return outcome == FitImageOutcome::Read;
    } catch (const std::bad_alloc&) {
        failure = memoryText;
        return false;
    }
}

bool ReadFitFileWithProgress(const std::string& path, MessageSink& sink, LoadedFile& file,
                              const LoadProgress& progress, double readShare)
{
    ParseList list;
    list.kind = FitLaps;
    std::string failure;
    std::string reason;
    bool endsEarly = false;
    bool read = ParseFitFile(path, list, sink, failure, &reason, &endsEarly);
    const std::optional<double> lastTime = endsEarly ? LatestPointTime(list) : std::nullopt;
    if (read && endsEarly && !lastTime) {
        // Cut before its first point: nothing of the ride is left to show.
        read = false;
        failure = endOfFileText;
    }
    if (!read) {
        FreeParseList(list);
        if (reason.empty()) {
            sink.ShowMessage(failure);
        } else {
            sink.ShowSystemMessage(failure, reason);
        }
        return false;
    }
    if (!TellProgress(progress, readShare)) {
        FreeParseList(list);
        return false;
    }
    if (!AssembleLoadedFile(list, path, file, sink)) {
        return false;
    }
    if (lastTime) {
        LocalTimeConverter converter;
        const CalendarTime time = LocalTimeOfTimeValue(converter, *lastTime);
        sink.ShowMessage(PrintC("%s ends early: showing what it holds up to %02d:%02d:%02d", file.name.c_str(),
                                time.hour, time.minute, time.second));
    }
    return true;
}

bool ReadFitFile(const std::string& path, MessageSink& sink, LoadedFile& file)
{
    return ReadFitFileWithProgress(path, sink, file, LoadProgress{}, 1);
}

} // namespace drovik
