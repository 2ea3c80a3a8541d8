// Any bytes, opened as a .tcx file over an earlier file: the TCX reader, the
// whole load pipeline and the table in every mode; and the reading in small
// chunks on several threads against the reading in one pass.
#include "fuzz_support.h"

#include "readers/tcx_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    drovik::fuzz::ExerciseFileLoad(data, size, ".tcx");
    drovik::fuzz::CompareChunkedReading(data, size, ".tcx", drovik::ReadTcxParseList, 251);
    return 0;
}
