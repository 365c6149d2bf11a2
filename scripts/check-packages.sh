#!/usr/bin/env bash
# Checks the packages in dist/ the way a user meets them, so a broken package is caught here:
#   .deb  lintian reports no error; installed (for real when running as root in CI, otherwise
#         unpacked into a scratch root) velmora --version names the project's version and a
#         preview of the example night works; the manual page renders without a warning and
#         names every command and option of velmora --help.
#   .zip  it holds exactly the listed files; under Wine velmora-cli.exe --version answers and
#         Velmora.exe opens its window and closes it again.
# scripts/check-packages.sh deb (or zip) checks one of them. Run scripts/package.sh first.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

version="$(sed -n 's/^project(Velmora VERSION \([0-9.]*\) .*/\1/p' "$VELMORA_ROOT/CMakeLists.txt")"
dist="$VELMORA_ROOT/dist"
night="$VELMORA_ROOT/examples/night"
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

pass() {
  echo "ok: $*"
}

# ---- Debian package -------------------------------------------------------------------------

# The manual page checked as lintian checks it (groff's warnings on standard error), and the
# text a reader sees.
manual_warnings() {
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null || echo "man exits with $?"
}

manual_text() {
  LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$1" 2>/dev/null | sed 's/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g' || true
}

check_program() {
  local velmora="$1"
  local out
  out="$("$velmora" --version)" || fail "velmora --version exits with $?"
  [ "$out" = "Velmora $version" ] && pass "velmora --version: $out" || fail "velmora --version says \"$out\", not \"Velmora $version\""

  local status=0
  out="$("$velmora" preview --csv "$night/sqm.csv" --folder "$night/M42" 2>&1)" || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^Bereit ' <<<"$out"; then
    fail "the preview of the example night (exit status $status):"$'\n'"$out"
  elif [ -x "$VELMORA_ROOT/build/native/cli/velmora" ] &&
       [ "$out" != "$("$VELMORA_ROOT/build/native/cli/velmora" preview --csv "$night/sqm.csv" --folder "$night/M42" 2>&1)" ]; then
    fail "the packaged velmora previews the example night differently from build/native/cli/velmora"
  else
    pass "preview of the example night: $(grep -c '^Bereit ' <<<"$out") rows ready"
  fi
}

check_manual() {
  local page="$1" velmora="$2"
  local warnings
  warnings="$(manual_warnings "$page")"
  [ -z "$warnings" ] && pass "man -l renders velmora(1) without warnings" || fail "man -l $page warns:"$'\n'"$warnings"

  # Every command, option and exit status of the program's help is described in the page.
  local text help word missing=()
  text="$(manual_text "$page")"
  help="$("$velmora" --help || true)"
  for word in $(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u) preview apply undo; do
    grep -qE -- "(^|[^a-z-])${word}([^a-z-]|$)" <<<"$text" || missing+=("$word")
  done
  for word in 0 1 2 3; do
    sed -n '/^EXIT-STATUS/,/^[A-Z]/p' <<<"$text" | grep -qE "^ +$word\b" || missing+=("exit status $word")
  done
  [ "${#missing[@]}" -eq 0 ] && pass "the manual page describes every command, option and exit status of velmora --help" ||
    fail "the manual page does not describe: ${missing[*]}"
}

check_deb() {
  ensure_packages "${PACKAGE_CHECK_PACKAGES[@]}"
  local deb
  deb="$(find "$dist" -maxdepth 1 -name "velmora_${version}_*.deb" -print -quit 2>/dev/null)"
  [ -n "$deb" ] || { fail "no velmora_${version}_*.deb in dist/ (run scripts/package.sh deb)"; return; }
  echo "== $deb"

  local report
  if report="$(lintian --fail-on error --display-info "$deb" 2>&1)"; then
    pass "lintian: no errors${report:+$'\n'$(grep -v 'root privileges' <<<"$report")}"
  else
    fail "lintian:"$'\n'"$report"
  fi

  local scratch
  scratch="$(mktemp -d)"
  dpkg-deb -x "$deb" "$scratch/root"
  local velmora="$scratch/root/usr/bin/velmora"
  if [ "$(id -u)" -eq 0 ] && [ -n "${CI:-}" ]; then
    # A fresh CI machine: install for real, so apt resolves the dependencies shlibdeps named.
    if DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1; then
      pass "installed with apt-get"
      velmora=/usr/bin/velmora
    else
      fail "apt-get install $deb:"$'\n'"$(cat "$scratch/apt.log")"
    fi
  else
    pass "unpacked into a scratch root"
  fi
  check_program "$velmora"
  # The page as the package ships it (a minimal system may leave manual pages out on install).
  check_manual "$scratch/root/usr/share/man/man1/velmora.1.gz" "$velmora"
  if [ "$velmora" = /usr/bin/velmora ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q velmora >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}

# ---- Windows zip ----------------------------------------------------------------------------

zip_files=(Lesemich.txt Lizenzen.txt Velmora.exe velmora-cli.exe)

# Inside the virtual display: both programs of the unpacked zip start under Wine.
check_zip_programs() {
  local unpacked="$1" driver="$2"
  local wine_run="$VELMORA_ROOT/scripts/wine-run.sh"
  local out
  out="$("$wine_run" "$unpacked/velmora-cli.exe" --version | tr -d '\r')" || fail "velmora-cli.exe --version exits with $?"
  [ "$out" = "Velmora $version" ] && pass "velmora-cli.exe --version: $out" ||
    fail "velmora-cli.exe --version says \"$out\", not \"Velmora $version\""

  "$wine_run" "$unpacked/Velmora.exe" &
  local app=$!
  if "$wine_run" "$driver" close >/dev/null; then
    local status=0
    wait "$app" || status=$?
    [ "$status" -eq 0 ] && pass "Velmora.exe opens its window and closes it" ||
      fail "Velmora.exe ended with exit status $status after closing its window"
  else
    fail "Velmora.exe did not open and close its window"
    kill "$app" 2>/dev/null || true
  fi
  wineserver -w || true
  return "$failures"
}

check_zip() {
  ensure_packages "${PACKAGE_CHECK_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
  local zip="$dist/velmora-${version}-windows-x64.zip"
  [ -f "$zip" ] || { fail "no $(basename "$zip") in dist/ (run scripts/package.sh zip)"; return; }
  echo "== $zip"

  local listed expected
  listed="$(unzip -Z1 "$zip" | sort)"
  expected="$(printf '%s\n' "${zip_files[@]}" | sort)"
  [ "$listed" = "$expected" ] && pass "the zip holds exactly ${zip_files[*]}" ||
    fail "the zip holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected"

  local scratch
  scratch="$(mktemp -d)"
  unzip -q "$zip" -d "$scratch/unpacked"
  head -n 1 "$scratch/unpacked/Lesemich.txt" | grep -q "Velmora $version " ||
    fail "Lesemich.txt does not name version $version"
  local heading
  for heading in '^CFITSIO .* (NASA)$' '^zlib ' '^ERFA ' '^expat ' '^LZ4 ' '^Zstandard '; do
    grep -q "$heading" "$scratch/unpacked/Lizenzen.txt" || fail "Lizenzen.txt lacks the notice headed $heading"
  done

  # The window is closed by the GUI tests' driver program of the Windows test tree.
  local tree="$VELMORA_ROOT/build/windows"
  [ -f "$tree/CMakeCache.txt" ] || build_windows >/dev/null
  cmake --build "$tree" --target velmora_preview_driver -j"$JOBS" >/dev/null
  xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --zip-programs "$scratch/unpacked" \
    "$tree/tests/gui/velmora_preview_driver.exe" || failures=$((failures + 1))
  rm -rf "$scratch"
}

case "${1:-all}" in
  --zip-programs) check_zip_programs "$2" "$3"; exit ;;
  deb) check_deb ;;
  zip) check_zip ;;
  all) check_deb; check_zip ;;
  *) echo "usage: scripts/check-packages.sh [deb|zip]" >&2; exit 2 ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "== $failures package check(s) failed" >&2
  exit 1
fi
echo "== Package checks passed"
