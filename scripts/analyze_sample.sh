#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds, makes the
# sample databases with the embedded engine (no server needed) and prints the
# report of one of them, duplicate scan included.
#
# KESTRUNE_BUILD_DIR: build folder (default: build).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# shellcheck source-path=SCRIPTDIR source=lib.sh
source scripts/lib.sh

build=$(realpath -m "${KESTRUNE_BUILD_DIR:-build}")

# Only the report goes to standard output, so that it can be piped or saved;
# the steps before it write their progress to standard error.
exec 3>&1 1>&2

bash scripts/install_deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kestrune
clear_stale_firebird_locks
bash scripts/prepare_test_databases.sh "$build"

"$build/kestrune" --selftest "$build/testdata/sample_8k.fdb" --dup >&3
