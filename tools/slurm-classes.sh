#!/usr/bin/env bash
# The classes of a large collection as a Slurm job array: task K takes the
# share K of MOD (--part K/MOD) and writes its JSON Lines to
# OUTDIR/classes.K.jsonl; a last job, started once every task has ended
# well, merges the shares with tools/merge-classes into OUTDIR/classes.txt.
#
#   tools/slurm-classes.sh COLLECTION MOD OUTDIR [grafeq switches...]
#
# GRAFEQ names the program (default: grafeq on PATH); SBATCH_OPTIONS adds
# options to both sbatch calls (partition, account, time, ...).
set -euo pipefail
if [ $# -lt 3 ]; then
    echo "usage: $0 COLLECTION MOD OUTDIR [grafeq switches...]" >&2
    exit 1
fi
collection=$(realpath "$1") mod=$2 outdir=$3
shift 3
mkdir -p "$outdir"
outdir=$(realpath "$outdir")
grafeq=$(command -v "${GRAFEQ:-grafeq}")
merge="$(cd "$(dirname "$0")" && pwd)/merge-classes"
quoted=""
[ $# -eq 0 ] || quoted=$(printf ' %q' "$@")
# shellcheck disable=SC2086
array=$(sbatch --parsable ${SBATCH_OPTIONS:-} --array=0-$((mod - 1)) \
    --job-name=grafeq-classes --output="$outdir/task.%a.log" \
    --wrap="$(printf '%q' "$grafeq") --classes $(printf '%q' "$collection") --json \
--part \$SLURM_ARRAY_TASK_ID/$mod$quoted > $(printf '%q' "$outdir")/classes.\$SLURM_ARRAY_TASK_ID.jsonl")
# shellcheck disable=SC2086
sbatch --parsable ${SBATCH_OPTIONS:-} --dependency=afterok:"$array" \
    --job-name=grafeq-merge --output="$outdir/merge.log" \
    --wrap="$(printf '%q' "$merge") $(printf '%q' "$outdir")/classes.*.jsonl > \
$(printf '%q' "$outdir")/classes.txt"
echo "$array"
