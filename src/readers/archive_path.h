#pragma once

// Activity files inside zip archives, named by the archive's path, a '/'
// and the member's path inside it: "export.zip/activities/123.fit", or, for
// a zip inside the zip, "export.zip/2024.zip/123.fit" (one level deep, as
// the watch makers' exports have).

#include <cstdint>
#include <string>
#include <vector>

namespace drovik {

// An activity file inside an archive.
struct ArchiveEntry {
    std::string name;       // its path inside the archive, through a nested zip's name
    std::uint64_t size = 0; // inflated bytes
};

// A zip inside an archive that could not be read, and why.
struct RefusedMember {
    std::string name;
    std::string refusal;
};

// The activity files (by name, gzipped ones too) of the zip archive at
// `path`, with those of every zip inside it, in the directory's order.
// False, with `refusal` set, when the archive itself cannot be read; a zip
// inside it that cannot be read is left out, and told in `refused` if given.
bool ListArchiveActivities(const std::string& path, std::vector<ArchiveEntry>& entries, std::string& refusal,
                           std::vector<RefusedMember>* refused = nullptr);

enum class MemberOpen {
    NotInArchive, // no part of the path is a zip archive
    Opened,
    Refused,      // `refusal` says why
};

// Opens the member a path names ("export.zip/activities/123.fit") as a new
// regular file in memory holding its inflated bytes; the descriptor is the
// caller's to close. Only for a path that names nothing on the disk.
MemberOpen OpenArchiveMember(const std::string& path, int& descriptor, std::string& refusal);

} // namespace drovik
