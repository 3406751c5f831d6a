#!/usr/bin/env bash
# The matrix files that -G and -H save are read back by grafeq as the same
# graphs: the pair read from them is found isomorphic with the same sizes,
# and saved again as DIMACS it is, line for line, the generated pair.
# Usage: matrix.sh GRAFEQ
set -euo pipefail
source "$(dirname "$0")/common.sh"
grafeq=$1

for args in "16 -t 3" "13 -t 2" "50"; do
    # shellcheck disable=SC2086
    m=$(save_pair "$grafeq" mat $args)
    # shellcheck disable=SC2086
    save_pair "$grafeq" col $args >/dev/null
    mv "$scratch/g.col" "$scratch/g0.col"
    mv "$scratch/h.col" "$scratch/h0.col"
    n=$(head -n 1 "$scratch/g.mat")
    status=0
    out=$(cd "$scratch" && "$grafeq" g.mat h.mat -G g.col -H h.col) || status=$?
    [ "$status" -eq 0 ] || fail "grafeq g.mat h.mat of '$args': status $status: $out"
    grep -q "^, maxVtx=$n, maxEdg=$m," <<<"$out" ||
        fail "the .mat pair of '$args' is not read as $n vertices and $m edges: $out"
    grep -q "The graphs ARE surely isomorphic." <<<"$out" || fail "grafeq g.mat h.mat: $out"
    # Line 5 of a saved DIMACS file names the file itself; the rest is the graph.
    for g in g h; do
        cmp -s <(sed 5d "$scratch/${g}0.col") <(sed 5d "$scratch/$g.col") ||
            fail "$g.mat of '$args' read back is not the generated graph"
    done
    echo "the .mat pair of '$args' reads back as the generated pair ($n vertices, $m edges)"
done
