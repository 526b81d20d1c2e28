#!/usr/bin/env bash
# Usage: bench/exit_stress/held_thread.sh BUILD_DIR [RUNS]
#
# The race at the end of a run, made to happen every time: the engine's
# statistics thread is held (hold_statistics_thread.c, preloaded) where it
# tells the engine that it is ending, until the process has begun to exit.
# A program that exits without waiting for that thread crashes in every run;
# the target is 0 abnormal of RUNS (default 5). The hold point is an offset
# into Debian 12's Firebird 3.0.11 engine; another engine build is refused.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source-path=SCRIPTDIR source=../../scripts/lib.sh
source "$root/scripts/lib.sh"

(($# >= 1)) || die "usage: $0 BUILD_DIR [RUNS]"
build=$(realpath -m "$1")
runs=${2:-5}
engine=/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/libEngine12.so
[[ $(readelf -n "$engine" 2>/dev/null) == *04f365e5f6615617793e7124392b81ee05508600* ]] ||
  die "$engine is not the build the hold point was read from"

cmake --build "$build" --target kestrune -j4 >/dev/null
work=$(mktemp -d /var/tmp/kestrune-bench-held.XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -shared -fPIC -O2 -o "$work/hold.so" "$root/bench/exit_stress/hold_statistics_thread.c" -ldl
cp "$build/testdata/sample_8k.fdb" "$work/db.fdb"
mkdir "$work/lock"

abnormal=0
for ((i = 1; i <= runs; i++)); do
  set +e
  LD_PRELOAD=$work/hold.so FIREBIRD_LOCK=$work/lock fb_run 60 "$build/kestrune" --selftest \
    "$work/db.fdb" SYSDBA masterkey --no-blobs >/dev/null 2>&1
  code=$?
  set -e
  echo "run $i: exit code $code"
  ((code == 0)) || abnormal=$((abnormal + 1))
done
echo "abnormal:  $abnormal of $runs (target 0)"
((abnormal == 0))
