#!/usr/bin/env bash
# The bash completion offers the subcommands, each subcommand's flags and,
# after --printer, the queues `tessera printers` lists (when the tests'
# private print scheduler is there).
#   completion_test.sh TESSERA SOURCE_DIR
set -uo pipefail
tessera=$1
source=$2
# shellcheck source=/dev/null
. "$source/dist/tessera.bash-completion"
status=0

# Completes the words as typed, the last one being completed.
complete_line() {
  COMP_WORDS=("$tessera" "$@")
  COMP_CWORD=$(($# ))
  COMPREPLY=()
  _tessera
  printf '%s\n' "${COMPREPLY[@]}"
}

expect() {  # expect "WANTED" WORDS...
  local wanted=$1
  shift
  local got
  got=$(complete_line "$@")
  for word in $wanted; do
    grep -qx -- "$word" <<<"$got" || { echo "completion_test: '$*' does not offer $word (got: $(tr '\n' ' ' <<<"$got"))" >&2; status=1; }
  done
}
refuse() {  # refuse "UNWANTED" WORDS...
  local unwanted=$1
  shift
  local got
  got=$(complete_line "$@")
  for word in $unwanted; do
    if grep -qx -- "$word" <<<"$got"; then echo "completion_test: '$*' offers $word" >&2; status=1; fi
  done
}

expect "render pages pdf print printers modems script" ""
expect "printers print" "pr"
refuse "render pdf" "pr"
expect "--page --output --screen-dpi" render --
expect "--open --output --sources" pdf x.txt --
expect "--sources --json" check a.txt b.txt --
refuse "--sources" print --
refuse "--page" pdf --
expect "--copies --printer" print --
expect "--object" script --
expect "--registry" --
expect "Tessera.TesseraCtrl KVRUTILLib.KVRUtil" script --object ""

# Queue names from the scheduler, when the tests have one of their own.
if [ -n "${CUPS_SERVER:-}" ]; then
  queues=$("$tessera" printers | cut -f1)
  [ -n "$queues" ] && expect "$queues" print x.txt --printer ""
fi

[ $status -eq 0 ] && echo "completion_test: passed"
exit $status
