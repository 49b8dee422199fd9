#!/bin/sh
# Builds bench/json_bench.cpp against a build folder's core library and runs it.
# Usage: bench/json_bench.sh [build folder] (default: build)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target lirk_core >/dev/null
out=$(mktemp)
g++ -std=c++23 -O2 -I"$root/src" "$root/bench/json_bench.cpp" "$build/liblirk_core.a" -o "$out"
"$out"
rm -f "$out"
