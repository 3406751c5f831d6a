#!/usr/bin/env bash
# Four shares of a collection's classes run through GNU parallel, merged by
# tools/merge-classes, give the classes of one run.
# Usage: shares.sh GRAFEQ PARALLEL MERGE COLLECTION
set -euo pipefail
source "$(dirname "$0")/common.sh"
grafeq=$1 parallel=$2 merge=$3 collection=$4

"$grafeq" --classes "$collection" >"$scratch/one.txt" 2>/dev/null ||
    fail "grafeq --classes $collection"
"$parallel" --will-cite -j 2 "$grafeq" --classes "$collection" --json --part '{}/4' \
    '>' "$scratch/share.{}.jsonl" '2>/dev/null' ::: 0 1 2 3 || fail "the shares under parallel"
"$merge" "$scratch"/share.*.jsonl >"$scratch/merged.txt" || fail "merge-classes"
[ -s "$scratch/one.txt" ] || fail "no classes from one run"
cmp -s "$scratch/one.txt" "$scratch/merged.txt" ||
    fail "merged shares differ from one run: $(diff "$scratch/one.txt" "$scratch/merged.txt" | head)"
echo "ok: four shares merge to the classes of one run"
