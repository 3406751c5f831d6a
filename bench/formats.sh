#!/usr/bin/env bash
# Reading time of one graph in each text format, against DIMACS.
#
#   bench/formats.sh [GRAFEQ]
#   FORMATS_N=4000 FORMATS_REPEAT=3 bench/formats.sh
#
# GRAFEQ (default build/grafeq) saves a random regular graph of FORMATS_N
# vertices and density 0.5 as .col, .edges, .mtx and .graph in
# ${FORMATS_DIR:-/tmp/grafeq-bench-formats}, then times `GRAFEQ FILE
# small.col` for each: the orders differ, so the run ends once both files
# are read. Prints the best wall time of FORMATS_REPEAT runs, the file's
# size and the time as a ratio to DIMACS.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
grafeq=${1:-$top/build/grafeq}
n=${FORMATS_N:-4000}
repeat=${FORMATS_REPEAT:-3}
dir=${FORMATS_DIR:-/tmp/grafeq-bench-formats}
mkdir -p "$dir"
printf 'p edge 2 1\ne 1 2\n' >"$dir/small.col"
if [ ! -f "$dir/g$n.graph" ]; then
    (cd "$dir" && "$grafeq" "$n" -s 3 -e off -G "g$n.col" -H "h$n.edges" >/dev/null)
    (cd "$dir" && "$grafeq" "g$n.col" "g$n.col" -e off -G "g$n.mtx" -H "g$n.graph" >/dev/null)
    (cd "$dir" && "$grafeq" "g$n.col" "g$n.col" -e off -G "g$n.edges" >/dev/null)
fi
# shellcheck source=bench/bestTime.sh
. "$(dirname "$0")/bestTime.sh"
echo "n=$n density=0.5 seed=3 repeat=$repeat binary=$grafeq"
printf '%-8s %10s %8s %8s\n' format bytes seconds ratio
base=
for ext in col edges mtx graph; do
    f=$dir/g$n.$ext
    t=$(cd "$dir" && best "$grafeq" "$f" small.col)
    [ -n "$base" ] || base=$t
    printf '%-8s %10s %8s %8s\n' "$ext" "$(stat -c %s "$f")" "$t" \
        "$(awk -v t="$t" -v b="$base" 'BEGIN { printf "%.2f", t / b }')"
done
