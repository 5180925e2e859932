# SPDX-License-Identifier: MIT
# Run by CPack after it has written the packages: a shared-library package keeps its triggers
# file (activate-noawait ldconfig) and loses the postinst and postrm that CPack writes to call
# ldconfig itself, which the trigger replaces. Time stamps stay SOURCE_DATE_EPOCH's.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name ${deb} NAME)
    if(NOT name MATCHES "^lib[a-z]+[0-9]+_")
        continue()
    endif()
    set(tree ${deb}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    if(NOT EXISTS ${tree}/DEBIAN/triggers)
        message(FATAL_ERROR "${name} has no triggers file")
    endif()
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b ${tree} ${deb}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
