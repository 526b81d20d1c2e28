# Helpers of the shell tests that drive the program's own window, sourced by
# them; all but work_folder run on their private X server. Conditions are
# called through wait_until.
# shellcheck shell=sh disable=SC2317

# Ends the test when its database is missing: a failure under CI, a skip by hand.
require_database() {
  [ -f "$1" ] && return 0
  [ "${CI:-}" = "true" ] && fail "base de teste $1 ausente"
  echo "ignorado: base de teste $1 ausente; rode scripts/test.sh"
  exit 0
}

# Makes the test's folder, $work, and goes there. A test that fails keeps it
# (each window's standard error, a picture of the screen, any core file) and
# says where it is; one that passes removes it.
work_folder() {
  work=$(mktemp -d) || exit 1
  trap keep_on_failure EXIT
  cd "$work" || exit 1
}
keep_on_failure() {
  status=$?
  cd / || return
  if [ "$status" -eq 0 ]; then
    rm -rf "$work"
    return
  fi
  echo "pasta do teste mantida: $work" >&2
  for err in "$work"/*.err; do
    [ -s "$err" ] && { echo "--- $err" >&2; tail -n 20 "$err" >&2; }
  done
}

# Says what went wrong, keeps a picture of the screen in the current folder
# and tells, of each window process in $windows, whether it still runs.
fail() {
  echo "FALHA: $*" >&2
  import -window root failure.png 2>/dev/null && echo "tela: $PWD/failure.png" >&2
  for p in ${windows:-}; do
    if running "$p"; then echo "janela $p: viva" >&2; else echo "janela $p: terminou" >&2; fi
  done
  exit 1
}

# Polls the command "$2 …" every 0.1 s for at most $1 tenths of a second.
wait_until() {
  tries=$1
  shift
  while ! "$@"; do
    [ "$tries" -gt 0 ] || return 1
    tries=$((tries - 1))
    sleep 0.1
  done
}

# Whether process $1 still runs: a child that ended stays a zombie until it
# is waited for, and kill -0 still finds it.
running() {
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}
ended() { ! running "$1"; }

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
  running "$1" || return 0
  new=$(page_process_of "$1")
  [ -n "$new" ] && [ "$new" != "$2" ]
}

# Every attachment writes the header page: a new time is a new analysis.
stamp() { stat -c %y "$1"; }
stamp_differs() { [ "$(stamp "$1")" != "$2" ]; }

# Whether process $1 has the file $2 open.
holds_file() {
  for fd in /proc/"$1"/fd/*; do
    case $(readlink "$fd" 2>/dev/null) in */"$2") return 0 ;; esac
  done
  return 1
}

# An analysis has ended once process $1 has not held the file $2 for 2 s in
# a row: between its steps it lets the file go for moments only.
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

# The colour of a point of the page's title bar in window $1. The form's
# overlay darkens the whole page, the title bar with it; and a page that is
# not drawn (yet) has none of it.
title_colour() {
  import -window "$1" -crop 1x1+300+20 txt:- 2>/dev/null | sed -n 's/.*srgb(\([0-9,]*\)).*/\1/p'
}
# Whether window $1 shows the page's title bar as $plain_colour, the colour
# read from a window showing its report or its start screen.
page_plain() { [ "$(title_colour "$1")" = "$plain_colour" ]; }
form_shown() { c=$(title_colour "$1") && [ -n "$c" ] && [ "$c" != "$plain_colour" ]; }

# Opens the form with the head button "Analisar base…", once the window is
# the active one so that the keys go to it. Once the form is drawn its
# database field has the focus: the page gives it the focus as it shows the
# form. A press the page took while it was still busy, or that cancelled a
# run not yet ended, opens nothing: then it presses again.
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

# Starts the program $program on database $1 and waits until the window has analysed
# it; sets $pid, and $plain_colour the first time.
start_window() {
  : "${program:?}"
  before=$(stamp "$1")
  "$program" "$1" 2>"$1.err" &
  pid=$!
  windows="${windows:-} $pid"
  wait_until 600 stamp_differs "$1" "$before" || fail "$1: a análise de início não rodou"
  wait_until 100 has_window $pid || fail "$1: a janela não abriu"
  wait_until_released $pid "$1" || fail "$1: a análise de início não terminou"
  [ -n "${plain_colour:-}" ] || plain_colour=$(title_colour "$(window_of $pid)")
  [ -n "$plain_colour" ] || fail "não foi possível ler a cor da janela"
}

# Ends the page process of window process $1 as a failed assertion in it
# would (SIGABRT, with no core file: it is no fault looked for) and waits for
# a page process to replace it; true when one did and the window still runs.
# Until the new one draws, the window still shows what the old one drew.
abort_page_process() {
  old=$(page_process_of "$1")
  [ -n "$old" ] || fail "a janela $1 não tem processo da página"
  prlimit --pid "$old" --core=0
  kill -ABRT "$old"
  wait_until 600 page_process_replaced "$1" "$old" && running "$1"
}
