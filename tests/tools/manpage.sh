#!/usr/bin/env bash
# The manual page renders without a single warning.
# Usage: manpage.sh groff|man TOOL PAGE
set -euo pipefail
kind=$1 tool=$2 page=$3
err=$(mktemp)
trap 'rm -f "$err"' EXIT
if [ "$kind" = groff ]; then
    "$tool" -man -ww -z "$page" 2>"$err"
else
    MANWIDTH=80 "$tool" --warnings -l "$page" >/dev/null 2>"$err"
fi
if [ -s "$err" ]; then
    echo "the manual page renders with warnings:"
    cat "$err"
    exit 1
fi
echo "rendered without warnings: $page"
