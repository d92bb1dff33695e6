#!/bin/sh
# cmake --install into a temporary prefix: the installed tickrack finds all seven machines
# without --machines (and they their libraries), its demo runs, and the completion scripts
# and man page are in place.
#   install_test.sh BUILD_DIR CMAKE
set -eu
build=$1
cmake=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tickrack-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
tickrack=$prefix/bin/tickrack

list=$(cd / && "$tickrack" list)
echo "$list" | grep -qx "Search path: $prefix/lib/tickrack/machines" || fail "search path: $list"
for machine in protection parametric_eq expander orba eq7 two_pole_filter broadcast; do
    echo "$list" | grep -q "^$machine " || fail "$machine is not listed: $list"
done
# Nothing is found through the build tree: every library's RUNPATH stays inside the prefix.
for library in "$tickrack" "$prefix"/lib/tickrack/machines/*.so; do
    if readelf -d "$library" | grep -E 'RUNPATH|RPATH' | grep -q "$build"; then fail "$library points into the build tree"; fi
done

(cd / && "$tickrack" --no-progress demo --out "$prefix/demo" >/dev/null) || fail "demo failed"
[ -s "$prefix/demo/demo.json" ] || fail "demo wrote no song"

grep -q two_pole_filter "$prefix/share/bash-completion/completions/tickrack" || fail "no bash completion"
grep -q '^#compdef tickrack' "$prefix/share/zsh/vendor-completions/_tickrack" || fail "no zsh completion"
grep -q '^\.TH TICKRACK 1' "$prefix/share/man/man1/tickrack.1" || fail "no man page"
echo "install_test: installed into $prefix and ran"
