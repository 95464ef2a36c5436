#pragma once

#include "base/owned_end.h"
#include "process/output_lock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace brenvik {

// Where the output reader finds what it is handed. Its standard input is the tool's; its
// standard output and error are the null device, as one holding this program's output would
// keep whoever reads that waiting for the tool as well.
inline constexpr int READER_TOOL_OUTPUT = 3; // the writing ends the tool gets
inline constexpr int READER_TOOL_ERROR = 4;
inline constexpr int READER_OUTPUT = 5; // the reading ends it reads once the program is gone
inline constexpr int READER_ERROR = 6;
inline constexpr int READER_LIFELINE = 7;
inline constexpr int READER_LOCK = 8;

// What the reader says of its tool over the lifeline, a line each: that the tool could not
// start (with the error), how it ended (its exit status), or that the time limit ended it.
struct ToolReport {
    enum class Kind { StartFailed, Exited, TimedOut };
    Kind kind = Kind::Exited;
    std::int64_t value = 0;
};
std::string report_line(const ToolReport& report);

// The program's side of one run's output reader. The reader starts the tool itself and is
// its parent: it keeps the tool unreaped until its group has been ended, so that ending the
// group at the time limit never reaches a process the tool did not start, and it holds the
// output's lock for as long as the tool runs and its pipes are open, never past the limit.
// While the lifeline holds, this program reads the tool's pipes and the reader reads
// nothing; once it breaks (the run is over, or the program is gone), the reader reads the
// pipes to their end, so that a tool's writes never fail.
class OutputHandover {
public:
    // Starts `reader`, which starts `tool` with `tool_output` and `tool_error` as its standard
    // output and error and this program's standard input (tool_input), and holds the reading
    // ends `output` and `error`, what `held` holds and the run's `deadline`. Gives the reason
    // when the reader cannot be started.
    static std::variant<OutputHandover, std::string>
    start(const std::string& reader, const std::vector<std::string>& tool, int tool_output,
          int tool_error, int output, int error, const OutputLock& held,
          std::chrono::steady_clock::time_point deadline);

    OutputHandover(OutputHandover&&) noexcept;
    OutputHandover& operator=(OutputHandover&&) = delete;
    // Breaks the lifeline and reaps the reader on a thread of its own, as a reader that still
    // holds a running tool may run until the time limit.
    ~OutputHandover();

    // Breaks the lifeline and waits for the reader, which ends at once: for a run whose tool
    // has ended and whose pipes are at their end, or that the reader has said its last of.
    // Its hold on the output's lock is gone when this returns.
    void finish();

    // The program's end of the lifeline, for reading the reader's reports.
    int lifeline() const { return lifeline_.get(); }

    // Takes what arrived on the lifeline, and gives the reports it completed.
    std::vector<ToolReport> take(std::string_view chunk);

private:
    OutputHandover(OwnedEnd lifeline, pid_t reader)
        : lifeline_(std::move(lifeline)), reader_(reader) {}

    OwnedEnd lifeline_;
    pid_t reader_ = 0;
    std::string partial_;
};

} // namespace brenvik
