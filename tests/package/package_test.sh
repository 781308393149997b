#!/usr/bin/env bash
# Builds the Debian package from a built tree, checks its control data, then
# unpacks it into a scratch folder and runs tessera from there as a new user
# would: a fresh HOME, no registry named, no build tree on any path.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessera-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
# lintian's findings a maintainer accepts for this package: it is one
# package by design (the program, its private libraries and the one public
# library with its header), not a libtessera-report1 library package, and
# its libraries follow the build's library folder.
lintian_accepted="package-name-doesnt-match-sonames,pkg-config-unavailable-for-cross-compilation"

# The package, made the way scripts/package makes it.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$scratch"/out/tessera_*.deb)
[ -f "$deb" ] || fail "no package made"

# Control data.
info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tessera ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for needed in fonts-liberation2 fontconfig xdg-utils libc6 libcairo2 libcurl4 libqpdf libzint libcups2 libfontconfig1; do
  grep -q "\b$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Our own libraries are private: no package of the system must be asked for them.
if grep -Eq 'libtessera|libkvr|libanx417' <<<"$depends"; then fail "Depends names a private library: $depends"; fi
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no maintainer or description: $info"

# apt can install it here: every dependency resolves.
if command -v apt-get >/dev/null; then
  simulated=$(apt-get install -s "$deb" 2>&1) || fail "apt cannot install the package: $simulated"
fi

# The files: programs in bin, libraries in the private folder, the public
# library with its one header and pkg-config module.
dpkg-deb -x "$deb" "$scratch/root"
files=$(cd "$scratch/root" && find . -type f -o -type l | sort)
grep -qx './usr/bin/tessera' <<<"$files" || fail "no /usr/bin/tessera"
grep -qx './usr/bin/tessera-regsvr' <<<"$files" || fail "no /usr/bin/tessera-regsvr"
libdir=$(dirname "$(grep -m1 '/libtessera_platform.so$' <<<"$files")")
libdir=${libdir#./}
[ "$(basename "$libdir")" = tessera ] || fail "the libraries are not in a private folder: $libdir"
for lib in libtessera libkvrutil libkvrpdf libanx417 libimageprinter libpdfmerge libtessera_modem_provider; do
  grep -qx "./$libdir/$lib.so" <<<"$files" || fail "no $libdir/$lib.so"
done
for shipped in ./usr/lib/systemd/user/tessera.socket ./usr/lib/systemd/user/tessera.service \
               ./usr/share/man/man1/tessera.1.gz ./usr/share/man/man1/tessera-regsvr.1.gz \
               ./usr/share/bash-completion/completions/tessera \
               ./usr/share/doc/tessera/README.md ./usr/share/doc/tessera/commands.md ./usr/share/doc/tessera/scripting.md \
               ./usr/share/doc/tessera/library.md ./usr/share/doc/tessera/copyright ./usr/share/doc/tessera/changelog.gz \
               ./usr/include/tessera/tessera.h ./usr/lib/python3/dist-packages/tessera/__init__.py \
               "./$(dirname "$libdir")/libtessera-report.so.1" "./$(dirname "$libdir")/pkgconfig/tessera-report.pc"; do
  grep -qx "$shipped" <<<"$files" || fail "no $shipped"
done
# The web host's page files, when the tree has them.
if [ -d "$source/hosts/bridge/web" ]; then
  for page in "$source"/hosts/bridge/web/*; do
    grep -qx "./usr/share/tessera/web/$(basename "$page")" <<<"$files" || fail "no /usr/share/tessera/web/$(basename "$page")"
  done
fi
if grep -E '\.(h|hpp|a|cmake|pc)$' <<<"$files" | grep -vx -e ./usr/include/tessera/tessera.h \
    -e "./$(dirname "$libdir")/pkgconfig/tessera-report.pc"; then
  fail "headers or link files beyond the C interface's are packaged"
fi
# The user units load (their program is not installed here, and the manual
# is not found: those two complaints are expected), and nothing enables them.
mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
verify=$(XDG_RUNTIME_DIR="$scratch/runtime" systemd-analyze --user --man=no verify \
  "$scratch/root/usr/lib/systemd/user/tessera.socket" "$scratch/root/usr/lib/systemd/user/tessera.service" 2>&1 |
  grep -v 'is not executable' || true)
[ -z "$verify" ] || fail "the user units do not verify: $verify"
if grep -E '/etc/|wants/' <<<"$files"; then fail "the package enables or configures something"; fi
# No maintainer scripts: the public library's linker cache entry comes from
# the ldconfig trigger, and nothing is started, enabled or configured.
dpkg-deb -e "$deb" "$scratch/control"
for script in preinst postinst prerm postrm; do
  [ ! -e "$scratch/control/$script" ] || fail "the package has a $script script: $(cat "$scratch/control/$script")"
done
grep -qx 'activate-noawait ldconfig' "$scratch/control/triggers" || fail "no ldconfig trigger"
# lintian finds no error and no warning.
if command -v lintian >/dev/null; then
  found=$(lintian --no-cfg --fail-on none --suppress-tags "$lintian_accepted" "$deb" 2>&1 | grep -E '^(E|W):' || true)
  [ -z "$found" ] || fail "lintian: $found"
fi

# Run paths are relative to each file, never the build tree.
while read -r elf; do
  runpath=$(readelf -d "$scratch/root/$elf" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
  case "$runpath" in
    '$ORIGIN'*) ;;
    *) fail "$elf has run path '$runpath'" ;;
  esac
done < <(grep -E '^./usr/bin/|\.so(\.[0-9]+)*$' <<<"$files")
if grep -rqs -- "$build" "$scratch/root/usr/bin" "$scratch/root/$libdir"; then fail "the package names the build tree"; fi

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
grep -q "$scratch/root/$libdir/libtessera.so" "$registry" || fail "the registry names another library: $(cat "$registry")"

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
grep -q "$scratch/moved/$libdir/libtessera.so" "$registry" || fail "not registered again after a move"
if grep -q "$scratch/root/" "$registry"; then fail "the old place is still registered"; fi

# A registry named by the user is only read: with nothing in it, the run
# fails and says which file it read and how to register.
if out=$(run "$scratch/moved/usr/bin/tessera" --registry "$scratch/empty.tsv" pages report.txt 2>&1); then
  fail "a run with an empty named registry succeeded"
fi
[ ! -e "$scratch/empty.tsv" ] || fail "the named registry was written"
grep -q "$scratch/empty.tsv" <<<"$out" && grep -q 'tessera-regsvr' <<<"$out" || fail "no registration hint: $out"

# The C interface from the unpacked tree: a program built with the packaged
# header and pkg-config module, and the Python module over the library.
ma_libdir="$scratch/moved/$(dirname "$libdir")"
cat >"$scratch/work/hello.c" <<'C'
#include <stdio.h>
#include <tessera/tessera.h>
static int count(void *user, const void *data, size_t size) { (void)data; *(size_t *)user += size; return 0; }
int main(void) {
    tessera_doc *doc = NULL;
    tessera_error *err = NULL;
    size_t bytes = 0;
    if (tessera_open_text("Text^Packaged^1^1\r\n", 19, NULL, NULL, &doc, &err) != 0) return 1;
    if (tessera_pdf(doc, NULL, count, &bytes, &err) != 0) return 1;
    printf("%d %zu\n", tessera_page_count(doc), bytes);
    tessera_close(doc);
    return 0;
}
C
flags=$(PKG_CONFIG_PATH="$ma_libdir/pkgconfig" pkg-config --cflags --libs tessera-report) || fail "no pkg-config module"
cc -o "$scratch/work/hello" "$scratch/work/hello.c" $flags || fail "the C interface does not build: $flags"
out=$(run LD_LIBRARY_PATH="$ma_libdir" "$scratch/work/hello") || fail "the C program failed: $out"
[[ "$out" =~ ^1\ [0-9]{3,}$ ]] || fail "the C program said: $out"
out=$(run PYTHONPATH="$scratch/moved/usr/lib/python3/dist-packages" PYTHON_TESSERA_LIBRARY="$ma_libdir/libtessera-report.so.1" \
  /usr/bin/python3 -c 'import tessera; print(tessera.pages("Text^a^1^1\r\nPageBreak\r\n"), tessera.pdf("Text^a^1^1\r\n")[:5])') ||
  fail "the Python module failed: $out"
[ "$out" = "2 b'%PDF-'" ] || fail "the Python module said: $out"

echo "package_test: $(basename "$deb") passed"
