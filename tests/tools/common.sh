# Helpers shared by the tool tests (sourced).

# A scratch directory, removed when the test ends.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# save_pair GRAFEQ EXT ARGS...: generates a pair, saves G and H as g.EXT and
# h.EXT in the scratch directory, and prints the number of edges grafeq holds
# (maxEdg of its progress line).
save_pair() {
    local grafeq=$1 ext=$2 out status=0
    shift 2
    out=$(cd "$scratch" && "$grafeq" "$@" -G "g.$ext" -H "h.$ext") || status=$?
    [ "$status" -eq 0 ] || fail "grafeq $* -G g.$ext -H h.$ext: status $status: $out"
    grep -q "The graphs ARE surely isomorphic." <<<"$out" || fail "grafeq $*: $out"
    sed -n 's/.*maxVtx= *[0-9]*, maxEdg= *\([0-9]*\).*/\1/p' <<<"$out" | head -n 1
}
