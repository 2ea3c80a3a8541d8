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

// Opens `name` in the archive at `archive`, looking one zip deep when no
// member has the whole name.
MemberOpen OpenMember(int archive, const std::string& name, int depth, int& descriptor, std::string& refusal)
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
                Descriptor inner;
                inner.value = ExtractZipMember(archive, member, ShownName(member.name), refusal);
                if (inner.value < 0) {
                    return MemberOpen::Refused;
                }
                return OpenMember(inner.value, name.substr(member.name.size() + 1), depth + 1, descriptor, refusal);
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
    Descriptor archive;
    archive.value = OpenArchive(path);
    if (archive.value < 0) {
        refusal = "Can't open the file";
        return false;
    }
    std::vector<ZipMember> members;
    if (!ReadZipDirectory(archive.value, members, refusal)) {
        return false;
    }
    entries.clear();
    for (const ZipMember& member : members) {
        if (IsActivityName(member.name)) {
            entries.push_back({member.name, member.size});
        } else if (HasZipSuffix(member.name)) {
            Descriptor inner;
            std::string innerRefusal;
            inner.value = ExtractZipMember(archive.value, member, ShownName(member.name), innerRefusal);
            std::vector<ZipMember> nested;
            if (inner.value >= 0 && ReadZipDirectory(inner.value, nested, innerRefusal)) {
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
        Descriptor archive;
        archive.value = OpenArchive(prefix);
        if (archive.value < 0) {
            refusal = "Can't open the file";
            return MemberOpen::Refused;
        }
        return OpenMember(archive.value, path.substr(slash + 1), 0, descriptor, refusal);
    }
    return MemberOpen::NotInArchive;
}

} // namespace drovik
