#!/usr/bin/env bash
# The build tree's pkg-config module: a C program built with
# `pkg-config --cflags --libs tessera-report` from <build>/pkgconfig runs
# against the tree's library as it is, with no LD_LIBRARY_PATH, from a
# fresh home.
#   pkgconfig_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
fail() { echo "pkgconfig_test: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessera-pkgconfig-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

flags=$(PKG_CONFIG_PATH="$build/pkgconfig" pkg-config --cflags --libs tessera-report) ||
  fail "no module tessera-report in $build/pkgconfig"
cc -Wall -Werror -o "$scratch/client" "$source/tests/dist/library_client.c" $flags ||
  fail "the C interface does not build with: $flags"
out=$(env -i HOME="$scratch" PATH=/usr/bin:/bin LANG=C.UTF-8 "$scratch/client" 2>&1) ||
  fail "the program does not run without LD_LIBRARY_PATH: $out"
[[ "$out" =~ ^1\ [0-9]{3,}$ ]] || fail "the program said: $out"
# It ran the library of this tree, not one installed elsewhere.
lib=$(env -i PATH=/usr/bin:/bin ldd "$scratch/client" | sed -n 's/.*libtessera-report\.so\.1 => \([^ ]*\).*/\1/p')
[ "$lib" = "$build/lib/libtessera-report.so.1" ] || fail "the program loads $lib, not $build/lib/libtessera-report.so.1"
echo "pkgconfig_test: passed"
