#!/bin/sh
# Runs a command on an X server of its own (1600 × 1000, no key repeat), optionally with a
# window manager, and ends both afterwards. The server picks a free display
# itself (-displayfd), so any number of these can start side by side.
# Usage: private_display.sh [--wm] COMMAND [ARGS...]
# Exits with the command's code, or 1 when the server or the manager fails.
set -u
with_wm=false
if [ "${1:-}" = "--wm" ]; then
  with_wm=true
  shift
fi

fifo_dir=$(mktemp -d)
xvfb_pid=""
wm_pid=""
finish() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$fifo_dir"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$fifo_dir/display" || exit 1
# Without key repeat (-r): on a busy machine a key's release can come late,
# and the server would repeat the key meanwhile.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -r 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
# The server writes its display number once it accepts connections; a
# server that dies first closes the pipe and the read gets nothing.
read -r number <"$fifo_dir/display"
if [ -z "${number:-}" ]; then
  echo "private_display: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$number"
export DISPLAY

if $with_wm; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  tries=0
  # A minute at most: on a busy machine the manager can take many seconds.
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    if ! kill -0 "$wm_pid" 2>/dev/null; then
      echo "private_display: the window manager ended as it started" >&2
      exit 1
    fi
    if [ $tries -ge 600 ]; then
      echo "private_display: the window manager did not start within a minute" >&2
      exit 1
    fi
    sleep 0.1
  done
fi

"$@"
