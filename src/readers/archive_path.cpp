#include "readers/archive_path.h"

#include "readers/formats.h"
#include "readers/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drovik {

namespace {

struct Descriptor {
    int value = -1;
    ~Descriptor()
    {
        if (value >= 0) {
            ::close(value);
        }
    }
};

bool IsRegularFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int OpenArchive(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// The name's last component, for messages about a member.
std::string ShownName(const std::string& name)
{
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool IsActivityName(const std::string& name)
{
    return FindActivityFormat(name) != nullptr;
}

// The zip inside `archive` that `member` is, in place when it is stored,
// else inflated into `inflated` (which then holds its descriptor). False,
// with `refusal` set, when it cannot be had.
bool NestedPlace(const ZipPlace& archive, const ZipMember& member, Descriptor& inflated, ZipPlace& place,
                 std::string& refusal)
{
    // A zip tool stores the zips it packs, as they hardly shrink: those are
    // read where they lie, not inflated again for every member read.
    if (member.method == 0 && !member.encrypted) {
        return StoredMemberPlace(archive, member, place, refusal);
    }
    inflated.value = ExtractZipMember(archive, member, ShownName(member.name), refusal);
    return inflated.value >= 0 && ZipPlaceOfFile(inflated.value, place);
}

// Opens `name` in the archive at `archive`, looking one zip deep when no
// member has the whole name.
MemberOpen OpenMember(const ZipPlace& archive, const std::string& name, int depth, int& descriptor,
                      std::string& refusal)
{
    std::vector<ZipMember> members;
    if (!ReadZipDirectory(archive, members, refusal)) {
        return MemberOpen::Refused;
    }
    for (const ZipMember& member : members) {
        if (member.name == name) {
            descriptor = ExtractZipMember(archive, member, ShownName(name), refusal);
            return descriptor >= 0 ? MemberOpen::Opened : MemberOpen::Refused;
        }
    }
    if (depth == 0) {
        for (const ZipMember& member : members) {
            if (HasZipSuffix(member.name) && name.size() > member.name.size() + 1
                && name.compare(0, member.name.size(), member.name) == 0 && name[member.name.size()] == '/') {
                Descriptor inflated;
                ZipPlace inner;
                if (!NestedPlace(archive, member, inflated, inner, refusal)) {
                    return MemberOpen::Refused;
                }
                return OpenMember(inner, name.substr(member.name.size() + 1), depth + 1, descriptor, refusal);
            }
        }
    }
    refusal = "Can't open the file: no such member in the archive";
    return MemberOpen::Refused;
}

} // namespace

bool ListArchiveActivities(const std::string& path, std::vector<ArchiveEntry>& entries, std::string& refusal,
                           std::vector<RefusedMember>* refused)
{
    Descriptor file;
    file.value = OpenArchive(path);
    ZipPlace archive;
    if (file.value < 0 || !ZipPlaceOfFile(file.value, archive)) {
        refusal = "Can't open the file";
        return false;
    }
    std::vector<ZipMember> members;
    if (!ReadZipDirectory(archive, members, refusal)) {
        return false;
    }
    entries.clear();
    for (const ZipMember& member : members) {
        if (IsActivityName(member.name)) {
            entries.push_back({member.name, member.size});
        } else if (HasZipSuffix(member.name)) {
            Descriptor inflated;
            ZipPlace inner;
            std::string innerRefusal;
            std::vector<ZipMember> nested;
            if (NestedPlace(archive, member, inflated, inner, innerRefusal)
                && ReadZipDirectory(inner, nested, innerRefusal)) {
                for (const ZipMember& file : nested) {
                    if (IsActivityName(file.name)) {
                        entries.push_back({member.name + "/" + file.name, file.size});
                    }
                }
            } else if (refused != nullptr) {
                refused->push_back({member.name, innerRefusal});
            }
        }
    }
    return true;
}

MemberOpen OpenArchiveMember(const std::string& path, int& descriptor, std::string& refusal)
{
    // The archive is the first component ending in ".zip" that is a file.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!HasZipSuffix(prefix) || !IsRegularFile(prefix)) {
            continue;
        }
        Descriptor file;
        file.value = OpenArchive(prefix);
        ZipPlace archive;
        if (file.value < 0 || !ZipPlaceOfFile(file.value, archive)) {
            refusal = "Can't open the file";
            return MemberOpen::Refused;
        }
        return OpenMember(archive, path.substr(slash + 1), 0, descriptor, refusal);
    }
    return MemberOpen::NotInArchive;
}

} // namespace drovik
