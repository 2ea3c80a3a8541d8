#pragma once

// A small FIT writer for the tests, so every FIT fixture is built in code.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::test {

// A field of a definition message: number, size in bytes, base type byte.
struct FitField {
    std::uint8_t number = 0;
    std::uint8_t size = 0;
    std::uint8_t baseType = 0;
};

// A developer field of a definition message: number, size, data index.
struct FitDeveloperField {
    std::uint8_t number = 0;
    std::uint8_t size = 0;
    std::uint8_t dataIndex = 0;
};

// The file header: its size (12 or 14), protocol byte, profile version, and
// how much to add to the true data size it announces.
struct FitHeader {
    std::uint8_t size = 14;
    std::uint8_t protocol = 0x10;
    std::uint16_t profileVersion = 2093;
    std::int64_t dataSizeChange = 0;
};

// Writes FIT files for tests and benchmarks: definitions and data messages
// one after another, then the header and the CRC around them. Independent of
// the reader, it computes the CRC bit by bit.
class FitWriter {
public:
    // A definition message; big-endian files write values high byte first.
    FitWriter& Define(std::uint8_t local, std::uint16_t global, const std::vector<FitField>& fields,
                      bool bigEndian = false, const std::vector<FitDeveloperField>& developer = {});

    // A data message with one integer per field, each written in its field's
    // size and the definition's byte order; developer fields are filled with
    // 0xDD bytes.
    FitWriter& Data(std::uint8_t local, const std::vector<std::uint64_t>& values);

    // The same with a compressed-timestamp header (local 0..3, offset 0..31).
    FitWriter& CompressedData(std::uint8_t local, std::uint8_t timeOffset,
                              const std::vector<std::uint64_t>& values);

    // A data message whose bytes are given as they stand.
    FitWriter& DataBytes(std::uint8_t local, std::string_view bytes);

    // Bytes appended to the records as they stand.
    FitWriter& Raw(std::string_view bytes);

    // The records written so far.
    const std::string& Records() const { return records_; }

    // The whole file: header, records and CRC.
    std::string File(const FitHeader& header = {}) const;

private:
    struct Definition {
        std::vector<FitField> fields;
        std::size_t developerBytes = 0;
        bool bigEndian = false;
    };

    void AppendValues(std::uint8_t local, const std::vector<std::uint64_t>& values);

    Definition definitions_[16];
    std::string records_;
};

// The FIT CRC-16 of some bytes, computed bit by bit.
std::uint16_t FitCrc(std::string_view bytes);

} // namespace drovik::test
