#!/usr/bin/env bash
# Reader speed and whole-process file-mode time.
#
#   bench/readers.sh [GRAFEQ [BENCH_READERS]]
#   READERS_SIZES="4000 8000" READERS_CORE=3 READERS_REPEAT=3 bench/readers.sh
#
# GRAFEQ defaults to build/grafeq, BENCH_READERS to build/bench/bench_readers
# (configure with -DGRAFEQ_BENCH=ON; skipped when missing). The pairs are
# saved once by GRAFEQ in ${READERS_DIR:-/tmp/grafeq-bench-readers}:
# pairN/g.col and pairN/h.col (a random regular graph of density 0.5 and a
# relabelled copy). Prints the readers' bytes per second on one core, then
# for every size the best wall time of READERS_REPEAT runs of
# `GRAFEQ g.col h.col` pinned to one core (READERS_CORE, default 0) and on
# all cores, and the time of reading alone: the first file with a tiny one,
# and the pair's two files with the second's order raised by one (the run
# ends after reading when the orders differ).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
grafeq=${1:-$top/build/grafeq}
readers=${2:-$top/build/bench/bench_readers}
dir=${READERS_DIR:-/tmp/grafeq-bench-readers}
sizes=${READERS_SIZES:-"4000 8000"}
core=${READERS_CORE:-0}
repeat=${READERS_REPEAT:-3}
mkdir -p "$dir"

if [ -x "$readers" ] && [ -z "${READERS_NO_MICRO:-}" ]; then
    echo "== readers on core $core (files in $dir)"
    GRAFEQ_BENCH_DIR=$dir taskset -c "$core" "$readers" --benchmark_counters_tabular=true
fi

printf 'p edge 2 1\ne 1 2\n' >"$dir/small.col"

# shellcheck source=bench/bestTime.sh
. "$(dirname "$0")/bestTime.sh"

printf '\n== whole process, file mode (best of %s, seconds)\n' "$repeat"
printf '%-6s %-10s %-10s %-12s %-12s %-12s\n' n one_core all_cores read_g_1core read_gh_1core read_gh_all
for n in $sizes; do
    pair=$dir/pair$n
    if [ ! -s "$pair/h.col" ]; then
        mkdir -p "$pair"
        (cd "$pair" && "$grafeq" "$n" -s 7 -Gg.col -Hh.col >/dev/null)
    fi
    one=$(best taskset -c "$core" "$grafeq" "$pair/g.col" "$pair/h.col")
    all=$(best "$grafeq" "$pair/g.col" "$pair/h.col")
    [ -s "$pair/h1.col" ] || sed "s/^p edge $n /p edge $((n + 1)) /" "$pair/h.col" >"$pair/h1.col"
    read1=$(best taskset -c "$core" "$grafeq" "$pair/g.col" "$dir/small.col")
    read2=$(best taskset -c "$core" "$grafeq" "$pair/g.col" "$pair/h1.col")
    read2all=$(best "$grafeq" "$pair/g.col" "$pair/h1.col")
    printf '%-6s %-10s %-10s %-12s %-12s %-12s\n' "$n" "$one" "$all" "$read1" "$read2" "$read2all"
done
