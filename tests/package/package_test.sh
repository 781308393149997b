#!/usr/bin/env bash
# Builds the Debian packages from a built tree, checks their control data,
# their dependencies on each other and lintian's verdict, then unpacks them
# into a scratch folder and runs tessera from there as a new user would: a
# fresh HOME, no registry named, no build tree on any path.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessera-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }

# The packages, made the way scripts/package makes them.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
private=$libdir/tessera
declare -A deb
for package in tessera libtessera-report1 libtessera-report-dev python3-tessera; do
  deb[$package]=$(ls "$scratch"/out/${package}_*.deb 2>/dev/null || true)
  [ -f "${deb[$package]}" ] || fail "no package $package made: $(ls "$scratch/out")"
done
[ "$(ls "$scratch"/out/*.deb | wc -l)" = 4 ] || fail "other packages made: $(ls "$scratch/out")"
field() { dpkg-deb --field "${deb[$1]}" "$2"; }
version=$(field tessera Version)

# Control data: each package's name, architecture and dependencies.
for package in "${!deb[@]}"; do
  [ "$(field "$package" Package)" = "$package" ] || fail "${deb[$package]} is package $(field "$package" Package)"
  [ "$(field "$package" Version)" = "$version" ] || fail "$package has version $(field "$package" Version)"
  [ -n "$(field "$package" Maintainer)" ] && [ -n "$(field "$package" Description)" ] ||
    fail "$package has no maintainer or description"
  # Our private libraries are asked of no package of the system.
  if grep -Eq 'libtessera([^-]|$)|libkvr|libanx417' <<<"$(field "$package" Depends)"; then
    fail "$package depends on a private library: $(field "$package" Depends)"
  fi
done
[ "$(field python3-tessera Architecture)" = all ] || fail "python3-tessera is for $(field python3-tessera Architecture)"
for package in tessera libtessera-report1 libtessera-report-dev; do
  [ "$(field $package Architecture)" = "$arch" ] || fail "$package is for $(field $package Architecture)"
done
needs() {  # PACKAGE DEPENDENCY...: each dependency is named in PACKAGE's Depends
  local package=$1 depends
  depends=$(field "$package" Depends)
  shift
  for needed; do
    grep -Eq "(^|, )$needed" <<<"$depends" || fail "$package does not depend on $needed: $depends"
  done
}
needs libtessera-report1 fonts-liberation2 fontconfig libc6 libcairo2 libcurl4 libqpdf libzint libcups2 libfontconfig1
needs tessera "libtessera-report1 \(= $version\)" xdg-utils libc6
needs libtessera-report-dev "libtessera-report1 \(= $version\)"
needs python3-tessera python3 "libtessera-report1 \(= $version\)"

# apt installs the four together, and none of the others without the library.
if command -v apt-get >/dev/null; then
  simulated=$(apt-get install --simulate "${deb[@]}" 2>&1) || fail "apt cannot install the packages: $simulated"
  # (A machine with the library installed would find it there.)
  if ! dpkg-query -W -f '${Status}' libtessera-report1 2>/dev/null | grep -q 'ok installed'; then
    for package in tessera libtessera-report-dev python3-tessera; do
      if simulated=$(apt-get install --simulate "${deb[$package]}" 2>&1); then
        fail "apt installs $package without libtessera-report1: $simulated"
      fi
      grep -q 'libtessera-report1' <<<"$simulated" || fail "apt refused $package for another reason: $simulated"
    done
  fi
fi

# The files of each package.
for package in "${!deb[@]}"; do
  dpkg-deb -x "${deb[$package]}" "$scratch/$package"
  (cd "$scratch/$package" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$scratch/$package.files"
  for doc in copyright changelog.gz; do
    grep -qx "usr/share/doc/$package/$doc" "$scratch/$package.files" || fail "$package has no usr/share/doc/$package/$doc"
  done
done
holds() {  # PACKAGE FILE...: each file is in PACKAGE
  local package=$1
  shift
  for file; do
    grep -qx "$file" "$scratch/$package.files" || fail "$package lacks $file"
  done
}
holds tessera usr/bin/tessera usr/bin/tessera-regsvr \
  usr/lib/systemd/user/tessera.socket usr/lib/systemd/user/tessera.service \
  usr/share/man/man1/tessera.1.gz usr/share/man/man1/tessera-regsvr.1.gz \
  usr/share/bash-completion/completions/tessera \
  usr/share/doc/tessera/README.md usr/share/doc/tessera/commands.md usr/share/doc/tessera/scripting.md \
  usr/share/doc/tessera/library.md
# The web host's page files, when the tree has them.
if [ -d "$source/hosts/bridge/web" ]; then
  for page in "$source"/hosts/bridge/web/*; do
    holds tessera "usr/share/tessera/web/$(basename "$page")"
  done
fi
holds libtessera-report1 "$libdir/libtessera-report.so.1"
for lib in libtessera_platform libtessera libkvrutil libkvrpdf libanx417 libimageprinter libpdfmerge libtessera_modem_provider; do
  holds libtessera-report1 "$private/$lib.so"
done
holds libtessera-report-dev usr/include/tessera/tessera.h "$libdir/libtessera-report.so" "$libdir/pkgconfig/tessera-report.pc"
holds python3-tessera usr/lib/python3/dist-packages/tessera/__init__.py usr/lib/python3/dist-packages/tessera/_native.py
# Headers and link files are the development package's, and only the C
# interface's; libraries are the library package's.
for package in tessera libtessera-report1 python3-tessera; do
  if grep -E '\.(h|hpp|a|cmake|pc)$|\.so$' "$scratch/$package.files" | grep -v "^$private/"; then
    fail "$package holds files for building against the library"
  fi
done
for package in tessera libtessera-report-dev python3-tessera; do
  if grep -E '\.so(\.[0-9]+)*$' "$scratch/$package.files" | grep -vx "$libdir/libtessera-report.so"; then
    fail "$package holds libraries"
  fi
done
if grep -E '\.(hpp|a|cmake)$|\.h$' "$scratch/libtessera-report-dev.files" | grep -vx usr/include/tessera/tessera.h; then
  fail "headers or link files beyond the C interface's are packaged"
fi
# The installed module names the installed library, with no run path: the
# system's loader finds it.
pc="$scratch/libtessera-report-dev/$libdir/pkgconfig/tessera-report.pc"
if grep -E 'rpath|RPATH' "$pc"; then fail "the installed pkg-config module sets a run path"; fi

# Everything unpacked into one tree, as installing puts it.
mkdir "$scratch/root"
for package in "${!deb[@]}"; do dpkg-deb -x "${deb[$package]}" "$scratch/root"; done
files=$(cat "$scratch"/*.files | sort)
if grep -rqs -- "$build" "$scratch/root"; then fail "the packages name the build tree: $(grep -rls -- "$build" "$scratch/root")"; fi

# The user units load (their program is not installed here, and the manual
# is not found: those two complaints are expected), and nothing enables them.
mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
verify=$(XDG_RUNTIME_DIR="$scratch/runtime" systemd-analyze --user --man=no verify \
  "$scratch/root/usr/lib/systemd/user/tessera.socket" "$scratch/root/usr/lib/systemd/user/tessera.service" 2>&1 |
  grep -v 'is not executable' || true)
[ -z "$verify" ] || fail "the user units do not verify: $verify"
if grep -E '^etc/|wants/' <<<"$files"; then fail "a package enables or configures something"; fi
# No maintainer scripts: the public library's linker cache entry comes from
# the ldconfig trigger of the one package with a public library, and nothing
# is started, enabled or configured.
for package in "${!deb[@]}"; do
  dpkg-deb -e "${deb[$package]}" "$scratch/control-$package"
  for script in preinst postinst prerm postrm; do
    [ ! -e "$scratch/control-$package/$script" ] ||
      fail "$package has a $script script: $(cat "$scratch/control-$package/$script")"
  done
  if [ $package = libtessera-report1 ]; then
    grep -qx 'activate-noawait ldconfig' "$scratch/control-$package/triggers" || fail "$package has no ldconfig trigger"
    grep -q "^libtessera-report 1 libtessera-report1 " "$scratch/control-$package/shlibs" ||
      fail "$package has no shlibs entry for its library"
  elif [ -e "$scratch/control-$package/triggers" ] || [ -e "$scratch/control-$package/shlibs" ]; then
    fail "$package, without a public library, has a trigger or shlibs file"
  fi
done
# lintian finds no error and no warning in any package.
if command -v lintian >/dev/null; then
  found=$(lintian --no-cfg --fail-on none "${deb[@]}" 2>&1 | grep -E '^(E|W):' || true)
  [ -z "$found" ] || fail "lintian: $found"
fi

# Run paths are relative to each file, and every library the public one
# needs is found through them.
while read -r elf; do
  runpath=$(readelf -d "$scratch/root/$elf" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  case "$runpath" in
    '$ORIGIN'*) ;;
    *) fail "$elf has run path '$runpath'" ;;
  esac
done < <(grep -E '^usr/bin/|\.so(\.[0-9]+)*$' <<<"$files")
resolved=$(env -i PATH=/usr/bin:/bin ldd "$scratch/root/$libdir/libtessera-report.so.1")
if grep -q 'not found' <<<"$resolved"; then fail "the library's needs are not all found: $resolved"; fi
grep -q "=> $scratch/root/$private/libtessera.so " <<<"$resolved" ||
  fail "the library does not load the page control beside it: $resolved"

# Runs from the unpacked tree as a new user, with nothing else set.
run() {
  env -i HOME="$scratch/home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
mkdir -p "$scratch/home" "$scratch/work"
cd "$scratch/work"
printf 'Font^Arial^1^16\r\nColor^0^0^0\r\nText^Packaged^1^1\r\nBarCode^TSR-1^1^1.5^0^0.6\r\nPageBreak\r\nText^Second page^1^1\r\n' >report.txt
tessera="$scratch/root/usr/bin/tessera"

run "$tessera" render report.txt --output page.png || fail "render failed"
[ "$(head -c 8 page.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "render wrote no PNG"
registry="$scratch/home/.local/share/tessera/registry"
[ -f "$registry" ] || fail "no registry written on first use"
grep -q "$scratch/root/$private/libtessera.so" "$registry" || fail "the registry names another library: $(cat "$registry")"

run "$tessera" pdf report.txt --output report.pdf || fail "pdf failed"
[ "$(pdfinfo report.pdf | sed -n 's/^Pages: *//p')" = 2 ] || fail "the PDF does not have 2 pages"
pdftotext report.pdf - | grep -q Packaged || fail "the PDF lacks its text"

out=$(printf 'GetControlVersion\nSetNumberOfCommands 1\nAddPrintCommand "Text^x^1^1", 1\nReIndexLines\nDrawPage 1\n' |
  run "$tessera" script) || fail "script failed: $out"
[ "$out" = "GetControlVersion = 14" ] || fail "script said: $out"
out=$(printf 'GetTempFolder\n' | run "$tessera" script --object KVRPDFLib.KVRPDF) || fail "the PDF writer failed: $out"
grep -q '^GetTempFolder = /' <<<"$out" || fail "the PDF writer did not answer: $out"

# The product moves: the next run registers the new place.
mv "$scratch/root" "$scratch/moved"
run "$scratch/moved/usr/bin/tessera" render report.txt --page 2 --output page2.png || fail "render after a move failed"
grep -q "$scratch/moved/$private/libtessera.so" "$registry" || fail "not registered again after a move"
if grep -q "$scratch/root/" "$registry"; then fail "the old place is still registered"; fi

# A registry named by the user is only read: with nothing in it, the run
# fails and says which file it read and how to register.
if out=$(run "$scratch/moved/usr/bin/tessera" --registry "$scratch/empty.tsv" pages report.txt 2>&1); then
  fail "a run with an empty named registry succeeded"
fi
[ ! -e "$scratch/empty.tsv" ] || fail "the named registry was written"
grep -q "$scratch/empty.tsv" <<<"$out" && grep -q 'tessera-regsvr' <<<"$out" || fail "no registration hint: $out"

# The C interface from the unpacked tree: a program built with the packaged
# header and pkg-config module, and the Python module over the library, each
# finding the library as the loader finds an installed one (here through
# LD_LIBRARY_PATH, as the tree is not in the loader's folders).
ma_libdir="$scratch/moved/$libdir"
flags=$(PKG_CONFIG_PATH="$ma_libdir/pkgconfig" pkg-config --cflags --libs tessera-report) || fail "no pkg-config module"
cc -Wall -Werror -o "$scratch/work/client" "$source/tests/dist/library_client.c" $flags ||
  fail "the C interface does not build: $flags"
out=$(run LD_LIBRARY_PATH="$ma_libdir" "$scratch/work/client") || fail "the C program failed: $out"
[[ "$out" =~ ^1\ [0-9]{3,}$ ]] || fail "the C program said: $out"
out=$(run PYTHONPATH="$scratch/moved/usr/lib/python3/dist-packages" LD_LIBRARY_PATH="$ma_libdir" \
  /usr/bin/python3 -c 'import tessera; print(tessera.pages("Text^a^1^1\r\nPageBreak\r\n"), tessera.pdf("Text^a^1^1\r\n")[:5])') ||
  fail "the Python module failed: $out"
[ "$out" = "2 b'%PDF-'" ] || fail "the Python module said: $out"

echo "package_test: $(cd "$scratch/out" && echo *.deb) passed"
