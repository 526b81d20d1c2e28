#!/bin/sh
# A page process that keeps ending: the program's window loads its page again
# each time, three times within a minute, and stays; the fourth end closes it
# with exit code 1 and the reason on standard error, rather than reloading
# for ever. Each end is a SIGABRT, as a failed assertion in the page process
# would end it, once the page is drawn.
# Usage: page_process_test.sh KESTRUNE_BINARY DATABASE
set -u
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
database=$(realpath -m "$2")
# shellcheck source-path=SCRIPTDIR source=window_helpers.sh
. "$here/window_helpers.sh"
require_database "$database"
work_folder
{ cp "$database" laco.fdb && mkdir home; } || exit 1

HOME="$work/home" NO_AT_BRIDGE=1 sh "$here/private_display.sh" --wm sh -c '
  program=$1
  . "$2/window_helpers.sh"
  started=$(date +%s)
  start_window laco.fdb
  # Each page process ends with the form open: the window goes on showing
  # the form until the new page process draws its page, and the form opens
  # only on a page that runs. A page process ended before it has told the
  # window that it started ends the window (in WebKit), not what is tested.
  for end in 1 2 3; do
    open_form "$(window_of $pid)" || fail "o formulário não abriu antes do fim $end"
    abort_page_process $pid || fail "a janela não carregou a página de novo depois do fim $end"
    wait_until 600 page_plain "$(window_of $pid)" || fail "a página não voltou depois do fim $end"
  done
  open_form "$(window_of $pid)" || fail "o formulário não abriu antes do fim 4"
  abort_page_process $pid
  [ $(($(date +%s) - started)) -lt 60 ] || fail "os quatro fins levaram um minuto ou mais"
  wait_until 300 ended $pid || fail "a janela ficou aberta depois do quarto fim"
  wait $pid
  rc=$?
  [ $rc -eq 1 ] || fail "código $rc, esperado 1"
  [ "$(grep -c "^o processo da página terminou (falhou); a página foi carregada de novo\$" laco.fdb.err)" -eq 3 ] ||
    fail "esperadas três linhas de recarga: $(cat laco.fdb.err)"
  grep -q "^o processo da página terminou (falhou) mais de 3 vezes em 60 s; a janela foi fechada\$" laco.fdb.err ||
    fail "a janela não disse por que fechou: $(cat laco.fdb.err)"
  exit 0' sh "$program" "$here" || exit 1
echo "ok"
