# Sourced by the benchmark scripts. best CMD...: runs the command $repeat
# times, its output thrown away, and prints the best wall time in seconds.
best() {
    local t b= log
    log=$(mktemp)
    for ((k = 0; k < repeat; k++)); do
        /usr/bin/time -f %e -o "$log" "$@" >/dev/null 2>&1 || true
        t=$(tail -n 1 "$log")
        if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
    done
    rm -f "$log"
    echo "$b"
}
