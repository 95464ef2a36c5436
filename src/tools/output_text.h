#pragma once

#include "tools/process_runner.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brenvik {

// The encoding tool output is decoded from. Read once at start on the UI thread
// (after setlocale), then handed to workers by value.
struct OutputEncoding {
    std::string codeset;    // POSIX: nl_langinfo(CODESET)
    unsigned code_page = 0; // Windows: the ANSI code page
};
OutputEncoding current_output_encoding();

struct DecodeFailure {
    std::string description;
};

// Strict decoding into UTF-8; undecodable bytes are a failure. An ASCII codeset (the C
// locale's) is read as UTF-8, so a tool echoing a non-ASCII file name still decodes.
std::variant<std::string, DecodeFailure> decode_output(std::string_view bytes,
                                                       const OutputEncoding& encoding);

// Strips outer white space and splits at every line boundary. Input is valid UTF-8.
// A text of only white space gives no lines.
std::vector<std::string> output_lines(std::string_view utf8_text);

// Every log line a finished run produces, in order: stdout lines ("  " + line), stderr
// lines ("  [stderr] " + line), then the result line; or one "Error: " line.
std::vector<std::string> command_log_lines(const std::vector<std::string>& argv,
                                           const ProcessResult& result,
                                           const OutputEncoding& encoding);

} // namespace brenvik
