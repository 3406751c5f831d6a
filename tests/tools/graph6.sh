#!/usr/bin/env bash
# nauty reads the graph6 and sparse6 files that -G and -H save as the graphs
# grafeq holds: the edges of its DIMACS copy of the same run, and one
# canonical form for G and H.
# Usage: graph6.sh GRAFEQ SHOWG COPYG LABELG
set -euo pipefail
source "$(dirname "$0")/common.sh"
grafeq=$1 showg=$2 copyg=$3 labelg=$4

# The edges of a file as showg lists them, one "a b" (a < b) per line, sorted.
edges_of() {
    "$showg" -q -e -l0 "$1" | tail -n 1 | tr -s ' ' '\n' | paste -d ' ' - - | grep -v '^ *$' |
        sort
}

for args in "16 -t 3" "13 -t 2" "50" "12 -t 4 -s 2"; do
    # shellcheck disable=SC2086
    m=$(save_pair "$grafeq" col $args)
    # The same seed saves the same pair again, in the two other formats.
    mv "$scratch/g.col" "$scratch/g.dimacs"
    # shellcheck disable=SC2086
    save_pair "$grafeq" g6 $args >/dev/null
    # shellcheck disable=SC2086
    save_pair "$grafeq" s6 $args >/dev/null
    awk '$1=="e" && $2<$3 {print $2-1, $3-1}' "$scratch/g.dimacs" | sort >"$scratch/g.want"
    [ "$(wc -l <"$scratch/g.want")" -eq "$m" ] || fail "the DIMACS copy of 'grafeq $args'"
    for f in g.g6 g.s6; do
        edges_of "$scratch/$f" >"$scratch/got" 2>"$scratch/err" ||
            fail "showg on $f of 'grafeq $args': $(cat "$scratch/err")"
        cmp -s "$scratch/got" "$scratch/g.want" ||
            fail "showg reads $f of 'grafeq $args' as other edges than grafeq holds"
    done
    # graph6 is one string per labelled graph: nauty's conversion of the
    # sparse6 file is the graph6 file.
    "$copyg" -q -g "$scratch/g.s6" | cmp -s - "$scratch/g.g6" ||
        fail "copyg -g of g.s6 is not g.g6 for 'grafeq $args'"
    for f in g.g6 h.g6 g.s6 h.s6; do
        "$labelg" -q -g "$scratch/$f" >"$scratch/$f.lab" 2>/dev/null
    done
    for f in h.g6 g.s6 h.s6; do
        cmp -s "$scratch/g.g6.lab" "$scratch/$f.lab" ||
            fail "labelg gives g.g6 and $f of 'grafeq $args' different canonical forms"
    done
    echo "nauty reads the graph6 and sparse6 files of 'grafeq $args' as $m edges, one canonical form"
done
