#pragma once

// Small text helpers the whole core uses: cut lengths, printf in the C locale,
// system reasons, case-blind comparison.

#include <cstddef>
#include <string>
#include <string_view>

namespace drovik {

// Texts of the program (names, paths, list entries) hold at most this many
// bytes, as the fixed 256-byte buffers of the file formats' tools did.
constexpr std::size_t maxTextLength = 255;

// The first maxTextLength bytes of a text (the whole text when it is shorter).
std::string CutText(std::string_view text);

// printf into a std::string. Numbers follow the process's LC_NUMERIC, which
// every program of the project keeps at "C", so 1.5 never prints as 1,5.
std::string PrintC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The operating system's text for an error number (errno), as the user's
// system words it: "No such file or directory" for ENOENT.
std::string SystemReason(int error);

// Comparison of two texts without regard to ASCII letter case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace drovik
