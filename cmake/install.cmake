# Installs the two libraries with their headers in include/vectormatrix/, a CMake package
# (find_package(vectormatrix), targets vectormatrix::vectormatrix and vectormatrix::randomizer),
# a pkg-config file, and the viewer as bin/orbitrel.
include(CMakePackageConfigHelpers)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vectormatrix)

install(TARGETS vectormatrix randomizer EXPORT vectormatrixTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES vectormatrix/vectormatrix.h randomizer/randomizer.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vectormatrix)
install(TARGETS orbitrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT vectormatrixTargets NAMESPACE vectormatrix:: DESTINATION ${config_dir})
configure_package_config_file(cmake/vectormatrixConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/vectormatrixConfigVersion.cmake DESTINATION ${config_dir})

configure_file(cmake/vectormatrix.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vectormatrix.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vectormatrix.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
