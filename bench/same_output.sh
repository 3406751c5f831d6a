#!/usr/bin/env bash
# Runs two builds of grafeq on the same 27 runs (every generator, sparse and
# dense pairs, the longer extension of -force, the annealing search, saved
# pairs in file mode, one worker and all) and compares what they print, their
# exit statuses and the files they save, byte for byte; only the clock
# readings are masked. Prints one line per run and the number of runs that
# differ, which is also the exit status (0: the same output everywhere). The
# log10 fields appear only in runs of more than a second, so they are masked
# whole.
#
#   bench/same_output.sh BASE_BINARY NEW_BINARY
set -uo pipefail
binA=${1:?usage: same_output.sh BASE_BINARY NEW_BINARY}
binB=${2:?usage: same_output.sh BASE_BINARY NEW_BINARY}
binA=$(realpath "$binA")
binB=$(realpath "$binB")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Saved pairs for the file-mode runs, made by the base build.
mkdir -p "$dir/pairs"
(
    cd "$dir/pairs" || exit 1
    "$binA" 1000 -s 3 -Gg1000.col -Hh1000.col >/dev/null
    "$binA" 2000 -s 4 -Gg2000.col -Hh2000.col >/dev/null
    "$binA" 500 -t 1 -d 0.1 -s 2 -Gg500.mat -Hh500.mat >/dev/null
    "$binA" 256 -t 3 -Gcube.col -Hcube2.col >/dev/null
    "$binA" 400 -t 4 -s 5 -Gcirc.col -Hcirc2.col >/dev/null
    "$binA" 700 -t 1 -d 0.5 -s 6 -Gu700.col >/dev/null
    "$binA" 700 -t 1 -d 0.5 -s 7 -Gv700.col >/dev/null
)
p=$dir/pairs

runs=(
    "1000"
    "2000 -s 1"
    "4000 -s 2"
    "300 -d 0.1 -s 3"
    "1500 -d 0.1 -s 4"
    "800 -t 1 -d 0.05 -s 5"
    "800 -t 1 -d 0.5 -s 6"
    "1200 -t 1 -d 0.3 -s 7 -force"
    "61 -t 2 -s 1"
    "29 -t 2 -s 2"
    "256 -t 3"
    "1024 -t 3 -s 1"
    "300 -t 4 -s 1"
    "600 -t 4 -s 2 -force"
    "1 -s 0"
    "2 -t 1 -d 1"
    "65 -d 0.5 -s 9"
    "130 -t 1 -d 0.2 -s 8 -force"
    "$p/g1000.col $p/h1000.col"
    "$p/g2000.col $p/h2000.col -e off"
    "$p/g500.mat $p/h500.mat"
    "$p/cube.col $p/cube2.col -e off"
    "$p/circ.col $p/circ2.col -e off"
    "$p/u700.col $p/v700.col -e off"
    "$p/g1000.col $p/g1000.col -force"
    "Tarvola $p/g1000.col -s 3"
    "1500 -s 11 -Sout.txt -Gout.col -Hout2.col"
)

mask() {
    sed -E -e 's/finished in +[0-9]+ seconds(,[0-9-]+, ms)?/finished in T/' \
        -e 's/TExpGraph= *[0-9]+/TExpGraph=T/' -e 's/TOnlyGen=[0-9]+/TOnlyGen=T/' \
        -e 's/,log10= [0-9.e+-]+//' -e 's#,LogT/Log\(N/1000\)=[0-9.e+-]+##'
}

differ=0
for r in "${runs[@]}"; do
    for workers in 1 ""; do
        for side in A B; do
            bin=binA
            [ "$side" = B ] && bin=binB
            out=$dir/run$side
            rm -rf "$out" && mkdir -p "$out"
            prefix=(env -u GRAFEQ_THREADS)
            [ "$workers" = 1 ] && prefix=(env GRAFEQ_THREADS=1 taskset -c 0)
            # shellcheck disable=SC2086
            (cd "$out" && "${prefix[@]}" "${!bin}" $r >stdout 2>&1; echo "status $?" >>stdout)
            mask <"$out/stdout" >"$out/masked" && rm "$out/stdout"
        done
        if diff -r "$dir/runA" "$dir/runB" >/dev/null; then
            verdict=same
        else
            verdict=DIFFERENT
            differ=$((differ + 1))
            diff -r "$dir/runA" "$dir/runB" | head -n 6
        fi
        printf '%-9s workers=%-4s %s\n' "$verdict" "${workers:-all}" "${r//$p\//}"
    done
done
echo "runs that differ: $differ"
exit "$differ"
