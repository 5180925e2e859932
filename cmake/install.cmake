# SPDX-License-Identifier: MIT
# Installs the two libraries with their headers in include/vectormatrix/, a CMake package
# (find_package(vectormatrix), targets vectormatrix::vectormatrix and vectormatrix::randomizer)
# and a pkg-config file, all in the component dev but for the shared libraries themselves,
# which go in the components libvectormatrix and librandomizer; packaging/packaging.cmake adds the viewer as
# bin/orbitrel, when it is built, with what a desktop needs of it, in the component viewer, and
# makes the Debian packages of the two components.
include(CMakePackageConfigHelpers)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vectormatrix)

# Each shared library goes in a component of its own (one Debian package per SONAME), its
# development link in dev.
foreach(library vectormatrix randomizer)
    install(TARGETS ${library} EXPORT vectormatrixTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib${library}
            NAMELINK_COMPONENT dev)
endforeach()
install(TARGETS vectormatrix_headers EXPORT vectormatrixTargets)
install(FILES vectormatrix/vectormatrix.h vectormatrix/vectormatrix_fmt.h
    vectormatrix/vectormatrix_format.h randomizer/randomizer.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vectormatrix COMPONENT dev)
install(EXPORT vectormatrixTargets NAMESPACE vectormatrix:: DESTINATION ${config_dir}
    COMPONENT dev)
# Beside the shared libraries, the archives of the same code under the same target names, for
# a consumer that sets vectormatrix_USE_STATIC_LIBS before find_package.
if(BUILD_SHARED_LIBS)
    install(TARGETS vectormatrix_static randomizer_static vectormatrix_headers
        EXPORT vectormatrixStaticTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
    install(EXPORT vectormatrixStaticTargets NAMESPACE vectormatrix:: DESTINATION ${config_dir}
        COMPONENT dev)
endif()

configure_package_config_file(cmake/vectormatrixConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfigVersion.cmake DESTINATION ${config_dir}
    COMPONENT dev)

# A package for /usr names its paths plainly, so that pkg-config recognizes and filters the
# system directories (a sysroot, PKG_CONFIG_SYSROOT_DIR, still relocates them). Any other
# prefix is found from the file's own place, so that a DESTDIR or --prefix install works as
# well as one into the configured prefix; the way up depends on the libdir.
set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(pc_prefix /usr)
else()
    file(RELATIVE_PATH pc_to_prefix /prefix/${pc_dir} /prefix)
    set(pc_prefix "\${pcfiledir}/${pc_to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
        set(pc_${dir} ${CMAKE_INSTALL_${dir}})
    else()
        set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
# Outside the loader's directories a program linked through pkg-config finds the shared
# libraries by a run path to them, as one linked through find_package does.
set(pc_run_path)
if(ORBITREL_INSTALL_RUN_PATHS)
    set(pc_run_path " -Wl,-rpath,\${libdir}")
endif()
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
