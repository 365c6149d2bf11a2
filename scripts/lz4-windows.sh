#!/usr/bin/env bash
# Builds a static LZ4 (the block format and its high-compression variant, which XISF blocks are
# packed with) for the Windows cross build from Debian's source package and installs it into the
# prefix that the Windows tree uses (printed on the last line). Skips all work when that prefix
# is complete and was built by this recipe (the stamp file in it names the recipe).
#
# Only lib/lz4.c and lib/lz4hc.c are needed; they compile with the mingw-w64 compiler as they
# are. The library's licence (BSD-2-Clause, lib/LICENSE) goes into the prefix for the notices.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/deb-source.sh"

LZ4_VERSION=1.9.4
LZ4_ORIG="lz4_${LZ4_VERSION}.orig.tar.gz"
LZ4_ORIG_SHA256=0b0e3aa07c8c063ddf40b082bdf7e37a1562bda40a0ff5272957f3e987e0e54b

# Change this text whenever the build below changes, so every existing prefix is built again.
LZ4_RECIPE="lz4 $LZ4_VERSION static, lz4.c lz4hc.c, -O2"

prefix="$(lz4_windows_prefix)"
stamp="$prefix/velmora-recipe.txt"
if [ -f "$prefix/lib/liblz4.a" ] && [ -f "$prefix/include/lz4.h" ] && [ -f "$prefix/include/lz4hc.h" ] &&
   [ -f "$prefix/share/licence/LICENSE" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$LZ4_RECIPE" ]; then
  echo "$prefix"
  exit 0
fi

work="$VELMORA_CACHE/lz4-windows-work"
fetch_orig_tarball lz4 "$LZ4_ORIG" "$LZ4_ORIG_SHA256" "$work"

src="$work/lz4-$LZ4_VERSION"
build="$work/build"
rm -rf "$src" "$build"
tar -xzf "$work/$LZ4_ORIG" -C "$work"
[ -f "$src/lib/lz4.c" ] || deb_source_fail "unexpected layout of $LZ4_ORIG (no lz4-$LZ4_VERSION/lib/lz4.c)"

echo "== Building LZ4 $LZ4_VERSION for Windows x64" >&2
mkdir -p "$build"
objects=()
for name in lz4 lz4hc; do
  x86_64-w64-mingw32-gcc-posix -O2 -c "$src/lib/$name.c" -o "$build/$name.o" -I"$src/lib" >&2
  objects+=("$build/$name.o")
done
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include" "$prefix/share/licence"
x86_64-w64-mingw32-ar rcs "$prefix/lib/liblz4.a" "${objects[@]}"
cp "$src/lib/lz4.h" "$src/lib/lz4hc.h" "$prefix/include/"
cp "$src/lib/LICENSE" "$prefix/share/licence/LICENSE"
printf '%s\n' "$LZ4_RECIPE" >"$stamp"
echo "$prefix"
