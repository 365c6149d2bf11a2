# Holds the Windows programs' link maps against the licence text they ship: every archive the
# linker took code from must belong to a component whose notice the text carries, so a library
# added to the link cannot go out without its notice.
#
#   cmake -DMAPS=<map|map> -DLICENCES=<licences.txt> -DBUILD_DIR=<build tree> -P linked_libraries.cmake
#
# The archives are told apart by name where the name is the library's (libz.a is zlib's wherever
# it comes from), and otherwise by where they lie: the cross compiler's own folder holds the GCC
# runtime, the tool chain's sysroot the mingw-w64 runtime and its import libraries, the build
# tree the program's own code.

foreach(required MAPS LICENCES BUILD_DIR)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "linked_libraries.cmake: ${required} is not set")
  endif()
endforeach()

# The maps come separated by "|": a semicolon does not survive the test's command line.
string(REPLACE "|" ";" MAPS "${MAPS}")
file(READ "${LICENCES}" licences)
# The headings: each stands between two rules of 68 "=".
string(REPEAT "=" 68 rule)
string(REGEX MATCHALL "${rule}\n[^\n]+\n${rule}" headings "${licences}")
set(heading_text "")
foreach(heading IN LISTS headings)
  string(REPLACE "${rule}" "" heading "${heading}")
  string(STRIP "${heading}" heading)
  string(APPEND heading_text "${heading}\n")
endforeach()

# The component an archive belongs to, as its licence heading begins; "own" for the program's
# code, "" for an archive no rule knows.
function(component_of archive variable)
  get_filename_component(name "${archive}" NAME)
  get_filename_component(folder "${archive}" DIRECTORY)
  file(TO_CMAKE_PATH "${folder}" folder)
  file(TO_CMAKE_PATH "${BUILD_DIR}" build)
  if(name MATCHES "^libz\\.a$")
    set(component "zlib ")
  elseif(name MATCHES "^libcfitsio\\.a$")
    set(component "CFITSIO ")
  elseif(name MATCHES "^liberfa\\.a$")
    set(component "ERFA ")
  elseif(name MATCHES "^libexpat\\.a$")
    set(component "expat ")
  elseif(name MATCHES "^liblz4\\.a$")
    set(component "LZ4 ")
  elseif(name MATCHES "^libzstd\\.a$")
    set(component "Zstandard ")
  elseif(name MATCHES "^lib(gcc|gcc_eh|stdc\\+\\+|supc\\+\\+|ssp|quadmath|atomic)\\.a$" AND folder MATCHES "/gcc/")
    set(component "GCC-Laufzeitbibliotheken ")
  elseif(folder MATCHES "x86_64-w64-mingw32/lib$" OR folder MATCHES "/mingw/lib$")
    set(component "mingw-w64-Laufzeit ")
  elseif(folder MATCHES "^${build}(/|$)")
    set(component "own")
  else()
    set(component "")
  endif()
  set(${variable} "${component}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(map IN LISTS MAPS)
  if(NOT EXISTS "${map}")
    message(FATAL_ERROR "linked_libraries.cmake: the link map ${map} is missing")
  endif()
  file(STRINGS "${map}" lines)
  # "Archive member included to satisfy reference by file (symbol)" lists one line per member
  # taken, beginning at the line's start with the archive and the member in parentheses.
  set(archives "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ \t(][^(]*\\.a)\\([^)]*\\)")
      list(APPEND archives "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES archives)
  if(NOT archives)
    list(APPEND failures "${map}: no archive found; is it a GNU ld map?")
  endif()
  set(components "")
  foreach(archive IN LISTS archives)
    # Relative paths are the linker's, which runs in the program's build folder.
    get_filename_component(map_dir "${map}" DIRECTORY)
    get_filename_component(archive "${archive}" ABSOLUTE BASE_DIR "${map_dir}")
    component_of("${archive}" component)
    if(component STREQUAL "")
      list(APPEND failures "${map}: ${archive} is linked, but no licence heading belongs to it")
    elseif(NOT component STREQUAL "own")
      list(APPEND components "${component}")
      string(FIND "\n${heading_text}" "\n${component}" at)
      if(at LESS 0)
        list(APPEND failures "${map}: ${archive} is linked, but the licence text has no heading \"${component}…\"")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES components)
  list(JOIN components ", " shown)
  message(STATUS "${map}: ${shown}")
endforeach()

if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
