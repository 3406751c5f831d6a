#!/usr/bin/env bash
# The classes of a collection (every graph of order 6 and a relabelling of
# each) are those nauty-shortg finds, compared as sets of indices.
# Usage: classes.sh GRAFEQ GENG RANLABG SHORTG
set -euo pipefail
source "$(dirname "$0")/common.sh"
grafeq=$1 geng=$2 ranlabg=$3 shortg=$4

"$geng" -q 6 >"$scratch/a.g6"
"$ranlabg" -q "$scratch/a.g6" "$scratch/b.g6"
cat "$scratch/a.g6" "$scratch/b.g6" >"$scratch/c.g6"

# The classes of a "-v" listing, one sorted line of indices each, sorted.
classes_of() {
    awk '/:/ { if (line != "") print line; sub(/^ *[0-9]+ :/, ""); line = $0; next }
         NF { line = line " " $0 }
         END { if (line != "") print line }' |
        while read -r members; do tr ' ' '\n' <<<"$members" | grep . | sort -n | tr '\n' ' '; echo; done |
        sort
}
"$grafeq" --classes "$scratch/c.g6" 2>/dev/null | classes_of >"$scratch/ours"
"$shortg" -q -v "$scratch/c.g6" /dev/null 2>&1 | classes_of >"$scratch/theirs"
[ "$(wc -l <"$scratch/ours")" -eq "$(wc -l <"$scratch/a.g6")" ] || fail "not one class per graph of order 6"
cmp -s "$scratch/ours" "$scratch/theirs" || fail "the classes differ from nauty-shortg's"
echo "ok: the classes of $(wc -l <"$scratch/c.g6") graphs are nauty-shortg's"
