#pragma once

// Opening only regular files, so that no path can make a read block or run for ever.

#include <cstdio>
#include <string>

namespace drovik {

// What the readers show for a path that names a FIFO, a device, a socket or a
// folder: reading one could block for ever or never end.
inline constexpr const char* notRegularFileMessage = "Not a regular file";

enum class OpenStatus {
    Opened,
    NotRegular, // the path names something other than a regular file
    CannotOpen, // missing, unreadable, or no more files can be opened
    Refused,    // a gzip file or an archive's member that does not inflate, or inflates too far
};

// Opens a regular file for reading in binary mode. The path is looked at with
// stat before it is opened, and opened so that nothing it names can make the
// open wait (a FIFO put in its place in between is still refused), so this
// never blocks on anything but the disk. Null unless Opened.
// A name ending in ".gz" is a gzip file: the stream returned reads its
// inflated bytes, from a regular file in memory, so that every reader reads
// them exactly as it reads the plain file; when they do not inflate the
// status is Refused and `refusal`, if given, holds the text to show. A path
// that names nothing on the disk may name a member of a zip archive
// (archive_path.h), read the same way.
std::FILE* OpenRegularFile(const std::string& path, OpenStatus& status, std::string* refusal = nullptr);

} // namespace drovik
