#!/usr/bin/env bash
# Builds what a user installs, in Release, and writes the packages to dist/:
#   dist/velmora-<version>-windows-x64.zip  Velmora.exe, velmora-cli.exe, Lesemich.txt, Lizenzen.txt
#   dist/velmora_<version>_<arch>.deb       /usr/bin/velmora, velmora(1), copyright, changelog
# scripts/package.sh deb (or zip) makes one of them. The version is the one of project() in
# CMakeLists.txt. Each package comes from a tree of its own in build/package-*, which builds
# the programs only (no tests, no benchmarks); the Debian program is built with Debian's
# hardening flags. Prints the path of every package it wrote.
#   VELMORA_PACKAGE_DEBIAN_TREE=DIR   packs the program of an existing native tree built with
#                                     Debian's hardening flags (build_native in scripts/common.sh)
#   VELMORA_PACKAGE_WINDOWS_TREE=DIR  packs the programs of an existing Windows Release tree
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

dist="$VELMORA_ROOT/dist"

# cpack writes into the build tree; the package itself is moved to dist/ under its own name.
run_cpack() {
  local dir="$1" generator="$2" pattern="$3"
  rm -f "$dir"/$pattern
  if ! (cd "$dir" && cpack -G "$generator" >cpack.log 2>&1); then
    cat "$dir/cpack.log" >&2
    echo "package.sh: cpack $generator failed in $dir" >&2
    return 1
  fi
  local made
  made="$(find "$dir" -maxdepth 1 -name "$pattern" -print -quit)"
  [ -n "$made" ] || { echo "package.sh: cpack made no $pattern in $dir" >&2; return 1; }
  mkdir -p "$dist"
  mv -f "$made" "$dist/"
  echo "$dist/$(basename "$made")"
}

package_deb() {
  ensure_packages "${NATIVE_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  # The native test tree is built with the same hardening flags (scripts/common.sh), so the test
  # command packs the program it has tested (VELMORA_PACKAGE_DEBIAN_TREE).
  local dir="${VELMORA_PACKAGE_DEBIAN_TREE:-}"
  if [ -z "$dir" ]; then
    dir="$VELMORA_ROOT/build/package-debian"
    local hardening=()
    mapfile -t hardening < <(debian_hardening_arguments)
    cmake -S "$VELMORA_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCHMARKS=OFF \
      "${hardening[@]}" >/dev/null
  fi
  cmake --build "$dir" --target velmora -j"$JOBS" >/dev/null
  run_cpack "$dir" DEB "velmora_*.deb"
}

package_zip() {
  ensure_packages "${WINDOWS_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  local libraries=()
  mapfile -t libraries < <(windows_library_arguments)
  [ "${#libraries[@]}" -eq 5 ] || { echo "package.sh: a library of the Windows tree failed to build" >&2; exit 1; }
  # The Windows programs get no flags of their own, so the test command packs the ones its
  # Windows test tree has built (VELMORA_PACKAGE_WINDOWS_TREE) instead of building them again.
  local dir="${VELMORA_PACKAGE_WINDOWS_TREE:-}"
  if [ -z "$dir" ]; then
    dir="$VELMORA_ROOT/build/package-windows"
    cmake -S "$VELMORA_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$VELMORA_ROOT/cmake/mingw-w64-x86_64.cmake" \
      "${libraries[@]}" >/dev/null
  fi
  cmake --build "$dir" --target Velmora velmora -j"$JOBS" >/dev/null
  run_cpack "$dir" ZIP "velmora-*-windows-x64.zip"
}

case "${1:-all}" in
  deb) package_deb ;;
  zip) package_zip ;;
  all) package_deb; package_zip ;;
  *) echo "usage: scripts/package.sh [deb|zip]" >&2; exit 2 ;;
esac
