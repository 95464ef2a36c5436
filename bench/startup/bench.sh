#!/usr/bin/env bash
# Start-up to the first frame of the window: the real program against its own window built by
# plain Qt, and for information against a bare Qt main window that shows a line of text, all
# on one Xvfb display started here. Usage: bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)

work=$(mktemp -d)
xvfb_pid=""
bus_pid=""
cleanup() {
    if [ -n "$bus_pid" ]; then
        kill "$bus_pid" 2>/dev/null || true
    fi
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

# A desktop session has a session bus, which Qt asks at start whether assistive technology
# listens and whether the desktop shows the menus itself. The programs get a bus of their own
# here: the caller's bus, if any, may run such services, and with none libdbus runs dbus-launch
# for each program to find or start one, which no start in a desktop session does.
if ! bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>>"$work/bus.log"); then
    echo "startup: the session bus did not start:" >&2
    cat "$work/bus.log" >&2
    exit 2
fi
bus_address=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")

# Both start in the same empty directory, which the real program lists at start.
mkdir "$work/cwd"
cd "$work/cwd"
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS="$bus_address" \
    "$build/bench/startup_bench" \
    "$build/src/brenvik" "Brenvik Compression Tool" \
    "$build/bench/plain_window" "Plain Qt window" \
    "$build/bench/bare_window" "Bare Qt window"
