#!/bin/sh
# The steps of window_signals_test.sh, run on its private X server from the
# test's folder, which holds the databases int.fdb, term.fdb and outra.fdb.
# Usage: window_signals_steps.sh KESTRUNE_BINARY IDLE_SECONDS
# shellcheck disable=SC2317  # conditions are called through wait_until
set -u
program=$1
idle=$2
int_pid=""
term_pid=""

# Says what went wrong and keeps a picture of the screen in the folder.
fail() {
  echo "FALHA: $*" >&2
  import -window root failure.png 2>/dev/null && echo "tela: $PWD/failure.png" >&2
  for p in $int_pid $term_pid; do
    if kill -0 "$p" 2>/dev/null; then echo "janela $p: viva" >&2; else echo "janela $p: terminou" >&2; fi
  done
  exit 1
}

# Polls `condition` (a command) every 0.1 s for at most $1 tenths of a second.
wait_until() {
  tries=$1
  shift
  while ! "$@"; do
    [ "$tries" -gt 0 ] || return 1
    tries=$((tries - 1))
    sleep 0.1
  done
}

# The window of a process: the one 1240 pixels wide.
window_of() {
  for w in $(xdotool search --pid "$1" 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q "Width: 1240" && { echo "$w"; return; }
  done
}
has_window() { [ -n "$(window_of "$1")" ]; }

# The window process's page process.
page_process_of() { pgrep -P "$1" -x WebKitWebProces | head -n 1; }
# Whether window process $1 has ended, or has a page process other than $2.
page_process_replaced() {
  kill -0 "$1" 2>/dev/null || return 0
  new=$(page_process_of "$1")
  [ -n "$new" ] && [ "$new" != "$2" ]
}
process_ended() { ! kill -0 "$1" 2>/dev/null; }

# Every attachment writes the header page: a new time is a new analysis.
stamp() { stat -c %y "$1"; }
stamp_differs() { [ "$(stamp "$1")" != "$2" ]; }

# The colour of a point of the page's title bar. The form's overlay darkens
# the whole page, the title bar with it; so once the title bar has another
# colour than without the form, the form is drawn, and its database field
# has the focus (the page gives it the focus as it shows the form).
title_colour() {
  import -window "$1" -crop 1x1+300+20 txt:- 2>/dev/null | sed -n 's/.*srgb(\([0-9,]*\)).*/\1/p'
}
form_shown() { c=$(title_colour "$1") && [ -n "$c" ] && [ "$c" != "$plain_colour" ]; }
page_plain() { [ "$(title_colour "$1")" = "$plain_colour" ]; }

# Opens the form with the head button "Analisar base…", once the window is
# the active one so that the keys go to it. A press the page took while it
# was still busy, or that cancelled a run not yet ended, opens nothing: then
# it presses again.
open_form() {
  for _ in 1 2 3; do
    form_shown "$1" && return 0
    timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1
    x=$(xwininfo -id "$1" | sed -n "s/.*Absolute upper-left X: *//p")
    y=$(xwininfo -id "$1" | sed -n "s/.*Absolute upper-left Y: *//p")
    xdotool mousemove $((x + 1008)) $((y + 66)) click 1
    wait_until 150 form_shown "$1" && return 0
  done
  return 1
}

# Runs the form again, or on the database $2.
analyse_again() {
  open_form "$1" || return 1
  if [ -n "${2:-}" ]; then
    xdotool key ctrl+a
    xdotool type --delay 20 "$2"
  fi
  xdotool key Return
}

# Whether process $1 has the file $2 open.
holds_file() {
  for fd in /proc/"$1"/fd/*; do
    case $(readlink "$fd" 2>/dev/null) in */"$2") return 0 ;; esac
  done
  return 1
}

# An analysis has ended once the process has not held the file for 2 s in a
# row: between its steps it lets the file go for moments only.
wait_until_released() {
  free=0
  n=0
  while [ $free -lt 20 ] && [ $n -lt 1200 ]; do
    if holds_file "$1" "$2"; then free=0; else free=$((free + 1)); fi
    sleep 0.1
    n=$((n + 1))
  done
  [ $free -ge 20 ]
}

# Once the analysis before has ended, runs the form and waits for the next one.
analyse_once_more() {
  wait_until_released "$1" "$2" || fail "$2: a análise anterior não terminou"
  before=$(stamp "$2")
  analyse_again "$(window_of "$1")" || fail "$2: o formulário não abriu"
  wait_until 600 stamp_differs "$2" "$before"
}

# Starts a window on a database and has it run three analyses; sets $pid.
start_window() {
  before=$(stamp "$1")
  "$program" "$1" 2>"$1.err" &
  pid=$!
  wait_until 600 stamp_differs "$1" "$before" || fail "$1: a análise de início não rodou"
  wait_until 100 has_window $pid || fail "$1: a janela não abriu"
  wait_until_released $pid "$1" || fail "$1: a análise de início não terminou"
  # The title bar's colour without the form, from the first window's report.
  [ -n "${plain_colour:-}" ] || plain_colour=$(title_colour "$(window_of $pid)")
  [ -n "$plain_colour" ] || fail "não foi possível ler a cor da janela"
  for run in 2 3; do
    analyse_once_more $pid "$1" || fail "$1: a análise $run não rodou"
  done
  wait_until_released $pid "$1" || fail "$1: a análise 3 não terminou"
}

# Sends the signal and waits for the process: a normal close ends with 0.
close_with() {
  kill -"$1" "$2"
  wait_until 150 process_ended "$2" || { kill -KILL "$2"; fail "SIG$1 não fechou a janela"; }
  wait "$2"
  rc=$?
  [ $rc -eq 0 ] || fail "SIG$1: código $rc, esperado 0 (fechamento normal)"
}

# Ends the page process of window $1 as a failed assertion in it would
# (SIGABRT, with no core file, as it is no fault looked for here) and waits
# for the window to show its page again in a new one.
abort_page_process() {
  old=$(page_process_of "$1")
  [ -n "$old" ] || fail "a janela $1 não tem processo da página"
  prlimit --pid "$old" --core=0
  kill -ABRT "$old"
  wait_until 600 page_process_replaced "$1" "$old" || fail "o processo da página não voltou"
  kill -0 "$1" 2>/dev/null || fail "a janela terminou com o processo da página"
  wait_until 600 page_plain "$(window_of "$1")" || fail "a página não voltou à janela"
}

start_window int.fdb
int_pid=$pid
start_window term.fdb
term_pid=$pid
sleep "$idle"
for pid in $int_pid $term_pid; do
  kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "a janela morreu depois das análises (código $?)"; }
  has_window "$pid" || fail "a janela de $pid sumiu"
done
abort_page_process $term_pid
grep -q "^o processo da página terminou (falhou); a página foi carregada de novo$" term.fdb.err ||
  fail "a janela não disse que carregou a página de novo"
# Past the engine's idle time and the page's new start, another database from the form.
before=$(stamp outra.fdb)
analyse_again "$(window_of $term_pid)" "$PWD/outra.fdb" || fail "o formulário não abriu depois da pausa"
wait_until 600 stamp_differs outra.fdb "$before" || fail "a análise depois da pausa não rodou"
wait_until_released $term_pid outra.fdb || fail "a análise depois da pausa não terminou"
close_with INT $int_pid
close_with TERM $term_pid
exit 0
