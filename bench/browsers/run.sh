#!/usr/bin/env bash
# The hover on another program's browser window: one look-up (kept frame and cold) and the
# client's CPU share with the pointer resting on a Firefox page, in a display and a D-Bus
# session of their own.
# Usage: bench/browsers/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/setup-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVIS_QT=ON >/dev/null
cmake --build build --target foreign_browser_bench marvis marvis-site default-skin >/dev/null
# QtWebEngine refuses its sandbox to root.
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
  python3 bench/browsers/browsers_bench.py build "${1:-20}" 2> >(grep -v "dbus-daemon\|SpiRegistry" >&2)
