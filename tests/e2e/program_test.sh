#!/bin/sh
# The program a user runs: start-up without a display fails with 101 and its
# text; with a display the window "main" opens at its size with the page,
# also when the program is copied alone into another folder and started with
# standard output closed, which the window does not need.
# Usage: program_test.sh KESTRUNE_BINARY
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$1
fail() { echo "FALHA: $*" >&2; exit 1; }

err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" 2>&1 >/dev/null)
rc=$?
[ "$rc" -eq 101 ] || fail "sem display: código $rc, esperado 101"
[ "$err" = "erro ao iniciar o aplicativo: não foi possível abrir o display" ] || fail "sem display: '$err'"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# The self-test must not pay for loading the window's libraries.
if ldd "$program" | grep -E 'lib(gtk-3|webkit2gtk)' >&2; then
  fail "o programa carrega GTK/WebKitGTK ao iniciar; só o módulo da janela deveria"
fi

# A copy of the program alone, run from an empty folder: the window module and
# the page must come from inside the executable.
mkdir "$home/alone" && cp "$program" "$home/alone/" || exit 1
program=$home/alone/$(basename "$program")
cd "$home" || exit 1
HOME="$home" NO_AT_BRIDGE=1 sh "$here/private_display.sh" sh -c '
  "$1" /dados/banco.fdb >&- 2>/dev/null &
  pid=$!
  id=""
  tries=0
  while [ -z "$id" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    id=$(xdotool search --classname "^kestrune$" 2>/dev/null | while read -r w; do
      xwininfo -id "$w" | grep -q "Width: 1240" && echo "$w"; done | head -1)
    tries=$((tries + 1))
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ -n "$id" ] || { echo "FALHA: a janela de 1240 × 800 não abriu" >&2; exit 1; }
  exit 0' sh "$program" || exit 1
echo "ok"
