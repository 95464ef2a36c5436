#!/usr/bin/env bash
# Start-up to the first frame of the window: the real program against a bare Qt main window
# that shows a line of text, and for information against its own window built by plain Qt, all
# on one Xvfb display started here. Usage: bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "startup: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 2
fi
display=":$(head -n 1 "$work/display")"

# Both start in the same empty directory, which the real program lists at start.
mkdir "$work/cwd"
cd "$work/cwd"
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$build/bench/startup_bench" \
    "$build/src/brenvik" "Brenvik Compression Tool" \
    "$build/bench/bare_window" "Bare Qt window" \
    "$build/bench/plain_window" "Plain Qt window"
