#!/usr/bin/env bash
# The output reader's memory beside a run that printed 100 MB, against the program's own;
# three runs, each a program of its own.
# Usage: bench.sh BUILD_DIR
set -uo pipefail
status=0
for run in 1 2 3; do
    echo "run $run"
    env QT_QPA_PLATFORM=offscreen "$1/bench/handover_bench"
    result=$?
    if [ $result -gt $status ]; then
        status=$result
    fi
done
exit $status
