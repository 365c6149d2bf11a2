#!/usr/bin/env bash
# Builds the command line and runs it: without arguments it previews the example night,
# with arguments it passes them to velmora.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Only the program: a newcomer sees the example night without waiting for the tests.
build_native velmora >/dev/null
velmora="$VELMORA_ROOT/build/native/cli/velmora"
if [ "$#" -eq 0 ]; then
  night="$VELMORA_ROOT/examples/night"
  exec "$velmora" preview --csv "$night/sqm.csv" --folder "$night/M42"
fi
exec "$velmora" "$@"
