#!/usr/bin/env bash
# The scan of a folder of 20,000 ISO images, built for Windows and run under wine, against a
# plain FindFirstFileExW loop over the same folder.
# Usage: bench.sh BUILD_DIR (the win-bench build)
set -uo pipefail
wine=$(command -v wine || command -v wine64) || {
    echo "winscan: wine is not installed" >&2
    exit 2
}
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
# The same settings as the toolchain file gives the Windows tests: a prefix of the build's
# own, no display, no debug chatter, no prompts for Mono or Gecko.
export WINEPREFIX=$1/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=
unset DISPLAY WAYLAND_DISPLAY

scratch_parent=/dev/shm
[ -w "$scratch_parent" ] || scratch_parent=/tmp
scratch=$(mktemp -d "$scratch_parent/brenvik-winscan.XXXXXX") || exit 2
trap '"$wineserver" -k 2>/dev/null; rm -rf "$scratch"' EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "winscan: creating the wine prefix $WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
fi
# Wine's drive Z: is the host's root.
"$wine" "$1/bench/winscan_bench.exe" "Z:${scratch//\//\\}"
