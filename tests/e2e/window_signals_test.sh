#!/bin/sh
# The program's window after analyses: it stays alive and answering for a
# long idle time (the engine's idle timers fire meanwhile); one window then
# loses its page process to SIGABRT, as a failed assertion in it would end it,
# shows its page again, and analyses another database from its form to the
# end; then SIGINT closes one window and SIGTERM the other, each as a normal
# close (exit code 0, no core). The steps are in window_signals_steps.sh.
# Usage: window_signals_test.sh KESTRUNE_BINARY DATABASE
# KESTRUNE_WINDOW_IDLE_SECONDS changes the idle time (default 180).
# A failed run keeps its folder (each window's standard error, a picture of
# the screen, any core file) and says where it is.
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
database=$(realpath -m "$2")
idle=${KESTRUNE_WINDOW_IDLE_SECONDS:-180}
# shellcheck source-path=SCRIPTDIR source=window_helpers.sh
. "$here/window_helpers.sh"

require_database "$database"

work_folder
# One copy per window: the embedded engine holds a file for one process.
{ cp "$database" int.fdb && cp "$database" term.fdb && cp "$database" outra.fdb; } || fail "cópia da base"
mkdir home
# A crash leaves its core here, where it is looked for at the end.
# shellcheck disable=SC3045  # dash and bash both have it
ulimit -c unlimited 2>/dev/null

HOME="$work/home" NO_AT_BRIDGE=1 sh "$here/private_display.sh" --wm \
  sh "$here/window_signals_steps.sh" "$program" "$idle" || exit 1

cores=$(find . -maxdepth 1 -name "core*" | wc -l)
[ "$cores" -eq 0 ] || fail "$cores arquivo(s) core"
echo "ok"
