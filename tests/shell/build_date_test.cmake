# The About box's build date follows SOURCE_DATE_EPOCH (reproducible builds):
# 1767225599 is 2025-12-31T23:59:59Z, which stays that day in UTC, and the
# header is left alone when the day is the same.
# Usage: cmake -DSCRIPT=cmake/build_date.cmake -DOUTPUT=FILE -P build_date_test.cmake
file(REMOVE "${OUTPUT}")
set(ENV{SOURCE_DATE_EPOCH} 1767225599)
execute_process(COMMAND ${CMAKE_COMMAND} -DOUTPUT=${OUTPUT} -P ${SCRIPT} RESULT_VARIABLE status)
file(READ "${OUTPUT}" text)
if(NOT status EQUAL 0 OR NOT text MATCHES "#define DROVIK_BUILD_DATE \"2025-12-31\"\n")
    message(FATAL_ERROR "the build date is not SOURCE_DATE_EPOCH's: ${text}")
endif()
# A file written after the header: a second run must leave the header older.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
file(WRITE "${OUTPUT}.mark" "")
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
execute_process(COMMAND ${CMAKE_COMMAND} -DOUTPUT=${OUTPUT} -P ${SCRIPT} RESULT_VARIABLE status)
file(TIMESTAMP "${OUTPUT}" second "%s")
file(TIMESTAMP "${OUTPUT}.mark" mark "%s")
if(NOT status EQUAL 0 OR second GREATER mark)
    message(FATAL_ERROR "the header was written again for the same day")
endif()
