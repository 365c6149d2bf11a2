#!/usr/bin/env bash
# Builds a static ERFA (sun and moon for the night chart) for the Windows cross build from
# Debian's source package and installs it into the prefix that the Windows tree uses (printed
# on the last line). Skips all work when that prefix is complete.
#
# The upstream tarball has no generated configure script, but every file in src/ compiles
# with the mingw-w64 compiler as it is; only erfaversion.c needs the version defines that
# configure would have written.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/deb-source.sh"

ERFA_VERSION=2.0.0
ERFA_SOFA_VERSION=20210512
ERFA_ORIG="erfa_${ERFA_VERSION}.orig.tar.gz"
ERFA_ORIG_SHA256=e40f5175604c50c46fded7f9f76565dd5879a7f4ee27fa4484c2af217b7dfeb4

prefix="$(erfa_windows_prefix)"
if [ -f "$prefix/lib/liberfa.a" ] && [ -f "$prefix/include/erfa.h" ] && [ -f "$prefix/include/erfam.h" ]; then
  echo "$prefix"
  exit 0
fi

work="$VELMORA_CACHE/erfa-windows-work"
fetch_orig_tarball erfa "$ERFA_ORIG" "$ERFA_ORIG_SHA256" "$work"

src="$work/erfa-$ERFA_VERSION"
build="$work/build"
rm -rf "$src" "$build"
tar -xzf "$work/$ERFA_ORIG" -C "$work"
[ -f "$src/src/erfa.h" ] || deb_source_fail "unexpected layout of $ERFA_ORIG (no erfa-$ERFA_VERSION/src/erfa.h)"

echo "== Building ERFA $ERFA_VERSION for Windows x64" >&2
mkdir -p "$build"
major="${ERFA_VERSION%%.*}"
rest="${ERFA_VERSION#*.}"
minor="${rest%%.*}"
micro="${rest#*.}"
objects=()
for file in "$src"/src/*.c; do
  case "$(basename "$file")" in
    t_erfa_c.c) continue ;;  # ERFA's own test program, not part of the library
  esac
  object="$build/$(basename "${file%.c}").o"
  x86_64-w64-mingw32-gcc-posix -O2 -c "$file" -o "$object" -I"$src/src" \
    -DPACKAGE_VERSION="\"$ERFA_VERSION\"" -DPACKAGE_VERSION_MAJOR="$major" \
    -DPACKAGE_VERSION_MINOR="$minor" -DPACKAGE_VERSION_MICRO="$micro" \
    -DSOFA_VERSION="\"$ERFA_SOFA_VERSION\"" >&2
  objects+=("$object")
done
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include"
x86_64-w64-mingw32-ar rcs "$prefix/lib/liberfa.a" "${objects[@]}"
cp "$src"/src/erfa*.h "$prefix/include/"
[ -f "$prefix/lib/liberfa.a" ] || deb_source_fail "the ERFA build made no lib/liberfa.a in $prefix"
echo "$prefix"
