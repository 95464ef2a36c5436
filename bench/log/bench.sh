#!/usr/bin/env bash
# A million lines of tool output through BIN2ISO against one insertion into the log.
# Usage: bench.sh BUILD_DIR
set -euo pipefail
exec env QT_QPA_PLATFORM=offscreen "$1/bench/log_bench"
