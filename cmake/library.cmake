# SPDX-License-Identifier: MIT
# orbitrel_library(NAME SOURCES...): one of the two libraries. Its code is position-independent,
# so that even its archive can go into a consumer's shared object or plugin, and compiled with
# hidden visibility, so that only the declarations marked VECTORMATRIX_API are exported.
# With BUILD_SHARED_LIBS, NAME is a shared library with the SONAME libNAME.so.0, and NAME_static
# the archive of the same code (libNAME.a), for the consumers who ask for static linking.
set(ORBITREL_SOVERSION 0)

# An install of the shared libraries starts wherever it lands: the libraries and programs find
# the libraries beside them through run paths relative to their own place ($ORIGIN), so that
# no LD_LIBRARY_PATH is needed in a home prefix, nor after a move (--prefix, DESTDIR). Where
# the loader searches the libdir itself (/usr, as in the Debian packages), they carry none, as
# Debian wants.
set(ORBITREL_INSTALL_RUN_PATHS OFF)
set(loader_dirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
if(BUILD_SHARED_LIBS AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST loader_dirs)
    set(ORBITREL_INSTALL_RUN_PATHS ON)
    # Programs made after this, installed into bindir, unless orbitrel_install_run_path names
    # another place; each library sets its own below.
    file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set(CMAKE_INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
endif()

# orbitrel_install_run_path(TARGET DESTINATION): TARGET, installed into DESTINATION (as
# install() takes it) rather than bindir, finds the libraries from there.
function(orbitrel_install_run_path target destination)
    if(ORBITREL_INSTALL_RUN_PATHS)
        if(NOT IS_ABSOLUTE ${destination})
            set(destination ${CMAKE_INSTALL_PREFIX}/${destination})
        endif()
        file(RELATIVE_PATH to_lib ${destination} ${CMAKE_INSTALL_FULL_LIBDIR})
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
    endif()
endfunction()

function(orbitrel_library name)
    add_library(${name} ${ARGN})
    set(variants ${name})
    if(BUILD_SHARED_LIBS)
        add_library(${name}_static STATIC ${ARGN})
        set_target_properties(${name}_static PROPERTIES OUTPUT_NAME ${name} EXPORT_NAME ${name})
        list(APPEND variants ${name}_static)
        set_target_properties(${name} PROPERTIES
            SOVERSION ${ORBITREL_SOVERSION} VERSION ${ORBITREL_SOVERSION}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
        if(ORBITREL_INSTALL_RUN_PATHS)
            set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
        endif()
    endif()
    set_target_properties(${variants} PROPERTIES
        POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Position-independent code lets GCC inline none of the library's exported functions into
    # the others (one might be interposed), so the matrix builders would call setIdentity.
    foreach(variant IN LISTS variants)
        target_compile_options(${variant} PRIVATE
            $<$<CXX_COMPILER_ID:GNU>:-fno-semantic-interposition>)
    endforeach()
    # The library's formulas round as its own flags say, so its objects are never link-time
    # optimised: a consumer's whole-program optimiser would compile them again with the
    # consumer's flags (contraction into fused multiply-adds among them) and see the value of
    # the mask that keeps the header's roundings. The archive holds plain objects that any
    # consumer links, LTO or not, whatever CMAKE_INTERPROCEDURAL_OPTIMIZATION or -flto in
    # CMAKE_CXX_FLAGS asks for the build around it.
    set_target_properties(${variants} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
    foreach(variant IN LISTS variants)
        target_compile_options(${variant} PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-fno-lto>)
        target_compile_definitions(${variant} PRIVATE ORBITREL_VECTORMATRIX_LIBRARY)
    endforeach()
    set(${name}_variants ${variants} PARENT_SCOPE)
endfunction()
