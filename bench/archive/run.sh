#!/usr/bin/env bash
# The archive bench: builds a 50 MiB package of mixed files with marvis-deploy, then compares
# the client's reader with unzip and 7z (see compare.py). Usage: bench/archive/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-11}
scripts/setup-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target marvis-deploy >/dev/null
work=build/bench/archive
mkdir -p "$work"
if [[ ! -f "$work/package.zip" ]]; then
  rm -rf "$work/tree"
  python3 bench/archive/make_tree.py "$work/tree" 50
  build/dist/marvis-deploy package --password bench-pass --out "$work/package.zip" "$work/tree"
fi
ls -l "$work/package.zip"
python3 bench/archive/compare.py build/dist/marvis-deploy "$work/package.zip" bench-pass "$work" "$rounds"
