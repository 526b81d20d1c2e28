#!/bin/sh
# The program's window after analyses: it stays alive and answering for a
# long idle time (the engine's idle timers fire meanwhile), one window then
# analyses another database from its form to the end, then SIGINT closes one
# window and SIGTERM the other, each as a normal close (exit code 0, no core).
# Usage: window_signals_test.sh KESTRUNE_BINARY DATABASE
# KESTRUNE_WINDOW_IDLE_SECONDS changes the idle time (default 180).
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
database=$(realpath -m "$2")
idle=${KESTRUNE_WINDOW_IDLE_SECONDS:-180}
fail() { echo "FALHA: $*" >&2; exit 1; }

if [ ! -f "$database" ]; then
  [ "${CI:-}" = "true" ] && fail "base de teste $database ausente"
  echo "ignorado: base de teste $database ausente; rode scripts/test.sh"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One copy per window: the embedded engine holds a file for one process.
{ cp "$database" "$work/int.fdb" && cp "$database" "$work/term.fdb" &&
  cp "$database" "$work/outra.fdb"; } || fail "cópia da base"
mkdir "$work/home"
cd "$work" || exit 1
# A crash leaves its core here, where it is looked for at the end.
# shellcheck disable=SC3045  # dash and bash both have it
ulimit -c unlimited 2>/dev/null

HOME="$work/home" NO_AT_BRIDGE=1 sh "$here/private_display.sh" --wm sh -c '
  program=$1 idle=$2
  fail() { echo "FALHA: $*" >&2; exit 1; }

  # The window of a process: the one 1240 pixels wide.
  window_of() {
    for w in $(xdotool search --pid "$1" 2>/dev/null); do
      xwininfo -id "$w" 2>/dev/null | grep -q "Width: 1240" && { echo "$w"; return; }
    done
  }
  stamp() { stat -c %y "$1"; }
  # Every attachment writes the header page: a new time is a new analysis.
  wait_for_change() {
    n=0
    while [ "$(stamp "$1")" = "$2" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
    [ "$(stamp "$1")" != "$2" ]
  }
  # Opens the form with the head button "Analisar base…", whose database
  # field takes the focus, and runs it again; or on the database $2.
  analyse_again() {
    x=$(xwininfo -id "$1" | sed -n "s/.*Absolute upper-left X: *//p")
    y=$(xwininfo -id "$1" | sed -n "s/.*Absolute upper-left Y: *//p")
    xdotool mousemove $((x + 1008)) $((y + 66)) click 1
    sleep 1
    if [ -n "${2:-}" ]; then
      xdotool key ctrl+a
      xdotool type --delay 20 "$2"
    fi
    xdotool key Return
  }
  # An analysis has ended once the process has not held the file for 2 s in
  # a row: between its steps it lets the file go for moments only. Until
  # then the head button cancels the run instead of opening the form.
  wait_until_released() {
    n=0
    free=0
    while [ $free -lt 20 ] && [ $n -lt 1200 ]; do
      if ls -l /proc/"$1"/fd 2>/dev/null | grep -q "/$2\$"; then free=0; else free=$((free + 1)); fi
      sleep 0.1
      n=$((n + 1))
    done
    [ $free -ge 20 ]
  }
  # Once the analysis before has ended, presses the head button and waits for
  # the next one. On a busy machine the page can take longer than the file is
  # let go to take in the report before, and the press then cancels that one
  # instead: pressed again, it opens the form.
  analyse_once_more() {
    wait_until_released $pid "$1" || fail "$1: a análise anterior não terminou"
    before=$(stamp "$1")
    analyse_again "$2"
    wait_for_change "$1" "$before"
  }
  # Starts a window on a database and has it run three analyses.
  start_window() {
    before=$(stamp "$1")
    "$program" "$1" 2>"$1.err" &
    pid=$!
    wait_for_change "$1" "$before" || fail "$1: a análise de início não rodou"
    n=0
    while [ -z "$(window_of $pid)" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
    w=$(window_of $pid)
    [ -n "$w" ] || fail "$1: a janela não abriu"
    for run in 2 3; do
      analyse_once_more "$1" "$w" || analyse_once_more "$1" "$w" ||
        fail "$1: a análise $run não rodou"
    done
    wait_until_released $pid "$1" || fail "$1: a análise 3 não terminou"
  }
  # Sends the signal and waits for the process: a normal close ends with 0.
  close_with() {
    kill -"$1" "$2"
    n=0
    while kill -0 "$2" 2>/dev/null && [ $n -lt 150 ]; do sleep 0.1; n=$((n + 1)); done
    kill -0 "$2" 2>/dev/null && { kill -KILL "$2"; fail "SIG$1 não fechou a janela"; }
    wait "$2"
    rc=$?
    [ $rc -eq 0 ] || fail "SIG$1: código $rc, esperado 0 (fechamento normal)"
  }

  start_window int.fdb
  int_pid=$pid
  start_window term.fdb
  term_pid=$pid
  sleep "$idle"
  for pid in $int_pid $term_pid; do
    kill -0 $pid 2>/dev/null || { wait $pid; fail "a janela morreu depois das análises (código $?)"; }
    [ -n "$(window_of $pid)" ] || fail "a janela de $pid sumiu"
  done
  # Past the engine'"'"'s idle time, another database from the form.
  before=$(stamp outra.fdb)
  analyse_again "$(window_of $term_pid)" "$PWD/outra.fdb"
  wait_for_change outra.fdb "$before" || fail "a análise depois da pausa não rodou"
  wait_until_released $term_pid outra.fdb || fail "a análise depois da pausa não terminou"
  close_with INT $int_pid
  close_with TERM $term_pid
  exit 0' sh "$program" "$idle" || exit 1

cores=$(find "$work" -maxdepth 1 -name "core*" | wc -l)
[ "$cores" -eq 0 ] || fail "$cores arquivo(s) core"
echo "ok"
