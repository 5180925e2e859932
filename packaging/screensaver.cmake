# SPDX-License-Identifier: MIT
# What the package orbitrel-screensaver holds (component saver): orbitrel-saver where
# XScreenSaver looks for its modules, its settings for xscreensaver-settings, its entry for the
# desktops that list screensavers from applications/screensavers, its manual page in section 6
# and README.Debian. Included by packaging.cmake.

if(NOT TARGET orbitrel-saver)
    return()
endif()
set(saver_libexec ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)

install(TARGETS orbitrel-saver RUNTIME DESTINATION ${saver_libexec} COMPONENT saver)
orbitrel_install_run_path(orbitrel-saver ${saver_libexec})
install(FILES ${packaging_dir}/screensaver/orbitrel-saver.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config COMPONENT saver)
install(FILES ${packaging_dir}/screensaver/orbitrel-saver.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers COMPONENT saver)
orbitrel_gzip(${packaging_dir}/man/orbitrel-saver.6 ${packaging_out}/orbitrel-saver.6.gz)
list(APPEND packaging_files ${packaging_out}/orbitrel-saver.6.gz)
install(FILES ${packaging_out}/orbitrel-saver.6.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT saver)
# README.Debian holds the line that lists the module in XScreenSaver's programs, to copy.
install(FILES ${packaging_dir}/screensaver/README.Debian
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbitrel-screensaver COMPONENT saver)
