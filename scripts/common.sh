# Shared by the project's scripts: where things live and how missing Debian packages get
# installed. Sourced, not run.
set -euo pipefail

VELMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELMORA_CACHE="${VELMORA_CACHE:-$VELMORA_ROOT/.cache}"
JOBS="$(nproc 2>/dev/null || echo 2)"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages that are not installed yet; updates the package lists once
# first, since a fresh machine has none.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "== Installing Debian packages: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# locales: the definitions from which the chart tests make a German numeric locale of their own.
# expat checks an XISF header's XML before it is written; LZ4 and Zstandard unpack XISF blocks.
NATIVE_PACKAGES=(build-essential cmake pkg-config libcfitsio-dev zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
                 libfuse3-dev fuse3 liberfa-dev locales libexpat1-dev liblz4-dev libzstd-dev)

# scripts/fuzz.sh: libFuzzer comes with clang.
FUZZ_PACKAGES=(build-essential cmake pkg-config libcfitsio-dev libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev
               libexpat1-dev liblz4-dev libzstd-dev)
# scripts/verify-fits.sh, verify-sky.sh and verify-backgrounds.sh: the independent checkers
# (libcfitsio-bin: fpack and funpack).
VERIFY_PACKAGES=(fitsverify libcfitsio-bin python3-astropy python3-numpy)

# scripts/package.sh: dpkg-shlibdeps (dpkg-dev) and file find the Debian package's dependencies.
PACKAGE_PACKAGES=(dpkg-dev file)
# scripts/check-packages.sh: Debian's package checker, the manual page viewer and unzip.
PACKAGE_CHECK_PACKAGES=(lintian man-db unzip)

# Debian's hardening flags as CMake arguments, so the native tree builds the program the Debian
# package ships and the package step packs it instead of building it again. Without -g: the
# package strips its program anyway, and debug information would slow every compile.
debian_hardening_arguments() {
  local name value
  for name in CPPFLAGS CFLAGS CXXFLAGS LDFLAGS; do
    value="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$name")"
    value=" $value "
    local "$name=${value// -g / }"
  done
  echo "-DCMAKE_C_FLAGS=$CPPFLAGS $CFLAGS"
  echo "-DCMAKE_CXX_FLAGS=$CPPFLAGS $CXXFLAGS"
  echo "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS"
}

# Configures and builds the native tree (incremental); with target names, only those.
build_native() {
  ensure_packages "${NATIVE_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
  local dir="$VELMORA_ROOT/build/native"
  local hardening=()
  mapfile -t hardening < <(debian_hardening_arguments)
  cmake -S "$VELMORA_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${hardening[@]}" >/dev/null
  local targets=()
  local target
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$dir" -j"$JOBS" "${targets[@]}"
}

# Writes a benchmark night below $1: $2 images (a multiple of 5) in five filter folders of the
# object NGC7000, $3 x $4 pixels of sparse data each, and the log sqm.csv. The preview
# benchmarks share it, so their figures compare.
make_bench_night() {
  local out="$1" images="$2" width="${3:-512}" height="${4:-1024}"
  python3 "$VELMORA_ROOT/scripts/make-example-night" --out "$out" --object NGC7000 \
    --filters L,R,G,B,Ha --per-filter "$((images / 5))" --width "$width" --height "$height" \
    --exposure 10 --interval 12 --sparse --no-late-image
}

# ---- Windows x64 (mingw-w64 cross build, tests under Wine) ------------------------------------

# xz-utils: Zstandard's source tarball is packed with xz.
WINDOWS_PACKAGES=(build-essential cmake g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                  binutils-mingw-w64-x86-64 libz-mingw-w64-dev googletest wine wine64 xvfb xauth
                  fonts-liberation2 dpkg-dev ca-certificates xz-utils)

# Everything scripts/test.sh needs, installed before its stages start side by side.
ALL_TEST_PACKAGES=("${NATIVE_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}"
                   "${FUZZ_PACKAGES[@]}" "${VERIFY_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}")

# Where scripts/cfitsio-windows.sh installs the static CFITSIO and zlib for the Windows tree.
cfitsio_windows_prefix() {
  echo "$VELMORA_CACHE/cfitsio-4.2.0-mingw64"
}

# Where scripts/erfa-windows.sh installs the static ERFA for the Windows tree.
erfa_windows_prefix() {
  echo "$VELMORA_CACHE/erfa-2.0.0-mingw64"
}

# Where scripts/expat-windows.sh, lz4-windows.sh and zstd-windows.sh install the static expat,
# LZ4 and Zstandard for the Windows tree.
expat_windows_prefix() {
  echo "$VELMORA_CACHE/expat-2.5.0-mingw64"
}
lz4_windows_prefix() {
  echo "$VELMORA_CACHE/lz4-1.9.4-mingw64"
}
zstd_windows_prefix() {
  echo "$VELMORA_CACHE/zstd-1.5.4-mingw64"
}

# Builds the C libraries of the Windows tree where missing (each script skips a complete prefix)
# and prints the CMake arguments that name their prefixes, one a line.
windows_library_arguments() {
  local library variable prefix
  for library in cfitsio:CFITSIO erfa:ERFA expat:EXPAT lz4:LZ4 zstd:ZSTD; do
    variable="${library#*:}"
    prefix="$(bash "$VELMORA_ROOT/scripts/${library%%:*}-windows.sh" | tail -n 1)"
    [ -n "$prefix" ] || return 1
    echo "-DVELMORA_${variable}_PREFIX=$prefix"
  done
}

# Configures and builds the Windows tree (incremental), building its C libraries first when
# missing.
build_windows() {
  ensure_packages "${WINDOWS_PACKAGES[@]}"
  local libraries=()
  mapfile -t libraries < <(windows_library_arguments)
  [ "${#libraries[@]}" -eq 5 ] || { echo "build_windows: a library of the Windows tree failed to build" >&2; return 1; }
  local dir="$VELMORA_ROOT/build/windows"
  cmake -S "$VELMORA_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$VELMORA_ROOT/cmake/mingw-w64-x86_64.cmake" "${libraries[@]}" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

# Runs the Windows tree's tests under Wine inside a virtual X display, so that programs that
# open windows can run; fails when a test fails.
test_windows() {
  local dir="$VELMORA_ROOT/build/windows"
  echo "== Windows tests (under Wine: $(WINEDEBUG=-all wine --version), display: Xvfb)"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$VELMORA_ROOT/scripts/wine-run.sh" --session ctest --test-dir "$dir" --output-on-failure -j"$JOBS"
}
