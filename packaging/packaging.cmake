# SPDX-License-Identifier: MIT
# What an install holds beside the libraries, which debian/*.install shares out among the
# Debian packages (scripts/package.sh builds them with dpkg-buildpackage):
#   the programs with their manual pages, the desktop entry, the icon drawn from the figure,
#     the AppStream metainfo (orbitrel);
#   the screensaver module with its settings, entry and manual page (orbitrel-screensaver,
#     packaging/screensaver.cmake);
#   the reference manual as HTML, with ORBITREL_DOCS (libvectormatrix-doc).

# The project has no site of its own yet: these name a placeholder, the one place to change.
set(ORBITREL_APP_ID org.example.orbitrel)
set(ORBITREL_HOMEPAGE https://example.org/orbitrel)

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

set(packaging_files)

if(ORBITREL_VIEWER)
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
    # at the sizes desktops look for. Built for the host, the program runs where the build
    # machine can run it (an i386 build on amd64) or through the cross build's emulator;
    # CMake would run a cross-built target by its bare name, which is no program.
    add_subdirectory(${packaging_dir}/icon ${packaging_out}/icon)
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    set(icons ${packaging_out}/icons/hicolor)
    set(svg ${icons}/scalable/apps/${ORBITREL_APP_ID}.svg)
    add_custom_command(OUTPUT ${svg}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${icons}/scalable/apps
        COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:orbitrel_icon> ${svg}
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
    set(reference ${packaging_out}/reference)
    file(GLOB reference_inputs ${PROJECT_SOURCE_DIR}/docs/reference/*)
    add_custom_command(OUTPUT ${reference}/html/index.html
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/docs.sh ${reference} > /dev/null
        DEPENDS ${PROJECT_SOURCE_DIR}/scripts/docs.sh ${reference_inputs} ${PROJECT_SOURCE_DIR}/docs/library.md
            ${PROJECT_SOURCE_DIR}/vectormatrix/vectormatrix.h
            ${PROJECT_SOURCE_DIR}/vectormatrix/vectormatrix_fmt.h
            ${PROJECT_SOURCE_DIR}/vectormatrix/vectormatrix_format.h
            ${PROJECT_SOURCE_DIR}/randomizer/randomizer.h
        VERBATIM)
    list(APPEND packaging_files ${reference}/html/index.html)
    set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/libvectormatrix-doc)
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
