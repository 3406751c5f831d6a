#!/usr/bin/env bash
# Runs two builds of grafeq side by side on the same runs and prints, per run,
# the timed part, the extension and construction times from the progress line,
# the whole wall time and the peak memory.
#
#   bench/compare.sh BASE_REV [NEW_REV]     (NEW_REV defaults to the work tree)
#   BENCH_SIZES="1000 2000 4000 10000" BENCH_REPEAT=3 bench/compare.sh HEAD~5
#
# Each revision is built in its own folder under ${BENCH_DIR:-/tmp/grafeq-bench}
# with the project's default (Release, asserts on) flags.
set -euo pipefail
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
base=${1:?usage: compare.sh BASE_REV [NEW_REV]}
new=${2:-WORKTREE}
dir=${BENCH_DIR:-/tmp/grafeq-bench}
sizes=${BENCH_SIZES:-"1000 2000 4000 10000"}
repeat=${BENCH_REPEAT:-1}
mkdir -p "$dir"

build() { # rev -> path of the binary
    local rev=$1 src
    if [ "$rev" = WORKTREE ]; then
        src=$top
    else
        src=$dir/src-$(git -C "$top" rev-parse --short "$rev")
        if [ ! -d "$src" ]; then
            git -C "$top" worktree add -f --detach "$src" "$rev" >/dev/null 2>&1
        fi
    fi
    cmake -S "$src" -B "$src/build-bench" -DGRAFEQ_TESTS=OFF >/dev/null
    cmake --build "$src/build-bench" -j 4 >/dev/null
    echo "$src/build-bench/grafeq"
}

binA=$(build "$base")
binB=$(build "$new")

# A saved 4000-vertex pair for the file-mode run, made once by the base build.
pair=$dir/pair4000
if [ ! -f "$pair/g.col" ]; then
    mkdir -p "$pair"
    (cd "$pair" && "$binA" 4000 -s 7 -Gg.col -Hh.col >/dev/null)
fi

runs=()
for n in $sizes; do runs+=("$n"); done
runs+=("$pair/g.col $pair/h.col")
runs+=("61 -t 2 -s 1") # a Paley graph: strongly regular, reaches the annealing search

measure() { # bin args...
    local bin=$1; shift
    local out log
    log=$(mktemp)
    out=$( { /usr/bin/time -v "$bin" "$@" 2>"$log"; } | tr '\n' ' ')
    local wall rss ext gen timed ms
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/{print $2}' "$log")
    rss=$(awk -F': ' '/Maximum resident set size/{printf "%.0f", $2/1024}' "$log")
    ext=$(grep -o 'TExpGraph= *[0-9]*' <<<"$out" | grep -o '[0-9]*$' || echo -)
    gen=$(grep -o 'TOnlyGen=[0-9]*' <<<"$out" | grep -o '[0-9]*$' || echo -)
    timed=$(grep -o 'finished in *[0-9]* seconds' <<<"$out" | grep -o '[0-9]\+' || echo -)
    ms=$(grep -o 'seconds,[0-9-]*, ms' <<<"$out" | grep -o '[0-9-]\+' || echo -)
    rm -f "$log"
    printf '%-8s %-6s %-6s %-8s %-10s %-8s\n' "$ext" "$gen" "$timed" "$ms" "$wall" "$rss"
}

printf '%-40s %-5s %-8s %-6s %-6s %-8s %-10s %-8s\n' run build TExp TGen T_s T_ms wall RSS_MB
for r in "${runs[@]}"; do
    for ((k = 0; k < repeat; k++)); do
        # shellcheck disable=SC2086
        printf '%-40s %-5s %s\n' "${r/$dir\//}" A "$(measure "$binA" $r)"
        # shellcheck disable=SC2086
        printf '%-40s %-5s %s\n' "${r/$dir\//}" B "$(measure "$binB" $r)"
    done
done
