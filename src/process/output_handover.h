#pragma once

#include "base/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

// The small program that each run starts with its tool, so that the tool finishes its work
// however this program ends (Quit, a signal, a lost display, a crash, SIGKILL, "End task"):
// it holds the tool, the reading ends of its pipes and the output's lock, reads the pipes
// once this program is gone, and ends the tool's group or job at the run's time limit. It
// lies beside this program's own file. Each platform's program side is OutputHandover in
// output_handover_posix.h and output_handover_win32.h.
inline constexpr std::string_view OUTPUT_READER_NAME =
    IS_WINDOWS ? "brenvik-output-reader.exe" : "brenvik-output-reader";

// One run as the reader is told of it on its command line: the numbers of its handles or
// descriptors, the milliseconds left until the run's deadline and, where the reader starts
// the tool itself (POSIX), the tool's argument vector.
struct HandedOverRun {
    std::uint64_t output = 0;
    std::uint64_t error = 0;
    std::uint64_t lifeline = 0;
    std::optional<std::uint64_t> lock;
    std::optional<std::uint64_t> job;
    std::int64_t milliseconds_left = 0;
    std::vector<std::string> tool;
};

// The reader's arguments for `run`, and back; nothing when they are not of that form.
std::vector<std::string> reader_arguments(const HandedOverRun& run);
std::optional<HandedOverRun> handed_over_run(const std::vector<std::string>& arguments);

} // namespace brenvik
