#!/usr/bin/env bash
# The heuristic alone (-e off), the exact check alone (-e only) and the
# default (-e auto) side by side on families of pairs, as a Markdown table:
# verdict, wall time and peak memory of each run.
#
#   bench/exact.sh [GRAFEQ]       (GRAFEQ defaults to build/grafeq)
#   BENCH_TIMEOUT=300 BENCH_QUICK=1 bench/exact.sh
#
# The pairs are made under ${BENCH_DIR:-/tmp/grafeq-bench-exact}: generated
# graphs saved by grafeq itself (-G) and read back with the benchmark keyword
# (a relabelled copy), CFI, Latin-square and large sparse regular pairs from
# tests/tools/hardPairs.py, and strongly regular graphs of the shared data
# when they are there. A run that does not end within BENCH_TIMEOUT seconds
# (default 120) shows as "> T s". BENCH_QUICK=1 leaves out the largest pairs.
set -euo pipefail
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
grafeq=$(realpath "${1:-$top/build/grafeq}")
pairs=$top/tests/tools/hardPairs.py
srg=$top/../shared/data/srg/col
dir=${BENCH_DIR:-/tmp/grafeq-bench-exact}
limit=${BENCH_TIMEOUT:-120}
mkdir -p "$dir"
cd "$dir"

# Saves G of a generation-mode run (-e on: the exact check in place of the
# annealing search).
generated() { # file grafeq-arguments...
    local f=$1
    shift
    [ -s "$f" ] || "$grafeq" "$@" -e on -G "$f" >/dev/null
}

# One run: "verdict, seconds, MB" of grafeq ARGS.
run() {
    local out st
    set +e
    out=$( { /usr/bin/time -f "TIME %e %M" timeout "$limit" "$grafeq" "$@" 2>&1; } 2>&1)
    st=$?
    set -e
    local t m v
    t=$(sed -n 's/^TIME \([0-9.]*\) \([0-9]*\)$/\1/p' <<<"$out" | tail -1)
    m=$(sed -n 's/^TIME \([0-9.]*\) \([0-9]*\)$/\2/p' <<<"$out" | tail -1)
    if [ "$st" -eq 124 ] || grep -q "signal" <<<"$out"; then
        echo "> ${limit} s"
        return
    fi
    case "$out" in
    *"ARE surely isomorphic"*) v="iso" ;;
    *"surely NOT isomorphic (exact check)"*) v="not iso (exact)" ;;
    *"SURELY NOT"* | *"surely NOT"*) v="not iso" ;;
    *"probably NOT"*) v="probably not" ;;
    *"Out of memory"*) v="out of memory" ;;
    *) v="?" ;;
    esac
    echo "$v, ${t} s, $((m / 1024)) MB"
}

row() { # label files...
    local label=$1
    shift
    echo "| $label | $(run "$@" -e off) | $(run "$@" -e only) | $(run "$@") |"
}

echo "| pair | heuristic alone (\`-e off\`) | exact alone (\`-e only\`) | default (\`-e auto\`) |"
echo "|---|---|---|---|"

sizes="1000 2000 4000"
[ -n "${BENCH_QUICK:-}" ] && sizes="1000 2000"
for n in $sizes; do
    generated "reg$n.col" "$n" -s 1
    row "random regular, density 0.5, n=$n, relabelled" Tarvola "reg$n.col"
done
[ -s reg1000s.col ] || python3 "$pairs" switch reg1000.col 1 reg1000s.col
row "the same n=1000 against one edge switch, relabelled" reg1000.col reg1000s.col

for nb in 100 500; do
    [ -s "cfi$nb.col" ] || {
        python3 "$pairs" cfi "$nb" 1 "cfi$nb.col" "cfi${nb}r.col"
        python3 "$pairs" cfi "$nb" 1 "cfi$nb.col" "cfi${nb}t.col" --twist
    }
    row "CFI, n=$((10 * nb)), relabelled" "cfi$nb.col" "cfi${nb}r.col"
    row "CFI, n=$((10 * nb)), one gadget twisted" "cfi$nb.col" "cfi${nb}t.col"
done

if [ -d "$srg" ]; then
    row "Shrikhande against the 4x4 rook graph" "$srg/sr16622-02.col" "$srg/sr16622-01.col"
    row "two srg(36,14,4,6)" "$srg/sr361446-01.col" "$srg/sr361446-02.col"
fi
generated paley1009.col 1009 -t 2
row "Paley graph, n=1009, relabelled" Tarvola paley1009.col
for k in 16 32; do
    [ -s "latin$k.col" ] || {
        python3 "$pairs" latin "$k" 1 "latin$k.col" "latin${k}r.col"
        python3 "$pairs" latin "$k" 1 "latin$k.col" "latin${k}o.col" --other
    }
    row "Latin-square graphs of order $k, isomorphic" "latin$k.col" "latin${k}r.col"
    row "Latin-square graphs of order $k, cyclic against elementary abelian" \
        "latin$k.col" "latin${k}o.col"
done

generated cube4096.col 4096 -t 3
row "hypercube, n=4096, relabelled" Tarvola cube4096.col
if [ -z "${BENCH_QUICK:-}" ]; then
    generated reg10000d10.col 10000 -d 0.001 -s 1
    row "random regular, degree 10, n=10000, relabelled" Tarvola reg10000d10.col
    # Far beyond the matrices (24 n^2 bytes): made from its edges, and
    # decided by the exact check alone under -e only and auto.
    [ -s reg100000d10.col ] ||
        python3 "$pairs" regular 100000 10 1 reg100000d10.col reg100000d10r.col
    row "random regular, degree 10, n=100000, relabelled" reg100000d10.col reg100000d10r.col
fi
echo
echo "grafeq: $grafeq ($(git -C "$top" rev-parse --short HEAD)), $(nproc) cores, timeout ${limit} s"
