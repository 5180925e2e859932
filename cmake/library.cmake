# SPDX-License-Identifier: MIT
# orbitrel_library(NAME SOURCES...): one of the two libraries. Its code is position-independent,
# so that even its archive can go into a consumer's shared object or plugin, and compiled with
# hidden visibility, so that only the declarations marked VECTORMATRIX_API are exported.
# With BUILD_SHARED_LIBS, NAME is a shared library with the SONAME libNAME.so.0, and NAME_static
# the archive of the same code (libNAME.a), for the consumers who ask for static linking.
set(ORBITREL_SOVERSION 0)

function(orbitrel_library name)
    add_library(${name} ${ARGN})
    set(variants ${name})
    if(BUILD_SHARED_LIBS)
        add_library(${name}_static STATIC ${ARGN})
        set_target_properties(${name}_static PROPERTIES OUTPUT_NAME ${name} EXPORT_NAME ${name})
        list(APPEND variants ${name}_static)
        set_target_properties(${name} PROPERTIES
            SOVERSION ${ORBITREL_SOVERSION} VERSION ${ORBITREL_SOVERSION}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
    endif()
    set_target_properties(${variants} PROPERTIES
        POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Position-independent code lets GCC inline none of the library's exported functions into
    # the others (one might be interposed), so the matrix builders would call setIdentity.
    foreach(variant IN LISTS variants)
        target_compile_options(${variant} PRIVATE
            $<$<CXX_COMPILER_ID:GNU>:-fno-semantic-interposition>)
    endforeach()
    set(${name}_variants ${variants} PARENT_SCOPE)
endfunction()
