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

# Sets OUT to the names of those NAME VARIABLE pairs whose VARIABLE is false, joined with
# commas: what a part lacks, not everything it uses.
function(orbitrel_missing out)
    set(missing "")
    while(ARGN)
        list(POP_FRONT ARGN name variable)
        if(NOT ${variable})
            list(APPEND missing "${name}")
        endif()
    endwhile()
    list(JOIN missing ", " joined)
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The programs a part's tests run, PROGRAM PACKAGE pairs. A missing one is named with the
# Debian package that brings it; the tests stay registered and fail saying what they ran.
function(orbitrel_programs_needed part)
    set(missing "")
    while(ARGN)
        list(POP_FRONT ARGN program package)
        find_program(ORBITREL_PROGRAM_${program} ${program})
        if(NOT ORBITREL_PROGRAM_${program})
            list(APPEND missing "${program} (package ${package})")
        endif()
    endwhile()
    if(NOT missing)
        return()
    endif()
    list(JOIN missing ", " joined)
    if(DEFINED ENV{CI} AND NOT "$ENV{CI}" STREQUAL "" AND NOT "$ENV{CI}" STREQUAL "false")
        message(FATAL_ERROR "${part}: ${joined} missing; scripts/install-deps.sh test installs them")
    endif()
    message(NOTICE "${part}: ${joined} missing, so they will fail; "
        "scripts/install-deps.sh test installs them (make test does)")
endfunction()
