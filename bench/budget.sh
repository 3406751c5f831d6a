#!/usr/bin/env bash
# How far past a budget of -T seconds a run ends, in every -e mode, on pairs
# where a phase would otherwise run long: the Paley graph on 601 vertices
# (the search), a 3000-vertex cycle against a relabelled copy (the
# extension), a dense 4000-vertex pair one edge switch apart, and the
# default job on 4000 vertices.
#
#   bench/budget.sh BIN [SECONDS]
#
# Work files go to ${BENCH_DIR:-/tmp/grafeq-budget}. Prints one line per run:
# mode, pair, status, wall seconds, the budget's piece when printed.
set -euo pipefail
bin=$(realpath "${1:?usage: budget.sh BIN [SECONDS]}")
budget=${2:-2}
dir=${BENCH_DIR:-/tmp/grafeq-budget}
mkdir -p "$dir"
cd "$dir"
if [ ! -f cycle3000.col ]; then
    awk 'BEGIN { n = 3000; print "p edge", n, n; for (i = 1; i <= n; i++) print "e", i, i % n + 1 }' \
        >cycle3000.col
    "$bin" 4000 -s 1 -e off -G dense.col -H dense_b.col >/dev/null
    # One edge switch: {a,b}, {c,d} become {a,c}, {b,d}.
    python3 - <<'PY'
import random
random.seed(3)
edges, n = set(), 0
for line in open("dense_b.col"):
    w = line.split()
    if w and w[0] == "p":
        n = int(w[2])
    elif w and w[0] == "e":
        a, b = int(w[1]), int(w[2])
        edges.add((min(a, b), max(a, b)))
listed = sorted(edges)
while True:
    (a, b), (c, d) = random.sample(listed, 2)
    if len({a, b, c, d}) == 4 and (min(a, c), max(a, c)) not in edges \
            and (min(b, d), max(b, d)) not in edges:
        break
edges -= {(a, b), (c, d)}
edges |= {(min(a, c), max(a, c)), (min(b, d), max(b, d))}
with open("dense_switched.col", "w") as f:
    f.write("p edge %d %d\n" % (n, len(edges)))
    for e in sorted(edges):
        f.write("e %d %d\n" % e)
PY
fi
echo "# $(date -u +%FT%TZ) budget=$budget s bin=$bin nproc=$(nproc)"
for mode in off on auto only; do
    for pair in "601 -t 2" "Tarvola cycle3000.col" "dense.col dense_switched.col" "4000 -s 1"; do
        start=$(date +%s.%N)
        # shellcheck disable=SC2086
        status=0
        "$bin" $pair -e "$mode" -T "$budget" >run.out 2>&1 || status=$?
        end=$(date +%s.%N)
        piece=$(grep -o 'Time budget of [^]]*\]' run.out | head -1 || true)
        printf '%-5s %-30s status %3d %7.2f s  %s\n' "$mode" "$pair" "$status" \
            "$(echo "$end - $start" | bc)" "$piece"
    done
done
