# The version number is written once, in project(VERSION) of the top CMakeLists.txt. The
# window, the command line and the resource script read it from a generated header; the
# application manifest is generated from it as well.
configure_file("${CMAKE_CURRENT_LIST_DIR}/velmora_version.h.in" "${PROJECT_BINARY_DIR}/generated/velmora_version.h" @ONLY)
add_library(velmora_version INTERFACE)
target_include_directories(velmora_version INTERFACE "${PROJECT_BINARY_DIR}/generated")

# Texts written by hand name the version as well: the title of Lesemich.txt, the header of the
# manual page and the newest entry of the Debian changelog. A new version number that one of them misses stops the build here instead
# of shipping a stale text.
function(velmora_require_version document pattern)
  file(STRINGS "${PROJECT_SOURCE_DIR}/${document}" lines LIMIT_COUNT 20 ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(line MATCHES "${pattern}")
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${document} does not name version ${PROJECT_VERSION} of project() in CMakeLists.txt; "
                      "update the document together with the version")
endfunction()
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
velmora_require_version(resources/Lesemich.txt "Velmora ${version_pattern} ")
velmora_require_version(docs/velmora.1 "^\\.TH VELMORA 1 \"[^\"]*\" \"Velmora ${version_pattern}\"")
velmora_require_version(packaging/changelog "^velmora \\(${version_pattern}\\) ")
