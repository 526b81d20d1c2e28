#!/bin/sh
# The window module holds no copy of the core: every core function and every
# piece of the core's state it uses is left undefined, for the program that
# loads it to supply; the program exports them.
# Usage: one_core_test.sh PROGRAM WINDOW_MODULE
set -u
program=$1
module=$2
fail() { echo "FALHA: $*" >&2; exit 1; }
core='kestrune::(analysis|app|fbapi|platform|unicode)::'

undefined=$(nm -D --undefined-only "$module" | c++filt | grep -E "$core")
[ -n "$undefined" ] || fail "o módulo não usa nada do núcleo do programa"
echo "$undefined"
# State of the core (data, unique or guard symbols) defined inside the module.
state=$(nm -C --defined-only "$module" | grep -E " [bBdDuVgGsS] " | grep -E "$core")
[ -z "$state" ] || fail "o módulo tem estado próprio do núcleo: $state"
exported=$(nm -D --defined-only "$program" | c++filt)
echo "$undefined" | sed 's/^ *U //' | while IFS= read -r symbol; do
  printf '%s\n' "$exported" | grep -qF " $symbol" || fail "o programa não exporta $symbol"
done || exit 1
echo "ok"
