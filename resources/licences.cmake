# Assembles the licence notices that Velmora.exe embeds (RCDATA 2), at build time, from the notices
# the installed packages and sources ship for exactly the components that are linked into the
# program: the GCC runtime libraries and the mingw-w64 runtime of the cross tool chain, the
# static CFITSIO and zlib of the CFITSIO prefix, the static ERFA of the ERFA prefix and the
# static expat, LZ4 and Zstandard of their prefixes. The versions in the headings are read from the same tool chain, headers and tarballs, so they
# always name what was really linked. tests/licences/linked_libraries.cmake holds the programs'
# link maps against this text, so a library added to the link without its notice fails there.
#
#   cmake -DOUTPUT=<file> -DCXX_COMPILER=<g++> -DCFITSIO_PREFIX=<prefix> -DCFITSIO_SOURCE=<folder>
#         -DERFA_SOURCE=<folder> -DEXPAT_PREFIX=<prefix> -DLZ4_PREFIX=<prefix> -DZSTD_PREFIX=<prefix>
#         -DGCC_NOTICE=<copyright file> -DMINGW_NOTICE=<copyright file> -P licences.cmake
#
# CFITSIO_SOURCE and ERFA_SOURCE are the folders holding the pinned upstream tarballs (or their
# unpacked trees); the licence files come out of the tarballs themselves. The scripts that build
# expat, LZ4 and Zstandard copy each licence file out of its tarball into share/licence/ of the
# prefix.

foreach(required OUTPUT CXX_COMPILER CFITSIO_PREFIX CFITSIO_SOURCE ERFA_SOURCE EXPAT_PREFIX LZ4_PREFIX ZSTD_PREFIX
                 GCC_NOTICE MINGW_NOTICE)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "licences.cmake: ${required} is not set")
  endif()
endforeach()

function(read_notice path variable)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "licences.cmake: the licence notice ${path} is missing (is its package installed?)")
  endif()
  file(READ "${path}" text)
  # The embedded text uses LF only and ends every notice with exactly one line end.
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(${variable} "${text}\n" PARENT_SCOPE)
endfunction()

# ---- Versions ----------------------------------------------------------------------------------
# The compiler's own version macros of Debian's cross GCC carry only the major number, so the
# version comes from the package that ships the runtime's notice (/usr/share/doc/<package>/),
# and from the macros only where no package database answers.
get_filename_component(gcc_package "${GCC_NOTICE}" DIRECTORY)
get_filename_component(gcc_package "${gcc_package}" NAME)
execute_process(COMMAND dpkg-query -W "-f=\${Version}" "${gcc_package}" OUTPUT_VARIABLE gcc_version
                RESULT_VARIABLE status ERROR_QUIET)
if(status EQUAL 0 AND gcc_version MATCHES "^([0-9]+:)?([0-9]+\\.[0-9]+(\\.[0-9]+)?)")
  set(gcc_version "${CMAKE_MATCH_2}")
else()
  execute_process(COMMAND "${CXX_COMPILER}" -E -dM -x c++ - INPUT_FILE /dev/null OUTPUT_VARIABLE macros)
  set(gcc_version "")
  foreach(part __GNUC__ __GNUC_MINOR__ __GNUC_PATCHLEVEL__)
    string(REGEX MATCH "#define ${part} ([0-9]+)" found "${macros}")
    if(NOT found)
      message(FATAL_ERROR "licences.cmake: ${CXX_COMPILER} reports no ${part}")
    endif()
    list(APPEND gcc_version "${CMAKE_MATCH_1}")
  endforeach()
  list(JOIN gcc_version "." gcc_version)
endif()

# The mingw-w64 headers the compiler itself uses name the runtime's version.
execute_process(COMMAND "${CXX_COMPILER}" -print-file-name=include/_mingw_mac.h
                OUTPUT_VARIABLE mingw_header OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${mingw_header}")
  execute_process(COMMAND "${CXX_COMPILER}" -E -x c++ -v - INPUT_FILE /dev/null
                  ERROR_VARIABLE search OUTPUT_QUIET)
  string(REGEX MATCHALL "\n [^\n]*include" dirs "${search}")
  foreach(dir IN LISTS dirs)
    string(STRIP "${dir}" dir)
    if(EXISTS "${dir}/_mingw_mac.h")
      set(mingw_header "${dir}/_mingw_mac.h")
      break()
    endif()
  endforeach()
endif()
if(NOT EXISTS "${mingw_header}")
  message(FATAL_ERROR "licences.cmake: _mingw_mac.h of the tool chain not found")
endif()
file(READ "${mingw_header}" text)
set(mingw_version "")
foreach(part MAJOR MINOR BUGFIX)
  string(REGEX MATCH "#define __MINGW64_VERSION_${part} ([0-9]+)" found "${text}")
  if(NOT found)
    message(FATAL_ERROR "licences.cmake: no __MINGW64_VERSION_${part} in ${mingw_header}")
  endif()
  list(APPEND mingw_version "${CMAKE_MATCH_1}")
endforeach()
list(JOIN mingw_version "." mingw_version)

file(READ "${CFITSIO_PREFIX}/include/fitsio.h" text)
string(REGEX MATCH "#define CFITSIO_VERSION ([0-9.]+)" found "${text}")
if(NOT found)
  message(FATAL_ERROR "licences.cmake: no CFITSIO_VERSION in ${CFITSIO_PREFIX}/include/fitsio.h")
endif()
set(cfitsio_version "${CMAKE_MATCH_1}")

file(READ "${CFITSIO_PREFIX}/include/zlib.h" zlib_header)
string(REGEX MATCH "#define ZLIB_VERSION \"([0-9.]+)\"" found "${zlib_header}")
if(NOT found)
  message(FATAL_ERROR "licences.cmake: no ZLIB_VERSION in ${CFITSIO_PREFIX}/include/zlib.h")
endif()
set(zlib_version "${CMAKE_MATCH_1}")

# The version of a library whose header defines it as three numbers, "<MACRO>_MAJOR" style.
function(header_version header prefix suffixes variable)
  file(READ "${header}" text)
  set(version "")
  foreach(suffix IN LISTS suffixes)
    string(REGEX MATCH "#define ${prefix}${suffix}[ \t]+([0-9]+)" found "${text}")
    if(NOT found)
      message(FATAL_ERROR "licences.cmake: no ${prefix}${suffix} in ${header}")
    endif()
    list(APPEND version "${CMAKE_MATCH_1}")
  endforeach()
  list(JOIN version "." version)
  set(${variable} "${version}" PARENT_SCOPE)
endfunction()
header_version("${EXPAT_PREFIX}/include/expat.h" XML_ "MAJOR_VERSION;MINOR_VERSION;MICRO_VERSION" expat_version)
header_version("${LZ4_PREFIX}/include/lz4.h" LZ4_VERSION_ "MAJOR;MINOR;RELEASE" lz4_version)
header_version("${ZSTD_PREFIX}/include/zstd.h" ZSTD_VERSION_ "MAJOR;MINOR;RELEASE" zstd_version)

# ---- Notices -----------------------------------------------------------------------------------
read_notice("${GCC_NOTICE}" gcc_notice)
read_notice("${MINGW_NOTICE}" mingw_notice)

# CFITSIO's own licence file, from the same tarball the library was built from.
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
set(cfitsio_licence "")
set(tarball "${CFITSIO_SOURCE}/cfitsio_${cfitsio_version}.orig.tar.gz")
if(EXISTS "${tarball}")
  set(unpacked "${output_dir}/cfitsio-licence")
  file(REMOVE_RECURSE "${unpacked}")
  # The licence file's spelling has changed between releases; take the one the tarball has.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tzf "${tarball}" OUTPUT_VARIABLE members)
  string(REGEX MATCH "[^\n/]+/(License|Licence|LICENSE|licence|license)(\\.txt)?\n" member "${members}")
  string(STRIP "${member}" member)
  if(member)
    file(ARCHIVE_EXTRACT INPUT "${tarball}" DESTINATION "${unpacked}" PATTERNS "${member}")
    set(cfitsio_licence "${unpacked}/${member}")
  endif()
else()
  file(GLOB cfitsio_licence "${CFITSIO_SOURCE}/cfitsio-${cfitsio_version}/License.txt"
       "${CFITSIO_SOURCE}/cfitsio-${cfitsio_version}/licence.txt")
endif()
if(NOT cfitsio_licence)
  message(FATAL_ERROR "licences.cmake: CFITSIO's licence file not found in ${CFITSIO_SOURCE} "
                      "(scripts/cfitsio-windows.sh fetches the source there)")
endif()
list(GET cfitsio_licence 0 cfitsio_licence)
read_notice("${cfitsio_licence}" cfitsio_notice)

# ERFA's licence (BSD-3-Clause, whose notice a binary must reproduce) from the tarball the
# library was built from; its version from the tarball's name, since the installed headers
# carry none.
file(GLOB erfa_tarballs "${ERFA_SOURCE}/erfa_*.orig.tar.gz")
if(NOT erfa_tarballs)
  message(FATAL_ERROR "licences.cmake: no ERFA tarball in ${ERFA_SOURCE} (scripts/erfa-windows.sh fetches it there)")
endif()
list(SORT erfa_tarballs)
list(GET erfa_tarballs -1 erfa_tarball)
get_filename_component(erfa_name "${erfa_tarball}" NAME)
string(REGEX MATCH "^erfa_([0-9.]+)\\.orig\\.tar\\.gz$" found "${erfa_name}")
if(NOT found)
  message(FATAL_ERROR "licences.cmake: no version in the ERFA tarball's name ${erfa_name}")
endif()
set(erfa_version "${CMAKE_MATCH_1}")
set(erfa_unpacked "${output_dir}/erfa-licence")
file(REMOVE_RECURSE "${erfa_unpacked}")
file(ARCHIVE_EXTRACT INPUT "${erfa_tarball}" DESTINATION "${erfa_unpacked}" PATTERNS "erfa-${erfa_version}/LICENSE")
if(NOT EXISTS "${erfa_unpacked}/erfa-${erfa_version}/LICENSE")
  message(FATAL_ERROR "licences.cmake: ERFA's LICENSE not found in ${erfa_tarball}")
endif()
read_notice("${erfa_unpacked}/erfa-${erfa_version}/LICENSE" erfa_notice)

# expat (MIT), LZ4's library (BSD-2-Clause; only lib/ is linked) and Zstandard (BSD, the terms
# chosen of its BSD or GPLv2 offer), as the setup scripts copied them out of their tarballs.
read_notice("${EXPAT_PREFIX}/share/licence/COPYING" expat_notice)
read_notice("${LZ4_PREFIX}/share/licence/LICENSE" lz4_notice)
read_notice("${ZSTD_PREFIX}/share/licence/LICENSE" zstd_notice)

# zlib publishes its licence in the opening comment of zlib.h.
string(REGEX MATCH "^/\\*[^*]*(\\*[^/][^*]*)*\\*/" zlib_comment "${zlib_header}")
string(REGEX REPLACE "^/\\* *" "" zlib_comment "${zlib_comment}")
string(REGEX REPLACE "\n?\\*/$" "" zlib_comment "${zlib_comment}")
if(NOT zlib_comment MATCHES "Permission is granted")
  message(FATAL_ERROR "licences.cmake: zlib's licence not found at the top of ${CFITSIO_PREFIX}/include/zlib.h")
endif()
string(REGEX REPLACE "\n+$" "" zlib_notice "${zlib_comment}")
set(zlib_notice "${zlib_notice}\n")

# ---- Layout ------------------------------------------------------------------------------------
string(REPEAT "=" 68 rule)
set(text "Velmora – Lizenzhinweise der enthaltenen Laufzeitkomponenten\n")
foreach(section
    "GCC-Laufzeitbibliotheken ${gcc_version} (libgcc, libstdc++)|gcc_notice"
    "mingw-w64-Laufzeit ${mingw_version} (CRT, winpthreads)|mingw_notice"
    "CFITSIO ${cfitsio_version} (NASA)|cfitsio_notice"
    "zlib ${zlib_version}|zlib_notice"
    "ERFA ${erfa_version} (NumFOCUS, nach SOFA der IAU)|erfa_notice"
    "expat ${expat_version} (XML-Parser)|expat_notice"
    "LZ4 ${lz4_version} (Bibliothek lib/)|lz4_notice"
    "Zstandard ${zstd_version} (libzstd, BSD-Lizenz)|zstd_notice")
  string(FIND "${section}" "|" bar)
  string(SUBSTRING "${section}" 0 ${bar} heading)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${section}" ${bar} -1 notice)
  string(APPEND text "${rule}\n${heading}\n${rule}\n${${notice}}")
endforeach()

# Rewritten only when the text changes, so the resources are not rebuilt for nothing.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
