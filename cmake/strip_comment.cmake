# Run by CPack after the programs are installed in its staging folder and
# before the package is made: the compiler's and the C runtime's notes in
# .comment are of no use in an installed program (Debian strips them).
file(GLOB_RECURSE drovik_programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS drovik_programs)
    execute_process(COMMAND "${CPACK_DROVIK_OBJCOPY}" --remove-section=.comment "${program}"
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot remove .comment from ${program}")
    endif()
endforeach()
