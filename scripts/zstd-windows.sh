#!/usr/bin/env bash
# Builds a static Zstandard library (XISF blocks may be packed with it) for the Windows cross
# build from Debian's source package and installs it into the prefix that the Windows tree uses
# (printed on the last line). Skips all work when that prefix is complete and was built by this
# recipe (the stamp file in it names the recipe).
#
# A plain compile of lib/common, lib/compress and lib/decompress: the single-threaded library
# without dictionary builder and legacy formats. The hand-written x86-64 assembly of the
# decoder is left out (ZSTD_DISABLE_ASM): it is written for ELF targets; the C decoder does
# the same work. Debian's tarball is repacked (+dfsg2) without files the library does not need.
# The BSD licence (LICENSE; Zstandard is offered under BSD or GPLv2, the BSD terms apply here)
# goes into the prefix for the notices.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/deb-source.sh"

ZSTD_VERSION=1.5.4
ZSTD_ORIG="libzstd_${ZSTD_VERSION}+dfsg2.orig.tar.xz"
ZSTD_ORIG_SHA256=8cf4bbb65e77ec348d052c8d6230eba66d435bddf64c8b5be2fcb16880c19953

# Change this text whenever the build below changes, so every existing prefix is built again.
ZSTD_RECIPE="zstd $ZSTD_VERSION static, common compress decompress, no asm, single-threaded, -O2"

prefix="$(zstd_windows_prefix)"
stamp="$prefix/velmora-recipe.txt"
if [ -f "$prefix/lib/libzstd.a" ] && [ -f "$prefix/include/zstd.h" ] && [ -f "$prefix/share/licence/LICENSE" ] &&
   [ "$(cat "$stamp" 2>/dev/null)" = "$ZSTD_RECIPE" ]; then
  echo "$prefix"
  exit 0
fi

work="$VELMORA_CACHE/zstd-windows-work"
fetch_orig_tarball libzstd "$ZSTD_ORIG" "$ZSTD_ORIG_SHA256" "$work"

src="$work/zstd-$ZSTD_VERSION"
build="$work/build"
rm -rf "$src" "$build"
tar -xJf "$work/$ZSTD_ORIG" -C "$work"
[ -f "$src/lib/zstd.h" ] || deb_source_fail "unexpected layout of $ZSTD_ORIG (no zstd-$ZSTD_VERSION/lib/zstd.h)"

echo "== Building Zstandard $ZSTD_VERSION for Windows x64" >&2
mkdir -p "$build"
objects=()
for file in "$src"/lib/common/*.c "$src"/lib/compress/*.c "$src"/lib/decompress/*.c; do
  part="$(basename "$(dirname "$file")")"
  object="$build/${part}_$(basename "${file%.c}").o"
  x86_64-w64-mingw32-gcc-posix -O2 -c "$file" -o "$object" -I"$src/lib" -I"$src/lib/common" \
    -DZSTD_DISABLE_ASM -DXXH_NAMESPACE=ZSTD_ >&2
  objects+=("$object")
done
rm -rf "$prefix"
mkdir -p "$prefix/lib" "$prefix/include" "$prefix/share/licence"
x86_64-w64-mingw32-ar rcs "$prefix/lib/libzstd.a" "${objects[@]}"
cp "$src/lib/zstd.h" "$src/lib/zstd_errors.h" "$src/lib/zdict.h" "$prefix/include/"
cp "$src/LICENSE" "$prefix/share/licence/LICENSE"
printf '%s\n' "$ZSTD_RECIPE" >"$stamp"
echo "$prefix"
