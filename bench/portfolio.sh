#!/usr/bin/env bash
# The default (-e auto) against the search alone (-e off), the exact step
# alone (-e only) and the fastest exact tool, on the pairs of
# bench/families.py: wall time and peak memory of the whole process on the
# same two files, on one core (GRAFEQ_THREADS=1 under taskset) and on all
# cores. The tools are dense nauty (An), sparse nauty (As) and Traces (At)
# through dreadnaut, each run counting its conversion of both files by
# dimacs2g (its reading of them), and bliss on the DIMACS files (both
# canonical forms, compared). The tools run on one core. Every verdict is checked against the family: a name with
# "twist" or "switch" is a pair that is not isomorphic.
#
#   bench/portfolio.sh [GRAFEQ_BIN] [FAMILY ...]
#   BENCH_TIMEOUT=60 BENCH_CORES=1 bench/portfolio.sh build/grafeq cfi-1000 cube-4096
#
# Pairs are made in ${BENCH_DIR:-/tmp/grafeq-portfolio} by bench/families.py
# and reused. BENCH_CPU is the core of the one-core runs (default: the first
# of the mask); BENCH_CORES=1 skips the all-core runs; a run past
# BENCH_TIMEOUT seconds (default 120) shows as "-". One line per family:
# seconds/MB for each grafeq mode and tool, the fastest tool, and the ratio
# default / fastest tool. Wrong verdicts print WRONG and make the status 1.
set -uo pipefail
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
bin=$(realpath "${1:-$top/build/grafeq}")
shift || true
dir=${BENCH_DIR:-/tmp/grafeq-portfolio}
limit=${BENCH_TIMEOUT:-120}
cpus=$(awk '/^Cpus_allowed_list/{print $2}' /proc/self/status)
cpu=${BENCH_CPU:-${cpus%%[-,]*}}
dimacs2g=$(command -v nauty-dimacs2g || command -v dimacs2g)
dreadnaut=$(command -v dreadnaut || command -v nauty-dreadnaut)
bliss=$(command -v bliss)
GRAFEQ_BIN=$bin python3 "$top/bench/families.py" "$dir" "$@" || exit 1
families=("$@")
[ ${#families[@]} -gt 0 ] || mapfile -t families < <(ls "$dir")
wrong=0

# run OUT CMD...: "seconds/MB" of one run (or "-" past the limit); the
# run's standard output goes to OUT.
run() {
    local out=$1
    shift
    local stat status
    stat=$(mktemp)
    timeout "$limit" /usr/bin/time -f '%e %M' -o "$stat" "$@" >"$out" 2>/dev/null
    status=$?
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        printf -- -
    else
        tail -n 1 "$stat" | awk '{printf "%.2f/%d", $1, $2 / 1024}'
    fi
    rm -f "$stat"
}
# verdict OUT: iso, not, or ? from a grafeq or dreadnaut output
verdict() {
    if grep -q -e 'ARE surely isomorphic' -e "are identical" "$1"; then
        echo iso
    elif grep -q -e 'surely NOT' -e 'SURELY NOT' -e 'are different' "$1"; then
        echo not
    else
        echo '?'
    fi
}
check() { # family out time
    [ "$3" = - ] && return
    local want=iso
    case $1 in *twist* | *switch*) want=not ;; esac
    local got
    got=$(verdict "$2")
    # "probably NOT" and a time limit are no answer, not a wrong one.
    if [ "$got" != "$want" ] && [ "$got" != '?' ]; then
        echo "WRONG: $1: $(basename "$2") says $got" >&2
        wrong=1
    fi
}
seconds() { echo "${1%%/*}"; }

# The conversion leaves out the files' comment lines (-c): copied into the
# dreadnaut input, a comment with a double quote in it starts a string that
# swallows the graph, and dreadnaut then labels whatever is left.
dreadnaut_pair() { # mode pair-dir: both files converted, then compared
    "$dimacs2g" -d -c "$2/g.col" >"$2/g.$1.dre" 2>/dev/null
    "$dimacs2g" -d -c "$2/h.col" >"$2/h.$1.dre" 2>/dev/null
    printf '%s -a -m\n< %s/g.%s.dre\nc x @\n< %s/h.%s.dre\nx #\nq\n' "$1" "$2" "$1" "$2" "$1" |
        "$dreadnaut"
    rm -f "$2/g.$1.dre" "$2/h.$1.dre"
}
bliss_pair() { # pair-dir
    "$bliss" -v=0 -ocan="$1/g.can" "$1/g.col" && "$bliss" -v=0 -ocan="$1/h.can" "$1/h.col" &&
        if cmp -s "$1/g.can" "$1/h.can"; then echo "are identical"; else echo "are different"; fi
}
export -f dreadnaut_pair bliss_pair
export dreadnaut dimacs2g bliss

echo "grafeq: $bin; one core: CPU $cpu; all cores: $(nproc); limit ${limit} s; seconds/MB"
cols="family off_1c only_1c auto_1c An_1c As_1c At_1c bliss_1c best ratio_1c"
[ "${BENCH_CORES:-}" = 1 ] || cols="$cols off_all only_all auto_all ratio_all"
echo "$cols"
for f in "${families[@]}"; do
    p=$dir/$f
    line="$f"
    declare -A t=()
    for mode in off only auto; do
        t[$mode]=$(GRAFEQ_THREADS=1 run "$p/$mode.out" taskset -c "$cpu" "$bin" "$p/g.col" "$p/h.col" -e "$mode")
        check "$f" "$p/$mode.out" "${t[$mode]}"
        line="$line ${t[$mode]}"
    done
    best=- bestname=-
    for tool in An As At bliss; do
        if [ "$tool" = bliss ]; then
            t[$tool]=$(run "$p/$tool.out" taskset -c "$cpu" bash -c 'bliss_pair "$0"' "$p")
        else
            t[$tool]=$(run "$p/$tool.out" taskset -c "$cpu" bash -c 'dreadnaut_pair "$0" "$1"' "$tool" "$p")
        fi
        check "$f" "$p/$tool.out" "${t[$tool]}"
        line="$line ${t[$tool]}"
        if [ "${t[$tool]}" != - ] && { [ "$best" = - ] ||
            (($(echo "$(seconds "${t[$tool]}") < $best" | bc -l))); }; then
            best=$(seconds "${t[$tool]}") bestname=$tool
        fi
    done
    ratio() { if [ "$1" = - ] || [ "$best" = - ]; then echo -; else
        printf '%.2f' "$(echo "$(seconds "$1") / ($best + 0.005)" | bc -l)"; fi; }
    line="$line $bestname $(ratio "${t[auto]}")"
    if [ "${BENCH_CORES:-}" != 1 ]; then
        for mode in off only auto; do
            a=$(run "$p/$mode.all.out" "$bin" "$p/g.col" "$p/h.col" -e "$mode")
            check "$f" "$p/$mode.all.out" "$a"
            line="$line $a"
            [ "$mode" = auto ] && line="$line $(ratio "$a")"
        done
    fi
    echo "$line"
done
exit $wrong
