#pragma once

#include "process/output_decode.h"
#include "process/process_runner.h"

#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

// Strips outer white space and splits at every line boundary. Input is valid UTF-8.
// A text of only white space gives no lines.
std::vector<std::string> output_lines(std::string_view utf8_text);

// Every log line a finished run produces, in order: stdout lines ("  " + line), stderr
// lines ("  [stderr] " + line), then the result line; or one "Error: " line.
std::vector<std::string> command_log_lines(const std::vector<std::string>& argv,
                                           const ProcessResult& result,
                                           const OutputEncoding& encoding);

} // namespace brenvik
