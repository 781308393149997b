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

# Every paper name `tessera pdf --help` lists is in the page twice: under
# --paper and under TESSERA_PDF_PAPER.
papers=$("$tessera" pdf --help | tr -s ' \n' '  ' | grep -o "sheet: [a-z0-9, ]*, WIDTHxHEIGHTin" | head -n 1 |
  sed 's/^sheet: //; s/, WIDTHxHEIGHTin$//' | tr -d ',')
[ -n "$papers" ] || fail "no paper names in tessera pdf --help"
joined=$(tr -s '\n' ' ' <<<"$text")
for paper in $papers; do
  listed=$(grep -o "sheet: [a-z0-9, ]*WIDTHxHEIGHTin" <<<"$joined" | grep -cw "$paper" || true)
  [ "$listed" -ge 2 ] || fail "the paper $paper is not listed under both --paper and TESSERA_PDF_PAPER"
done

[ $status -eq 0 ] && echo "manpage_test: passed"
exit $status
