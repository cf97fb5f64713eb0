#!/usr/bin/env bash
# The HTTP bench: the reference site and both clients pinned to one core; see compare.py.
# Usage: bench/http/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-11}
core=${CORE:-1}
scripts/setup-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target marvis-site get_text_bench >/dev/null
log=$(mktemp)
taskset -c "$core" build/dist/marvis-site --port 0 >"$log" &
site=$!
trap 'kill $site 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 100); do grep -q "listening on" "$log" && break; sleep 0.05; done
home=$(sed -n 's/.*listening on //p' "$log")
python3 bench/http/compare.py build/bench/get_text_bench "$home/SoftConfig/renova/Beta.txt" "$rounds" "$core"
