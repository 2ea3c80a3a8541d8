# Run by the build before the core is compiled (src/CMakeLists.txt), with
# SOURCE_DIR (src/) and STAMP (the file to touch when all is well). Each
# layer of the core finds headers only through the include roots of itself
# and the layers below it; a quoted include is also looked up beside the
# including file, and from there a path that climbs ("../presentation/...")
# or starts at / would reach any folder. Such an include is refused here.
file(GLOB_RECURSE files
    ${SOURCE_DIR}/model/*.h ${SOURCE_DIR}/model/*.cpp
    ${SOURCE_DIR}/readers/*.h ${SOURCE_DIR}/readers/*.cpp
    ${SOURCE_DIR}/analysis/*.h ${SOURCE_DIR}/analysis/*.cpp
    ${SOURCE_DIR}/presentation/*.h ${SOURCE_DIR}/presentation/*.cpp)
set(faults "")
foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
        if(line MATCHES "include[ \t]*[\"<]([^\">]*)[\">]")
            set(path "${CMAKE_MATCH_1}")
            if(path MATCHES "^/" OR path MATCHES "(^|/)\\.\\.(/|$)")
                file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
                string(APPEND faults "\n  ${shown}: ${line}")
            endif()
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "An include of the core leaves its layer's include root "
        "(name a header as LAYER/FILE.h, from its own layer or one below):${faults}")
endif()
file(TOUCH ${STAMP})
