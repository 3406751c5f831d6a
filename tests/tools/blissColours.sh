#!/usr/bin/env bash
# bliss reads the vertex colours of the DIMACS files that -G and -H save: a
# coloured graph against a relabelled copy of itself (the benchmark keyword)
# saves G with bliss's canonical form of the input, colours included, and H
# with the same canonical form.
# Usage: blissColours.sh GRAFEQ BLISS FILE.col COLOURS
set -euo pipefail
source "$(dirname "$0")/common.sh"
grafeq=$1 bliss=$2 source=$3 kinds=$4

# The input's colours: vertex v gets (7 v) mod COLOURS, after the problem line.
awk -v k="$kinds" '/^p/ { print; n = $3; for (v = 1; v <= n; v++) print "n", v, (7 * v) % k; next } { print }' \
    "$source" >"$scratch/in.col"
out=$(cd "$scratch" && "$grafeq" Tarvola in.col -s 3 -G g.col -H h.col) ||
    fail "grafeq Tarvola in.col -s 3 -G g.col -H h.col: $out"
grep -q "The graphs ARE surely isomorphic." <<<"$out" || fail "grafeq Tarvola in.col: $out"
grep -q '^n ' "$scratch/g.col" || fail "g.col holds no colour lines"
for g in in g h; do
    report=$(cd "$scratch" && "$bliss" -can "-ocan=$g.can" "$g.col") ||
        fail "bliss could not read $g.col: $report"
done
cmp -s "$scratch/in.can" "$scratch/g.can" ||
    fail "bliss gives the saved G another canonical form than the coloured input"
cmp -s "$scratch/g.can" "$scratch/h.can" ||
    fail "bliss gives the saved G and H different canonical forms"
echo "bliss reads the saved coloured G and H of $(basename "$source") as the input, colours included"
