#!/usr/bin/env bash
# bliss reads the DIMACS files that -G and -H save as the graphs grafeq holds,
# and gives G and H the same canonical form.
# Usage: bliss.sh GRAFEQ BLISS AUT|- GRAFEQ_ARGS...
set -euo pipefail
source "$(dirname "$0")/common.sh"
grafeq=$1 bliss=$2 aut=$3
shift 3

m=$(save_pair "$grafeq" col "$@")
n=$(sed -n 's/^p edge \([0-9]*\) .*/\1/p' "$scratch/g.col")
for g in g h; do
    report=$(cd "$scratch" && "$bliss" -can "-ocan=$g.can" "$g.col") ||
        fail "bliss could not read $g.col of 'grafeq $*': $report"
    # The canonical graph is bliss's own copy of what it read: every edge once.
    header=$(grep '^p ' "$scratch/$g.can")
    [ "$header" = "p edge $n $m" ] || fail "$g.col of 'grafeq $*': bliss read '$header', grafeq holds $n vertices and $m edges"
    lines=$(grep -c '^e ' "$scratch/$g.can")
    [ "$lines" -eq "$m" ] || fail "$g.col: bliss's canonical graph has $lines edges, not $m"
    if [ "$aut" != - ]; then
        got=$(sed -n 's/^|Aut|: *//p' <<<"$report")
        [ "$got" = "$aut" ] || fail "$g.col of 'grafeq $*': |Aut| = $got, not $aut"
    fi
done
cmp -s "$scratch/g.can" "$scratch/h.can" ||
    fail "bliss gives G and H of 'grafeq $*' different canonical forms"
what="$n vertices, $m edges"
[ "$aut" = - ] || what="$what, |Aut| = $aut"
echo "bliss reads 'grafeq $*' as $what, one canonical form for G and H"
