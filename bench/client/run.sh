#!/usr/bin/env bash
# The client's benchmarks against the local reference site, on the virtual desktop and (under
# xvfb-run) on the Qt desktop: client_bench (start to login in process, the login's round trip,
# lookup to popup, the resting hover tick) and program_bench.py (the program's start to its
# login window, resident memory after login).
# Usage: bench/client/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVIS_QT=ON >/dev/null
cmake --build build --target client_bench marvis marvis-site default-skin >/dev/null
# QtWebEngine refuses its sandbox to root (client_bench runs the desktop in its own process;
# the program itself decides this at its start).
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
medians=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
echo "== virtual desktop"
build/bench/client_bench "${medians[@]}"
echo "== Qt desktop"
xvfb-run -a build/bench/client_bench --qt "${medians[@]}" 2>/dev/null
echo "== the program"
xvfb-run -a bench/client/program_bench.py build/dist virtual qt
