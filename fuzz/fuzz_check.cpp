/*
 * Aborts the process on a failed check, and folds input bytes into a repeatable 64-bit number.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace drovik::fuzz {

void Fail(const char* what)
{
    std::fprintf(stderr, "drovik fuzz check failed: %s\n", what);
    std::abort();
}

std::uint64_t InputHash(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (std::size_t k = 0; k < size; ++k) {
        // The product wraps modulo 2^64, well defined for unsigned; empty input keeps the starting
        // value.
        hash = (hash ^ data[k]) * 1099511628211ULL;
    }
    return hash;
}

} // namespace drovik::fuzz
