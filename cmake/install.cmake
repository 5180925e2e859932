# SPDX-License-Identifier: MIT
# Installs the two libraries with their headers in include/vectormatrix/, a CMake package
# (find_package(vectormatrix), targets vectormatrix::vectormatrix and vectormatrix::randomizer)
# and a pkg-config file, all in the component dev; packaging/packaging.cmake adds the viewer as
# bin/orbitrel, when it is built, with what a desktop needs of it, in the component viewer, and
# makes the Debian packages of the two components.
include(CMakePackageConfigHelpers)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vectormatrix)

install(TARGETS vectormatrix randomizer vectormatrix_headers EXPORT vectormatrixTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES vectormatrix/vectormatrix.h randomizer/randomizer.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vectormatrix COMPONENT dev)

install(EXPORT vectormatrixTargets NAMESPACE vectormatrix:: DESTINATION ${config_dir}
    COMPONENT dev)
configure_package_config_file(cmake/vectormatrixConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfigVersion.cmake DESTINATION ${config_dir}
    COMPONENT dev)

# The prefix is found from the file's own place, so that a DESTDIR or --prefix install works as
# well as one into the configured prefix; the way up depends on the libdir (lib/x86_64-linux-gnu
# on Debian with prefix /usr).
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH pc_to_prefix /prefix/${pc_dir} /prefix)
set(pc_prefix "\${pcfiledir}/${pc_to_prefix}")
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
        set(pc_${dir} ${CMAKE_INSTALL_${dir}})
    else()
        set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
configure_file(cmake/vectormatrix.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vectormatrix.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vectormatrix.pc DESTINATION ${pc_dir} COMPONENT dev)

# The Debian packages carry the viewer's tools and its icon, drawn by librsvg.
find_program(RSVG_CONVERT rsvg-convert)
if(ORBITREL_VIEWER AND NOT (TARGET orbitrel-export AND RSVG_CONVERT))
    orbitrel_part_missing("The Debian packages" "orbitrel-export and rsvg-convert"
        "scripts/install-deps.sh package installs what they need (make package does)")
    return()
endif()
include(${PROJECT_SOURCE_DIR}/packaging/packaging.cmake)
