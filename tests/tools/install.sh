#!/usr/bin/env bash
# `cmake --install` puts the program and its manual page under a prefix, and
# the installed program runs.
# Usage: install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

page="$prefix/share/man/man1/grafeq.1"
[ -x "$prefix/bin/grafeq" ] || { echo "no program at $prefix/bin/grafeq"; exit 1; }
[ -f "$page" ] || { echo "no manual page at $page"; exit 1; }

status=0
out=$(cd "$prefix" && "$prefix/bin/grafeq" 16 -t 3) || status=$?
if [ "$status" -ne 0 ] || ! grep -q "FINAL RESULT: The graphs ARE surely isomorphic." <<<"$out"; then
    echo "installed grafeq 16 -t 3 gave status $status:"
    echo "$out"
    exit 1
fi

# man finds the page through MANPATH, as the README says.
if command -v man >/dev/null; then
    found=$(MANPATH="$prefix/share/man" man -w grafeq)
    if [ "$found" != "$page" ]; then
        echo "man -w grafeq with MANPATH=$prefix/share/man gave '$found', not $page"
        exit 1
    fi
fi
echo "installed and ran: $prefix/bin/grafeq"
