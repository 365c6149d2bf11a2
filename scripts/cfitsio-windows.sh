#!/usr/bin/env bash
# Builds a static CFITSIO for the Windows cross build from Debian's source package and installs
# it, together with zlib's static library and headers, into the prefix that the Windows tree
# uses (printed on the last line). Skips all work when that prefix is complete and was built by
# this recipe (the stamp file in it names the recipe); a prefix of another recipe is rebuilt.
# The library is reentrant (pthreads, as Debian's libcfitsio is): the preview's readers sample
# several images' pixels through it at once.
# The source comes through scripts/deb-source.sh: apt with a private deb-src list, the upstream
# tarball only, checked against a pinned SHA-256.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/deb-source.sh"

CFITSIO_VERSION=4.2.0
CFITSIO_ORIG="cfitsio_${CFITSIO_VERSION}.orig.tar.gz"
CFITSIO_ORIG_SHA256=eba53d1b3f6e345632bb09a7b752ec7ced3d63ec5153a848380f3880c5d61889

# Change this text whenever the build below changes, so every existing prefix is built again.
CFITSIO_RECIPE="cfitsio $CFITSIO_VERSION static, zlib, reentrant (pthreads)"

prefix="$(cfitsio_windows_prefix)"
stamp="$prefix/velmora-recipe.txt"
if [ -f "$prefix/lib/libcfitsio.a" ] && [ -f "$prefix/lib/libz.a" ] && [ -f "$prefix/include/fitsio.h" ] &&
   [ "$(cat "$stamp" 2>/dev/null)" = "$CFITSIO_RECIPE" ]; then
  echo "$prefix"
  exit 0
fi

fail() { deb_source_fail "$@"; }

work="$VELMORA_CACHE/cfitsio-windows-work"

build_cfitsio() {
  local src="$work/cfitsio-$CFITSIO_VERSION"
  local build="$work/build"
  # A prefix of an older recipe goes whole, so nothing of it mixes with the new build.
  rm -rf "$src" "$build" "$prefix"
  tar -xzf "$work/$CFITSIO_ORIG" -C "$work"
  [ -f "$src/CMakeLists.txt" ] || fail "unexpected layout of $CFITSIO_ORIG (no cfitsio-$CFITSIO_VERSION/CMakeLists.txt)"
  echo "== Building CFITSIO $CFITSIO_VERSION for Windows x64" >&2
  cmake -S "$src" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$VELMORA_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DUSE_CURL=OFF -DUSE_PTHREADS=ON -DUSE_BZIP2=OFF -DTESTS=OFF -DUTILS=OFF \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a >&2
  cmake --build "$build" -j"$JOBS" >&2
  cmake --install "$build" >&2
  # CFITSIO's own static library needs zlib; keep both in one prefix.
  mkdir -p "$prefix/lib" "$prefix/include"
  cp /usr/x86_64-w64-mingw32/lib/libz.a "$prefix/lib/libz.a"
  cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$prefix/include/"
  [ -f "$prefix/lib/libcfitsio.a" ] || fail "the CFITSIO build installed no lib/libcfitsio.a into $prefix"
  printf '%s\n' "$CFITSIO_RECIPE" >"$stamp"
}

fetch_orig_tarball cfitsio "$CFITSIO_ORIG" "$CFITSIO_ORIG_SHA256" "$work"
build_cfitsio
echo "$prefix"
