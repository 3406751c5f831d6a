#!/usr/bin/env bash
# nauty reads the saved DIMACS files after the README's one-line conversion
# (one line per edge, their number declared) as the graphs grafeq holds, and
# gives G and H the same canonical labelling.
# Usage: nauty.sh GRAFEQ DIMACS2G COUNTG LABELG
set -euo pipefail
source "$(dirname "$0")/common.sh"
grafeq=$1 dimacs2g=$2 countg=$3 labelg=$4

for args in "16 -t 3" "13 -t 2" "50"; do
    # shellcheck disable=SC2086
    m=$(save_pair "$grafeq" col $args)
    for g in g h; do
        (
            cd "$scratch"
            # The conversion exactly as the README gives it.
            awk 'NR==FNR{if($1=="e"&&$2<=$3)k++;next} $1=="p"{$4=k} $1!="e"||$2<=$3' $g.col $g.col > ${g}1.col
        )
        "$dimacs2g" "$scratch/${g}1.col" >"$scratch/$g.s6" 2>"$scratch/err" ||
            fail "dimacs2g on the converted $g.col of 'grafeq $args': $(cat "$scratch/err")"
        counted=$("$countg" -q --e "$scratch/$g.s6" 2>&1)
        grep -q "e=$m\$" <<<"$counted" ||
            fail "the converted $g.col of 'grafeq $args': countg says '$counted', grafeq holds $m edges"
        "$labelg" -q "$scratch/$g.s6" >"$scratch/$g.lab" 2>/dev/null
    done
    cmp -s "$scratch/g.lab" "$scratch/h.lab" ||
        fail "labelg gives G and H of 'grafeq $args' different canonical forms"
    echo "nauty reads the converted files of 'grafeq $args' as $m edges, one canonical form"
done
