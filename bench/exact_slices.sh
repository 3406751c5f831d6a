#!/usr/bin/env bash
# The exact step against Traces alone on one core: the random 10-regular
# pair of 100 000 vertices (and its relabelled copy), grafeq -e only and the
# default beside the Traces of Debian's nauty package (dreadnaut, both graphs
# one after the other), best of BENCH_REPEAT (default 3) alternating runs.
#
#   bench/exact_slices.sh [GRAFEQ]      (GRAFEQ defaults to build/grafeq)
#   BENCH_CORE=3 BENCH_N=100000 BENCH_DEGREE=10 bench/exact_slices.sh
#
# The pair is made under ${BENCH_DIR:-/tmp/grafeq-bench-slices} by
# tests/tools/hardPairs.py.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
grafeq=$(realpath "${1:-$top/build/grafeq}")
dir=${BENCH_DIR:-/tmp/grafeq-bench-slices}
core=${BENCH_CORE:-0}
n=${BENCH_N:-100000}
d=${BENCH_DEGREE:-10}
repeat=${BENCH_REPEAT:-3}
mkdir -p "$dir"
cd "$dir"
[ -s "g$n.col" ] || python3 "$top/tests/tools/hardPairs.py" regular "$n" "$d" 1 "g$n.col" "h$n.col"
# The same graphs as dreadnaut commands: Traces, canonical labelling, quiet.
for f in g h; do
    [ -s "$f$n.dre" ] || python3 - "$f$n.col" >"$f$n.dre" <<'PY'
import sys
adj = None
for line in open(sys.argv[1]):
    if line.startswith("p"):
        n = int(line.split()[2])
        adj = [[] for _ in range(n)]
    elif line.startswith("e"):
        a, b = (int(x) - 1 for x in line.split()[1:3])
        adj[min(a, b)].append(max(a, b))
print("At -a -m c n=%d $=0 g" % len(adj))
for row in adj:
    print(" ".join(map(str, row)) + ";")
print("x q")
PY
done

seconds() { # command...: wall seconds
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc
}
best() { sort -n | head -1; }
traces() { dreadnaut <"g$n.dre" && dreadnaut <"h$n.dre"; }

only=() auto=() alone=()
for _ in $(seq "$repeat"); do
    alone+=("$(seconds taskset -c "$core" bash -c "$(declare -f traces); n=$n; traces")")
    only+=("$(seconds env GRAFEQ_THREADS=1 taskset -c "$core" "$grafeq" "g$n.col" "h$n.col" -e only)")
    auto+=("$(seconds env GRAFEQ_THREADS=1 taskset -c "$core" "$grafeq" "g$n.col" "h$n.col")")
done
t=$(printf '%s\n' "${alone[@]}" | best)
o=$(printf '%s\n' "${only[@]}" | best)
a=$(printf '%s\n' "${auto[@]}" | best)
echo "| random $d-regular, n=$n | Traces alone | grafeq -e only | grafeq default |"
echo "|---|---|---|---|"
printf '| seconds, best of %s, core %s | %.2f | %.2f (%.2fx) | %.2f (%.2fx) |\n' "$repeat" "$core" \
    "$t" "$o" "$(echo "$o / $t" | bc -l)" "$a" "$(echo "$a / $t" | bc -l)"
