#!/usr/bin/env bash
# Runs two grafeq binaries on the same 27 configurations and checks that they
# print the same thing (clock readings masked), end with the same status and
# write the same files. For changes that must not change any output.
#
#   bench/same_output.sh BASE_BIN NEW_BIN
#
# Work files go to ${BENCH_DIR:-/tmp/grafeq-same}; the saved 4000-vertex pair of
# the file-mode runs is made there once, by the base binary.
set -euo pipefail
binA=$(realpath "${1:?usage: same_output.sh BASE_BIN NEW_BIN}")
binB=$(realpath "${2:?usage: same_output.sh BASE_BIN NEW_BIN}")
dir=${BENCH_DIR:-/tmp/grafeq-same}
mkdir -p "$dir/pair"
if [ ! -f "$dir/pair/g.col" ]; then
    (cd "$dir/pair" && "$binA" 4000 -s 7 -Gg.col -Hh.col >/dev/null)
    (cd "$dir/pair" && "$binA" 300 -s 8 -Gs.mat -Hs2.mat >/dev/null)
fi
p=$dir/pair
saves="-S res.txt -G g.col -H h.mat"
configs=(
    "1000" "2000" "4000" "10000"                        # the default job
    "1000 -s 1 $saves" "1000 -s-5" "1000 -s 2147483647" # seeds
    "1000 -d 0.3 -s 2 $saves" "500 -d 0.1 -s 3 $saves" "2000 -d 0.2 -s 4"
    "1000 -t 1 -s 1 $saves" "2000 -t 1 -d 0.3 -s 2"     # uniform
    "61 -t 2 -s 1" "53 -t 2 -s 2 $saves" "101 -t 2 -s 3" # Paley: annealing
    "1024 -t 3 $saves" "256 -t 3 -s 5"                  # hypercube
    "1000 -t 4 -s 1 $saves" "300 -t 4 -s 2"             # circulant
    "200 -force -s 2 $saves" "60 -f orce -t 1 -s 3"     # force mode
    # File mode under -e off: the default there chooses its order by the
    # pair's shape and names it in the progress line.
    "$p/g.col $p/h.col -S res.txt -e off"
    "Tarvola $p/g.col -s 3 -S res.txt -e off"
    "$p/s.mat $p/s2.mat -S res.txt -e off"
    "$p/g.col $p/missing.col -e off"                    # a file that is not there
    "4000 -s 7 -S res.txt"
    "500 -s 9 -S res.txt -G g.col -H h.col"
)
mask() {
    sed -E 's/TExpGraph= *[0-9]+,/TExpGraph=#,/g; s/TOnlyGen=[0-9]+,/TOnlyGen=#,/g;
            s/finished in +[0-9]+ seconds.*/finished in # seconds#/'
}
run() { # bin workdir args...
    local bin=$1 work=$2; shift 2
    rm -rf "$work" && mkdir -p "$work"
    local status=0
    (cd "$work" && "$bin" "$@" >stdout.raw) || status=$?
    mask <"$work/stdout.raw" >"$work/stdout"
    rm "$work/stdout.raw"
    echo "status $status" >>"$work/stdout"
}
same=0 differ=0
for c in "${configs[@]}"; do
    # shellcheck disable=SC2086
    run "$binA" "$dir/A" $c
    # shellcheck disable=SC2086
    run "$binB" "$dir/B" $c
    if diff -r "$dir/A" "$dir/B" >/dev/null; then
        same=$((same + 1))
        printf 'same    %s\n' "${c//$dir\//}"
    else
        differ=$((differ + 1))
        printf 'DIFFER  %s\n' "${c//$dir\//}"
        diff -r "$dir/A" "$dir/B" | head -5 || true
    fi
done
echo "$same of ${#configs[@]} configurations give the same output, $differ differ"
[ "$differ" -eq 0 ]
