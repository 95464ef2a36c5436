#!/usr/bin/env bash
# The scan of a directory of 100,000 entries into the file list against find(1).
# Usage: bench.sh BUILD_DIR
set -euo pipefail
exec env QT_QPA_PLATFORM=offscreen "$1/bench/scan_bench"
