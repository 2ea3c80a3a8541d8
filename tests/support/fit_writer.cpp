/*
 * Builds FIT byte streams in memory: the record methods append to one string, and File puts a
 * header before it and a CRC after it. Define also keeps the layout under the low four bits of the
 * local number, and Data and CompressedData read it back to size and order their values, so a
 * definition has to come before data that uses it. DataBytes and Raw consult no layout. File
 * changes nothing, so records can be added and File called again.
 */
#include "fit_writer.h"

#include <stdexcept>

namespace drovik::test {

namespace {

// Shifts pick the bytes, so the host's own byte order plays no part: 0x0102 in two bytes gives 02
// 01, or 01 02 when big-endian. High bytes beyond `size` are dropped.
void AppendInteger(std::string& out, std::uint64_t value, std::size_t size, bool bigEndian)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t byteNumber = bigEndian ? size - 1 - i : i;
        // Fields may be wider than the eight bytes of a value; shifting by 64 or more is
        // undefined, so those bytes become zero.
        out.push_back(static_cast<char>(byteNumber < 8 ? (value >> (8 * byteNumber)) & 0xFF : 0));
    }
}

} // namespace

// Works from the low bit of each byte upwards, hence the right shifts; no bytes at all give 0.
std::uint16_t FitCrc(std::string_view bytes)
{
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

FitWriter& FitWriter::Define(std::uint8_t local, std::uint16_t global, const std::vector<FitField>& fields,
                             bool bigEndian, const std::vector<FitDeveloperField>& developer)
{
    const bool hasDeveloper = !developer.empty();
    // Local 3 with developer fields gives 0x40 | 0x20 | 3 = 0x63.
    records_.push_back(static_cast<char>(0x40 | (hasDeveloper ? 0x20 : 0) | (local & 0x0F)));
    records_.push_back(0);
    records_.push_back(bigEndian ? 1 : 0);
    AppendInteger(records_, global, 2, bigEndian);
    records_.push_back(static_cast<char>(fields.size()));
    for (const FitField& field : fields) {
        records_.push_back(static_cast<char>(field.number));
        records_.push_back(static_cast<char>(field.size));
        records_.push_back(static_cast<char>(field.baseType));
    }
    Definition& definition = definitions_[local & 0x0F];
    // Defining a local number again replaces its whole layout; developerBytes restarts at 0, so
    // old sizes don't add up.
    definition = Definition{fields, 0, bigEndian};
    if (hasDeveloper) {
        records_.push_back(static_cast<char>(developer.size()));
        for (const FitDeveloperField& field : developer) {
            records_.push_back(static_cast<char>(field.number));
            records_.push_back(static_cast<char>(field.size));
            records_.push_back(static_cast<char>(field.dataIndex));
            definition.developerBytes += field.size;
        }
    }
    return *this;
}

void FitWriter::AppendValues(std::uint8_t local, const std::vector<std::uint64_t>& values)
{
    const Definition& definition = definitions_[local & 0x0F];
    // A local number not yet defined has no fields, so only an empty list passes for it.
    if (values.size() != definition.fields.size()) {
        throw std::invalid_argument("one value per field of the definition");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        AppendInteger(records_, values[i], definition.fields[i].size, definition.bigEndian);
    }
    records_.append(definition.developerBytes, '\xDD');
}

FitWriter& FitWriter::Data(std::uint8_t local, const std::vector<std::uint64_t>& values)
{
    records_.push_back(static_cast<char>(local & 0x0F));
    AppendValues(local, values);
    return *this;
}

FitWriter& FitWriter::CompressedData(std::uint8_t local, std::uint8_t timeOffset,
                                     const std::vector<std::uint64_t>& values)
{
    // Local 2 with offset 5 gives 0x80 | 0x40 | 5 = 0xC5. Only two bits hold the local number
    // here, while the layout is looked up by four, so `local` must stay within 0..3 for both to
    // agree.
    records_.push_back(static_cast<char>(0x80 | ((local & 0x03) << 5) | (timeOffset & 0x1F)));
    AppendValues(local, values);
    return *this;
}

FitWriter& FitWriter::DataBytes(std::uint8_t local, std::string_view bytes)
{
    records_.push_back(static_cast<char>(local & 0x0F));
    records_.append(bytes);
    return *this;
}

FitWriter& FitWriter::Raw(std::string_view bytes)
{
    records_.append(bytes);
    return *this;
}

std::string FitWriter::File(const FitHeader& header) const
{
    std::string file;
    file.push_back(static_cast<char>(header.size));
    file.push_back(static_cast<char>(header.protocol));
    AppendInteger(file, header.profileVersion, 2, false);
    // Added as signed numbers, so a negative change works: 10 bytes of records with -3 announce 7.
    AppendInteger(file, static_cast<std::uint64_t>(static_cast<std::int64_t>(records_.size()) + header.dataSizeChange), 4,
                  false);
    file.append(".FIT");
    // Twelve bytes are written by now. A size of 12 gets neither padding nor CRC, 14 gets just the
    // CRC, and 16 gets two zeros first.
    while (file.size() + 2 < header.size) {
        file.push_back(0);
    }
    if (file.size() < header.size) {
        AppendInteger(file, FitCrc(file), 2, false);
    }
    file.append(records_);
    AppendInteger(file, FitCrc(file), 2, false);
    return file;
}

} // namespace drovik::test
