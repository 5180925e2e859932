# SPDX-License-Identifier: MIT
# The package orbitrel-screensaver (component saver): orbitrel-saver where XScreenSaver looks
# for its modules, its settings for xscreensaver-settings, its entry for the desktops that list
# screensavers from applications/screensavers, and its manual page in section 6. Included by
# packaging.cmake.

if(NOT TARGET orbitrel-saver)
    return()
endif()
list(APPEND components saver)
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
install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz
    ${packaging_dir}/screensaver/README.Debian
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbitrel-screensaver COMPONENT saver)

set(CPACK_DEBIAN_SAVER_PACKAGE_NAME orbitrel-screensaver)
set(CPACK_DEBIAN_SAVER_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_SAVER_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_SAVER_PACKAGE_RECOMMENDS xscreensaver)
set(CPACK_DEBIAN_SAVER_DESCRIPTION "animated three-dimensional Lissajous figure as a screensaver
orbitrel-saver draws the figure of the Orbitrel viewer, a two-layer ribbon
crawling along a Lissajous curve inside a grey wire box, as a screensaver
module: on black, into the window XScreenSaver or mate-screensaver gives it,
at that window's size, sleeping between frames, with a figure of its own on
each screen and new random frequencies every minute.
.
XScreenSaver runs the modules its programs list names; README.Debian and the
manual page orbitrel-saver(6) give the line to add to that list in
~/.xscreensaver.")
