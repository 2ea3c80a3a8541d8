# Manual pages, the AppStream metainfo and the Debian package of both programs:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDROVIK_BUILD_TESTS=OFF
#   cmake --build build-release && (cd build-release && cpack -G DEB)
# gives build-release/drovik_VERSION_amd64.deb, and with the Python module
# (DROVIK_BUILD_PYTHON) python3-drovik_VERSION_amd64.deb beside it.
# scripts/check_package.sh installs them in a fresh Debian 12 root and tries
# them there.
include(GNUInstallDirs)

# Manual pages are installed compressed, without a time stamp inside, as
# Debian keeps them.
find_program(DROVIK_GZIP gzip REQUIRED)
set(drovik_pages drovik-report.1)
if(DROVIK_BUILD_SHELL)
    list(APPEND drovik_pages drovik.1)
endif()
set(drovik_page_files)
foreach(page IN LISTS drovik_pages)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
    set(packed ${PROJECT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${packed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${DROVIK_GZIP} -9 -n -c ${source} > ${packed}
        DEPENDS ${source} VERBATIM)
    list(APPEND drovik_page_files ${packed})
endforeach()
add_custom_target(drovik_manual_pages ALL DEPENDS ${drovik_page_files})
install(FILES ${drovik_page_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright (machine-readable) and the changelog where Debian looks for
# them; a native package's changelog is changelog.gz, compressed as the
# manual pages are.
set(drovik_changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${drovik_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
    COMMAND ${DROVIK_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/debian/changelog > ${drovik_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/debian/changelog VERBATIM)
add_custom_target(drovik_changelog ALL DEPENDS ${drovik_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/copyright ${drovik_changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/drovik)

if(DROVIK_BUILD_SHELL)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/com.halvane.drovik.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME drovik)
set(CPACK_PACKAGE_VENDOR Halvane)
set(CPACK_PACKAGE_CONTACT "Halvane <drovik@halvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "timing breakdown of GPS activity files")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
find_program(DROVIK_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)
set(CPACK_DROVIK_OBJCOPY ${DROVIK_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_comment.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary first and indents these lines as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Drovik opens a GPX, TCX or FIT activity file and shows, for the whole
activity and each lap, track segment or equal-distance split, the total,
moving and stopped time, distance, speed or pace, and the start and finish
time of day.

drovik-report prints the same table on the command line, and a summary of
whole folders of activity files as one CSV stream.")
# The libraries come from dpkg-shlibdeps; the window also needs Qt's
# platform plugins, which no binary links to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(DROVIK_BUILD_SHELL)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    # The window asks for the desktop's own file dialogs, which Qt finds in
    # these platform themes (GTK's, and the desktop portal's).
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-gtk-platformtheme, qt6-xdgdesktopportal-platformtheme")
endif()

# The Python module is a package of its own: what the programs install has
# no component name, the module's is "python".
if(DROVIK_BUILD_PYTHON)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL Unspecified python)
    set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME drovik)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-drovik)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    # CPack puts the one summary before every package's description unless
    # it is left at its default: each description starts with its own.
    set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
    # The extension is built for Debian 12's Python 3.11 alone.
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11~), python3 (<< 3.12), python3-numpy, python3-pandas")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-dask, python3-distributed")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "") # the module opens no window
    set(CPACK_DEBIAN_PYTHON_DESCRIPTION "timing breakdown of GPS activity files, from Python
The Python module drovik reads GPX, TCX and FIT activity files with
Drovik's core and gives the segment table (total, moving and stopped time,
distance, speed), the stops, the best efforts and the points as pandas
data frames, and summaries of many files, in parallel on one machine or
with Dask on a cluster.")
endif()
include(CPack)
