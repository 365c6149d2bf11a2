# The layers above the image seam speak to the image formats only through core/image/: a file of
# plan/, clock/, change/ or chart/ that includes a format's header directly fails this check.
# Run as: cmake -DCORE=<core folder> -P format_seam.cmake
file(GLOB_RECURSE sources "${CORE}/plan/*" "${CORE}/clock/*" "${CORE}/change/*" "${CORE}/chart/*")
set(offenders "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"(fits|xisf)/")
  if(includes)
    list(APPEND offenders "${source}: ${includes}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "Includes of a format's header above the image seam:\n${text}")
endif()
message(STATUS "No layer above the image seam includes a format's header.")
