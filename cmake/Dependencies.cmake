# Third-party libraries: CFITSIO (FITS header writer only), zlib, GoogleTest, Google Benchmark.
# Natively they come from Debian's packages; for the Windows cross build GoogleTest is built
# from Debian's sources and CFITSIO from the prefix the setup script installs it into.

if(CMAKE_CROSSCOMPILING)
  if(NOT VELMORA_CFITSIO_PREFIX AND EXISTS "${PROJECT_SOURCE_DIR}/.cache/cfitsio-4.2.0-mingw64/lib/libcfitsio.a")
    set(VELMORA_CFITSIO_PREFIX "${PROJECT_SOURCE_DIR}/.cache/cfitsio-4.2.0-mingw64")
  endif()
  if(NOT VELMORA_CFITSIO_PREFIX)
    message(FATAL_ERROR "VELMORA_CFITSIO_PREFIX must name the cross-built CFITSIO (scripts/cfitsio-windows.sh builds it)")
  endif()
  set(VELMORA_CFITSIO_PREFIX "${VELMORA_CFITSIO_PREFIX}" CACHE PATH "Prefix of the static CFITSIO and zlib for Windows")
  add_library(velmora_cfitsio INTERFACE)
  target_include_directories(velmora_cfitsio INTERFACE "${VELMORA_CFITSIO_PREFIX}/include")
  target_link_libraries(velmora_cfitsio INTERFACE
    "${VELMORA_CFITSIO_PREFIX}/lib/libcfitsio.a" "${VELMORA_CFITSIO_PREFIX}/lib/libz.a")
  # zlib, CFITSIO's own dependency, also keeps the preview's headers small.
  add_library(velmora_zlib INTERFACE)
  target_include_directories(velmora_zlib INTERFACE "${VELMORA_CFITSIO_PREFIX}/include")
  target_link_libraries(velmora_zlib INTERFACE "${VELMORA_CFITSIO_PREFIX}/lib/libz.a")

  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  # Newer GoogleTest sources define the namespaced names themselves.
  foreach(gtest_target IN ITEMS gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${gtest_target})
      add_library(GTest::${gtest_target} ALIAS ${gtest_target})
    endif()
  endforeach()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CFITSIO REQUIRED IMPORTED_TARGET cfitsio)
  add_library(velmora_cfitsio INTERFACE)
  target_link_libraries(velmora_cfitsio INTERFACE PkgConfig::CFITSIO)
  find_package(ZLIB REQUIRED)
  add_library(velmora_zlib INTERFACE)
  target_link_libraries(velmora_zlib INTERFACE ZLIB::ZLIB)

  if(VELMORA_TESTS)
    find_package(GTest REQUIRED)
  endif()
  if(VELMORA_BENCHMARKS)
    find_package(benchmark REQUIRED)
  endif()
endif()
