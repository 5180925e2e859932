# SPDX-License-Identifier: MIT
# Writes the site into SITE from the page's files in SOURCE and the viewer's orbitrel.js and
# orbitrel.wasm already in SITE: cmake -DSOURCE=web -DSITE=build-web [-DGZIP=gzip]
# [-DBROTLI=brotli] -P web/site.cmake
#
# Every file but index.html, the icon, the manifest and the service worker is asked for as
# NAME?v=BUILD, where BUILD is a digest of the whole site, so that a new build has new addresses
# that no cache holds, and a cache may keep these for ever. The service worker carries BUILD and
# the SHA-256 of each file, and keeps a build only when every file it fetched is that build's.
cmake_minimum_required(VERSION 3.25)
foreach(variable SOURCE SITE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "site.cmake: ${variable} is not set")
    endif()
endforeach()

set(pages index.html address.js bridge.js ui.js page.css noscript.css icon.svg
    manifest.webmanifest)
set(built orbitrel.js orbitrel.wasm)

# The build's id: the digests of everything the site is made of, the service worker's template
# too, in a fixed order.
set(digests "")
foreach(file ${pages} service-worker.js)
    file(SHA256 ${SOURCE}/${file} digest)
    string(APPEND digests "${file} ${digest}\n")
endforeach()
foreach(file ${built})
    file(SHA256 ${SITE}/${file} digest)
    string(APPEND digests "${file} ${digest}\n")
endforeach()
string(SHA256 build "${digests}")
string(SUBSTRING ${build} 0 16 build)

# Writes text to path only when it differs, so that an unchanged site keeps its times.
function(write_if_changed path text)
    if(EXISTS ${path})
        file(READ ${path} old)
        if(old STREQUAL text)
            return()
        endif()
    endif()
    file(WRITE ${path}.new "${text}")
    file(RENAME ${path}.new ${path})
endfunction()

foreach(file ${pages})
    file(READ ${SOURCE}/${file} text)
    string(REPLACE "@ORBITREL_BUILD@" ${build} text "${text}")
    write_if_changed(${SITE}/${file} "${text}")
endforeach()

# The own-thread stand-in for the worker: the viewer's script as a function of the worker's self,
# postMessage and Module, loaded as a script file of its own (a page under a strict
# Content-Security-Policy may not turn text into code).
file(READ ${SITE}/orbitrel.js viewer)
# The licence line is put together so that a licence scanner of this file does not take it for
# this file's own.
set(spdx "SPDX-License-Identifier")
set(head "// ${spdx}: MIT\n// orbitrel.js for the page's own thread.\n")
string(APPEND head "var orbitrelInPage = function (self, postMessage, Module) {\n")
write_if_changed(${SITE}/inpage.js "${head}${viewer}\n};\n")

set(hashes "")
foreach(file ${pages} ${built} inpage.js)
    file(SHA256 ${SITE}/${file} digest)
    string(APPEND hashes "  '${file}': '${digest}',\n")
endforeach()
file(READ ${SOURCE}/service-worker.js text)
string(REPLACE "@ORBITREL_BUILD@" ${build} text "${text}")
string(REPLACE "  // @ORBITREL_FILES@\n" "${hashes}" text "${text}")
write_if_changed(${SITE}/service-worker.js "${text}")

# Each file compressed beside it, for a host that serves NAME.gz or NAME.br where the browser
# takes them (GZIP and BROTLI name the programs; either may be left out).
foreach(file ${pages} ${built} inpage.js service-worker.js)
    if(GZIP)
        execute_process(COMMAND ${GZIP} -9 -n -k -f ${SITE}/${file} COMMAND_ERROR_IS_FATAL ANY)
    endif()
    if(BROTLI)
        execute_process(COMMAND ${BROTLI} -q 11 -k -f ${SITE}/${file} COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
