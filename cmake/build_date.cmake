# Writes OUTPUT, a header with the day of the build as DROVIK_BUILD_DATE
# ("2027-01-03", UTC). string(TIMESTAMP) takes SOURCE_DATE_EPOCH when it is
# set, so a reproducible build gives the same bytes whenever it is made.
# The header is rewritten only when the day changes, so that a build on the
# same day compiles nothing again.
# Usage: cmake -DOUTPUT=FILE -P build_date.cmake
string(TIMESTAMP date "%Y-%m-%d" UTC)
set(text "// Made by cmake/build_date.cmake at each build.\n#pragma once\n#define DROVIK_BUILD_DATE \"${date}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
