#!/bin/sh
# The steps of window_signals_test.sh, run on its private X server from the
# test's folder, which holds the databases int.fdb, term.fdb and outra.fdb.
# Usage: window_signals_steps.sh KESTRUNE_BINARY IDLE_SECONDS
# shellcheck disable=SC2317  # conditions are called through wait_until
set -u
# shellcheck disable=SC2034  # used by window_helpers.sh
program=$1
idle=$2
# shellcheck source-path=SCRIPTDIR source=window_helpers.sh
. "$(dirname "$0")/window_helpers.sh"

# Runs the form again, or on the database $2.
analyse_again() {
  open_form "$1" || return 1
  if [ -n "${2:-}" ]; then
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
  fi
  xdotool key Return
}

# Once the analysis before has ended, runs the form and waits for the next one.
analyse_once_more() {
  wait_until_released "$1" "$2" || fail "$2: a análise anterior não terminou"
  before=$(stamp "$2")
  analyse_again "$(window_of "$1")" || fail "$2: o formulário não abriu"
  wait_until 600 stamp_differs "$2" "$before"
}

# A window on database $1 that ran three analyses; sets $pid.
window_with_three_analyses() {
  start_window "$1"
  for run in 2 3; do
    analyse_once_more "$pid" "$1" || fail "$1: a análise $run não rodou"
  done
  wait_until_released "$pid" "$1" || fail "$1: a análise 3 não terminou"
}

# Sends the signal and waits for the process: a normal close ends with 0.
close_with() {
  kill -"$1" "$2"
  wait_until 150 ended "$2" || { kill -KILL "$2"; fail "SIG$1 não fechou a janela"; }
  wait "$2"
  rc=$?
  [ $rc -eq 0 ] || fail "SIG$1: código $rc, esperado 0 (fechamento normal)"
}

window_with_three_analyses int.fdb
int_pid=$pid
window_with_three_analyses term.fdb
term_pid=$pid
sleep "$idle"
for pid in "$int_pid" "$term_pid"; do
  running "$pid" || { wait "$pid"; fail "a janela morreu depois das análises (código $?)"; }
  has_window "$pid" || fail "a janela de $pid sumiu"
done
# The page process ends: the window stays and shows its page again.
abort_page_process "$term_pid" || fail "a janela não voltou a ter processo da página"
grep -q "^o processo da página terminou (falhou); a página foi carregada de novo$" term.fdb.err ||
  fail "a janela não disse que carregou a página de novo"
# Past the engine's idle time and the page's new start, another database from the form.
before=$(stamp outra.fdb)
analyse_again "$(window_of "$term_pid")" "$PWD/outra.fdb" || fail "o formulário não abriu depois da pausa"
wait_until 600 stamp_differs outra.fdb "$before" || fail "a análise depois da pausa não rodou"
wait_until_released "$term_pid" outra.fdb || fail "a análise depois da pausa não terminou"
close_with INT "$int_pid"
close_with TERM "$term_pid"
exit 0
