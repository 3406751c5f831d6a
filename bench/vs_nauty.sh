#!/usr/bin/env bash
# grafeq against dense nauty on the same saved pairs: a random regular graph
# of density 0.5 and a relabelled copy, saved as DIMACS files by grafeq itself
# (grafeq N -s SEED -G g.col -H h.col). Each pair is then solved from the
# files by grafeq on one core (taskset) and on all the cores of the affinity
# mask, and, when nauty is installed, by dreadnaut in dense mode (An): both
# files converted with dimacs2g -d, both canonically labelled and the two
# canonical graphs compared. Prints the wall times and the ratios
# nauty / grafeq; nauty runs on one core, and its time counts the conversion
# of both files as grafeq's counts its reading of them.
#
#   bench/vs_nauty.sh [GRAFEQ_BIN]
#   VS_NAUTY_SIZES="1000 2000 4000" BENCH_REPEAT=3 bench/vs_nauty.sh build/grafeq
#
# GRAFEQ_BIN defaults to build/grafeq of the work tree. Pairs and conversions
# are kept in ${BENCH_DIR:-/tmp/grafeq-vs-nauty}/N and reused; BENCH_CPU picks
# the core of the one-core runs (default: the first one of the mask); a time
# is the best of BENCH_REPEAT runs (default 1).
set -euo pipefail
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
bin=$(realpath "${1:-$top/build/grafeq}")
sizes=${VS_NAUTY_SIZES:-"1000 2000 4000 8000"}
repeat=${BENCH_REPEAT:-1}
seed=${BENCH_SEED:-7}
dir=${BENCH_DIR:-/tmp/grafeq-vs-nauty}
cpus=$(awk '/^Cpus_allowed_list/{print $2}' /proc/self/status)
cpu=${BENCH_CPU:-${cpus%%[-,]*}}
cores=$(nproc)

dimacs2g=$(command -v nauty-dimacs2g || command -v dimacs2g || true)
dreadnaut=$(command -v dreadnaut || command -v nauty-dreadnaut || true)
have_nauty=0
[ -n "$dimacs2g" ] && [ -n "$dreadnaut" ] && have_nauty=1

seconds() { date +%s.%N; }
# best wall time of `repeat` runs of a command; its output goes to $out
best() {
    local t0 t1 t best_t=
    for ((k = 0; k < repeat; k++)); do
        t0=$(seconds)
        "$@" >"$out" 2>&1
        t1=$(seconds)
        t=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best_t" ] || (($(echo "$t < $best_t" | bc -l))); then best_t=$t; fi
    done
    printf '%.2f' "$best_t"
}
ratio() { if [ "$1" = - ]; then echo -; else printf '%.1f' "$(echo "$1 / $2" | bc -l)"; fi; }

nauty_pair() { # dir: convert both files and compare their canonical forms
    "$dimacs2g" -d -c "$1/g.col" >"$1/g.dre"
    "$dimacs2g" -d -c "$1/h.col" >"$1/h.dre"
    (cd "$1" && printf 'An -a -m\n< g.dre\nc x @\n< h.dre\nx #\nq\n' | "$dreadnaut")
}

echo "grafeq: $bin; one core: CPU $cpu; all cores: $cores (mask $cpus); seed $seed"
[ "$have_nauty" = 1 ] || echo "nauty (dimacs2g and dreadnaut) not found: grafeq only"
printf '%-6s %-10s %-10s %-10s %-12s %-12s\n' n grafeq_1c grafeq_all nauty_1c ratio_1c ratio_all
for n in $sizes; do
    pair=$dir/$n
    mkdir -p "$pair"
    if [ ! -f "$pair/h.col" ]; then
        (cd "$pair" && "$bin" "$n" -s "$seed" -d 0.5 -Gg.col -Hh.col >gen.out) || {
            echo "cannot save the pair of $n vertices" >&2
            exit 1
        }
    fi
    out=$pair/grafeq.out
    one=$(best taskset -c "$cpu" "$bin" "$pair/g.col" "$pair/h.col")
    grep -q 'FINAL RESULT: The graphs ARE surely isomorphic.' "$out" || {
        echo "grafeq did not find the pair of $n vertices isomorphic" >&2
        exit 1
    }
    all=$(best "$bin" "$pair/g.col" "$pair/h.col")
    nauty=-
    if [ "$have_nauty" = 1 ]; then
        out=$pair/nauty.out
        export -f nauty_pair
        export dimacs2g dreadnaut
        nauty=$(best taskset -c "$cpu" bash -c 'nauty_pair "$0"' "$pair")
        grep -q "h and h' are identical" "$out" || {
            echo "nauty did not find the pair of $n vertices isomorphic" >&2
            exit 1
        }
    fi
    printf '%-6s %-10s %-10s %-10s %-12s %-12s\n' "$n" "$one" "$all" "$nauty" \
        "$(ratio "$nauty" "$one")" "$(ratio "$nauty" "$all")"
done
