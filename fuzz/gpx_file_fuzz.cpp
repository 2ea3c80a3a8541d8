// Any bytes, opened as a .gpx file over an earlier file: the GPX reader, the
// whole load pipeline and the table in every mode.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    drovik::fuzz::ExerciseFileLoad(data, size, ".gpx");
    return 0;
}
