#!/usr/bin/env bash
# Vertex colours against none, side by side: each graph of the shared data
# against a random relabelling of itself (the benchmark keyword, whose
# colours follow the vertices), once without colours and once with K colours
# given by DIMACS "n V C" lines (vertex v gets (7 v) mod K), under -e off and
# the default -e auto. A Markdown table of verdict and wall time per run.
#
#   bench/colours.sh [GRAFEQ]      (GRAFEQ defaults to build/grafeq)
#   BENCH_COLOURS=4 BENCH_BUDGET=60 bench/colours.sh
#
# Each run has the time budget -T BENCH_BUDGET (default 20 s).
set -euo pipefail
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
grafeq=$(realpath "${1:-$top/build/grafeq}")
data=$top/../shared/data/bliss
kinds=${BENCH_COLOURS:-3}
budget=${BENCH_BUDGET:-20}
dir=${BENCH_DIR:-/tmp/grafeq-bench-colours}
mkdir -p "$dir"
cd "$dir"

# file.col -> file-coloured.col with the colour lines after the problem line.
colour() { # source target
    awk -v k="$kinds" '/^p/ { print; n = $3; for (v = 1; v <= n; v++) print "n", v, (7 * v) % k; next } { print }' "$1" >"$2"
}

# "verdict | seconds" of grafeq ARGS.
run() {
    local out t0 t1 v
    t0=$(date +%s%N)
    out=$("$grafeq" "$@" -T "$budget" 2>&1 || true)
    t1=$(date +%s%N)
    case $out in
    *"ARE surely isomorphic"*) v=iso ;;
    *"probably NOT"*) v="probably not" ;;
    *"surely NOT"* | *"SURELY NOT"*) v="surely not" ;;
    *) v="?" ;;
    esac
    printf '%s | %.3f' "$v" "$(echo "($t1 - $t0) / 1000000000" | bc -l)"
}

echo "| graph | n | -e | no colours | s | $kinds colours | s |"
echo "|---|---|---|---|---|---|---|"
for f in cfi/cfi-20 cfi/cfi-50 cfi/cfi-100 cfi-rigid-t2/cfi-rigid-t2-0144-01-1 \
    cfi-rigid-t2/cfi-rigid-t2-0288-01-1 cmz/cmz-5; do
    src=$data/$f.col
    [ -f "$src" ] || continue
    base=$(basename "$f")
    cp "$src" "$base.col"
    colour "$src" "$base-c.col"
    n=$(awk '/^p/ { print $3; exit }' "$src")
    for e in off auto; do
        echo "| $base | $n | $e | $(run Tarvola "$base.col" -s 1 -e "$e") | $(run Tarvola "$base-c.col" -s 1 -e "$e") |"
    done
done
