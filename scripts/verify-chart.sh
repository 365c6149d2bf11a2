#!/usr/bin/env bash
# Runs `velmora chart` end to end on the example night and on generated nights and checks every
# SVG with Python's own XML parser against the preview export of the same run
# (scripts/verify_chart.py): well-formed, one marker per image with a reference instant, each
# with its image's path, time, value and status. With VELMORA_CHART_WINDOWS=1 the Windows
# tree's velmora-cli.exe runs under Wine. Build folder: $VELMORA_VERIFY_BUILD, by default
# build/native (build/windows for Windows).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

windows="${VELMORA_CHART_WINDOWS:-0}"
if [ "$windows" = 1 ]; then
  build_dir="${VELMORA_VERIFY_BUILD:-$VELMORA_ROOT/build/windows}"
  cmake --build "$build_dir" --target velmora -j"$JOBS" >/dev/null
  program=("$VELMORA_ROOT/scripts/wine-run.sh" "$build_dir/cli/velmora-cli.exe")
  # Wine sees the host's files on drive Z:.
  host_path() { echo "Z:$1" | tr '/' '\\'; }
else
  ensure_packages "${NATIVE_PACKAGES[@]}"
  build_dir="${VELMORA_VERIFY_BUILD:-$VELMORA_ROOT/build/native}"
  cmake -S "$VELMORA_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir" --target velmora -j"$JOBS" >/dev/null
  program=("$build_dir/cli/velmora")
  host_path() { echo "$1"; }
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -n "${VELMORA_CHART_KEEP:-}" ] && trap - EXIT && echo "charts kept in $work"
status=0

# chart_night NAME FOLDER-WITH-sqm.csv-AND-OBJECT OBJECT [velmora options...]
chart_night() {
  local name="$1" night="$2" object="$3"
  shift 3
  local svg="$work/$name.svg" export="$work/$name.csv"
  if ! "${program[@]}" chart --csv "$(host_path "$night/sqm.csv")" --folder "$(host_path "$night/$object")" \
       --export "$(host_path "$export")" --output "$(host_path "$svg")" "$@" >"$work/$name.out" 2>&1; then
    echo "velmora chart failed for $name:" >&2
    cat "$work/$name.out" >&2
    status=1
    return
  fi
  /usr/bin/python3 "$VELMORA_ROOT/scripts/verify_chart.py" "$svg" "$export" || status=1
}

echo "== velmora chart end to end, checked with Python's XML parser"
cp -r "$VELMORA_ROOT/examples/night" "$work/example"
chart_night example "$work/example" M42
chart_night example-site "$work/example" M42 --site "48.2083,16.3731"
python3 "$VELMORA_ROOT/scripts/make-example-night" --out "$work/generated" --object NGC7000 \
  --filters L,R,G,B,Ha,OIII --per-filter 60 --interval 61 --exposure 60 --sparse >/dev/null 2>&1
chart_night generated "$work/generated" NGC7000 --site "+47 04 12,+15 26 20"
chart_night generated-utc "$work/generated" NGC7000 --csv-time utc --max-gap 120
exit "$status"
