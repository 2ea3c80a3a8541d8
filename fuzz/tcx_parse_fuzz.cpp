// Any bytes as a .tcx file, read into a parse list in one pass and nothing
// more: no assembly, no tables, no comparison. Thousands of inputs a second,
// so that the reader's own states are searched deep; fuzz_tcx_file does the
// whole road on fewer inputs.
#include "fuzz_support.h"

#include "readers/tcx_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    drovik::fuzz::ReadParseListOnly(data, size, ".tcx", drovik::ReadTcxParseList);
    return 0;
}
