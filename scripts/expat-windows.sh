#!/usr/bin/env bash
# Builds a static expat (the XML parser that checks an XISF header before it is written) for
# the Windows cross build from Debian's source package and installs it into the prefix that the
# Windows tree uses (printed on the last line). Skips all work when that prefix is complete and
# was built by this recipe (the stamp file in it names the recipe).
#
# Debian's tarball is upstream's git archive, without a generated configure script, so expat's
# own CMake build configures it: the library alone (no xmlwf, examples, tests or docs), char
# as its character type, DTD support kept (it carries the protection against entity expansion
# attacks). Programs linking the static library define XML_STATIC (cmake/Dependencies.cmake).
# The licence (MIT, expat/COPYING) goes into the prefix for the notices.
# As for the other libraries only the pinned upstream tarball is built, not Debian's later
# security patches: the fixes Debian carries for 2.5.0 concern DTDs and entity expansion,
# chunked or resumed parsing and 32-bit sizes, none of which the XISF check lets expat reach
# (it refuses a DOCTYPE as it begins and parses one bounded buffer at once).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/deb-source.sh"

EXPAT_VERSION=2.5.0
EXPAT_ORIG="expat_${EXPAT_VERSION}.orig.tar.gz"
EXPAT_ORIG_SHA256=ab00ee05c7067fd10a35c5d2a4922ebba746ddd50ff83b79c828da17bbdf1757

# Change this text whenever the build below changes, so every existing prefix is built again.
EXPAT_RECIPE="expat $EXPAT_VERSION static, CMake, library only, char, DTD, namespaces"

prefix="$(expat_windows_prefix)"
stamp="$prefix/velmora-recipe.txt"
if [ -f "$prefix/lib/libexpat.a" ] && [ -f "$prefix/include/expat.h" ] && [ -f "$prefix/share/licence/COPYING" ] &&
   [ "$(cat "$stamp" 2>/dev/null)" = "$EXPAT_RECIPE" ]; then
  echo "$prefix"
  exit 0
fi

work="$VELMORA_CACHE/expat-windows-work"
fetch_orig_tarball expat "$EXPAT_ORIG" "$EXPAT_ORIG_SHA256" "$work"

src="$work/libexpat-R_${EXPAT_VERSION//./_}/expat"
build="$work/build"
rm -rf "$(dirname "$src")" "$build"
tar -xzf "$work/$EXPAT_ORIG" -C "$work"
[ -f "$src/CMakeLists.txt" ] || deb_source_fail "unexpected layout of $EXPAT_ORIG (no ${src#"$work/"}/CMakeLists.txt)"

echo "== Building expat $EXPAT_VERSION for Windows x64" >&2
rm -rf "$prefix"
cmake -S "$src" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$VELMORA_ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
  -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF \
  -DEXPAT_CHAR_TYPE=char -DEXPAT_DTD=ON -DEXPAT_NS=ON >&2
cmake --build "$build" -j"$JOBS" >&2
cmake --install "$build" >&2
[ -f "$prefix/lib/libexpat.a" ] || deb_source_fail "the expat build installed no lib/libexpat.a into $prefix"
mkdir -p "$prefix/share/licence"
cp "$src/COPYING" "$prefix/share/licence/COPYING"
printf '%s\n' "$EXPAT_RECIPE" >"$stamp"
echo "$prefix"
