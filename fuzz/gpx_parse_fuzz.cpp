// Any bytes as a .gpx file, read into a parse list in one pass and nothing
// more: no assembly, no tables, no comparison. Thousands of inputs a second,
// so that the reader's own states are searched deep; fuzz_gpx_file does the
// whole road on fewer inputs.
#include "fuzz_support.h"

#include "readers/gpx_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    drovik::fuzz::ReadParseListOnly(data, size, ".gpx", drovik::ReadGpxParseList);
    return 0;
}
