#!/usr/bin/env bash
# Builds a static CFITSIO for the Windows cross build from Debian's source package and installs
# it, together with zlib's static library and headers, into the prefix that the Windows tree
# uses (printed on the last line). Skips all work when that prefix is complete.
#
# The source comes through apt with a private deb-src list derived from this machine's own
# package sources and a private state and cache folder, so the machine's apt setup is never
# changed. Only the upstream tarball is used; it is checked against a pinned SHA-256.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

CFITSIO_VERSION=4.2.0
CFITSIO_ORIG="cfitsio_${CFITSIO_VERSION}.orig.tar.gz"
CFITSIO_ORIG_SHA256=eba53d1b3f6e345632bb09a7b752ec7ced3d63ec5153a848380f3880c5d61889

prefix="$(cfitsio_windows_prefix)"
if [ -f "$prefix/lib/libcfitsio.a" ] && [ -f "$prefix/lib/libz.a" ] && [ -f "$prefix/include/fitsio.h" ]; then
  echo "$prefix"
  exit 0
fi

fail() {
  echo "cfitsio-windows.sh: $*" >&2
  exit 1
}

work="$VELMORA_CACHE/cfitsio-windows-work"
apt_state="$VELMORA_CACHE/apt-src"
mkdir -p "$work" "$apt_state/sources.list.d" "$apt_state/lists/partial" \
         "$apt_state/cache/archives/partial" "$apt_state/state"

# One deb-src entry for every deb entry of the machine's sources, in both formats apt reads.
write_source_lists() {
  local out="$apt_state/sources.list"
  : >"$out"
  rm -f "$apt_state/sources.list.d/"*
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file" >>"$out"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # deb822 stanzas: keep each stanza whose Types name "deb", and ask for its sources instead.
    awk '
      BEGIN { RS = ""; ORS = "\n\n" }
      {
        n = split($0, lines, "\n"); keep = 0; text = ""
        for (i = 1; i <= n; i++) {
          line = lines[i]
          if (line ~ /^Types:/) {
            if (line ~ /[[:space:]]deb([[:space:]]|$)/) keep = 1
            line = "Types: deb-src"
          }
          if (line ~ /^Enabled:[[:space:]]*no/) keep = 0
          text = text line "\n"
        }
        if (keep) print text
      }' "$file" >"$apt_state/sources.list.d/$(basename "$file")"
  done
  [ -s "$out" ] || ls "$apt_state/sources.list.d/"*.sources >/dev/null 2>&1 \
    || fail "no Debian package sources found in /etc/apt to fetch CFITSIO's source from"
}

private_apt() {
  apt-get -q \
    -o Dir::Etc::SourceList="$apt_state/sources.list" \
    -o Dir::Etc::SourceParts="$apt_state/sources.list.d" \
    -o Dir::State="$apt_state/state" \
    -o Dir::State::Lists="$apt_state/lists" \
    -o Dir::State::status=/var/lib/dpkg/status \
    -o Dir::Cache="$apt_state/cache" \
    -o Debug::NoLocking=1 \
    -o APT::Sandbox::User="$(id -un)" \
    "$@"
}

fetch_source() {
  if [ -f "$work/$CFITSIO_ORIG" ] && echo "$CFITSIO_ORIG_SHA256  $work/$CFITSIO_ORIG" | sha256sum -c --status; then
    return 0
  fi
  write_source_lists
  echo "== Fetching the CFITSIO source package through apt (private deb-src list)" >&2
  # A source that offers no deb-src index is reported but does not stop the others.
  private_apt update >&2 || echo "(some package sources could not be updated; trying the others)" >&2
  # Only the upstream tarball is needed: a Debian patch tarball that cannot be fetched is
  # no reason to stop.
  (cd "$work" && private_apt source --download-only "cfitsio" >&2) || true
  [ -f "$work/$CFITSIO_ORIG" ] \
    || fail "could not fetch $CFITSIO_ORIG with apt-get source (are Debian's package sources reachable?)"
  echo "$CFITSIO_ORIG_SHA256  $work/$CFITSIO_ORIG" | sha256sum -c --status \
    || fail "$CFITSIO_ORIG has an unexpected SHA-256 ($(sha256sum "$work/$CFITSIO_ORIG" | cut -d' ' -f1)); refusing to build it"
}

build_cfitsio() {
  local src="$work/cfitsio-$CFITSIO_VERSION"
  local build="$work/build"
  rm -rf "$src" "$build"
  tar -xzf "$work/$CFITSIO_ORIG" -C "$work"
  [ -f "$src/CMakeLists.txt" ] || fail "unexpected layout of $CFITSIO_ORIG (no cfitsio-$CFITSIO_VERSION/CMakeLists.txt)"
  echo "== Building CFITSIO $CFITSIO_VERSION for Windows x64" >&2
  cmake -S "$src" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$VELMORA_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DUSE_CURL=OFF -DUSE_PTHREADS=OFF -DUSE_BZIP2=OFF -DTESTS=OFF -DUTILS=OFF \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a >&2
  cmake --build "$build" -j"$JOBS" >&2
  cmake --install "$build" >&2
  # CFITSIO's own static library needs zlib; keep both in one prefix.
  mkdir -p "$prefix/lib" "$prefix/include"
  cp /usr/x86_64-w64-mingw32/lib/libz.a "$prefix/lib/libz.a"
  cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$prefix/include/"
  [ -f "$prefix/lib/libcfitsio.a" ] || fail "the CFITSIO build installed no lib/libcfitsio.a into $prefix"
}

fetch_source
build_cfitsio
echo "$prefix"
