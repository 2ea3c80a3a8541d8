/*
 * Builds the table that turns one local definition into copy steps from data message to record.
 * StartLayout must come first, since it looks up the profile and clears the field list; AddField
 * then runs once per field definition in file order, because each source offset is the sum of the
 * sizes before it. RestoreAbsentFields later reads the finished table to fill the gaps.
 */
#include "readers/fit/fit_format.h"

#include <algorithm>
#include <bit>
#include <iterator>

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
    // Clears places left by the slot's earlier definition, so only bytes placed by AddField read
    // from the message.
    std::fill(std::begin(layout.places), std::end(layout.places), noPlace);
}

namespace {

// The field's bytes in the record come from these bytes of the message,
// in the order the copy leaves them.
void PlaceField(Layout& layout, const FieldCopy& field)
{
    for (std::uint8_t j = 0; j < field.size; ++j) {
        layout.places[field.recordOffset + j] = static_cast<std::int32_t>(field.sourceOffset + j);
    }
    if (field.swapSize != 0) {
        // Reverses the places just as the copied bytes would be: a four-byte element at source 10
        // becomes 13, 12, 11, 10.
        SwapField(field, layout.places);
    }
}

} // namespace

void AddField(Layout& layout, std::uint8_t number, std::uint8_t size, std::uint8_t baseType)
{
    const std::uint32_t sourceOffset = layout.dataSize;
    // Grows before any return, so a skipped field still shifts later ones: sizes 4, 1, 2 put the
    // third at 5.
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
            // When the file's field is shorter, the record's remaining bytes keep their invalid
            // value.
            field.size = std::min(known.size, size);
            // The element size is the file's, not the profile's; a type
            // without a size, or of one byte, is copied unchanged.
            const std::uint8_t elementSize = BaseTypeSize(baseType & fitBaseTypeNumberMask);
            const bool swapped = (baseType & fitMultiByteMark)
                && (layout.architecture & bigEndianArchitecture) != hostArchitecture;
            field.swapSize = swapped && elementSize >= 2 ? elementSize : 0;
            PlaceField(layout, field);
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
        // A field carried only in part counts as carried, so its missing bytes stay invalid
        // instead of taking the default.
        if (!Carries(layout, recordOffset)) {
            std::memcpy(record + recordOffset, defaults + recordOffset, known.size);
        }
        recordOffset = static_cast<std::uint8_t>(recordOffset + known.size);
    }
}

} // namespace drovik::fit_format
