#include "readers/fit/fit_format.h"

#include "model/channels.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace drovik::fit_format {

namespace {

static_assert(channelCount <= fitDeveloperChannels, "the record has a developer place for every channel");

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
    layout.dataSize += size;
    if (layout.profile == nullptr || layout.fieldCount >= fitMaxProfileFields || size == 0) {
        return;
    }
    std::uint8_t recordOffset = 0;
    for (std::uint8_t i = 0; i < layout.profile->fieldCount; ++i) {
        const ProfileField& known = layout.profile->fields[i];
        if (known.number == number && number != fitDeveloperPlace) {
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
            PlaceField(layout, field);
            return;
        }
        recordOffset = static_cast<std::uint8_t>(recordOffset + known.size);
    }
}

void ForgetDeveloperFields(DeveloperFields& fields, std::uint8_t developerIndex)
{
    for (std::uint8_t i = 0; i < fields.count;) {
        if (fields.known[i].developerIndex == developerIndex) {
            fields.known[i] = fields.known[--fields.count];
        } else {
            ++i;
        }
    }
}

void LearnDeveloperField(DeveloperFields& fields, const std::uint8_t* record)
{
    DeveloperField field;
    field.developerIndex = record[descriptionDeveloperIndexOffset];
    field.number = record[descriptionFieldNumberOffset];
    field.baseType = record[descriptionBaseTypeOffset];
    field.scale = record[descriptionScaleOffset];
    field.offset = static_cast<std::int8_t>(record[descriptionOffsetOffset]);
    field.nativeField = record[descriptionNativeFieldOffset];
    std::uint16_t nativeMessage;
    std::memcpy(&nativeMessage, record + descriptionNativeMessageOffset, sizeof nativeMessage);
    constexpr std::uint8_t invalidByte = 0xFF;
    constexpr std::uint16_t invalidMessage = 0xFFFF;
    // Only a description of a record field of a channel is of use; without
    // its index, number or native field it describes nothing this reads.
    if (field.developerIndex == invalidByte || field.number == invalidByte || field.nativeField == invalidByte
        || (nativeMessage != fitRecordMessage && nativeMessage != invalidMessage)) {
        return;
    }
    // A field described again keeps its first description.
    for (std::uint8_t i = 0; i < fields.count; ++i) {
        if (fields.known[i].developerIndex == field.developerIndex && fields.known[i].number == field.number) {
            return;
        }
    }
    if (fields.count < DeveloperFields::room) {
        fields.known[fields.count++] = field;
    }
}

namespace {

// The description of a developer field of a definition, where there is one.
const DeveloperField* Described(const DeveloperFields& fields, std::uint8_t developerIndex, std::uint8_t number)
{
    for (std::uint8_t i = 0; i < fields.count; ++i) {
        if (fields.known[i].developerIndex == developerIndex && fields.known[i].number == number) {
            return &fields.known[i];
        }
    }
    return nullptr;
}

// Base types a developer field of a channel may have: a number of at most
// four bytes.
bool DeveloperValueType(std::uint8_t baseType)
{
    switch (baseType) {
    case FitSint8:
    case FitUint8:
    case FitSint16:
    case FitUint16:
    case FitSint32:
    case FitUint32:
    case FitFloat32:
    case FitUint8z:
    case FitUint16z:
    case FitUint32z:
        return true;
    default:
        return false;
    }
}

} // namespace

void AddDeveloperField(Layout& layout, std::uint8_t number, std::uint8_t size, std::uint8_t developerIndex,
                       const DeveloperFields& fields)
{
    const std::uint32_t sourceOffset = layout.dataSize;
    layout.dataSize += size;
    if (layout.globalNumber != fitRecordMessage || layout.profile == nullptr
        || layout.fieldCount >= fitMaxProfileFields) {
        return;
    }
    const DeveloperField* field = Described(fields, developerIndex, number);
    // One value of its type, as described, or nothing: a description that
    // does not fit the bytes the definition gives the field is ignored, as
    // is a scale of 0.
    if (field == nullptr || !DeveloperValueType(field->baseType) || field->scale == 0
        || size != BaseTypeSize(field->baseType & fitBaseTypeNumberMask)) {
        return;
    }
    for (std::size_t c = 0; c < channelCount; ++c) {
        if (channelTable[c].fitRecord.number != field->nativeField) {
            continue;
        }
        const std::uint8_t place = DeveloperPlaceOffset(c);
        // A channel takes the first developer field of the definition that
        // stands for it.
        if (layout.invalidRecord[place + fitDeveloperBaseTypeByte] != 0xFF) {
            return;
        }
        FieldCopy& copy = layout.fields[layout.fieldCount++];
        copy.sourceOffset = sourceOffset;
        copy.recordOffset = place;
        copy.size = size;
        const bool swapped = (field->baseType & fitMultiByteMark)
            && (layout.architecture & bigEndianArchitecture) != hostArchitecture;
        copy.swapSize = swapped && size >= 2 ? size : 0;
        PlaceField(layout, copy);
        layout.invalidRecord[place + fitDeveloperBaseTypeByte] = field->baseType;
        // An invalid scale is a scale of 1.
        layout.invalidRecord[place + fitDeveloperScaleByte] = field->scale == 0xFF ? 1 : field->scale;
        layout.invalidRecord[place + fitDeveloperOffsetByte] = static_cast<std::uint8_t>(field->offset);
        return;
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
