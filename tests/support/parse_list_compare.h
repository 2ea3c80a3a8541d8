#pragma once

// Two readings of a file told apart to the last bit, for the tests and fuzz
// targets that read one file two ways (in one pass and in chunks, streamed
// and whole) and want the same list. No GoogleTest here: fuzz links it too.

#include "model/parse_list.h"

#include <string>

namespace drovik::test {

// Where two lists first differ ("activity 1 lap 0 point 7"), or an empty text
// when they are the same: kinds, names, counts, every lap value and every
// point, doubles compared by their bits.
std::string ParseListDifference(const ParseList& a, const ParseList& b);

// The whole list as text, doubles in hexadecimal, so that two texts are equal
// exactly when the lists are and a failed comparison shows where they part.
std::string DescribeParseList(const ParseList& list);

} // namespace drovik::test
