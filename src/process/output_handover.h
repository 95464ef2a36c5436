#pragma once

#include "base/platform.h"
#include "process/output_lock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brenvik {

// The small program that takes a run's pipes over when this program ends before the tool,
// however it ends (Quit, a signal, a lost display, a crash, SIGKILL, "End task"). It lies
// beside this program's own file.
inline constexpr std::string_view OUTPUT_READER_NAME =
    IS_WINDOWS ? "brenvik-output-reader.exe" : "brenvik-output-reader";

// The reader of one run, started with the run before its tool: it holds copies of the
// reading ends of the tool's pipes and of the output's lock, and a lifeline to this
// program, and reads nothing while the program does. Once the lifeline breaks (the run is
// over, or the program ended) it reads the pipes to their end, so that a tool's writes
// never fail, ends the tool and what it started when the run's time limit passes, lets go
// of the lock and ends.
class OutputHandover {
public:
    // Holds no reader. Destroying one that holds a reader breaks the lifeline: the reader
    // reads what is left and ends.
    OutputHandover() = default;

    // Starts `reader` for the pipes' reading ends `output` and `error`, what `held` holds,
    // the run's `deadline` and, on Windows, the run's job (ended at the deadline). Gives
    // the reason when the reader cannot be started.
    static std::variant<OutputHandover, std::string>
    start(const std::string& reader, NativeEnd output, NativeEnd error, const OutputLock& held,
          std::chrono::steady_clock::time_point deadline, std::optional<NativeEnd> job);

    // Tells the reader the tool's process id (POSIX: the process group it ends at the
    // deadline). A reader that is gone already is no failure.
    void tool_started(std::int64_t id);

private:
    explicit OutputHandover(NativeEnd lifeline) : lifeline_(lifeline) {}

    OwnedEnd lifeline_;
};

// One run as the reader is told of it on its command line: the numbers of its handles or
// descriptors and the milliseconds left until the run's deadline.
struct HandedOverRun {
    std::uint64_t output = 0;
    std::uint64_t error = 0;
    std::uint64_t lifeline = 0;
    std::optional<std::uint64_t> lock;
    std::optional<std::uint64_t> job;
    std::int64_t milliseconds_left = 0;
};

// The reader's arguments for `run`, and back; nothing when they are not of that form.
std::vector<std::string> reader_arguments(const HandedOverRun& run);
std::optional<HandedOverRun> handed_over_run(const std::vector<std::string>& arguments);

// The output reader's whole life. Gives the exit status: 0 when both pipes got to their
// end, 1 when reading one failed, 2 for arguments it cannot read.
int read_handed_over_output(const std::vector<std::string>& arguments);

} // namespace brenvik
