#!/bin/sh
# Usage: bench/window/run.sh BUILD_DIR [RUNS]
# Builds bench_window and runs it RUNS times (default 5), each in a window of
# its own on a private X server with a window manager and a home folder of
# its own, as the window tests run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "$1")
runs=${2:-5}
cmake --build "$build" --target bench_window >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
i=0
while [ "$i" -lt "$runs" ]; do
  HOME="$home" NO_AT_BRIDGE=1 sh "$here/../../tests/e2e/private_display.sh" --wm "$build/bench/window/bench_window"
  i=$((i + 1))
done
