#!/usr/bin/env bash
# Drives marvis-platform-demo through marvis-automate, as a person or a script would, and keeps
# the screenshot as an artefact. Usage: automate_demo.sh BIN_DIR OUT_DIR PLATFORM
set -euo pipefail
bin=$1 out=$2 platform=$3
mkdir -p "$out"
sock=$(mktemp -u /tmp/marvis-demo-XXXXXX.sock)
"$bin/marvis-platform-demo" --platform "$platform" --automation "$sock" --clock virtual &
demo=$!
trap 'kill $demo 2>/dev/null || true; rm -f "$sock"' EXIT
auto() { "$bin/marvis-automate" "$sock" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

auto windows | grep -q '"name":"PlatformDemo"' || fail "the demo window is not listed"
auto controls window=PlatformDemo | grep -q '"name":"ticks"' || fail "controls are not listed"
if [[ $platform == virtual ]]; then
  auto advance ms=1600 >/dev/null
  auto controls window=PlatformDemo | grep -q '"value":"3"' || fail "the timer did not tick 3 times"
fi
# Click into the edit box (window at 120,100; the box at 20,52 inside) and type.
auto click x=150 y=162 >/dev/null
auto type 'text=" typed"' >/dev/null
auto controls window=PlatformDemo | grep -q 'typed' || fail "typing did not reach the edit box"
auto screenshot "path=$out/platform-demo-$platform.png" >/dev/null
[[ -s $out/platform-demo-$platform.png ]] || fail "no screenshot"
auto bogus >/dev/null 2>&1 && fail "an unknown request must fail"
auto click_control window=PlatformDemo name=close >/dev/null
for _ in $(seq 50); do kill -0 $demo 2>/dev/null || break; sleep 0.1; done
kill -0 $demo 2>/dev/null && fail "the demo did not end after its close box was clicked"
wait $demo
echo "ok: $platform"
