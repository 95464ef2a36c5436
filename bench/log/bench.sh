#!/usr/bin/env bash
# Tool output through BIN2ISO into the log: a million lines against one insertion into the
# log, and one line of a million dots without a blank against the same line with blanks.
# Usage: bench.sh BUILD_DIR
set -euo pipefail
exec env QT_QPA_PLATFORM=offscreen "$1/bench/log_bench"
