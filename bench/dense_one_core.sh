#!/usr/bin/env bash
# Dense pairs on one core, whole process: grafeq against dense nauty on the
# same saved files, with the reading alone and the peak memory.
#
#   bench/dense_one_core.sh [GRAFEQ_BIN [BASE_BIN]]
#   DENSE_SIZES="4000 8000" BENCH_REPEAT=3 BENCH_CPU=5 bench/dense_one_core.sh
#
# Each pair (a random regular graph of density 0.5 and a relabelled copy,
# saved by grafeq N -s SEED -G g.col -H h.col) is also written with its edge
# lines in random order (gs.col, hs.col), since a file listed row by row sets
# its bits in cache order and one in random order does not. For each order it
# prints grafeq's best wall time of BENCH_REPEAT runs with GRAFEQ_THREADS=1
# pinned to BENCH_CPU, its user time, the time of reading alone (the second
# file's order raised by one: the run ends after reading both) and the peak
# resident memory in bytes per n^2; BASE_BIN, when given, runs beside it in
# the same loop, so the two see the same machine. nauty (dimacs2g -d, then
# dreadnaut in dense mode, both canonical forms compared) runs once per pair
# on the same core, conversion included, unless NO_NAUTY is set.
#
# Work files go to ${BENCH_DIR:-/tmp/grafeq-dense}/N.
set -euo pipefail
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
bin=$(realpath "${1:-$top/build/grafeq}")
base=${2:+$(realpath "$2")}
sizes=${DENSE_SIZES:-"4000 8000"}
repeat=${BENCH_REPEAT:-3}
seed=${BENCH_SEED:-7}
dir=${BENCH_DIR:-/tmp/grafeq-dense}
cpu=${BENCH_CPU:-0}
dimacs2g=$(command -v nauty-dimacs2g || command -v dimacs2g || true)
dreadnaut=$(command -v dreadnaut || command -v nauty-dreadnaut || true)

# best wall, best user and largest peak (KB) of `repeat` runs: "wall user kb"
measure() {
    local w u m bw=999999 bu=999999 bm=0 tf=$dir/time.txt
    for ((k = 0; k < repeat; k++)); do
        /usr/bin/time -o "$tf" -f '%e %U %M' env GRAFEQ_THREADS=1 taskset -c "$cpu" "$@" \
            >/dev/null 2>&1 || true
        read -r w u m < <(tail -1 "$tf")
        bw=$(echo "if ($w < $bw) $w else $bw" | bc -l)
        bu=$(echo "if ($u < $bu) $u else $bu" | bc -l)
        ((m > bm)) && bm=$m
    done
    echo "$bw $bu $bm"
}
shuffled() { # file seed: the header lines, then the edge lines in random order
    grep -v '^e' "$1"
    grep '^e' "$1" | shuf --random-source=<(yes "$2")
}
raised() { # file n: the problem line's order raised by one
    sed "0,/^p edge $2 /s//p edge $(($2 + 1)) /" "$1"
}

echo "grafeq: $bin${base:+; base: $base}; CPU $cpu; best of $repeat; seed $seed"
printf '%-6s %-7s %-8s %-8s %-8s %-9s %-8s %-8s\n' n order binary wall user read_only "B/n^2" nauty/wall
for n in $sizes; do
    p=$dir/$n
    mkdir -p "$p"
    if [ ! -f "$p/h.col" ]; then
        (cd "$p" && "$bin" "$n" -s "$seed" -d 0.5 -Gg.col -Hh.col >/dev/null)
        shuffled "$p/g.col" 1 >"$p/gs.col"
        shuffled "$p/h.col" 2 >"$p/hs.col"
        raised "$p/h.col" "$n" >"$p/h1.col"
        raised "$p/hs.col" "$n" >"$p/hs1.col"
    fi
    nauty=-
    if [ -z "${NO_NAUTY:-}" ] && [ -n "$dimacs2g" ] && [ -n "$dreadnaut" ]; then
        t0=$(date +%s.%N)
        taskset -c "$cpu" bash -c '"$1" -d -c "$3/g.col" >"$3/g.dre" && "$1" -d -c "$3/h.col" >"$3/h.dre" &&
            cd "$3" && printf "An -a -m\n< g.dre\nc x @\n< h.dre\nx #\nq\n" | "$2"' \
            _ "$dimacs2g" "$dreadnaut" "$p" >"$p/nauty.out" 2>&1
        t1=$(date +%s.%N)
        grep -q "h and h' are identical" "$p/nauty.out" || {
            echo "nauty did not find the pair of $n vertices isomorphic" >&2
            exit 1
        }
        nauty=$(echo "$t1 - $t0" | bc -l)
    fi
    for order in row random; do
        g=g h=h
        [ "$order" = random ] && g=gs h=hs
        for b in "$bin" ${base:+"$base"}; do
            read -r wall user kb < <(measure "$b" "$p/$g.col" "$p/$h.col")
            read -r rwall _ _ < <(measure "$b" "$p/$g.col" "$p/${h}1.col")
            label=new
            [ "$b" != "$bin" ] && label=base
            printf '%-6s %-7s %-8s %-8s %-8s %-9s %-8s %-8s\n' "$n" "$order" "$label" "$wall" \
                "$user" "$rwall" "$(echo "scale=2; $kb * 1024 / ($n * $n)" | bc -l)" \
                "$([ "$nauty" = - ] && echo - || echo "scale=1; $nauty / $wall" | bc -l)"
        done
    done
    [ "$nauty" = - ] || printf '%-6s nauty: %.2f s\n' "$n" "$nauty"
done
