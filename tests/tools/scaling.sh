#!/usr/bin/env bash
# tools/scaling on two tiny sizes writes a CSV with its header and one
# complete row per run, fits an exponent, and plots when gnuplot is there.
# Usage: scaling.sh PYTHON3 SCALING GRAFEQ
set -euo pipefail
source "$(dirname "$0")/common.sh"
python=$1 scaling=$2 grafeq=$3

out=$("$python" "$scaling" --bin "$grafeq" --csv "$scratch/s.csv" 20:40:20) ||
    fail "tools/scaling failed: $out"
header="n,seed,type,density,status,verdict,texpgraph_s,tonlygen_s,timed_s,timed_ms,wall_s,cpu_s,maxrss_kib,logt_estimate"
[ "$(head -n 1 "$scratch/s.csv")" = "$header" ] || fail "CSV header: $(head -n 1 "$scratch/s.csv")"
[ "$(wc -l <"$scratch/s.csv")" -eq 3 ] || fail "expected 2 rows: $(cat "$scratch/s.csv")"
int='[0-9]+' num='[0-9]+(\.[0-9]+)?'
for n in 20 40; do
    grep -Eq "^$n,0,0,0\.5,0,isomorphic,$int,$int,$int,$int,$num,$num,[1-9][0-9]*,\$" "$scratch/s.csv" ||
        fail "no complete row for n=$n: $(cat "$scratch/s.csv")"
done
grep -Eq "^fitted exponent \(wall time\): time ~ n\^-?$num over n = 20\.\.40$" <<<"$out" || fail "no fit: $out"
if command -v gnuplot >/dev/null; then
    [ "$(head -c 4 "$scratch/s.png" | od -An -c | tr -d ' ')" = "211PNG" ] ||
        fail "gnuplot is installed but no PNG was drawn: $out"
else
    grep -q "no plot drawn: gnuplot is not installed" <<<"$out" || fail "no reason for the missing plot: $out"
fi
echo "tools/scaling wrote $(($(wc -l <"$scratch/s.csv") - 1)) rows"
