#pragma once

#include "process/output_lock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brenvik {

// What a child that ran to its end left behind: both streams as raw bytes and its exit
// status (the code; minus the signal number for a child ended by a signal on POSIX; the
// unsigned 32-bit exit code on Windows).
struct ProcessOutput {
    std::string standard_output;
    std::string standard_error;
    std::int64_t exit_status = 0;
    std::vector<std::string> warnings = {}; // what the log says of the run before its result
};

struct ProcessFailure {
    enum class Kind {
        NotFound, // the program named by the first element does not exist
        TimedOut, // the time limit passed; the child was killed and waited for
        Other,    // any other failure while starting or waiting
    };
    Kind kind = Kind::Other;
    std::string description;                // the system's own text, for Kind::Other
    std::vector<std::string> warnings = {}; // what the log says of the run before its result
};

using ProcessResult = std::variant<ProcessOutput, ProcessFailure>;

// Adds one chunk that the child wrote to what has been collected of that stream. It may
// throw (a flood of output under a memory limit): the run then stops collecting, still
// drains both pipes and waits for the child within the time limit, never kills it for
// that, and ends as a ProcessFailure carrying the exception's text.
using ChunkAppender = void (*)(std::string& collected, std::string_view chunk);
void append_chunk(std::string& collected, std::string_view chunk);

// Inside a handler: the text of the exception being handled, or a fixed text for one that
// carries none.
std::string current_exception_text() noexcept;

// Starts argv[0] with the other elements as its arguments (no shell; a first element
// without a directory part is the file in the working directory, never a PATH lookup),
// with standard input, working directory and environment inherited and no other
// descriptor or handle. Reads both pipes together until both are at end and the child
// has exited, all within `time_limit`. `held` (the output's lock) is held by the tool as
// well on Windows, where a tool outlives a program ended by force. With a `reader` (the
// output reader's path), the reader is started for the run before the tool, so that the
// tool finishes its work however this program ends; a reader that cannot start fails the
// run before the tool starts. `session_reason` (UTF-8) is what a reader on Windows gives for
// holding back the end of the session while the tool runs after this program is gone. Safe
// to call from any thread; blocks the calling thread.
ProcessResult run_process(const std::vector<std::string>& argv,
                          std::chrono::milliseconds time_limit, ChunkAppender append = append_chunk,
                          const OutputLock& held = {},
                          const std::optional<std::string>& reader = std::nullopt,
                          std::string_view session_reason = {});

} // namespace brenvik
