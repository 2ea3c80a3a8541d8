#include "readers/fit/fit_format.h"

#include <algorithm>
#include <bit>

namespace drovik::fit_format {

namespace {

constexpr std::uint8_t hostArchitecture = std::endian::native == std::endian::big ? bigEndianArchitecture : 0;

} // namespace

void StartLayout(Layout& layout, std::uint16_t globalNumber)
{
    layout.globalNumber = globalNumber;
    layout.profile = FindMessageProfile(globalNumber);
    std::memset(layout.invalidRecord, 0, sizeof layout.invalidRecord);
    FillWithInvalid(layout.profile, layout.invalidRecord);
    layout.recordSize = static_cast<std::uint8_t>(RecordSize(layout.profile));
    layout.timestampOffset = FieldOffsetInRecord(layout.profile, fitTimestampField);
    layout.fieldCount = 0;
    layout.moveCount = 0;
}

namespace {

void AddMove(Layout& layout, const FieldCopy& field)
{
    if (layout.moveCount > 0) {
        FieldCopy& last = layout.moves[layout.moveCount - 1];
        if (last.swapSize == 0 && field.swapSize == 0 && last.sourceOffset + last.size == field.sourceOffset
            && last.recordOffset + last.size == field.recordOffset && last.size + field.size <= fitRecordBufferSize) {
            last.size = static_cast<std::uint8_t>(last.size + field.size);
            return;
        }
    }
    layout.moves[layout.moveCount++] = field;
}

} // namespace

void AddField(Layout& layout, std::uint8_t number, std::uint8_t size, std::uint8_t baseType)
{
    const std::uint32_t sourceOffset = layout.dataSize;
    layout.dataSize += size;
    if (layout.profile == nullptr || layout.fieldCount >= fitMaxProfileFields || size == 0) {
        return;
    }
    std::uint8_t recordOffset = 0;
    for (std::uint8_t i = 0; i < layout.profile->fieldCount; ++i) {
        const ProfileField& known = layout.profile->fields[i];
        if (known.number == number) {
            FieldCopy& field = layout.fields[layout.fieldCount++];
            field.sourceOffset = sourceOffset;
            field.recordOffset = recordOffset;
            field.size = std::min(known.size, size);
            // The element size is the file's, not the profile's; a type
            // without a size, or of one byte, is copied unchanged.
            const std::uint8_t elementSize = BaseTypeSize(baseType & fitBaseTypeNumberMask);
            const bool swapped = (baseType & fitMultiByteMark)
                && (layout.architecture & bigEndianArchitecture) != hostArchitecture;
            field.swapSize = swapped && elementSize >= 2 ? elementSize : 0;
            AddMove(layout, field);
            return;
        }
        recordOffset = static_cast<std::uint8_t>(recordOffset + known.size);
    }
}

void RestoreAbsentFields(const Layout& layout, const std::uint8_t* defaults, std::uint8_t* record)
{
    if (layout.profile == nullptr) {
        return;
    }
    std::uint8_t recordOffset = 0;
    for (std::uint8_t i = 0; i < layout.profile->fieldCount; ++i) {
        const ProfileField& known = layout.profile->fields[i];
        if (!Carries(layout, recordOffset)) {
            std::memcpy(record + recordOffset, defaults + recordOffset, known.size);
        }
        recordOffset = static_cast<std::uint8_t>(recordOffset + known.size);
    }
}

} // namespace drovik::fit_format
