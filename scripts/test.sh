#!/usr/bin/env bash
# The one test command. Installs what is missing, builds, makes the test
# databases, starts the Firebird 3.0 server and the 4.0 one (in its own
# Debian 13 root), runs every test and stops the servers again (those it
# started), also when a step or a test fails. Exits with ctest's status.
#
# KESTRUNE_BUILD_DIR: build folder (default: build); KESTRUNE_JOBS: parallel
# compile jobs (default: all cores).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source-path=SCRIPTDIR source=lib.sh
source scripts/lib.sh

build=$(realpath -m "${KESTRUNE_BUILD_DIR:-build}")
jobs=${KESTRUNE_JOBS:-$(nproc)}

bash scripts/install_deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"

export KESTRUNE_TESTDATA=$build/testdata
export KESTRUNE_SERVER_DATA=${KESTRUNE_SERVER_DATA:-$(default_server_data_dir "$build")}
clear_stale_firebird_locks
bash scripts/prepare_test_databases.sh "$build"

finish() {
  local code=$?
  bash scripts/firebird4_server.sh stop || ((code != 0)) || code=1
  bash scripts/firebird_server.sh stop || ((code != 0)) || code=1
  exit "$code"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

bash scripts/firebird_server.sh start
export KESTRUNE_SERVER=127.0.0.1
export KESTRUNE_SERVER_PASSWORD=$k_server_password

bash scripts/firebird4_server.sh start "$build"
export KESTRUNE_SERVER4=$k_firebird4_server
KESTRUNE_SERVER4_DATA=$(firebird4_work_dir "$build")/server
export KESTRUNE_SERVER4_DATA
# The 4.0 server's own tools (fbstat, isql-fb) run inside its root.
KESTRUNE_SERVER4_TOOL="bash $(printf %q "$root/scripts/firebird4_server.sh") tool"
export KESTRUNE_SERVER4_TOOL

# Side by side, as many as there are cores: three tests each wait over a
# minute for the engine's idle unload.
ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 -j "$(nproc)"
