#!/usr/bin/env bash
# The man page tessera(1) is written once and kept current by this test: it
# must name every subcommand and flag that `tessera --help` shows, every
# TESSERA_* setting, and format without a warning.
#   manpage_test.sh TESSERA SOURCE_DIR
set -euo pipefail
tessera=$1
source=$2
page="$source/dist/tessera.1"
status=0
fail() { echo "manpage_test: $*" >&2; status=1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"

# The page as a reader sees it, with roff's \- as plain hyphens.
text=$(sed 's/\\-/-/g' "$page")

subcommands=$("$tessera" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
[ -n "$subcommands" ] || fail "no subcommands in tessera --help"
flags() { "$tessera" "$@" --help | sed -n 's/^ \{1,\}\(-[^ ]*\).*/\1/p' | tr ',' '\n' | grep -E '^--'; }
for flag in $(flags); do
  grep -q -- "$flag" <<<"$text" || fail "tessera $flag is not in the man page"
done
for sub in $subcommands; do
  grep -Eq "^\.B $sub\b|^\.B tessera $sub\b" <<<"$text" || fail "the command $sub is not in the man page"
  for flag in $(flags "$sub"); do
    grep -q -- "$flag" <<<"$text" || fail "tessera $sub $flag is not in the man page"
  done
done

for name in $(grep -oE '\(\s*"TESSERA_[A-Z0-9_]+"' "$source/platform/settings/settings.cpp" | grep -oE 'TESSERA_[A-Z0-9_]+' | sort -u); do
  grep -q "^\.B $name\$" <<<"$text" || fail "$name is not in the man page's ENVIRONMENT"
done

[ $status -eq 0 ] && echo "manpage_test: passed"
exit $status
