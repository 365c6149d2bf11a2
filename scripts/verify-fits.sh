#!/usr/bin/env bash
# Holds the SQM header writer to independent FITS tools: writes prepared copies of the sample
# images (tests/fits/writer), then requires fitsverify to find no error in any of them and astropy
# to confirm checksums, the SQM card and byte-identical data and extensions
# (scripts/verify_fits.py); then a night of fpacked images through apply and undo
# (scripts/verify_compressed.py), and nights of XISF images, some whose header must grow, read by
# an XISF reader of its own (scripts/verify_xisf.py). Exits non-zero on the first failure.
# Build folder: $VELMORA_VERIFY_BUILD, by default build/native.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${NATIVE_PACKAGES[@]}" "${VERIFY_PACKAGES[@]}"

build_dir="${VELMORA_VERIFY_BUILD:-$VELMORA_ROOT/build/native}"
cmake -S "$VELMORA_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target sqmwriter_samples -j"$JOBS" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== FITS images by the SQM header writer, checked by fitsverify and astropy"
"$build_dir/tests/fits/writer/sqmwriter_samples" "$work"

# The originals carry placeholder checksums, which fitsverify reports as warnings; they must
# only be free of errors. A prepared copy must be free of warnings as well.
status=0
count=0
while read -r name _; do
  [ -n "$name" ] || continue
  for file in "$work/$name.orig.fits" "$work/$name.fits"; do
    case "$file" in
      *.orig.fits) wanted='and 0 error\(s\)' ;;
      *) wanted='found 0 warning\(s\) and 0 error\(s\)' ;;
    esac
    report="$(fitsverify "$file" 2>&1)" || true
    if ! printf '%s\n' "$report" | grep -E '^\*\*\*\* Verification found' | grep -qE "$wanted"; then
      echo "fitsverify FAILED for $(basename "$file"):" >&2
      printf '%s\n' "$report" >&2
      status=1
    fi
  done
  count=$((count + 1))
done < "$work/manifest.txt"
[ "$status" -eq 0 ] && echo "fitsverify OK: $count prepared images without errors or warnings, originals without errors"

# Debian's astropy belongs to the system's interpreter, not to one found first on PATH.
/usr/bin/python3 "$VELMORA_ROOT/scripts/verify_fits.py" "$work" || status=1

echo "== Tile-compressed FITS by fpack, applied and undone by velmora, checked by astropy, fitsverify and funpack"
cmake --build "$build_dir" --target velmora -j"$JOBS" >/dev/null
mkdir "$work/compressed"
/usr/bin/python3 "$VELMORA_ROOT/scripts/verify_compressed.py" "$build_dir/cli/velmora" "$work/compressed" || status=1

echo "== XISF images of make-example-night, applied and undone by velmora, read by an independent reader"
mkdir "$work/xisf"
/usr/bin/python3 "$VELMORA_ROOT/scripts/verify_xisf.py" "$build_dir/cli/velmora" "$VELMORA_ROOT/scripts/make-example-night" \
  "$work/xisf" || status=1

if [ "$status" -ne 0 ]; then
  echo "== FITS verification FAILED" >&2
fi
exit "$status"
