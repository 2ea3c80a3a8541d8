// Any bytes, opened as a .gpx file over an earlier file: the GPX reader, the
// whole load pipeline and the table in every mode; and the reading in small
// chunks on several threads against the reading in one pass.
#include "fuzz_support.h"

#include "readers/gpx_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    drovik::fuzz::ExerciseFileLoad(data, size, ".gpx");
    drovik::fuzz::CompareChunkedReading(data, size, ".gpx", drovik::ReadGpxParseList, 97);
    return 0;
}
