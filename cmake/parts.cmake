# SPDX-License-Identifier: MIT
# A part of the build that needs something not installed is left out with one line saying how
# to get it. Under CI every part must run, so there it stops the configure instead: no test
# drops out of CI unnoticed.
function(orbitrel_part_missing part needs how)
    if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
        message(FATAL_ERROR "${part}: ${needs} missing; ${how}")
    endif()
    message(NOTICE "${part}: left out for want of ${needs}; ${how}")
endfunction()
