#!/usr/bin/env bash
# A 200 MB ISO image compressed to CHD through the window against chdman started directly.
# Usage: bench.sh BUILD_DIR
set -euo pipefail
exec env QT_QPA_PLATFORM=offscreen "$1/bench/compress_bench"
