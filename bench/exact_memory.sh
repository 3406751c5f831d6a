#!/usr/bin/env bash
# The library's own peak while it labels one graph (Traces and sparse
# nauty, random graphs of 10^5 to 2*10^6 vertices and up to 5 edges per
# vertex), as a Markdown table: what exactMemoryNeed's figures per vertex and
# per edge are measured against.
#
#   bench/exact_memory.sh [SEED]
#
# Builds bench/exact_memory.cpp with the library's exactNauty.c (needs
# libnauty2-dev and pkg-config) under ${BENCH_DIR:-/tmp/grafeq-bench-memory}.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_DIR:-/tmp/grafeq-bench-memory}
mkdir -p "$dir"
cc -O2 -c "$top/src/exactNauty.c" -o "$dir/exactNauty.o" $(pkg-config --cflags nauty)
c++ -O2 -std=c++17 -I"$top/src" "$top/bench/exact_memory.cpp" "$dir/exactNauty.o" \
    -o "$dir/exact_memory" $(pkg-config --libs nauty)
"$dir/exact_memory" "${1:-1}"
