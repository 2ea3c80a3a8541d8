/*
 * Turns a path into a C stream, letting only regular files and archive members through. On POSIX
 * systems the path is checked by name, opened, and checked again on the descriptor. A name that
 * stat cannot find is looked up as an archive member instead. Both routes end in one helper that
 * inflates gzip data and wraps the descriptor, which it owns from then on.
 */
#include "readers/regular_file.h"

#include "model/assembly.h"
#include "readers/archive_path.h"
#include "readers/gzip_file.h"

#include <cerrno>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace drovik {

#if defined(__unix__) || defined(__APPLE__)

namespace {

// The stream of an opened regular file, its gzip data inflated when its
// name ends in ".gz". Takes the descriptor.
std::FILE* OpenReadable(const std::string& path, int descriptor, OpenStatus& status, std::string* refusal)
{
    int readable = descriptor;
    // Inflating gives a second descriptor, so the compressed one is closed whether or not it
    // worked.
    if (HasGzipSuffix(path)) {
        std::string text;
        readable = InflateGzipDescriptor(descriptor, LastPathComponent(path), text);
        ::close(descriptor);
        if (readable < 0) {
            if (refusal != nullptr) {
                *refusal = text;
            }
            status = OpenStatus::Refused;
            return nullptr;
        }
    }
    std::FILE* stream = ::fdopen(readable, "rb");
    // A successful fdopen hands the descriptor to the stream, and fclose will close it; after a
    // failure it must be closed here.
    if (stream == nullptr) {
        ::close(readable);
        status = OpenStatus::CannotOpen;
        return nullptr;
    }
    status = OpenStatus::Opened;
    return stream;
}

} // namespace

std::FILE* OpenRegularFile(const std::string& path, OpenStatus& status, std::string* refusal)
{
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        // Nothing on the disk has the name: it may name a member of an archive.
        const int error = errno;
        int member = -1;
        std::string text;
        switch (OpenArchiveMember(path, member, text)) {
        case MemberOpen::Opened:
            // Members take the gzip step too: one whose path ends in "track.gpx.gz" is inflated
            // again.
            return OpenReadable(path, member, status, refusal);
        case MemberOpen::Refused:
            if (refusal != nullptr) {
                *refusal = text;
            }
            status = OpenStatus::Refused;
            return nullptr;
        case MemberOpen::NotInArchive:
            break;
        }
        // The archive lookup may have changed errno, so the caller gets back the one stat set,
        // such as ENOENT.
        errno = error;
        status = OpenStatus::CannotOpen;
        return nullptr;
    }
    if (!S_ISREG(named.st_mode)) {
        status = OpenStatus::NotRegular;
        return nullptr;
    }
    // Without O_NONBLOCK, a FIFO swapped in after the stat would hold the
    // open until a writer came.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        status = OpenStatus::CannotOpen;
        return nullptr;
    }
    struct stat opened {};
    // fstat describes the file actually opened, whatever the name points to by now.
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        status = OpenStatus::NotRegular;
        return nullptr;
    }
    // F_SETFL replaces the status flags as a set, so they are read first and only O_NONBLOCK is
    // dropped.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags == -1 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(descriptor);
        status = OpenStatus::CannotOpen;
        return nullptr;
    }
    return OpenReadable(path, descriptor, status, refusal);
}

#else

std::FILE* OpenRegularFile(const std::string& path, OpenStatus& status, std::string*)
{
    // Here fopen alone decides the status, and no refusal text is written.
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    status = stream ? OpenStatus::Opened : OpenStatus::CannotOpen;
    return stream;
}

#endif

} // namespace drovik
