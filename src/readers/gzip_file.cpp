/*
 * Inflates a gzip stream block by block into an unnamed file, so that later reading works on a
 * plain, seekable descriptor. Compressed blocks pass through zlib into an output buffer, and each
 * filled part is written out once the running total has passed the size limit. The compressed
 * descriptor is read from its current position and stays open for the caller; the inflated one is
 * closed here on failure and handed over on success. The suffix helpers look at the path text
 * alone, never at the file's contents.
 */
#include "readers/gzip_file.h"

#include "model/text.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace drovik {

namespace {

constexpr std::string_view gzipSuffix = ".gz";
// Compressed bytes read at once and inflated bytes written at once.
constexpr std::size_t inputBlockBytes = std::size_t{256} << 10;
constexpr std::size_t outputBlockBytes = std::size_t{1} << 20;
// zlib's window bits for a gzip stream only (15, plus 16).
constexpr int gzipWindowBits = 15 + 16;

// Frees zlib's state on every way out of the inflating function. `ready` stays false until
// initialisation succeeds, so a failed start never reaches inflateEnd.
struct Inflater {
    z_stream stream{};
    bool ready = false;
    ~Inflater()
    {
        if (ready) {
            inflateEnd(&stream);
        }
    }
};

} // namespace

bool WriteAllBytes(int descriptor, const unsigned char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too; otherwise a write that makes no progress would loop
        // forever.
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadAllBytesAt(int descriptor, void* into, std::size_t count, std::uint64_t offset)
{
    auto* bytes = static_cast<unsigned char*>(into);
    while (count > 0) {
        // pread leaves the descriptor's own position alone, so these reads don't disturb
        // sequential ones.
        const ssize_t got = ::pread(descriptor, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

int AnonymousMemoryFile()
{
#if defined(__linux__)
    return memfd_create("drovik-inflated", MFD_CLOEXEC);
#else
    char name[] = "/tmp/drovik-inflated-XXXXXX";
    const int descriptor = mkstemp(name);
    // The open descriptor keeps the file alive without its name; the space is released at the last
    // close.
    if (descriptor >= 0) {
        ::unlink(name);
    }
    return descriptor;
#endif
}

namespace {

std::string LibraryReason(const z_stream& stream, int status)
{
    // zlib sets `msg` only for some errors, so the status code has to supply the text otherwise.
    if (stream.msg != nullptr) {
        return stream.msg;
    }
    return status == Z_MEM_ERROR ? "out of memory" : zError(status);
}

} // namespace

bool HasGzipSuffix(std::string_view path)
{
    // The strict comparison means a path that is just ".gz" has no suffix, so stripping never
    // leaves an empty name.
    return path.size() > gzipSuffix.size()
        && EqualsIgnoringCase(path.substr(path.size() - gzipSuffix.size()), gzipSuffix);
}

std::string_view WithoutGzipSuffix(std::string_view path)
{
    return HasGzipSuffix(path) ? path.substr(0, path.size() - gzipSuffix.size()) : path;
}

int InflateGzipDescriptor(int compressed, std::string_view name, std::string& refusal)
{
    struct stat status {};
    if (::fstat(compressed, &status) != 0) {
        refusal = "Can't open the file";
        return -1;
    }
    const auto compressedSize = static_cast<std::uint64_t>(status.st_size > 0 ? status.st_size : 0);
    // The smaller limit wins: 1 MiB compressed may grow to 200 MiB, while 10 MiB stops at 1 GiB,
    // not 2000 MiB. A reported size of zero allows no output at all.
    const std::uint64_t limit = std::min(largestInflatedBytes, compressedSize * largestInflationRatio);
    const std::string tooFar = PrintC("%s expands too far to be an activity file", std::string(name).c_str());
    const auto failWith = [&refusal](std::string text, int descriptor) {
        refusal = PrintC("Can't read the gzip file: %s", text.c_str());
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return -1;
    };

    const int inflated = AnonymousMemoryFile();
    if (inflated < 0) {
        refusal = "Not enough memory to load the file";
        return -1;
    }
    std::vector<unsigned char> input(inputBlockBytes);
    std::vector<unsigned char> output(outputBlockBytes);
    Inflater inflater;
    if (inflateInit2(&inflater.stream, gzipWindowBits) != Z_OK) {
        return failWith("out of memory", inflated);
    }
    inflater.ready = true;
    z_stream& stream = inflater.stream;
    std::uint64_t total = 0;
    bool memberOpen = false; // inside a member: its end is still to come
    bool memberEnded = false;
    bool inputLeft = true;
    while (true) {
        // Refill only once zlib has used up the block, since `next_in` points into `input` and
        // reading earlier would overwrite pending bytes.
        if (stream.avail_in == 0 && inputLeft) {
            ssize_t got = 0;
            do {
                got = ::read(compressed, input.data(), input.size());
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                return failWith(SystemReason(errno), inflated);
            }
            inputLeft = got > 0;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        // Input may end only between members. An empty file has ended none, so it is refused like
        // a truncated one.
        if (stream.avail_in == 0 && !inputLeft) {
            if (memberOpen || !memberEnded) {
                return failWith("unexpected end of file", inflated);
            }
            break;
        }
        memberOpen = true;
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = output.size() - stream.avail_out;
        total += produced;
        // Checked before writing, so the file in memory never grows past the limit.
        if (total > limit) {
            refusal = tooFar;
            ::close(inflated);
            return -1;
        }
        if (produced > 0 && !WriteAllBytes(inflated, output.data(), produced)) {
            refusal = "Not enough memory to load the file";
            ::close(inflated);
            return -1;
        }
        if (result == Z_STREAM_END) {
            // Another member may follow, as concatenated gzip files give.
            memberOpen = false;
            memberEnded = true;
            // The reset keeps `next_in` and `avail_in`, so the next member starts from the bytes
            // left in the same block.
            if (inflateReset(&stream) != Z_OK) {
                return failWith("out of memory", inflated);
            }
            continue;
        }
        if (result == Z_BUF_ERROR && stream.avail_in == 0) {
            continue; // wants more input
        }
        if (result != Z_OK) {
            return failWith(LibraryReason(stream, result), inflated);
        }
    }
    // Writing left the position at the end, where the caller's first read would find nothing.
    if (::lseek(inflated, 0, SEEK_SET) != 0) {
        return failWith(SystemReason(errno), inflated);
    }
    return inflated;
}

} // namespace drovik
