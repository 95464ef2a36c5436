#pragma once

#include "process/output_lock.h"
#include "process/process_runner.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brenvik {

// What a run holds on the output it writes, if any: the output's lock, for as long as the
// tool writes it, and what to give for holding back the end of the session meanwhile.
struct OutputHold {
    OutputLock lock;
    std::string session_reason; // UTF-8
};

// Runs one argument vector to its end within a time limit, holding what `hold` holds. The
// window runs tools through this, so that tests can put a failing runner in its place.
using ProcessRunner = std::function<ProcessResult(const std::vector<std::string>&,
                                                  std::chrono::milliseconds, const OutputHold&)>;
ProcessResult run_tool_process(const std::vector<std::string>& cmd,
                               std::chrono::milliseconds time_limit, const OutputHold& hold);

// The runner that starts the output reader at `reader` with each run, so that a tool
// finishes its work however the program ends.
ProcessRunner tool_runner_with_reader(std::string reader);

} // namespace brenvik
