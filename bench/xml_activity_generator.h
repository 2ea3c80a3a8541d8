#pragma once

#include <cstddef>
#include <string>

namespace drovik::bench {

// Texts of well-formed activity files with `pointCount` points, one second
// apart from 2012-04-03T00:00:00Z, written the way the usual devices write
// them: one element per line, indented, with CR LF line ends. The GPX file
// holds one track of segments of `pointsPerSegment` points; the TCX file one
// activity of laps of that many points, each with its own totals.
std::string GenerateGpx(std::size_t pointCount, std::size_t pointsPerSegment);
std::string GenerateTcx(std::size_t pointCount, std::size_t pointsPerSegment);

} // namespace drovik::bench
