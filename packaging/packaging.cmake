# SPDX-License-Identifier: MIT
# The Debian packages, made by CPack's DEB generator from the install rules' components:
#   orbitrel (component viewer): the programs with their manual pages, the desktop entry, the
#     icon drawn from the figure, the AppStream metainfo;
#   libvectormatrix-dev (component dev): headers, static libraries, CMake package, pkg-config,
#     and with shared libraries their development links;
#   libvectormatrix0 and librandomizer0 (components libvectormatrix and librandomizer), in a
#     build with BUILD_SHARED_LIBS: each shared library, in a package named after its SONAME.
#   libvectormatrix-doc (component doc, with ORBITREL_DOCS): the reference manual as HTML.
# Each carries the copyright file and the changelog under share/doc. scripts/package.sh builds
# them for /usr with Debian's build flags, the libraries shared.

# The project has no site of its own yet: these name a placeholder, the one place to change.
set(ORBITREL_APP_ID org.example.orbitrel)
set(ORBITREL_HOMEPAGE https://example.org/orbitrel)
set(ORBITREL_MAINTAINER "Orbitrel developers <orbitrel@example.org>")

# The programs of the orbitrel package, each with its manual page packaging/man/NAME.1.
set(ORBITREL_PROGRAMS orbitrel orbitrel-export)

set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out})

# The changelog's first entry is this release: its version must be the project's, and its date
# is the release date in the metainfo.
file(STRINGS ${packaging_dir}/changelog changelog)
list(GET changelog 0 changelog_head)
if(NOT changelog_head MATCHES "^orbitrel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with '${changelog_head}', "
        "not with version ${PROJECT_VERSION}")
endif()
foreach(line IN LISTS changelog)
    if(line MATCHES "^ -- .*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        set(day ${CMAKE_MATCH_1})
        set(year ${CMAKE_MATCH_3})
        set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
        list(FIND months ${CMAKE_MATCH_2} month)
        math(EXPR month "${month} + 1")
        string(REGEX REPLACE "^([0-9])$" "0\\1" month ${month})
        string(REGEX REPLACE "^([0-9])$" "0\\1" day ${day})
        set(orbitrel_release_date ${year}-${month}-${day})
        break()
    endif()
endforeach()
if(NOT orbitrel_release_date)
    message(FATAL_ERROR "packaging/changelog: no dated trailer line in its first entry")
endif()

# Debian wants changelogs and manual pages compressed with gzip -9, without a time stamp.
function(orbitrel_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9nc ${source} > ${output}
        DEPENDS ${source} VERBATIM)
endfunction()

orbitrel_gzip(${packaging_dir}/changelog ${packaging_out}/changelog.gz)
set(packaging_files ${packaging_out}/changelog.gz)

set(components dev)
install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libvectormatrix-dev COMPONENT dev)
set(runtime_packages)
if(BUILD_SHARED_LIBS)
    foreach(library vectormatrix randomizer)
        set(package lib${library}${ORBITREL_SOVERSION})
        list(APPEND components lib${library})
        list(APPEND runtime_packages "${package} (= ${PROJECT_VERSION})")
        string(TOUPPER lib${library} component)
        set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${package})
        install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT lib${library})
    endforeach()
    list(JOIN runtime_packages ", " runtime_depends)
endif()

if(ORBITREL_VIEWER)
    list(APPEND components viewer)
    install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orbitrel COMPONENT viewer)

    foreach(program IN LISTS ORBITREL_PROGRAMS)
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT viewer)
        orbitrel_gzip(${packaging_dir}/man/${program}.1 ${packaging_out}/${program}.1.gz)
        list(APPEND packaging_files ${packaging_out}/${program}.1.gz)
        install(FILES ${packaging_out}/${program}.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT viewer)
    endforeach()

    configure_file(${packaging_dir}/orbitrel.desktop.in
        ${packaging_out}/${ORBITREL_APP_ID}.desktop @ONLY)
    install(FILES ${packaging_out}/${ORBITREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT viewer)
    configure_file(${packaging_dir}/orbitrel.metainfo.xml.in
        ${packaging_out}/${ORBITREL_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${packaging_out}/${ORBITREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT viewer)

    # The icon: the viewer's camera and ribbon code drawn into an SVG, which librsvg renders
    # at the sizes desktops look for.
    add_subdirectory(${packaging_dir}/icon ${packaging_out}/icon)
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    set(icons ${packaging_out}/icons/hicolor)
    set(svg ${icons}/scalable/apps/${ORBITREL_APP_ID}.svg)
    add_custom_command(OUTPUT ${svg}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${icons}/scalable/apps
        COMMAND orbitrel_icon ${svg}
        DEPENDS orbitrel_icon VERBATIM)
    list(APPEND packaging_files ${svg})
    foreach(size 16 22 24 32 48 64 128 256 512)
        set(png ${icons}/${size}x${size}/apps/${ORBITREL_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${icons}/${size}x${size}/apps
            COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
            DEPENDS ${svg} VERBATIM)
        list(APPEND packaging_files ${png})
    endforeach()
    install(DIRECTORY ${icons} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT viewer)
endif()
include(${packaging_dir}/screensaver.cmake)

# The reference manual, in libvectormatrix-doc, installed only when asked (ORBITREL_DOCS, which
# scripts/package.sh sets): a plain install of the libraries does not grow 80 pages and a
# doc-base entry because Doxygen happens to be there. Its pages load jQuery, which Debian ships
# once for all (libjs-jquery): the package links to it instead of carrying Doxygen's copy.
option(ORBITREL_DOCS "Install the reference manual (HTML, needs Doxygen)" OFF)
if(ORBITREL_DOCS)
    find_program(DOXYGEN doxygen)
endif()
if(ORBITREL_DOCS AND NOT DOXYGEN)
    orbitrel_part_missing("The reference manual's package" doxygen
        "scripts/install-deps.sh package installs it")
elseif(ORBITREL_DOCS)
    list(APPEND components doc)
    set(reference ${packaging_out}/reference)
    file(GLOB reference_inputs ${PROJECT_SOURCE_DIR}/docs/reference/*)
    add_custom_command(OUTPUT ${reference}/html/index.html
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/docs.sh ${reference} > /dev/null
        DEPENDS ${PROJECT_SOURCE_DIR}/scripts/docs.sh ${reference_inputs} ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/vectormatrix/vectormatrix.h
            ${PROJECT_SOURCE_DIR}/vectormatrix/vectormatrix_fmt.h
            ${PROJECT_SOURCE_DIR}/vectormatrix/vectormatrix_format.h
            ${PROJECT_SOURCE_DIR}/randomizer/randomizer.h
        VERBATIM)
    list(APPEND packaging_files ${reference}/html/index.html)
    set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/libvectormatrix-doc)
    install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz
        DESTINATION ${doc_dir} COMPONENT doc)
    install(DIRECTORY ${reference}/html DESTINATION ${doc_dir} COMPONENT doc
        PATTERN jquery.js EXCLUDE)
    # Registered with doc-base, so that documentation browsers list it (the format has no
    # comments, so the file is written here).
    set(doc_index /${doc_dir}/html)
    if(NOT IS_ABSOLUTE ${doc_dir})
        set(doc_index ${CMAKE_INSTALL_PREFIX}/${doc_dir}/html)
    endif()
    file(WRITE ${packaging_out}/libvectormatrix-doc
        "Document: libvectormatrix-doc\n"
        "Title: vectormatrix reference manual\n"
        "Author: the Orbitrel developers\n"
        "Abstract: The reference of the vectormatrix library's headers: 3-D vectors,\n"
        " 4-by-4 affine matrices, spins, lines and planes, their text streams, and the\n"
        " seeded random generator.\n"
        "Section: Programming/C++\n"
        "\n"
        "Format: HTML\n"
        "Index: ${doc_index}/index.html\n"
        "Files: ${doc_index}/*.html\n")
    install(FILES ${packaging_out}/libvectormatrix-doc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base COMPONENT doc)
    install(CODE "file(CREATE_LINK ../../../javascript/jquery/jquery.js
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${doc_dir}/html/jquery.js\" SYMBOLIC)"
        COMPONENT doc)
endif()

add_custom_target(orbitrel_packaging_files ALL DEPENDS ${packaging_files})

# A stripping install (CPack's) strips the programs; the static libraries lose their debug
# information and the compiler's notes too, as Debian strips them, and the programs the notes.
set(strip_libraries ${CMAKE_INSTALL_LIBDIR}/libvectormatrix.a ${CMAKE_INSTALL_LIBDIR}/librandomizer.a)
set(strip_programs)
if(ORBITREL_VIEWER)
    list(TRANSFORM ORBITREL_PROGRAMS PREPEND ${CMAKE_INSTALL_BINDIR}/ OUTPUT_VARIABLE strip_programs)
endif()
foreach(component IN LISTS components)
    if(component STREQUAL dev)
        set(files ${strip_libraries})
        set(debug --strip-debug)
    elseif(component STREQUAL viewer)
        set(files ${strip_programs})
        set(debug)
    elseif(component STREQUAL saver)
        set(files ${saver_libexec}/orbitrel-saver)
        set(debug)
    elseif(component STREQUAL doc)
        continue()
    else()
        string(REGEX REPLACE "^lib" "" library ${component})
        set(files ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${library}>)
        set(debug --strip-unneeded)
    endif()
    foreach(file IN LISTS files)
        install(CODE "if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" ${debug} --remove-section=.comment
                --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()" COMPONENT ${component})
    endforeach()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbitrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORBITREL_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${ORBITREL_HOMEPAGE})
set(CPACK_PACKAGE_VENDOR "the Orbitrel developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# The same modes whatever the umask of the build: the folders, and the control files of the
# packages (the triggers, written here), which CPack would otherwise copy as they are on disk.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME orbitrel)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SHLIBDEPS ON)
# What no library dependency shows: Mesa's EGL, which orbitrel-export draws on (glvnd's libegl1
# only loads it), and the video encoder it starts for WebM and MP4.
set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS libegl-mesa0)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "animated three-dimensional Lissajous figure
Orbitrel opens an OpenGL window and animates the curve (4 cos 5t, 3 sin 3t,
3 cos 7t): a two-layer ribbon crawls along it inside a grey wire box, with a
yellow marker sphere at its leading end. Single keys switch between a
perspective view and a view from above, zoom, pause, step, draw new random
frequencies and quit.
.
While it runs, paused or not, it keeps one processor core busy.
.
orbitrel-export draws the same frames, without a display of its own, into
pictures (PNG, PPM, SVG, PDF, EPS) and animations (GIF, WebP, WebM, MP4).")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvectormatrix-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# vectormatrix_fmt.h, the formatters for fmt, is for programs that use fmt.
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS libfmt-dev)
set(CPACK_DEBIAN_DEV_DESCRIPTION "3-D vectors, matrices, spins and lines, and a seeded random generator
The libraries vectormatrix and randomizer with their headers, a CMake
package (find_package(vectormatrix)) and a pkg-config file (vectormatrix):
single-precision 3-D vectors, 4-by-4 affine matrices, rotations as an angle
about an axis, lines and planes, their text stream input and output, and a
linear congruential generator that gives the same sequence for the same seed
on every machine.")

set(CPACK_DEBIAN_DOC_PACKAGE_NAME libvectormatrix-doc)
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOC_PACKAGE_DEPENDS libjs-jquery)
set(CPACK_DEBIAN_DOC_DESCRIPTION "reference manual of the vectormatrix library
The reference of the headers of libvectormatrix-dev, as HTML: every type,
operation and constant of the 3-D vectors, matrices, spins and lines and of
the seeded random generator, with the conventions they share.")

if(BUILD_SHARED_LIBS)
    set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${runtime_depends}")
    string(APPEND CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS ", ${runtime_depends}")
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
    # dpkg-shlibdeps finds the two libraries in the build tree and, knowing no package of
    # theirs, leaves them out: the packages of this release are named above instead.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
        ${PROJECT_BINARY_DIR}/vectormatrix ${PROJECT_BINARY_DIR}/randomizer)
    # Shared libraries in the loader's directories activate libc's ldconfig trigger, as Debian
    # asks, instead of the maintainer scripts calling ldconfig (which CPack writes and
    # packaging/ldconfig-trigger.cmake takes out again).
    file(WRITE ${packaging_out}/triggers "activate-noawait ldconfig\n")
    set(CPACK_POST_BUILD_SCRIPTS ${packaging_dir}/ldconfig-trigger.cmake)
    foreach(library vectormatrix randomizer)
        string(TOUPPER lib${library} component)
        set(CPACK_DEBIAN_${component}_PACKAGE_SECTION libs)
        set(CPACK_DEBIAN_${component}_PACKAGE_SHLIBDEPS ON)
        set(CPACK_DEBIAN_${component}_PACKAGE_CONTROL_EXTRA ${packaging_out}/triggers)
    endforeach()
    set(CPACK_DEBIAN_LIBVECTORMATRIX_PACKAGE_DEPENDS "librandomizer${ORBITREL_SOVERSION} (= ${PROJECT_VERSION})")
    set(CPACK_DEBIAN_LIBVECTORMATRIX_DESCRIPTION "3-D vectors, matrices, spins and lines (shared library)
Single-precision 3-D vectors, 4-by-4 affine matrices, rotations as an angle
about an axis, lines and planes, and their text stream input and output,
with the same results to the bit whatever a program's compiler flags.
.
This package holds the shared library; libvectormatrix-dev is for building
programs with it.")
    set(CPACK_DEBIAN_LIBRANDOMIZER_DESCRIPTION "seeded random generator of the vectormatrix library (shared library)
A linear congruential generator that gives the same sequence for the same
seed on every machine, with integer, real, geometric and mutation draws.
.
This package holds the shared library; libvectormatrix-dev is for building
programs with it.")
endif()

include(CPack)
